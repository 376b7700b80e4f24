// The product's float parameter: its value, its steps and how typed text sets it.

#include "framework/AudioParameterFloatTavrel.h"

#include <cmath>

namespace juce
{

namespace
{
    // The unit text the parameter shows: the given bytes decoded as UTF-8, or, when none are
    // given, the default unit QuantityTavrel has for the format.
    String unitFor (const std::string& given, int format)
    {
        if (given.empty())
            return QuantityTavrel::defaultUnitFor (format);

        return String::fromUTF8 (given.data(), (int) given.size());
    }

    // A mode index spread evenly over 0..1; with 5 modes, index 2 gives 2 / 4 = 0.5. With one mode
    // or none the result is 0, so nothing is divided by zero.
    float modeListDefault (int defaultModeIndex, int numModes) noexcept
    {
        return numModes > 1 ? (float) defaultModeIndex / (float) (numModes - 1) : 0.0f;
    }

    // The lambdas keep only the pointer; formatValue() and valueForText() reach members that are
    // built later in the constructor's initialiser list. The int argument of the string function
    // is ignored.
    AudioParameterFloatAttributes textAttributes (const AudioParameterFloatTavrel* parameter)
    {
        return AudioParameterFloatAttributes()
            .withStringFromValueFunction ([parameter] (float value, int)
                                          { return String (parameter->formatValue (value)); })
            .withValueFromStringFunction ([parameter] (const String& text)
                                          { return parameter->valueForText (text); });
    }
} // namespace

//==============================================================================
AudioParameterFloatTavrel::AudioParameterFloatTavrel (const String& parameterID,
                                                      const String& parameterName,
                                                      float minimum,
                                                      float maximum,
                                                      float defaultNormalised,
                                                      int formatCode,
                                                      std::string unitText)
    : AudioParameterFloat (ParameterID { parameterID, 0 },
                           parameterName,
                           NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f),
                           defaultNormalised,
                           textAttributes (this))
    , format (formatCode)
    , defaultValue (defaultNormalised)
    , numModes (0)
    , displayMin (minimum)
    , displayMax (maximum)
    , unit (unitFor (unitText, formatCode))
    , quantity (formatCode, minimum, maximum, unit)
    , valueText (format, displayMin, displayMax, unit, quantity, modeNames)
{
    // setValue() is public on AudioProcessorParameter, so the call goes through that interface.
    // Listeners then hear of the default once.
    auto& parameter = static_cast<AudioProcessorParameter&> (*this);
    parameter.setValue (defaultNormalised);
    sendValueChangedMessageToListeners (defaultNormalised);
}

// Members are built in declaration order, so modeNames and unit are set before quantity and
// valueText read them; unit stays empty here.
AudioParameterFloatTavrel::AudioParameterFloatTavrel (const String& parameterID,
                                                      const String& parameterName,
                                                      float minimum,
                                                      float maximum,
                                                      int defaultModeIndex,
                                                      std::vector<std::string> names,
                                                      int modeCount)
    : AudioParameterFloat (ParameterID { parameterID, 0 },
                           parameterName,
                           NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f),
                           modeListDefault (defaultModeIndex, modeCount),
                           textAttributes (this))
    , format (modeList)
    , defaultValue (modeListDefault (defaultModeIndex, modeCount))
    , numModes (modeCount)
    , displayMin (minimum)
    , displayMax (maximum)
    , modeNames (std::move (names))
    , quantity (modeNames, modeCount)
    , valueText (format, displayMin, displayMax, unit, quantity, modeNames)
{
    auto& parameter = static_cast<AudioProcessorParameter&> (*this);
    // defaultValue already holds the normalised value of defaultModeIndex.
    parameter.setValue (defaultValue);
    sendValueChangedMessageToListeners (defaultValue);
}

AudioParameterFloatTavrel::~AudioParameterFloatTavrel() = default;

std::string AudioParameterFloatTavrel::formatValue (float normalisedValue) const
{
    return valueText.format (normalisedValue);
}

int AudioParameterFloatTavrel::getNumSteps() const
{
    // For a continuous parameter, this is the framework's default step count.
    return isDiscrete() ? numModes : AudioProcessorParameterWithID::getNumSteps();
}

bool AudioParameterFloatTavrel::isDiscrete() const
{
    // A list with a single mode counts as continuous, as does every other format.
    return format == modeList && numModes > 1;
}

float AudioParameterFloatTavrel::valueForText (const String& text) const
{
    const auto named = quantity.valueForText (text);

    // Text that names nothing leaves the parameter where it is.
    if (! named.has_value())
        return get();

    // A text this parameter shows comes back as a value that shows it. Where the text changes
    // its form (1000 Hz, then 1.0 kHz), the value nearest to the quantity may lie a rounding
    // step beyond that edge; a few steps either way find one on the side of the text. A number
    // typed without its unit counts as the same number with it ("1000" as "1000 Hz").
    const auto wanted = QuantityTavrel::comparable (text);
    // The unit is appended to the typed text, so a bare number can match a shown text that carries
    // the unit.
    const auto wantedWithUnit = QuantityTavrel::comparable (text + unit);
    auto below = *named;
    auto above = *named;

    // Five rounds: round 0 tests the value itself, and each later round tests one more
    // representable float below it and above it, up to four either way.
    for (int step = 0; step <= 4; ++step)
    {
        // Below is tested before above, so when both match, the lower value wins; in round 0 both
        // are the same value.
        for (const auto candidate : { below, above })
        {
            const auto shown = QuantityTavrel::comparable (String (formatValue (candidate)));

            if (shown == wanted || shown == wantedWithUnit)
                return candidate;
        }

        // std::nextafter moves one representable float toward 0 or 1, and it stays put once it
        // reaches that end.
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);
    }

    // No nearby value shows the text, so the value the quantity gave is used as it is.
    return *named;
}

} // namespace juce
