#pragma once

#include "shell/Lv2Plugin.h"
#include "shell/Lv2UridMap.h"
#include "tools/ToolRunner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <lilv/lilv.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace veltrane::test
{

/**
    A built LV2 bundle as a host sees it (the first plug-in's, or the second's for the channels
    edition): copied into a fresh folder whose path has no blanks (as `veltrane.lv2`) and
    loaded with lilv, the library most LV2 hosts use. It runs the
    plug-in through its published descriptor with only the features the bundle asks for, and
    saves and restores its state the way lilv hosts do.
*/
class Lv2TestHost final
{
public:
    explicit Lv2TestHost (Lv2Plugin::Edition edition = Lv2Plugin::Edition::stereo);
    ~Lv2TestHost();

    /** The bundle's copy. */
    juce::File getBundle() const;

    /** The LV2_PATH under which command-line hosts find the copy and the LV2 specifications. */
    juce::String getLv2Path() const;

    /** Debian's lv2_validate run on every Turtle file of the copy. */
    ToolResult validate() const;

    /** The port values of one of the bundle's presets as lilv reads them, by symbol. */
    std::map<juce::String, float> presetPortValues (const juce::String& presetUri) const;

    const LilvPlugin* getPlugin() const noexcept { return plugin; }
    LilvWorld* getWorld() const noexcept { return world; }

    /** What to run through a new instance of the plug-in. */
    struct Run
    {
        juce::AudioBuffer<float> input;
        double sampleRate = 48000.0;
        int blockSize = 512;

        /** Control port values by symbol; every other port stays at its default. */
        std::map<juce::String, float> controls;

        /** A control port set to a value from a frame on (taken at the first block that
            starts there or later).
        */
        struct ControlChange
        {
            int frame = 0;
            juce::String symbol;
            float value = 0.0f;
        };

        std::vector<ControlChange> changes;

        /** A state file (as hosts save it) restored before the first block, if set. */
        juce::File restoreFrom;

        /** A preset of the bundle, by its URI, loaded before the first block as lilv hosts
            load presets (after restoreFrom), if set.
        */
        juce::String presetUri;

        /** A folder the instance's state is saved into after the last block, if set. */
        juce::File saveInto;

        /** The instance is made with no host feature at all, as lv2apply makes it; the state
            calls still get the URID map, as lilv passes it to them.
        */
        bool withoutFeatures = false;
    };

    /** What a run gave: the outputs, without any compensation, and the latency port's value. */
    struct Result
    {
        juce::AudioBuffer<float> output;
        int latency = -1;
        bool instantiated = false;
    };

    Result run (const Run& request);

private:
    ScratchFolder folder;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;

    Lv2UridMap urids;
    const LV2_Feature* features[3] { urids.getMapFeature(), urids.getUnmapFeature(), nullptr };
};

/** The LV2 bundle this build produced for a plug-in (the first plug-in's unless told). */
juce::File getBuiltLv2Bundle (Lv2Plugin::Edition edition = Lv2Plugin::Edition::stereo);

} // namespace veltrane::test
