// What a host pays per instance, as a session with many tracks meets it:
//   instanceMemory   resident memory per instance (counter MB_per_instance): 16 instances, each
//                    created, prepared at 48 kHz with 512-frame blocks and run for one block
//   instanceParts    the heap of one instance and of its largest parts, in kB
//   sessionOpen      the time to create an instance, load a state and process its first block,
//                    as a host opening a session does once per instance
// Each on the processor itself (what the product holds) and on the built VST3 module loaded
// through JUCE's VST3 hosting (which adds the host's own objects and the module's wrapper);
// instanceMemory also on the second edition's processor.

#include "engine/MainAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int instancesMeasured = 16;

/** The process's resident memory in bytes. */
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

/** The bytes the process's heap has handed out and not taken back (mmap'd blocks included). */
double heapBytesInUse()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

/** A host block of noise, the same for every instance. */
const juce::AudioBuffer<float>& hostBlock()
{
    static const auto block = []
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (3);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);

        return buffer;
    }();

    return block;
}

enum Host
{
    processorItself = 0,
    vst3Module = 1,

    /** The second edition's processor, with its channels parameters. */
    channelsEditionProcessor = 2
};

const char* describe (int host)
{
    switch (host)
    {
        case processorItself:
            return "processor";
        case channelsEditionProcessor:
            return "processor, second edition";
        default:
            break;
    }

    return "VST3 module through JUCE's hosting";
}

juce::PluginDescription describeBuiltModule()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VELTRANE_BENCH_VST3_PATH);
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

/** Creates an instance as a host does for a track: created, its state loaded (when one is
    given), prepared at 48 kHz for 512-frame blocks and run for one block.
*/
std::unique_ptr<juce::AudioProcessor> openInstance (int host, const juce::MemoryBlock* state, juce::AudioBuffer<float>& work)
{
    std::unique_ptr<juce::AudioProcessor> instance;

    if (host == processorItself || host == channelsEditionProcessor)
    {
        instance = std::make_unique<MainAudioProcessor> (host == processorItself ? MainAudioProcessor::Edition::stereo : MainAudioProcessor::Edition::channels);
    }
    else
    {
        static const auto description = describeBuiltModule();
        juce::VST3PluginFormat format;
        juce::String error;
        instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

        if (instance == nullptr)
            return nullptr;
    }

    if (state != nullptr)
        instance->setStateInformation (state->getData(), (int) state->getSize());

    instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    work.makeCopyOf (hostBlock(), true);
    instance->processBlock (work, midi);
    return instance;
}

/** A state with every band boosted and driven, saved by the same kind of instance. */
juce::MemoryBlock savedState (int host)
{
    juce::AudioBuffer<float> work (2, blockSize);
    auto instance = openInstance (host, nullptr, work);
    juce::MemoryBlock state;

    if (instance != nullptr)
    {
        for (auto* parameter : instance->getParameters())
        {
            const auto name = parameter->getName (32);

            if (name.startsWith ("Boost") || name.startsWith ("Drive"))
                parameter->setValueNotifyingHost (0.6f);
        }

        instance->getStateInformation (state);
    }

    return state;
}

void instanceMemory (benchmark::State& state)
{
    const auto host = (int) state.range (0);
    juce::AudioBuffer<float> work (2, blockSize);
    double bytesPerInstance = 0.0;

    for (auto _ : state)
    {
        // One instance first, for what is set up once per process (the module loaded, the
        // framework's shared objects); what it leaves free goes back to the system.
        if (openInstance (host, nullptr, work) == nullptr)
        {
            state.SkipWithError ("the built VST3 module did not load");
            return;
        }

        malloc_trim (0);

        const auto before = residentBytes();
        std::vector<std::unique_ptr<juce::AudioProcessor>> instances;

        for (int i = 0; i < instancesMeasured; ++i)
            instances.push_back (openInstance (host, nullptr, work));

        bytesPerInstance = (residentBytes() - before) / instancesMeasured;
        benchmark::DoNotOptimize (instances.data());
    }

    state.SetLabel (describe (host));
    state.counters["MB_per_instance"] = bytesPerInstance / 1.0e6;
}

/** The heap of one instance and of its largest parts, each prepared at 48 kHz for 512-frame
    blocks: what the resident memory per instance is made of (counters in kB).
*/
void instanceParts (benchmark::State& state)
{
    juce::AudioBuffer<float> work (2, blockSize);
    std::map<std::string, double> kilobytes;

    const auto measure = [&kilobytes] (const std::string& part, const std::function<std::shared_ptr<void>()>& make)
    {
        make().reset();
        const auto before = heapBytesInUse();
        const auto made = make();
        kilobytes[part] = (heapBytesInUse() - before) / 1000.0;
    };

    for (auto _ : state)
    {
        measure ("processor", [&]
                 { return std::shared_ptr<void> (openInstance (processorItself, nullptr, work)); });

        measure ("half_band_oversampler", []
                 {
                     auto halfBand = std::make_shared<juce::HalfBandOversamplerTavrel> (2);
                     halfBand->prepare (blockSize);
                     return std::shared_ptr<void> (halfBand); });

        measure ("pass_through_oversampler", []
                 {
                     auto passThrough = std::make_shared<juce::dsp::Oversampling<float>> (2, 0, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
                     passThrough->initProcessing (blockSize);
                     return std::shared_ptr<void> (passThrough); });
    }

    for (const auto& [part, size] : kilobytes)
        state.counters[part + "_kB"] = size;

    // The processor object itself (band records, chain state, members), part of its heap.
    state.counters["processor_object_kB"] = (double) sizeof (MainAudioProcessor) / 1000.0;
}

void sessionOpen (benchmark::State& state)
{
    const auto host = (int) state.range (0);
    const auto saved = savedState (host);
    juce::AudioBuffer<float> work (2, blockSize);

    if (saved.isEmpty())
    {
        state.SkipWithError ("no state to load");
        return;
    }

    for (auto _ : state)
    {
        auto instance = openInstance (host, &saved, work);
        benchmark::DoNotOptimize (work.getReadPointer (0));

        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }

    state.SetLabel (describe (host));
}

BENCHMARK (instanceMemory)->ArgName ("host")->Arg (processorItself)->Arg (vst3Module)->Arg (channelsEditionProcessor)->Iterations (1);
BENCHMARK (instanceParts)->Iterations (1);
BENCHMARK (sessionOpen)->ArgName ("host")->Arg (processorItself)->Arg (vst3Module)->Unit (benchmark::kMicrosecond);

} // namespace
