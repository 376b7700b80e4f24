#pragma once

#include "support/TestPaths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace Steinberg::Vst
{
class IComponent;
}

namespace veltrane::test
{

/** A band parameter's place among the six of its band, in the order hosts list them. */
enum BandParameterKind
{
    boost = 0,
    drive,
    freq,
    width,
    mode,
    dark
};

/** The host index of a band parameter from the band number (1 to 4) and its kind. */
inline int hostIndex (int band, int kind)
{
    return (band - 1) * 6 + kind;
}

/** The description a host finds when it scans a built VST3 bundle (the first plug-in's unless
    told).
*/
juce::PluginDescription describeBuiltPlugin (const juce::File& bundle = getBuiltVst3Bundle());

/** Loads a built VST3 module (the first plug-in's unless told) through JUCE's own VST3 hosting,
    as a host does, and prepares it for stereo processing. Fails the current test (and returns
    null) when it cannot.
*/
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double sampleRate = 48000.0,
                                                            int blockSize = 512,
                                                            const juce::File& bundle = getBuiltVst3Bundle());

/** The module's own VST3 component behind an instance that JUCE's VST3 hosting loaded, for
    talking to the module directly as other hosts do; null for any other kind of instance.
*/
Steinberg::Vst::IComponent* vst3ComponentOf (juce::AudioPluginInstance& instance);

/** Loads a .vstpreset file's data into a VST3 instance as a host loads a preset; false when
    the module turns it down or the instance is no VST3 one.
*/
bool setVst3Preset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& presetData);

} // namespace veltrane::test
