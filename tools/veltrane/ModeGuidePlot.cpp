// One mode's picture of the guide to the modes (see ModeGuidePlot.h).

#include "ModeGuidePlot.h"
#include "ResponsePlot.h"

#include <algorithm>
#include <cmath>

namespace veltrane::cli
{

namespace
{
    using LegendItem = ResponsePlot::LegendItem;

    // Four colours running from cool to warm; seriesColour() picks among them by index 0 to 3.
    const juce::Colour driveColours[] { juce::Colour (0xff4aa3e8), juce::Colour (0xff5ec26a), juce::Colour (0xffe8c34a),
                                        juce::Colour (0xffe8684a) };
    // The colour of every dark-on curve and bar, kept apart from the four colours used for drives
    // and levels.
    const juce::Colour darkColour (0xffb07ce8);

    /** The colour of the i-th of n curves or bars, from cool to warm. */
    juce::Colour seriesColour (size_t i, size_t n)
    {
        // A single series takes the warmest colour, and this return also keeps n - 1 below from
        // being zero.
        if (n <= 1)
            return driveColours[3];

        // The index is spread over 0 to 3 by rounding 3i / (n - 1): with n = 4 it gives 0, 1, 2,
        // 3; with n = 3 it gives 0, 2 (1.5 rounds up), 3; with n = 2 it gives 0 and 3; the min
        // keeps an index past n on the last colour.
        return driveColours[std::min<size_t> (3, (size_t) std::lround (3.0 * (double) i / (double) (n - 1)))];
    }

    juce::String formatDb (double db)
    {
        // Values within 0.05 dB of zero print as "0 dB"; others are rounded to whole dB with a
        // sign when positive, e.g. 20 gives "+20 dB" and -40 gives "-40 dB".
        if (std::abs (db) < 0.05)
            return "0 dB";

        return (db > 0 ? "+" : "") + juce::String (juce::roundToInt (db)) + " dB";
    }

    juce::String formatLevel (double db)
    {
        // A positive level carries a plus sign: 6 gives "+6 dBFS", 0 gives "0 dBFS", -12 gives
        // "-12 dBFS".
        return (db > 0.0 ? "+" : "") + juce::String (juce::roundToInt (db)) + " dBFS";
    }

    float yFor (juce::Rectangle<float> plot, juce::Range<double> range, double db)
    {
        // The range's start maps to the plot's bottom and its end to the top, with values outside
        // clipped to the edges; e.g. range -60 to 0 dB and a 400 px high plot put -30 dB 200 px
        // above the bottom.
        return plot.getBottom() - plot.getHeight() * (float) ((range.clipValue (db) - range.getStart()) / range.getLength());
    }

    /** The dB grid and its labels, the title, the axis name, the frame and the legend. */
    void drawFrame (juce::Graphics& g, juce::Rectangle<float> area, juce::Range<double> range, double step, const juce::String& title,
                    const juce::String& axisName, const std::vector<LegendItem>& legend)
    {
        // The plot area comes from ResponsePlot::getPlotArea(), the same call the panel functions
        // use, so the grid lines up with their curves and bars.
        const auto plot = ResponsePlot::getPlotArea (area);
        const auto font = g.getCurrentFont().withHeight (13.0f);

        g.setFont (font);

        // Lines are stepped up from the range's start; the small tolerance keeps the line at the
        // end despite summing doubles, e.g. -160 to 0 in steps of 20 draws 9 lines.
        for (auto db = range.getStart(); db <= range.getEnd() + 1.0e-9; db += step)
        {
            const auto y = yFor (plot, range, db);
            // The 0 dB line is drawn brighter than the others.
            g.setColour (juce::Colours::white.withAlpha (std::abs (db) < 1.0e-9 ? 0.45f : 0.16f));
            g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
            g.setColour (juce::Colours::white.withAlpha (0.75f));
            // Each label sits to the left of the plot, right-justified in a 16 px box centred on
            // its line.
            g.drawText (formatDb (db), juce::Rectangle<float> (area.getX() + 4.0f, y - 8.0f, plot.getX() - area.getX() - 10.0f, 16.0f),
                        juce::Justification::centredRight);
        }

        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawRect (plot);

        ResponsePlot::drawCaptions (g, area, title, axisName, legend);
    }

    /** (a): a curve of the gain against the input level for each sweep drive. */
    void drawSweeps (juce::Graphics& g, juce::Rectangle<float> area, const ModeGuide::ModeResults& mode, juce::Range<double> range)
    {
        const auto plot = ResponsePlot::getPlotArea (area);
        const auto levels = ModeGuide::getSweepLevels();
        const auto drives = ModeGuide::getSweepDrives();
        // The x axis spans the first to the last sweep level, -40 to +6 dBFS, mapped linearly by
        // xFor.
        const juce::Range<double> levelRange (levels.front(), levels.back());

        const auto xFor = [&] (double level)
        { return plot.getX() + plot.getWidth() * (float) ((level - levelRange.getStart()) / levelRange.getLength()); };

        // Level grid: every sweep step faint, every 10 dB and the ends labelled.
        g.setFont (g.getCurrentFont().withHeight (13.0f));

        for (const auto level : levels)
        {
            // Multiples of 10 dB and the last level are labelled: -40 and 0 are, -38 is not, and
            // +6 is as the last.
            const auto labelled = std::fmod (std::abs (level), 10.0) < 1.0e-9 || level == levels.back();
            const auto x = xFor (level);
            g.setColour (juce::Colours::white.withAlpha (labelled ? 0.22f : 0.06f));
            g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());

            if (labelled)
            {
                g.setColour (juce::Colours::white.withAlpha (0.75f));
                g.drawText ((level > 0.0 ? "+" : "") + juce::String (juce::roundToInt (level)),
                            juce::Rectangle<float> (x - 30.0f, plot.getBottom() + 4.0f, 60.0f, 16.0f), juce::Justification::centred);
            }
        }

        std::vector<LegendItem> legend;

        // The legend takes its colours over the count of drives while the curves below take them
        // over the count of sweeps; the two match when measure() made one sweep per drive.
        for (size_t d = 0; d < mode.sweeps.size(); ++d)
            legend.push_back ({ "drive " + ModeGuide::formatSetting (drives[d]) + " %", seriesColour (d, drives.size()) });

        drawFrame (g, area, range, ResponsePlot::getGridStep (range),
                   "(a) Gain at " + ResponsePlot::formatFrequency (ModeGuide::centreHz) + " against the input level",
                   "Input level (dBFS, a sine at the band's centre)", legend);

        // Drawing is clipped to the plot grown by 4 px, so the 7 px dots of points pinned to an
        // edge stay whole while nothing spills onto the labels; restoreState() ends the clip.
        g.saveState();
        g.reduceClipRegion (plot.expanded (4.0f).toNearestInt());

        for (size_t d = 0; d < mode.sweeps.size(); ++d)
        {
            juce::Path path;

            for (size_t i = 0; i < mode.sweeps[d].size(); ++i)
            {
                const auto& step = mode.sweeps[d][i];
                const juce::Point<float> point (xFor (step.levelDb), yFor (plot, range, step.gainDb));

                // The first measured point starts the path and every later one joins it with a
                // line.
                if (i == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            g.setColour (seriesColour (d, mode.sweeps.size()));
            g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

            // A dot marks each measured step on top of its curve.
            for (const auto& step : mode.sweeps[d])
                g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ xFor (step.levelDb), yFor (plot, range, step.gainDb) }));
        }

        g.restoreState();
    }

    /** (b) and (d): a group of bars for each harmonic, one bar per series, rising from the
        bottom of the range to the harmonic's level.
    */
    void drawHarmonics (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title,
                        const std::vector<const HarmonicMeter::Measurement*>& series, const std::vector<LegendItem>& legend,
                        juce::Range<double> range)
    {
        const auto plot = ResponsePlot::getPlotArea (area);
        const auto numGroups = ModeGuide::numHarmonics;
        const auto groupWidth = plot.getWidth() / (float) numGroups;
        // The bars of a group share 72 % of its width, leaving 14 % on each side (see groupX);
        // e.g. a 500 px plot gives 50 px groups, and two series give 18 px slots, each bar 2 px
        // narrower.
        const auto barWidth = groupWidth * 0.72f / (float) series.size();

        g.setFont (g.getCurrentFont().withHeight (13.0f));

        // Group k is labelled with its harmonic number below its centre.
        for (int k = 1; k <= numGroups; ++k)
        {
            const auto centre = plot.getX() + groupWidth * ((float) k - 0.5f);
            g.setColour (juce::Colours::white.withAlpha (0.75f));
            g.drawText (juce::String (k), juce::Rectangle<float> (centre - 20.0f, plot.getBottom() + 4.0f, 40.0f, 16.0f),
                        juce::Justification::centred);
        }

        // The dB grid steps by 20 here, the same step in which fitRanges() sets the harmonics
        // floor.
        drawFrame (g, area, range, 20.0, title,
                   "Harmonic of " + ResponsePlot::formatFrequency (ModeGuide::harmonicsCentreHz) + " (1 is the fundamental), dB against the fundamental",
                   legend);

        for (int k = 1; k <= numGroups; ++k)
        {
            const auto groupX = plot.getX() + groupWidth * ((float) k - 1.0f) + groupWidth * 0.14f;

            for (size_t s = 0; s < series.size(); ++s)
            {
                // Index k - 1 holds harmonic k, so group 1 is the fundamental.
                const auto db = series[s]->harmonicsDb[(size_t) k - 1];

                // Non-finite values and values at or below the bottom of the range draw no bar, so
                // no bar has zero or negative height.
                if (! std::isfinite (db) || db <= range.getStart())
                    continue;

                const auto top = yFor (plot, range, db);
                g.setColour (legend[s].colour);
                g.fillRect (juce::Rectangle<float> (groupX + barWidth * (float) s, top, barWidth - 2.0f, plot.getBottom() - top));
            }
        }
    }
} // namespace

ModeGuidePlot::Ranges ModeGuidePlot::fitRanges (const ModeGuide::Results& results)
{
    // Curves from every mode are gathered so that a single range per panel holds all of them and
    // every mode's picture uses the same axes.
    std::vector<ResponsePlot::Curve> sweeps, responses;
    auto lowestHarmonic = 0.0;

    for (const auto& mode : results.modes)
    {
        for (const auto& sweep : mode.sweeps)
        {
            // One curve per sweep drive, holding only the gains at the sweep levels.
            auto& curve = sweeps.emplace_back();

            for (const auto& step : sweep)
                curve.gainsDb.push_back (step.gainDb);
        }

        for (const auto& response : mode.responses)
            responses.push_back ({ {}, response, {} });

        responses.push_back ({ {}, mode.darkResponse, {} });

        // Dark-off and dark-on harmonics both set the lowest harmonic level.
        for (const auto* measurements : { &mode.harmonics, &mode.darkHarmonics })
            for (const auto& measurement : *measurements)
                for (const auto db : measurement.harmonicsDb)
                    if (std::isfinite (db) && db > -200.0)
                        lowestHarmonic = std::min (lowestHarmonic, db);
    }

    // The harmonics down to the quietest measured, in whole 20 dB steps, but no lower than -160 dB.
    const auto harmonicsFloor = std::max (-160.0, 20.0 * std::floor ((lowestHarmonic - 1.0) / 20.0));
    // Floor example: a quietest harmonic of -73 dB gives floor((-74) / 20) = -4, so -80 dB; one of
    // exactly -60 dB also gives -80, since the 1 dB pushes an exact multiple down a step and its
    // bar, which would sit at the range's start and be skipped, still shows.
    return { ResponsePlot::fitRange (sweeps), { harmonicsFloor, 0.0 }, ResponsePlot::fitRange (responses) };
}

juce::Image ModeGuidePlot::draw (const ModeGuide::ModeResults& mode, const std::vector<double>& frequencies, const Ranges& ranges, int width,
                                 int height)
{
    // Opaque, so that the PNG file needs no alpha channel.
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    // The background is filled before anything else is drawn.
    g.fillAll (ResponsePlot::backgroundColour);

    // The default drive as the titles write it, e.g. "25 %".
    const auto drive = ModeGuide::formatSetting (ModeGuide::drivePercent) + " %";

    // The picture's title, then the four panels.
    g.setColour (juce::Colours::white);
    g.setFont (g.getCurrentFont().withHeight (20.0f).boldened());
    g.drawText (mode.name + ": band 1 alone at +" + ModeGuide::formatSetting (ModeGuide::boostDb) + " dB, " + ModeGuide::formatSetting (ModeGuide::bandwidthOctaves) + " octaves wide, " + ResponsePlot::formatFrequency (ModeGuide::sampleRate),
                juce::Rectangle<float> (20.0f, 8.0f, (float) width - 40.0f, 30.0f), juce::Justification::centredLeft);

    // Below a 40 px title strip the picture splits into a 2 by 2 grid: sweeps top left, harmonics
    // top right, responses bottom left, dark off and on bottom right; 1200 by 900 gives panels of
    // 600 by 430.
    auto panels = image.getBounds().toFloat().withTrimmedTop (40.0f);
    auto topRow = panels.removeFromTop (panels.getHeight() / 2.0f);
    const auto sweepArea = topRow.removeFromLeft (topRow.getWidth() / 2.0f);
    const auto harmonicsArea = topRow;
    const auto responseArea = panels.removeFromLeft (panels.getWidth() / 2.0f);
    const auto darkArea = panels;

    drawSweeps (g, sweepArea, mode, ranges.gainDb);

    {
        std::vector<const HarmonicMeter::Measurement*> series;
        std::vector<LegendItem> legend;

        // One series per harmonic level, coloured by its place among them; with -12 and 0 dBFS
        // that is the first and last colours.
        for (size_t i = 0; i < mode.harmonics.size(); ++i)
        {
            series.push_back (&mode.harmonics[i]);
            legend.push_back ({ formatLevel (mode.harmonics[i].levelDb) + ", THD " + ModeGuideSummary::formatPercent (mode.harmonics[i].thdPercent) + " %",
                                seriesColour (i, mode.harmonics.size()) });
        }

        drawHarmonics (g, harmonicsArea, "(b) Harmonics of a " + ResponsePlot::formatFrequency (ModeGuide::harmonicsCentreHz) + " sine, drive " + drive,
                       series, legend, ranges.harmonicsDb);
    }

    {
        const auto levels = ModeGuide::getResponseLevels();
        std::vector<ResponsePlot::Curve> curves;

        // Dark-off curves are coloured over the count of response levels, and the dark curve is
        // added last in its own colour, labelled with the last level.
        for (size_t i = 0; i < mode.responses.size(); ++i)
            curves.push_back ({ formatLevel (levels[i]), mode.responses[i], seriesColour (i, levels.size()), 2.0f });

        curves.push_back ({ formatLevel (levels.back()) + ", dark", mode.darkResponse, darkColour, 2.0f });
        ResponsePlot::drawPanel (g, responseArea, "(c) Response at the input levels, drive " + drive, frequencies, curves, ranges.responseDb);
    }

    {
        // At the level where the summary tells dark's effect.
        const auto atLevel = [] (const std::vector<HarmonicMeter::Measurement>& measurements)
        {
            // The lambda returns the address of the measurement at
            // ModeGuideSummary::characterLevelDb, matched within 1e-9; it relies on that level
            // being among the measured harmonic levels.
            return &*std::find_if (measurements.begin(), measurements.end(), [] (const auto& m)
                                   { return std::abs (m.levelDb - ModeGuideSummary::characterLevelDb) < 1.0e-9; });
        };

        const auto* off = atLevel (mode.harmonics);
        const auto* on = atLevel (mode.darkHarmonics);
        // Dark off takes the same first colour as in panel (b) and dark on takes darkColour, with
        // each legend entry carrying its THD.
        drawHarmonics (g, darkArea, "(d) Dark off and on: harmonics at " + formatLevel (off->levelDb) + ", drive " + drive, { off, on },
                       { { "dark off, THD " + ModeGuideSummary::formatPercent (off->thdPercent) + " %", seriesColour (0, 2) },
                         { "dark on, THD " + ModeGuideSummary::formatPercent (on->thdPercent) + " %", darkColour } },
                       ranges.harmonicsDb);
    }

    return image;
}

} // namespace veltrane::cli
