#include "editor/ParameterSlider.h"

#include <cmath>
#include <cstdio>

ParameterSlider::ParameterSlider() = default;

ParameterSlider::~ParameterSlider() = default;

namespace
{
    /** The shaping modes, in index order. */
    const char* const modeNames[] { "Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow" };

    /** printf of one number into a fixed buffer. */
    juce::String formatNumber (const char* format, double value)
    {
        char text[64] {};
        std::snprintf (text, sizeof (text), format, value);
        return juce::String::fromUTF8 (text);
    }

    /** floor (4.999 x) held within 0..4; a value that is not a number picks the first mode. */
    int modeIndexFor (double x)
    {
        const auto scaled = std::floor (4.999 * x);

        if (! (scaled >= 0.0))
            return 0;

        return scaled >= 4.0 ? 4 : (int) scaled;
    }
} // namespace

juce::String ParameterSlider::getTextFromValue (double x)
{
    // The suffix is appended after the number and a space, as "%.1f %s" would print it; it is
    // joined as a string rather than printed so that a long suffix is never cut mid-character.
    const auto withSuffix = [this] (const juce::String& number)
    {
        return number + " " + getTextValueSuffix();
    };

    switch (textFormat)
    {
        case percentText:
            return formatNumber ("%.0f%%", 100.0 * x);

        case hertzText:
        {
            const auto hertz = std::exp (6.907754898071289 * x + 2.995732307434082);
            return withSuffix (formatNumber (hertz >= 50.0 ? "%.0f" : "%.1f", hertz));
        }

        case decibelText:
            return withSuffix (formatNumber ("%+.01f", 15.0 * x));

        case octaveText:
            return withSuffix (formatNumber ("%.01f", 4.9 * x * x + 0.1));

        case modeText:
            return juce::String::fromUTF8 (modeNames[modeIndexFor (x)]);

        case plainText:
            break;
    }

    return withSuffix (formatNumber ("%.02f", x));
}
