// createPluginFilter(), the function through which every plug-in format makes the processor.

#include "shell/PluginEntry.h"

/** The one entry function the plug-in formats call: a new processor, owned by the caller. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
