// The codes of the ways a parameter's normalised value maps to a quantity and its text.

#pragma once

namespace juce
{

/** How a normalised value maps to a quantity and how AudioParameterFloatTavrel::formatValue()
    turns it into text.
*/
enum ValueFormat
{
    linear = 0,
    linearWhole = 1,
    percent = 2,
    cubic = 3,
    gainTo10dB = 4,
    gainTo18dB = 5,
    frequency = 6,
    logarithmic = 7,
    signedTo15 = 8,
    octaves = 9,
    modeList = 10,
    signedLinear = 11,
    ratio = 12,
    duration = 13
};

} // namespace juce
