// The product's side of the CLAP wrapper: the functions clap-juce-extensions calls where the
// build switches them on (cmake/Clap.cmake). Built into the CLAP plug-in only, with the CLAP
// headers, so that the core library is built without them.

#include "shell/ClapPresetDiscovery.h"
#include "shell/ClapProductCapabilities.h"

/** The entry's factories beyond the plug-in factory: the preset-discovery factory. */
const void* JUCE_CALLTYPE clapJuceExtensionCustomFactory (const char* factoryId)
{
    return ClapPresetDiscovery::getFactory (factoryId);
}

/** The remote controls and preset loading of the processor (see ClapProductCapabilities). */
std::unique_ptr<clap_juce_extensions::clap_juce_audio_processor_capabilities> clapJuceExtensionCapabilities (juce::AudioProcessor& processor)
{
    return std::make_unique<ClapProductCapabilities> (processor);
}
