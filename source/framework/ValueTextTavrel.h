// The texts that hosts show for a parameter's values, in each of the display formats.

#pragma once

#include "framework/QuantityTavrel.h"

#include <string>
#include <vector>

namespace juce
{

/** The text for a duration in seconds, in the largest unit it reaches ("4 sec", "500 ms"). */
std::string durationToText (double seconds);

/**
    The value texts of one parameter: for a normalised value, the text its display format
    (a ValueFormat code) builds from the quantity the value stands for, the display range, the
    unit and, for a mode selector, the mode names.

    It reads nothing but its argument and the facts it was given, which belong to the
    parameter that owns it and live as long as it does. The texts are built in fixed buffers
    of maxTextBytes.
*/
class ValueTextTavrel final
{
public:
    /** Longest unit text, in bytes. */
    static constexpr size_t maxUnitBytes = 19;

    /** Longest mode name or value text, in bytes. */
    static constexpr size_t maxTextBytes = 49;

    ValueTextTavrel (int valueFormat, float displayMin, float displayMax, const String& unit, const QuantityTavrel& quantity,
                     const std::vector<std::string>& modeNames);

    /** The text for a normalised value. */
    std::string format (float normalisedValue) const;

private:
    const int valueFormat;
    const float displayMin;
    const float displayMax;
    const String& unit;
    const QuantityTavrel& quantity;
    const std::vector<std::string>& modeNames;
};

} // namespace juce
