// createPluginFilter(), the function through which every plug-in format makes the processor.
// Each plug-in module compiles it: the second plug-in's modules with
// VELTRANE_PLUGIN_EDITION_CHANNELS, so that they make the processor's channels edition.

#include "shell/PluginEntry.h"

#include <string_view>

#if VELTRANE_PLUGIN_EDITION_CHANNELS
static_assert (std::string_view (JucePlugin_Name) == MainAudioProcessor::channelsEditionName,
               "the module's name is the edition's name");
#endif

/** The one entry function the plug-in formats call: a new processor, owned by the caller. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
#if VELTRANE_PLUGIN_EDITION_CHANNELS
    return new PluginProcessor (PluginProcessor::Edition::channels);
#else
    return new PluginProcessor();
#endif
}
