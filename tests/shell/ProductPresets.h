#pragma once

#include "engine/MainAudioProcessor.h"
#include "shell/FactoryPreset.h"

#include <vector>

namespace veltrane::test
{

/** The factory presets as the source folder holds them (presets/, the second plug-in's in
    presets/channels), read as the build reads them, with the plug-in's ports they were read
    against. A folder that does not read fails the current test.
*/
struct ProductPresets
{
    explicit ProductPresets (MainAudioProcessor::Edition edition = MainAudioProcessor::Edition::stereo);

    MainAudioProcessor processor;
    std::vector<Lv2ControlPort> ports = Lv2ControlPort::forProcessor (processor);
    std::vector<FactoryPreset> presets;
};

/** The gain (dB) of the fundamental at `frequency` from input to output (their first channels)
    over a stretch of whole periods starting at `start`, as `veltrane response` measures it.
*/
double fundamentalGainDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, double frequency,
                          double sampleRate, int start, int latency);

} // namespace veltrane::test
