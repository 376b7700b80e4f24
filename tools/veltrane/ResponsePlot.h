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

    /** The picture as PNG file contents. */
    static juce::MemoryBlock toPng (const juce::Image& image);

    /** A frequency as the axis labels show it: "20 Hz", "1 kHz", "1.2 kHz". */
    static juce::String formatFrequency (double hz);

    /** The colour of a band's curve (1 to 4), or of the combined curve (0). */
    static juce::Colour getBandColour (int band);
};

} // namespace veltrane::cli
