// The product's processor base: the host's blocks turned into runs of frames at the processing
// rate, with oversampling, control updates, the bypass and the settings document.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "framework/BypassCrossfadeTavrel.h"
#include "framework/FrameRun.h"
#include "framework/HalfBandOversamplerTavrel.h"
#include "framework/StereoFrame.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace juce
{

/**
    The processor base of the product.

    It turns the framework's block callback into a per-frame callback at the processing rate:
    every block is optionally upsampled, every frame (one left and one right sample) goes
    through processFrame(), a control-rate hook updateControls() runs whenever it has been
    asked for and in any case once every 65536 frames, and the block is downsampled back into
    the host's buffer. The derived class chooses the oversampling factor; the base rebuilds the
    oversampler when that factor changes and reports its latency to the host.

    The base also holds the settings document that hosts keep as the plug-in's state.
*/
class AudioProcessorTavrel : public AudioProcessor
{
public:
    /** Largest number of frames counted per block at the processing rate. */
    static constexpr int maxFramesPerBlock = 0x80000;

    /** Passes the bus layout on to the framework and sets up the initial state. */
    explicit AudioProcessorTavrel (const BusesProperties& ioLayouts);
    ~AudioProcessorTavrel() override;

    //==============================================================================
    /** Records the largest expected block and sizes the oversamplers for it, runs a control
        update for the host's rate and sets up the oversampler it asks for, so that the latency
        is known before the first block and the first block runs as every later one does.
        Larger blocks than announced are still processed, in chunks of the announced size.
    */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Clears what the processing carries from one block to the next (the oversampler's
        filters, the bypass delay and, through resetProcessingState(), the derived class's
        state), so that the next block sounds as the first one after a new activation would; the
        settings stay, and the next block takes its bypass state without a crossfade. Hosts call
        it when their next block does not follow on from the last one; a new activation
        (prepareToPlay()) does it too. Never allocates.
    */
    void reset() override;

    /** Runs the oversampled per-frame loop over the block; MIDI is ignored. Right after
        bypassed blocks, the first blocks crossfade from the bypassed signal (see
        processBlockBypassed()).
    */
    void processBlock (AudioBuffer<float>& buffer, MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    /** A bypassed block: the output is the input delayed by the reported latency, so that a
        bypassed track stays in time with the host's latency compensation; the reported latency
        does not change. Switching bypass either way crossfades the two time-aligned signals
        (BypassCrossfadeTavrel). The processing goes on underneath, so that the bands are ready,
        with their state in step with the input, when bypass ends.
    */
    void processBlockBypassed (AudioBuffer<float>& buffer, MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlockBypassed;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const String getProgramName (int index) override;
    void changeProgramName (int index, const String& newName) override;

    /** Writes the settings document into the host's state chunk. */
    void getStateInformation (MemoryBlock& destData) override;

    /** Reads a state chunk; anything that is not a valid settings document changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Reads a state chunk as setStateInformation() does and says whether it was a valid
        settings document (false: nothing changed). For formats that report a failed load.
    */
    bool loadSettings (const void* data, int sizeInBytes);

    /** The value a settings load gives a parameter, from the text of its attribute, or with
        no attribute of its name in the document a null text. The default reads the text as a
        number held to 0..1 (text that is no number gives 0) and leaves a parameter without an
        attribute at its current value.
    */
    virtual float loadedValue (const AudioProcessorParameterWithID& parameter, const String* text) const;

    /** The plug-in name the settings document stores as "plugin": by default the module's
        product name. A processor that serves more than one plug-in names its own.
    */
    virtual String getSettingsPluginName() const;

    //==============================================================================
    /** Recomputes everything that depends on the parameters and the sample rate. */
    virtual void updateControls() = 0;

    /** Processes one frame at the processing rate. */
    virtual StereoFrame processFrame (StereoFrame in) = 0;

    /** Called once per block, before upsampling, with the number of frames to come. */
    virtual void beginBlock (AudioBuffer<float>& buffer, int numFrames);

    /** Puts the derived class's processing state (filter histories and the like) back where a
        new processor starts; called by reset(). Never allocates. The default has none.
    */
    virtual void resetProcessingState() noexcept {}

    /** A run of frames at the processing rate, its input already limited (see FrameRun). */
    using FrameRun = juce::FrameRun;

    /** Processes a run of frames. The default runs them one at a time: startFrame(), then
        processFrame(). A derived class may process several frames at once, provided every
        frame sees the control updates it would see one at a time.
    */
    virtual void processFrames (const FrameRun& run);

    //==============================================================================
    /** Rebuilds the oversampler when the requested factor (or the channel count) changed,
        and reports its latency to the host.
    */
    void updateOversampling (int numChannels);

    /** Reports the latency that the given oversampling factor has, before any block or
        prepareToPlay() has set the oversampler up: for hosts that read the latency before they
        activate the processor. The next prepareToPlay() or block brings the oversampler and the
        reported latency in line with the factor the derived class actually asks for.
    */
    void reportLatencyForFactor (int factor);

    /** Inserts a name into the stored attributes of the settings document, or replaces its value. */
    void setStoredAttribute (const String& name, const String& value);

    /** Splits a text at every '/': "a//b/" gives "a", "", "b"; an empty text gives nothing. */
    static std::vector<std::string> splitString (const std::string& text);

    /** The trailing part of a host's executable path that the settings document stores as "daw". */
    static String dawFromHostPath (const String& fullPath);

    /** The name of the account that runs the host, or an empty string. */
    static String currentUserName();

    /** True when the next frame will run updateControls(). */
    bool isControlUpdatePending() const noexcept { return controlsDirty.load (std::memory_order_relaxed); }

    /** An input sample as the frame loop hands it on: a sample that is not finite (a NaN or an
        infinity, only ever sent by a broken source) becomes silence; others at or above the
        lower bound are capped at 20, and lower ones become the lower bound.
    */
    static float limitSample (float sample, float lowerBound) noexcept
    {
        if (! std::isfinite (sample))
            return 0.0f;

        return sample >= lowerBound ? jmin (sample, 20.0f) : lowerBound;
    }

    static constexpr float leftLowerBound = -30.0f;
    static constexpr float rightLowerBound = -20.0f;

protected:
    /** Starts a frame: advances the control tick and runs updateControls() when it is due. */
    void startFrame();

    /** How many frames may follow the one just started before the control tick comes round. */
    int framesBeforeControlTick() const noexcept;

    /** Counts frames that followed the one just started; they must not pass the control tick. */
    void skipControlTicks (int numFrames) noexcept;

    /** Last valid host sample rate; maintained by the derived class's updateControls(). */
    double lastSampleRate = 96000.0;

    /** Frames processed since the last wrap, modulo 65536. */
    int controlTick = 0;

    /** When set, the next frame runs updateControls() first. Set from any thread. */
    std::atomic<bool> controlsDirty { true };

    //==============================================================================
    /** Attributes written after the parameters: the information attributes of the last save
        and every attribute of the last loaded document that is not a parameter.
    */
    std::map<String, String> storedAttributes;

    /** The base's own program list: names and attribute texts. */
    std::vector<std::pair<String, String>> programs;
    int currentProgram = 0;
    int lastLoadedProgram = -1;
    MemoryBlock programStateBuffer { 65536 };

    //==============================================================================
    /** Oversampling factor requested by the derived class: 1 = none, 2 = twice the host rate. */
    int oversamplingFactor = 1;

    /** The factor the current oversampler was built for; none (0) until the first
        prepareToPlay() or block sets one up.
    */
    float builtFactor = 0.0f;

    /** The current oversampler for factors other than 2 (or layouts wider than stereo); null
        until such a factor has been requested once, and while the half-band one is in use.
    */
    dsp::Oversampling<float>* oversampling = nullptr;

    /** The current oversampler when the factor is 2 on at most two channels, else null. */
    HalfBandOversamplerTavrel* halfBand = nullptr;

    /** Host frames per block the oversamplers are prepared for before a host announces its
        block size, and the size they are prepared for afterwards.
    */
    static constexpr size_t defaultBlockSize = 512;
    size_t maxBlockSize = defaultBlockSize;

private:
    //==============================================================================
    using Oversampler = dsp::Oversampling<float>;

    std::unique_ptr<Oversampler> makeOversampler (int factor, int numChannels) const;
    void prepareOversamplers();
    Oversampler* findOrBuildOversampler (int factor, int numChannels);
    void processWithBypass (AudioBuffer<float>& buffer, bool bypassed);
    void processUnbypassed (AudioBuffer<float>& buffer);
    void processChunk (AudioBuffer<float>& buffer, int numSamples, int numIns, int numOuts);
    void ensureDefaultProgram();

    /** Oversamplers for factors 1 and 2, built for stereo in the constructor and sized again
        in prepareToPlay(), so that a factor change on the audio thread only switches between
        them and never allocates.
    */
    std::unique_ptr<Oversampler> preparedPassThrough;
    std::unique_ptr<HalfBandOversamplerTavrel> preparedHalfBand;

    /** An oversampler for any other factor or channel count, built when first needed. */
    std::unique_ptr<Oversampler> customOversampler;

    /** Host frames per block that the prepared oversamplers, and the current one, can take. */
    size_t preparedCapacity = defaultBlockSize;
    size_t oversamplerCapacity = defaultBlockSize;
    int builtChannels = 0;

    /** The latency-delayed input and the crossfade of the time-keeping bypass. */
    BypassCrossfadeTavrel bypassFade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorTavrel)
};

} // namespace juce
