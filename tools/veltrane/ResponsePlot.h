// Draws measured magnitude responses as a picture, with log frequency and dB axes, a legend
// and a title, for `veltrane response`, `demo` and `guide`.

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace veltrane::cli
{

/**
    Draws measured magnitude responses as a picture: a log frequency axis from 20 Hz to 20 kHz
    labelled in Hz and kHz, a dB axis with a grid whose range fits the curves (at least -3 to
    +3 dB), one coloured curve per measurement with a legend, and a title.
*/
class ResponsePlot final
{
public:
    struct Curve
    {
        juce::String label;
        std::vector<double> gainsDb;
        juce::Colour colour;
        float thickness = 2.0f;
    };

    /** Draws the curves measured at `frequencies`. */
    static juce::Image draw (const juce::String& title, const std::vector<double>& frequencies, const std::vector<Curve>& curves,
                             int width = 1000, int height = 560);

    /** Draws the same plot into `area` of a picture with the given dB range (whole multiples of
        its grid step), such as one panel of several that share a range; the background is the
        caller's.
    */
    static void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title,
                           const std::vector<double>& frequencies, const std::vector<Curve>& curves, juce::Range<double> dbRange);

    /** The dB range draw() uses: at least -3 to +3 dB, at most -60 to +60 dB, covering every
        curve with 1 dB of room, widened to whole multiples of the grid step.
    */
    static juce::Range<double> fitRange (const std::vector<Curve>& curves);

    /** The dB between grid lines for a range: 1, 3, 6 or 12 dB as the range is wider. */
    static double getGridStep (juce::Range<double> dbRange);

    /** A legend entry: a colour's swatch and its label. */
    struct LegendItem
    {
        juce::String label;
        juce::Colour colour;
    };

    /** Where drawPanel() plots inside its area: room for the dB labels on the left, the title
        above, the axis labels, the axis name and the legend below.
    */
    static juce::Rectangle<float> getPlotArea (juce::Rectangle<float> area);

    /** A panel's title above its plot, the name of its horizontal axis below and the legend
        under that, as drawPanel() draws them.
    */
    static void drawCaptions (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, const juce::String& axisName,
                              const std::vector<LegendItem>& legend);

    /** The plots' background. */
    static inline const juce::Colour backgroundColour { 0xff16181d };

    /** The picture as PNG file contents. */
    static juce::MemoryBlock toPng (const juce::Image& image);

    /** A frequency as the axis labels show it: "20 Hz", "1 kHz", "1.2 kHz". */
    static juce::String formatFrequency (double hz);

    /** The colour of a band's curve (1 to 4), or of the combined curve (0). */
    static juce::Colour getBandColour (int band);

    /** The colour of a part's curve (ResponseMeter::Part: all channels, mid, side, left, right). */
    static juce::Colour getPartColour (int part);
};

} // namespace veltrane::cli
