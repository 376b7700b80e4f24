// One instance of the VST3 module, loaded through JUCE's VST3 hosting as a host loads it, as
// the veltrane commands use it.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace veltrane::cli
{

/**
    One instance of a VST3 module, loaded through JUCE's own VST3 hosting exactly as a host loads
    it, with a mono or stereo layout at one sample rate.

    Parameters are addressed by the product's identifiers ("boost1" ... "dark4"). A VST3 host only
    sees numeric parameter IDs, which the plug-in framework derives from those identifiers; the
    instance matches them against the identifiers of the product's own processor class.

    Every failure throws a CommandError with a one-line message.
*/
class HostedModule final
{
public:
    /** A host-visible parameter and the product identifier it was published under (empty when
        it is not one of the product's, such as the framework's bypass).
    */
    struct Parameter
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::String identifier;
    };

    /** Receives the next input frames: fill `numFrames` frames of `block` from frame 0. */
    using InputSource = std::function<void (juce::AudioBuffer<float>& block, int numFrames)>;

    /** Receives output frames that line up with the input: frames 0 .. numFrames - 1 of `block`. */
    using OutputSink = std::function<void (const juce::AudioBuffer<float>& block, int numFrames)>;

    /** Told how many of the input frames have been processed so far. */
    using ProgressCallback = std::function<void (juce::int64 framesDone)>;

    /** Scans `bundle` and describes the module's effect class; throws when it is not a VST3
        module that can be loaded.
    */
    static juce::PluginDescription describe (const juce::File& bundle);

    /** Loads the module and prepares it for `numChannels` (1 or 2) in and out. */
    HostedModule (const juce::File& bundle, double sampleRate, int numChannels, int maxBlockSize);
    ~HostedModule();

    juce::AudioPluginInstance& getInstance() const noexcept { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }
    const juce::File& getBundle() const noexcept { return bundle; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    /** Every host-visible parameter, in the host's order. */
    const std::vector<Parameter>& getParameters() const noexcept { return parameters; }

    /** The parameter published under a product identifier, or null. */
    juce::AudioProcessorParameter* findParameter (const juce::String& identifier) const;

    /** The product identifiers the module publishes, in the host's order. */
    juce::StringArray getIdentifiers() const;

    /** Loads a .vstpreset file into the instance, whose parameters then hold the preset's
        values; throws when it cannot be read or is not a preset of this module.
    */
    void loadPreset (const juce::File& file);

    /** The instance's state as the contents of a .vstpreset file. */
    juce::MemoryBlock getPresetData();

    /** Reads the latency the prepared instance reports, runs the pre-roll of silence through
        it (preRollFrames(), in blocks of at most the block size) and returns that latency, in
        samples. Parameter values set before are handed to the instance on the way.
    */
    int settle();

    /** The latency the instance reported at the last settle(). */
    int getLatencySamples() const noexcept { return latencySamples; }

    /** Processes `totalFrames` input frames with the reported latency removed: the first
        latency frames of output are dropped and as many frames of silence are processed after
        the input, so that output frame i belongs to input frame i and exactly `totalFrames`
        frames reach the sink. Calls settle() first if it has not run.
    */
    void render (juce::int64 totalFrames, const InputSource& source, const OutputSink& sink, const ProgressCallback& progress = {});

    /** Processes one block in place, as a host does. */
    void processBlock (juce::AudioBuffer<float>& block);

private:
    void refreshLatency();

    juce::File bundle;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::vector<Parameter> parameters;
    double sampleRate;
    int numChannels;
    int maxBlockSize;
    int latencySamples = 0;
    bool settled = false;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE (HostedModule)
};

} // namespace veltrane::cli
