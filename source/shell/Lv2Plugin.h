// The LV2 plug-in: the equaliser's processor behind LV2's audio and control ports, its bypass
// switch, its latency and its saved state.

#pragma once

#include "engine/MainAudioProcessor.h"
#include "shell/Lv2ControlPort.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <optional>
#include <vector>

/**
    The LV2 plug-in: the equaliser's processor behind LV2 ports.

    Ports, in index order: the stereo audio inputs and outputs (0 to 3), one input control port
    per parameter in the processor's order (in the units Lv2ControlPort gives them), the
    `enabled` switch a host bypasses with, and the `latency` output. It needs no host feature
    to process audio and controls; saving and restoring the state need a URID map, the one the
    host passes to them or else the one it gave the instance. Any block length is processed,
    in chunks of at most maxChunkFrames, and run() neither allocates nor waits.

    The state is the processor's settings document, stored as the bundle has always stored it
    (under stateKey, as text), so that sessions saved with earlier versions load.

    Each edition of the processor is a plug-in of its own, with its own URI and bundle: the
    first plug-in runs the stereo edition, the second (per-band channels) the channels edition.
*/
class Lv2Plugin final
{
public:
    using Edition = MainAudioProcessor::Edition;

    static constexpr uint32_t numAudioPorts = 4;
    static constexpr uint32_t firstControlPort = numAudioPorts;

    /** The largest run of frames handed to the processor at once. */
    static constexpr int maxChunkFrames = 4096;

    /** The state property holding the settings document. */
    static juce::String getStateKey (Edition edition = Edition::stereo);

    /** The state property an earlier bundle's presets selected a program with. */
    static juce::String getProgramKey (Edition edition = Edition::stereo);

    /** The URI of the plug-in that runs an edition. */
    static const char* getUri (Edition edition = Edition::stereo) noexcept;

    /** The URI of the plug-in's UI. */
    static juce::String getUiUri (Edition edition = Edition::stereo);

    /** The descriptor a module publishes for the plug-in that runs an edition. */
    static const LV2_Descriptor& getDescriptor (Edition edition = Edition::stereo) noexcept;

    /** Creates the processor; map is the host's URID map, or null where it gave none. */
    Lv2Plugin (double sampleRate, const LV2_URID_Map* map, Edition edition = Edition::stereo);
    ~Lv2Plugin();

    /** A plug-in for a host, or null when the rate is unusable. */
    static Lv2Plugin* create (double sampleRate, const LV2_Feature* const* features, Edition edition = Edition::stereo);

    void connectPort (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t numFrames) noexcept;
    void deactivate();

    /** The state interface's calls; features are those the host passes to the call. */
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, const LV2_Feature* const* features);

    MainAudioProcessor& getProcessor() noexcept { return processor; }
    Edition getEdition() const noexcept { return processor.getEdition(); }
    const std::vector<Lv2ControlPort>& getControlPorts() const noexcept { return controls; }

    uint32_t getEnabledPort() const noexcept { return firstControlPort + (uint32_t) controls.size(); }
    uint32_t getLatencyPort() const noexcept { return getEnabledPort() + 1; }
    uint32_t getNumPorts() const noexcept { return getLatencyPort() + 1; }

private:
    /** Takes the control ports that moved since the last run into the parameters. */
    void takeControlPorts() noexcept;

    /** Runs up to maxChunkFrames frames from the inputs to the outputs. */
    void processChunk (uint32_t offset, int numFrames, bool enabled) noexcept;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    MainAudioProcessor processor;
    std::vector<Lv2ControlPort> controls;

    const double sampleRate;
    /** The URIDs the state is stored under, from one URID map. */
    struct StateUrids
    {
        LV2_URID atomString = 0, atomInt = 0, stateKey = 0, programKey = 0;

        static StateUrids from (const LV2_URID_Map& map, Edition edition);
    };

    /** The URIDs for a state call: from the map passed to it, or else the instance's. */
    std::optional<StateUrids> stateUridsFor (const LV2_Feature* const* features) const;

    /** From the map the host gave the instance, if it gave one. */
    std::optional<StateUrids> instanceUrids;

    std::array<const float*, 2> inputs {};
    std::array<float*, 2> outputs {};
    std::vector<const float*> controlInputs;
    const float* enabledInput = nullptr;
    float* latencyOutput = nullptr;

    /** Each control port's value when it was last taken. Only a port that moved since is taken
        again, so that settings a restored state brought stay until the host moves a control.
    */
    std::vector<float> takenPortValues;

    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE (Lv2Plugin)
};
