// The equaliser's processor: four bands in series, each a peaking filter whose bell is shaped
// and added back, run one frame at a time or through the band chain.

#pragma once

#include "engine/BandChain.h"
#include "engine/BandCompressor.h"
#include "engine/BandDesign.h"
#include "engine/BandFilter.h"
#include "engine/BandMeters.h"
#include "engine/BandTable.h"
#include "engine/DarkFilter.h"
#include "engine/RunWatch.h"
#include "framework/AudioParameterFloatTavrel.h"
#include "framework/AudioProcessorTavrel.h"

#include <algorithm>
#include <array>
#include <atomic>

/**
    The equaliser: four bands in series, each a peaking filter whose added signal (its bell) is
    shaped by one of five modes, optionally smoothed by a dark low-pass, and added back.

    The processor the framework creates: it builds the parameters from the band table, turns
    them into the band records at every control update (see BandDesign), and runs the frames,
    either through processFrame(), the readable definition of the sound, or through the band
    chain, which gives the same samples with the four bands side by side.
*/
class MainAudioProcessor final : public juce::AudioProcessorTavrel
{
public:
    static constexpr int numBands = BandTable::numBands;

    /** The two plug-ins built on the processor. The first works every band on the whole stereo
        signal and has the 24 band parameters. The second has the same 24 and then a channels
        parameter per band, which sets the band to the stereo signal, its mid or side, or its
        left or right channel.
    */
    enum class Edition
    {
        stereo,
        channels
    };

    /** The second edition's name, the same in every format. */
    static constexpr const char* channelsEditionName = "Tavrel Veltrane EQ MS";

    explicit MainAudioProcessor (Edition edition = Edition::stereo);
    ~MainAudioProcessor() override;

    Edition getEdition() const noexcept { return edition; }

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

    /** A document without the channels attributes (one the first edition saved) puts every
        band on "Stereo"; a channels attribute that is not a number from 0 to 1 leaves its band
        where it is. The other parameters load as the base loads them.
    */
    float loadedValue (const juce::AudioProcessorParameterWithID& parameter, const juce::String* text) const override;

    /** Each edition's documents carry its own name. */
    juce::String getSettingsPluginName() const override { return getName(); }

    //==============================================================================
    /** Recomputes every band's coefficients from its parameters and the host rate. */
    void updateControls() override;

    /** Runs one frame through the four bands. */
    juce::StereoFrame processFrame (juce::StereoFrame in) override;

    /** Puts every band's state (filter history, dark low-pass, compressor gains) back where a
        new processor starts, in the band records and on the chain's lanes; the coefficients stay.
    */
    void resetProcessingState() noexcept override;

    /** Runs frames through the four bands side by side (see BandChain), unless the processor
        is set to run them one at a time. Both give the same samples.
    */
    void processFrames (const FrameRun& run) override;

    /** Runs every frame through processFrame() one at a time instead of the band chain: the
        reference the chain is checked against. Set it while no audio is running; the band
        state carries over.
    */
    void setFrameByFrame (bool shouldRunFrameByFrame) noexcept;

    /** Chooses the band chain's instruction set; set it while no audio is running. */
    void setBandChainInstructionSet (BandChain::InstructionSet preferred) noexcept { bandChain.setInstructionSet (preferred); }

    /** While the band chain runs, the band state (filter history, dark low-pass state,
        compressor gains) lives on its lanes, and the records' state fields are those of the
        frame-by-frame engine. This copies the chain's state into the records, so that they
        show the state either engine has reached. Call it while no audio is running.
    */
    void copyChainStateToRecords() noexcept;

    BandChain::InstructionSet getBandChainInstructionSet() const noexcept { return bandChain.getInstructionSet(); }

    //==============================================================================
    // Per-band parameters, index = band number - 1. The parameter tree owns them.
    std::array<juce::AudioParameterFloatTavrel*, numBands> boostParameters {};
    std::array<juce::AudioParameterFloatTavrel*, numBands> driveParameters {};
    std::array<juce::AudioParameterFloatTavrel*, numBands> frequencyParameters {};
    std::array<juce::AudioParameterFloatTavrel*, numBands> bandwidthParameters {};
    std::array<juce::AudioParameterFloatTavrel*, numBands> modeParameters {};
    std::array<juce::AudioParameterBool*, numBands> darkParameters {};

    /** Each band's channels (see Edition); null in the first edition, whose bands are all on
        "Stereo".
    */
    std::array<juce::AudioParameterFloatTavrel*, numBands> channelsParameters {};

    // Per-band DSP records, owned by the processor.
    std::array<BandFilter, numBands> bandFilters {};
    std::array<DarkFilter, numBands> darkFilters {};
    std::array<BandCompressor, numBands> fastCompressors {};
    std::array<BandCompressor, numBands> slowCompressors {};

    /** Each band's meter sums, which the editor reads. */
    BandMeters meters;

    /** The oversampling factor chosen by the last control update. */
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }

    /** The working sample rate of the last control update. */
    double getLastSampleRate() const noexcept { return lastSampleRate; }

private:
    const Edition edition;

    /** The channels a band works on: its parameter's choice, "Stereo" without one. */
    BandTable::Channels channelsOf (size_t band) const noexcept;

    /** Each band's bell recursion, worked out when updateControls() writes its BandFilter
        rather than at every frame.
    */
    std::array<BandDesign::NormalisedFilter, numBands> normalisedFilters {};

    /** A parameter value as the engine uses it: a NaN, which only a misbehaving host can
        send, reads as 0 instead of poisoning the band's state for good.
    */
    static float valueOf (const juce::AudioParameterFloatTavrel& parameter) noexcept { return std::max (0.0f, parameter.get()); }

    /** A band's dark switch, reading "On" and "Off" from typed text. */
    static juce::AudioParameterBool* makeDarkSwitch (const juce::String& identifier, const juce::String& parameterName, bool defaultValue);

    /** A band's parameter of a kind, made from its description (see BandTable::describe()). */
    static juce::AudioProcessorParameter* makeBandParameter (BandTable::Control, int band);

    /** Makes a band's parameter of a kind, hands it to the processor and keeps it in its array. */
    void addBandParameter (BandTable::Control, int band);

    /** Every band's change test for one frame: true when it asked for a control update. */
    bool takeParameterChanges() noexcept;

    /** Configures the chain from the band records and the values read for the run. */
    void configureChain() noexcept;

    /** A run in which every band is bypassed; returns the frames processed. */
    int processBypassedRun (const FrameRun& run, int numFrames) noexcept;

    /** When a run of frames ends (see RunWatch). */
    RunWatch runWatch { controlsDirty };

    /** Adds the meters of the chain's last run, or counts the samples of bypassed bands. */
    void addChainMeters (int numFrames) noexcept;

    BandChain bandChain;
    bool frameByFrame = false;

    /** The chain settings were made from the run's values; updateControls() makes them stale. */
    bool chainSettingsCurrent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAudioProcessor)
};
