// The product's float parameter: a value from 0 to 1 that hosts automate and the engine reads,
// with the quantity, unit and texts it stands for.

#pragma once

#include "framework/QuantityTavrel.h"
#include "framework/ValueTextTavrel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <string>
#include <vector>

namespace juce
{

/**
    The product's float parameter.

    Its framework range is always 0 to 1, so the value that hosts automate, the value the
    engine reads and the normalised value are one and the same number. What a value means to a
    person is kept beside it (a display range, a unit, a ValueFormat code and, for a mode
    selector, a list of mode names), and formatValue() builds the text hosts show from them.
*/
class AudioParameterFloatTavrel : public AudioParameterFloat
{
public:
    /** Creates a parameter that shows its value in the given format. An empty unit takes the
        format's default unit.
    */
    AudioParameterFloatTavrel (const String& parameterID,
                               const String& parameterName,
                               float displayMin,
                               float displayMax,
                               float defaultValue,
                               int format,
                               std::string unit);

    /** Creates a mode selector whose value picks one of the given names. */
    AudioParameterFloatTavrel (const String& parameterID,
                               const String& parameterName,
                               float displayMin,
                               float displayMax,
                               int defaultModeIndex,
                               std::vector<std::string> modeNames,
                               int numModes);

    ~AudioParameterFloatTavrel() override;

    /** The text for a normalised value; reads nothing but its argument and fixed members. */
    std::string formatValue (float normalisedValue) const;

    /** The value a typed text names, as the host's text entry reads it: a number with or
        without the unit, or a mode name (see QuantityTavrel::valueForText()). Text that names
        nothing gives the current value, so that the parameter stays where it is.
    */
    float valueForText (const String& text) const;

    /** A mode selector has one step per mode, so that hosts offer its modes as a list (a VST3
        host reads it as the parameter's step count); any other parameter is continuous. Only
        what hosts are told changes: the value stays any number from 0 to 1, and every value
        selects the mode it always did.
    */
    int getNumSteps() const override;

    /** True for a mode selector with more than one mode. */
    bool isDiscrete() const override;

    /** If the current value differs from lastSeenValue, remembers it and returns true. A value
        that compares unordered with lastSeenValue (NaN) counts as unchanged.
    */
    bool hasChanged() noexcept
    {
        const auto current = get();

        // Less or greater: an unordered pair (a NaN) counts as unchanged.
        if (std::islessgreater (current, lastSeenValue))
        {
            lastSeenValue = current;
            return true;
        }

        return false;
    }

    /** Longest unit text, in bytes. */
    static constexpr size_t maxUnitBytes = ValueTextTavrel::maxUnitBytes;

    /** Longest mode name or value text, in bytes. */
    static constexpr size_t maxTextBytes = ValueTextTavrel::maxTextBytes;

    const int format;
    const float defaultValue;

    /** The value the engine last acted on; starts at a value no parameter can take. */
    float lastSeenValue = -1.0e20f;

    const int numModes;
    const float displayMin;
    const float displayMax;
    const std::vector<std::string> modeNames;
    const String unit;

    /** What a value stands for: the mapping behind formatValue() and valueForText(). */
    const QuantityTavrel quantity;

private:
    /** The texts of formatValue(), from the members above. */
    const ValueTextTavrel valueText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParameterFloatTavrel)
};

} // namespace juce
