#pragma once

#include "engine/BandChain.h"
#include "engine/BandCompressor.h"
#include "engine/BandFilter.h"
#include "engine/DarkFilter.h"
#include "framework/AudioParameterFloatTavrel.h"
#include "framework/AudioProcessorTavrel.h"

#include <array>
#include <atomic>

/**
    The equaliser: four bands in series, each a peaking filter whose added signal (its bell) is
    shaped by one of five modes, optionally smoothed by a dark low-pass, and added back.
*/
class MainAudioProcessor final : public juce::AudioProcessorTavrel
{
public:
    static constexpr int numBands = 4;

    /** The mode names, in index order. */
    static const std::vector<std::string>& getModeNames();

    MainAudioProcessor();
    ~MainAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Recomputes every band's coefficients from its parameters and the host rate. */
    void updateControls() override;

    /** Runs one frame through the four bands. */
    juce::StereoFrame processFrame (juce::StereoFrame in) override;

    /** Runs frames through the four bands side by side (see BandChain), unless the processor
        is set to run them one at a time. Both give the same samples.
    */
    void processFrames (const FrameRun& run) override;

    /** Runs every frame through processFrame() one at a time instead of the band chain: the
        reference the chain is checked against. Set it while no audio is running.
    */
    void setFrameByFrame (bool shouldRunFrameByFrame) noexcept { frameByFrame = shouldRunFrameByFrame; }

    /** Chooses the band chain's instruction set; set it while no audio is running. */
    void setBandChainInstructionSet (BandChain::InstructionSet preferred) noexcept { bandChain = BandChain (preferred); }

    BandChain::InstructionSet getBandChainInstructionSet() const noexcept { return bandChain.getInstructionSet(); }

    //==============================================================================
    // Per-band parameters, index = band number - 1. The parameter tree owns them.
    std::array<juce::AudioParameterFloatTavrel*, numBands> boostParameters {};
    std::array<juce::AudioParameterFloatTavrel*, numBands> driveParameters {};
    std::array<juce::AudioParameterFloatTavrel*, numBands> frequencyParameters {};
    std::array<juce::AudioParameterFloatTavrel*, numBands> bandwidthParameters {};
    std::array<juce::AudioParameterFloatTavrel*, numBands> modeParameters {};
    std::array<juce::AudioParameterBool*, numBands> darkParameters {};

    // Per-band DSP records, owned by the processor.
    std::array<BandFilter, numBands> bandFilters {};
    std::array<DarkFilter, numBands> darkFilters {};
    std::array<BandCompressor, numBands> fastCompressors {};
    std::array<BandCompressor, numBands> slowCompressors {};

    // Meter sums that the audio thread adds to and the editor reads and resets. Relaxed
    // atomics: neither side waits, and an addition racing with a reset may be lost.
    std::array<std::atomic<float>, numBands> bandEnergySum {};
    std::array<std::atomic<float>, numBands> distortionEnergySum {};
    std::array<std::atomic<juce::int32>, numBands> meterSampleCount {};

    /** The oversampling factor chosen by the last control update. */
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }

    /** The working sample rate of the last control update. */
    double getLastSampleRate() const noexcept { return lastSampleRate; }

    /** The mode a mode value selects: floor (value * 4.999), so 0, 0.25, 0.5, 0.75 and 1 are
        "Transistor", "Tubes I", "Tubes II", "Comp.fast" and "Comp.slow".
    */
    static int modeIndex (float modeValue) noexcept;

    /** The largest meter sample count. When a count would pass it, the count and both sums of
        that band are halved together, so their means stay as they were.
    */
    static constexpr juce::int32 meterCountLimit = 1 << 20;

    /** The compressors' wet weight (the float nearest to the square root of 0.99) and dry part
        (1 - wet in single precision): the two add up to exactly 1.
    */
    static constexpr float compressorWet = 0.994987428f;
    static constexpr float compressorDry = 0.005012572f;

private:
    /** A band's bell recursion (see BandFilter), from its coefficients divided by a0 in single
        precision: c0 = b0 - 1 and c2 = b2 - a2, with a1 and a2, exact as doubles. They change
        only when updateControls() writes the band's BandFilter, so they are worked out there
        rather than at every frame.
    */
    struct NormalisedFilter
    {
        double c0 = 0.0, c2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    std::array<NormalisedFilter, numBands> normalisedFilters {};

    /** The values of a band's parameters that a run of frames works with. */
    struct BandValues
    {
        float boost = 0.0f, drive = 0.0f, freq = 0.0f, width = 0.0f, mode = 0.0f;
        bool dark = false;

        bool operator== (const BandValues& other) const noexcept;
        bool operator!= (const BandValues& other) const noexcept { return ! operator== (other); }
    };

    /** A band's dark switch, reading "On" and "Off" from typed text. */
    static juce::AudioParameterBool* makeDarkSwitch (const juce::String& identifier, const juce::String& parameterName);

    /** Counts samples on a bypassed band's meters, whose sums are 0. */
    void countBypassedSamples (size_t band, juce::int32 numSamples) noexcept;

    /** Adds energies to a band's meter sums and counts their samples. */
    void addToMeters (size_t band, float energy, float distortion, juce::int32 numSamples) noexcept;

    /** Every band's change test for one frame: true when it asked for a control update. */
    bool takeParameterChanges() noexcept;

    BandValues readBandValues (size_t band) const noexcept;

    /** Fills the chain's settings from the band records and the values read for the run. */
    void prepareChainSettings();

    /** The band chain's stop check: true when a parameter moved or a control update was asked
        for since the run began.
    */
    static bool runMustStop (void* processor) noexcept;

    /** The comparison of every band value the run was made with, which runMustStop() makes
        every fullCheckInterval frames (and the band chain as its stop check).
    */
    static bool runValuesChanged (void* processor) noexcept;

    /** A run in which every band is bypassed; returns the frames processed. */
    int processBypassedRun (const FrameRun& run, int numFrames) noexcept;

    /** Counts every write to a parameter that the framework announces (host automation, the
        editor, the LV2 ports), so that a run notices a moved control with one load per frame.
    */
    class ParameterWriteCounter final : public juce::AudioProcessorParameter::Listener
    {
    public:
        void parameterValueChanged (int, float) override { writes.fetch_add (1, std::memory_order_release); }
        void parameterGestureChanged (int, bool) override {}

        std::atomic<juce::uint32> writes { 0 };
    };

    ParameterWriteCounter parameterWrites;

    /** Writes counted when the current run read its values. */
    juce::uint32 runWrites = 0;

    /** Writes that are not announced (a parameter set without notifying) are found by
        comparing every value at this interval of frames.
    */
    static constexpr int fullCheckInterval = 64;
    int framesUntilFullCheck = fullCheckInterval;

    void loadChainState() noexcept;
    void storeChainState (int numFrames) noexcept;

    BandChain bandChain;
    bool frameByFrame = false;

    BandChain::Settings chainSettings;
    BandChain::State chainState;
    BandChain::Meters chainMeters;

    /** What the chain settings were made from; updateControls() makes them stale. */
    std::array<BandValues, numBands> runValues {};
    bool chainSettingsCurrent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAudioProcessor)
};
