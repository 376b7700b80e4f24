// A VST3 module hosted through JUCE's VST3 hosting, as the veltrane commands use it: loaded,
// prepared, set and run over audio with its latency compensated.

#include "HostedModule.h"
#include "CommandError.h"
#include "PreRoll.h"

#include "engine/MainAudioProcessor.h"

#include <map>

namespace veltrane::cli
{

namespace
{
    /** The identifiers of the product's parameters, from its own processor class. */
    const juce::StringArray& getProductIdentifiers()
    {
        static const juce::StringArray identifiers = []
        {
            // The second plug-in's edition names every parameter either plug-in has: the first
            // plug-in's 24 and the four channels lists.
            juce::StringArray result;
            MainAudioProcessor processor (MainAudioProcessor::Edition::channels);

            for (auto* parameter : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                    result.add (withId->getParameterID());

            return result;
        }();

        return identifiers;
    }

    /** The numeric ID under which JUCE's VST3 client publishes a parameter identifier: the
        identifier's string hash with the top bit cleared.
    */
    juce::uint32 getVst3ParameterId (const juce::String& identifier)
    {
        return ((juce::uint32) identifier.hashCode()) & 0x7fffffffu;
    }

    juce::String describeLayout (int numChannels)
    {
        return numChannels == 1 ? "mono" : "stereo";
    }
} // namespace

juce::PluginDescription HostedModule::describe (const juce::File& bundle)
{
    if (! bundle.exists())
        throw CommandError ("no VST3 module at " + bundle.getFullPathName());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;

    if (format.fileMightContainThisPluginType (bundle.getFullPathName()))
        format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        throw CommandError (bundle.getFullPathName() + " is not a VST3 module that can be loaded");

    return *found.getFirst();
}

HostedModule::HostedModule (const juce::File& bundleToLoad, double rate, int channels, int blockSize)
    : bundle (bundleToLoad)
    , description (describe (bundleToLoad))
    , sampleRate (rate)
    , numChannels (channels)
    , maxBlockSize (blockSize)
{
    jassert (channels == 1 || channels == 2);

    juce::VST3PluginFormat format;
    juce::String error;
    instance = format.createInstanceFromDescription (description, sampleRate, maxBlockSize, error);

    if (instance == nullptr)
        throw CommandError ("cannot create an instance of " + bundle.getFullPathName() + ": " + error);

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! instance->setBusesLayout (layout))
        throw CommandError (description.name + " does not accept a " + describeLayout (channels) + " layout");

    instance->setNonRealtime (true);
    instance->prepareToPlay (sampleRate, maxBlockSize);

    std::map<juce::uint32, juce::String> identifierById;

    for (const auto& identifier : getProductIdentifiers())
        identifierById[getVst3ParameterId (identifier)] = identifier;

    for (auto* parameter : instance->getParameters())
    {
        Parameter entry { parameter, {} };

        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        {
            const auto id = (juce::uint32) hosted->getParameterID().getLargeIntValue();
            const auto known = identifierById.find (id);

            if (known != identifierById.end())
                entry.identifier = known->second;
        }

        parameters.push_back (entry);
    }
}

HostedModule::~HostedModule()
{
    if (instance != nullptr)
        instance->releaseResources();
}

juce::AudioProcessorParameter* HostedModule::findParameter (const juce::String& identifier) const
{
    for (const auto& entry : parameters)
        if (entry.identifier.isNotEmpty() && entry.identifier == identifier)
            return entry.parameter;

    return nullptr;
}

juce::StringArray HostedModule::getIdentifiers() const
{
    juce::StringArray result;

    for (const auto& entry : parameters)
        if (entry.identifier.isNotEmpty())
            result.add (entry.identifier);

    return result;
}

void HostedModule::loadPreset (const juce::File& file)
{
    if (file.isDirectory())
        throw CommandError ("cannot read preset " + file.getFullPathName() + ": it is a folder");

    if (! file.existsAsFile())
        throw CommandError ("cannot read preset " + file.getFullPathName() + ": no such file");

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        throw CommandError ("cannot read preset " + file.getFullPathName());

    struct Visitor final : public juce::ExtensionsVisitor
    {
        explicit Visitor (const juce::MemoryBlock& presetData)
            : data (presetData)
        {
        }

        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }

        const juce::MemoryBlock& data;
        bool loaded = false;
    };

    Visitor visitor (data);
    instance->getExtensions (visitor);

    if (! visitor.loaded)
        throw CommandError (file.getFullPathName() + " is not a preset of " + description.name);

    // After a preset file JUCE's hosting reads the module's values only when the module asks it
    // to (restartComponent), which the module does from its message loop once the load has
    // returned, so until this thread's message loop has run the parameters would show the
    // values from before. The state handed back through setStateInformation, after which JUCE's
    // hosting reads them at once, brings them up to date now.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->setStateInformation (state.getData(), (int) state.getSize());
}

juce::MemoryBlock HostedModule::getPresetData()
{
    struct Visitor final : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { data = client.getPreset(); }

        juce::MemoryBlock data;
    };

    Visitor visitor;
    instance->getExtensions (visitor);

    if (visitor.data.isEmpty())
        throw CommandError (description.name + " did not give its state for a preset");

    return visitor.data;
}

void HostedModule::refreshLatency()
{
    // A host learns about a changed latency when the module asks it to restart, which arrives
    // on the message loop; a command-line run has none, so the instance is re-activated
    // instead, which reads the processor's latency afresh. The module's state is kept.
    instance->releaseResources();
    instance->prepareToPlay (sampleRate, maxBlockSize);
    latencySamples = instance->getLatencySamples();
}

int HostedModule::settle()
{
    // The module reports its latency for the rate once prepared. Re-activating reads it afresh;
    // then a fixed number of frames of silence runs through, in blocks of the chosen length, so
    // that every block length leaves the module in the same state.
    refreshLatency();

    juce::AudioBuffer<float> silence (numChannels, maxBlockSize);

    for (auto remaining = preRollFrames (sampleRate); remaining > 0; remaining -= maxBlockSize)
    {
        silence.setSize (numChannels, juce::jmin (maxBlockSize, remaining), false, false, true);
        silence.clear();
        processBlock (silence);
    }

    settled = true;
    return latencySamples;
}

void HostedModule::processBlock (juce::AudioBuffer<float>& block)
{
    midi.clear();
    instance->processBlock (block, midi);
}

void HostedModule::render (juce::int64 totalFrames, const InputSource& source, const OutputSink& sink, const ProgressCallback& progress)
{
    if (! settled)
        settle();

    const auto latency = (juce::int64) latencySamples;
    juce::AudioBuffer<float> block (numChannels, maxBlockSize);
    juce::int64 framesIn = 0;  // input frames fed so far
    juce::int64 framesOut = 0; // output frames produced so far, including the dropped ones
    const auto framesToProcess = totalFrames + latency;

    while (framesOut < framesToProcess)
    {
        const auto numFrames = (int) std::min<juce::int64> (maxBlockSize, framesToProcess - framesOut);
        const auto fromInput = (int) juce::jlimit<juce::int64> (0, numFrames, totalFrames - framesIn);

        block.setSize (numChannels, numFrames, false, false, true);
        block.clear();

        if (fromInput > 0)
            source (block, fromInput);

        framesIn += fromInput;
        processBlock (block);

        // Drop what belongs to the time before the first input frame.
        const auto skip = (int) juce::jlimit<juce::int64> (0, numFrames, latency - framesOut);
        framesOut += numFrames;

        if (skip < numFrames)
        {
            if (skip == 0)
            {
                sink (block, numFrames);
            }
            else
            {
                juce::AudioBuffer<float> aligned (numChannels, numFrames - skip);

                for (int channel = 0; channel < numChannels; ++channel)
                    aligned.copyFrom (channel, 0, block, channel, skip, numFrames - skip);

                sink (aligned, numFrames - skip);
            }
        }

        if (progress)
            progress (std::min (framesIn, totalFrames));
    }
}

} // namespace veltrane::cli
