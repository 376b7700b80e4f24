// The drawing of response plots, their ranges, grid, captions and PNG files: see
// ResponsePlot.h.

#include "ResponsePlot.h"

#include <cmath>

namespace veltrane::cli
{

namespace
{
    // The frequency axis spans these two limits on a log scale. Both `xFor` and the grid use them.
    constexpr double lowestFrequency = 20.0;
    constexpr double highestFrequency = 20000.0;

    juce::String formatDb (double db)
    {
        // Anything within 0.05 of zero prints as "0 dB", with no sign and no decimal.
        if (std::abs (db) < 0.05)
            return "0 dB";

        // A near-whole value drops its decimal. For example, 6.0 gives "+6 dB" and -4.5 gives
        // "-4.5 dB".
        return (db > 0 ? "+" : "") + juce::String (db, std::abs (db - std::round (db)) < 0.05 ? 0 : 1) + " dB";
    }
} // namespace

juce::String ResponsePlot::formatFrequency (double hz)
{
    const auto trimmed = [] (double value, int decimals)
    {
        // (JUCE writes every decimal when asked for none.)
        auto text = decimals == 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, decimals);

        // Only a decimal text is trimmed, so "100" keeps its zeros while "1.50" becomes "1.5" and
        // "2.00" becomes "2".
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return text;
    };

    // For example, 1500 gives "1.50", trimmed to "1.5 kHz"; 12500 gives "12.5 kHz"; 20000 gives
    // "20 kHz".
    if (hz >= 1000.0)
        return trimmed (hz / 1000.0, hz < 10000.0 ? 2 : 1) + " kHz";

    // Below 100 Hz one decimal is kept, so 31.5 gives "31.5 Hz" and 50.0 gives "50 Hz".
    return trimmed (hz, hz < 100.0 ? 1 : 0) + " Hz";
}

juce::Colour ResponsePlot::getPartColour (int part)
{
    // Mid and side, left and right: a warm and a cool colour each, apart from the bands' own.
    const juce::uint32 colours[] { 0xffffffff, 0xfff2a65a, 0xff8f7ff0, 0xffef6f9a, 0xff52c7c0 };
    // An index outside 0 to 4 is clamped to the first or the last colour.
    return juce::Colour (colours[juce::jlimit (0, 4, part)]);
}

juce::Colour ResponsePlot::getBandColour (int band)
{
    // Bands 1 to 4 have colours of their own; any other number is white.
    switch (band)
    {
        case 1:
            return juce::Colour (0xffe8684a);
        case 2:
            return juce::Colour (0xffe8c34a);
        case 3:
            return juce::Colour (0xff5ec26a);
        case 4:
            return juce::Colour (0xff4aa3e8);
        default:
            return juce::Colours::white;
    }
}

juce::Range<double> ResponsePlot::fitRange (const std::vector<Curve>& curves)
{
    // Whole multiples of the grid step, covering every curve with some room.
    auto lowest = -3.0, highest = 3.0;

    // Non-finite gains, such as minus infinity from silence, are left out of the fit.
    for (const auto& curve : curves)
        for (const auto db : curve.gainsDb)
            if (std::isfinite (db))
            {
                lowest = std::min (lowest, db - 1.0);
                highest = std::max (highest, db + 1.0);
            }

    // However extreme the curves, the range stays within ±60 dB.
    lowest = std::max (lowest, -60.0);
    highest = std::min (highest, 60.0);
    const auto dbStep = getGridStep ({ lowest, highest });
    // For example, gains from -7.3 to 2.0 give -8.3 to 3.0, a span of 11.3 and a 3 dB step. The
    // range rounds out to -9 to 3.
    return { std::floor (lowest / dbStep) * dbStep, std::ceil (highest / dbStep) * dbStep };
}

double ResponsePlot::getGridStep (juce::Range<double> dbRange)
{
    const auto span = dbRange.getLength();
    // Spans up to 8 dB use 1 dB steps, up to 20 use 3, up to 40 use 6, and anything wider uses 12.
    return span <= 8.0 ? 1.0 : span <= 20.0 ? 3.0
                           : span <= 40.0   ? 6.0
                                            : 12.0;
}

juce::Image ResponsePlot::draw (const juce::String& title, const std::vector<double>& frequencies, const std::vector<Curve>& curves,
                                int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);
    // `drawPanel` uses the range it is given; here that range is fitted to these curves.
    drawPanel (g, image.getBounds().toFloat(), title, frequencies, curves, fitRange (curves));
    return image;
}

void ResponsePlot::drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title,
                              const std::vector<double>& frequencies, const std::vector<Curve>& curves, juce::Range<double> dbRange)
{
    const auto lowest = dbRange.getStart(), highest = dbRange.getEnd();
    const auto dbStep = getGridStep (dbRange);
    const auto plot = getPlotArea (area);

    const auto xFor = [&] (double hz)
    {
        // Positions are logarithmic: 20 Hz falls at the left edge, 20 kHz at the right, and about
        // 632 Hz in the middle.
        return plot.getX() + plot.getWidth() * (float) (std::log (hz / lowestFrequency) / std::log (highestFrequency / lowestFrequency));
    };

    const auto yFor = [&] (double db)
    {
        // Gains outside the range are pinned to the plot's top or bottom edge.
        return plot.getBottom() - plot.getHeight() * (float) ((juce::jlimit (lowest, highest, db) - lowest) / (highest - lowest));
    };

    const auto font = g.getCurrentFont().withHeight (13.0f);
    g.setFont (font);

    // Frequency grid: every 1-2-5 step labelled, the other multiples faint.
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
    {
        for (int multiple = 1; multiple <= 9; ++multiple)
        {
            const auto hz = decade * multiple;

            // This skips 10 Hz from the first decade and everything above 20 kHz from the last.
            if (hz < lowestFrequency || hz > highestFrequency)
                continue;

            const auto labelled = multiple == 1 || multiple == 2 || multiple == 5;
            const auto x = xFor (hz);
            g.setColour (juce::Colours::white.withAlpha (labelled ? 0.22f : 0.08f));
            g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());

            if (labelled)
            {
                g.setColour (juce::Colours::white.withAlpha (0.75f));
                g.drawText (formatFrequency (hz), juce::Rectangle<float> (x - 30.0f, plot.getBottom() + 4.0f, 60.0f, 16.0f),
                            juce::Justification::centred);
            }
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawVerticalLine (juce::roundToInt (xFor (highestFrequency)), plot.getY(), plot.getBottom());

    // Level grid.
    for (auto db = lowest; db <= highest + 1.0e-9; db += dbStep)
    {
        // The loop allows 1e-9 of slack so the top line is still drawn after rounding in the
        // repeated additions.
        const auto y = yFor (db);
        // The 0 dB line is drawn brighter than the others.
        g.setColour (juce::Colours::white.withAlpha (std::abs (db) < 1.0e-9 ? 0.45f : 0.16f));
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        g.setColour (juce::Colours::white.withAlpha (0.75f));
        g.drawText (formatDb (db), juce::Rectangle<float> (area.getX() + 4.0f, y - 8.0f, plot.getX() - area.getX() - 10.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    // The curves, the combined one last so that it stays on top.
    g.saveState();
    // The clip keeps the stroke widths of edge-pinned curves inside the plot.
    g.reduceClipRegion (plot.toNearestInt());

    // Curves are drawn in reverse, so the first curve in the list ends up on top.
    for (auto it = curves.rbegin(); it != curves.rend(); ++it)
    {
        juce::Path path;

        // Each curve stops at whichever is shorter, the frequencies or its gains.
        for (size_t i = 0; i < frequencies.size() && i < it->gainsDb.size(); ++i)
        {
            const juce::Point<float> point (xFor (frequencies[i]), yFor (it->gainsDb[i]));

            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }

        g.setColour (it->colour);
        g.strokePath (path, juce::PathStrokeType (it->thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.restoreState();

    g.setColour (juce::Colours::white.withAlpha (0.4f));
    // The frame is drawn after the curves, over their ends.
    g.drawRect (plot);

    std::vector<LegendItem> legend;

    for (const auto& curve : curves)
        legend.push_back ({ curve.label, curve.colour });

    drawCaptions (g, area, title, "Frequency", legend);
}

juce::Rectangle<float> ResponsePlot::getPlotArea (juce::Rectangle<float> area)
{
    // The margins leave 70 px on the left for level labels and 96 px at the bottom for frequency
    // labels, the axis name and the legend.
    return { area.getX() + 70.0f, area.getY() + 44.0f, area.getWidth() - 90.0f, area.getHeight() - 44.0f - 96.0f };
}

void ResponsePlot::drawCaptions (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, const juce::String& axisName,
                                 const std::vector<LegendItem>& legend)
{
    const auto plot = getPlotArea (area);
    const auto font = g.getCurrentFont().withHeight (13.0f);

    g.setColour (juce::Colours::white);
    g.setFont (font.withHeight (16.0f));
    g.drawText (title, juce::Rectangle<float> (plot.getX(), area.getY() + 10.0f, plot.getWidth(), 24.0f), juce::Justification::centredLeft);

    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawText (axisName, juce::Rectangle<float> (plot.getX(), plot.getBottom() + 22.0f, plot.getWidth(), 16.0f), juce::Justification::centred);

    auto legendX = plot.getX();
    auto legendY = plot.getBottom() + 44.0f;

    for (const auto& item : legend)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, item.label, 0.0f, 0.0f);
        const auto textWidth = glyphs.getBoundingBox (0, -1, true).getWidth() + 4.0f;

        // An item wraps to a new row only if it is not first on its row, so an over-long label
        // still gets drawn, alone on a row.
        if (legendX > plot.getX() && legendX + 24.0f + textWidth > plot.getRight())
        {
            legendX = plot.getX();
            legendY += 20.0f;
        }

        g.setColour (item.colour);
        g.fillRect (juce::Rectangle<float> (legendX, legendY + 6.0f, 18.0f, 3.0f));
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.drawText (item.label, juce::Rectangle<float> (legendX + 24.0f, legendY, textWidth, 16.0f), juce::Justification::centredLeft);
        // Advances past the 24 px swatch and gap, the label, and 18 px of spacing.
        legendX += 24.0f + textWidth + 18.0f;
    }
}

juce::MemoryBlock ResponsePlot::toPng (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    // Encodes into memory only; writing the bytes anywhere is left to the caller.
    png.writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

} // namespace veltrane::cli
