// The cost of the whole audio path as a host pays it: MainAudioProcessor::processBlock on stereo
// blocks, reported as the time per stereo host frame ("per_frame", e.g. 80.6ns).
//
// Arguments of each run: host rate, block size, and the band setting:
//   0      every band bypassed (boost 0)
//   1..5   four active bands in "Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow"
//          (boost 0.6, drive 0.5, default frequencies and bandwidths), dark off
//   6..10  the same with dark on
//
// Each iteration processes a fresh copy of the same noise block (the copy is part of the time).
//
// channelsEdition compares the second edition, with its bands on each choice of channels, with
// the first (see its arguments below).

#include "engine/MainAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int numModes = 5;
const char* const modeNames[] = { "Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow" };

void configure (MainAudioProcessor& processor, int setting)
{
    const auto bypassed = setting == 0;
    const auto mode = bypassed ? 0 : (setting - 1) % numModes;
    const auto dark = setting > numModes;

    for (size_t band = 0; band < (size_t) MainAudioProcessor::numBands; ++band)
    {
        processor.boostParameters[band]->setValueNotifyingHost (bypassed ? 0.0f : 0.6f);
        processor.driveParameters[band]->setValueNotifyingHost (0.5f);
        processor.modeParameters[band]->setValueNotifyingHost ((float) mode * 0.25f);
        processor.darkParameters[band]->setValueNotifyingHost (dark ? 1.0f : 0.0f);
    }
}

std::string describe (int setting)
{
    if (setting == 0)
        return "bypassed";

    return std::string (modeNames[(setting - 1) % numModes]) + (setting > numModes ? " dark" : "");
}

/** Times processBlock on fresh copies of one noise block, and reports the time per frame. */
void timeBlocks (benchmark::State& state, MainAudioProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> input (2, blockSize), work (2, blockSize);
    juce::Random random (1);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);

    juce::MidiBuffer midi;

    // Let the processor choose its factor, set up its oversampler and take every parameter.
    for (int i = 0; i < 8; ++i)
    {
        work.makeCopyOf (input, true);
        processor.processBlock (work, midi);
    }

    for (auto _ : state)
    {
        work.makeCopyOf (input, true);
        processor.processBlock (work, midi);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processBlock (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto setting = (int) state.range (2);

    MainAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    configure (processor, setting);

    timeBlocks (state, processor, blockSize);
    state.SetLabel (describe (setting) + ", factor " + std::to_string (processor.getOversamplingFactor()));
}

void arguments (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames ({ "rate", "block", "setting" });

    for (const auto rate : { 44100, 48000, 96000 })
        for (int block = 32; block <= 4096; block *= 2)
            for (int setting = 0; setting <= 2 * numModes; ++setting)
                benchmark->Args ({ rate, block, setting });
}

BENCHMARK (processBlock)->Apply (arguments);

//==============================================================================
// The second edition against the first, block 512, four bands in "Tubes I" (setting 2) or
// "Comp.fast" (setting 4). Arguments: host rate, setting, routing:
//   -1     the first edition
//   0      the second edition, every band on "Stereo"
//   1..4   the second edition, every band on "Mid", "Side", "Left" or "Right"
//   5      the second edition, bands 1 to 4 on "Stereo", "Mid", "Side" and "Left"
const char* const routingNames[] = { "Stereo", "Mid", "Side", "Left", "Right", "mixed" };

void channelsEdition (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto setting = (int) state.range (1);
    const auto routing = (int) state.range (2);
    constexpr int blockSize = 512;

    MainAudioProcessor processor (routing < 0 ? MainAudioProcessor::Edition::stereo : MainAudioProcessor::Edition::channels);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    configure (processor, setting);

    for (size_t band = 0; band < (size_t) MainAudioProcessor::numBands && routing >= 0; ++band)
    {
        const auto choice = routing == 5 ? (int) band : routing;
        processor.channelsParameters[band]->setValueNotifyingHost (BandTable::valueOfChannels (choice));
    }

    timeBlocks (state, processor, blockSize);
    state.SetLabel (describe (setting) + (routing < 0 ? ", first edition" : std::string (", ") + routingNames[routing]));
}

void channelsArguments (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames ({ "rate", "setting", "routing" });

    for (const auto rate : { 48000, 96000 })
        for (const auto setting : { 2, 4 })
            for (int routing = -1; routing <= 5; ++routing)
                benchmark->Args ({ rate, setting, routing });
}

BENCHMARK (channelsEdition)->Apply (channelsArguments);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
