#include "framework/AudioParameterFloatTavrel.h"

namespace juce
{

std::string durationToText (double) { return {}; }

AudioParameterFloatTavrel::AudioParameterFloatTavrel (const String& parameterID, const String& parameterName,
                                                      float minimum, float maximum, float defaultNormalised,
                                                      int formatCode, std::string unitText)
    : AudioParameterFloat (ParameterID { parameterID, 0 }, parameterName, NormalisableRange<float> (0.0f, 1.0f), defaultNormalised),
      format (formatCode), defaultValue (defaultNormalised), numModes (0), displayMin (minimum), displayMax (maximum),
      unit (unitText)
{
}

AudioParameterFloatTavrel::AudioParameterFloatTavrel (const String& parameterID, const String& parameterName,
                                                      float minimum, float maximum, int defaultModeIndex,
                                                      std::vector<std::string> names, int modeCount)
    : AudioParameterFloat (ParameterID { parameterID, 0 }, parameterName, NormalisableRange<float> (0.0f, 1.0f),
                           modeCount > 1 ? (float) defaultModeIndex / (float) (modeCount - 1) : 0.0f),
      format (modeList), defaultValue (modeCount > 1 ? (float) defaultModeIndex / (float) (modeCount - 1) : 0.0f),
      numModes (modeCount), displayMin (minimum), displayMax (maximum), modeNames (std::move (names))
{
}

AudioParameterFloatTavrel::~AudioParameterFloatTavrel() = default;

std::string AudioParameterFloatTavrel::formatValue (float) const { return {}; }

bool AudioParameterFloatTavrel::hasChanged() noexcept
{
    const auto current = get();

    if (current < lastSeenValue || current > lastSeenValue)
    {
        lastSeenValue = current;
        return true;
    }

    return false;
}

} // namespace juce
