// The parts of the audio path on their own, per stereo host frame:
//   oversampler   the 2x half-band up and down pass alone, on SSE2 and on AVX2
//   bandChain     processBlock at 96 kHz (no oversampling) with four active bands in one mode,
//                 the band chain on SSE2, AVX2 and AVX-512
//   afterBurst    processBlock from the state a loud burst left once it has decayed to the
//                 edge of the denormal range (flushed to zero by the processor base): on
//                 silence (signal 0), where the state decays further into that range, and on
//                 noise (signal 1), the same measurement on an ordinary signal to compare with

#include "engine/MainAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
void oversampler (benchmark::State& state)
{
    const auto allowAvx2 = state.range (0) != 0;
    const auto blockSize = (int) state.range (1);

    if (allowAvx2 && ! juce::HalfBandOversamplerTavrel::hasAvx2())
    {
        state.SkipWithError ("this processor has no AVX2");
        return;
    }

    juce::HalfBandOversamplerTavrel halfBand (2, allowAvx2);
    halfBand.prepare ((size_t) blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (2);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);

    juce::dsp::AudioBlock<float> block (buffer);

    for (auto _ : state)
    {
        auto up = halfBand.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        halfBand.processSamplesDown (block);
        benchmark::ClobberMemory();
    }

    state.SetLabel (allowAvx2 ? "AVX2" : "SSE2");
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (oversampler)->ArgNames ({ "avx2", "block" })->ArgsProduct ({ { 0, 1 }, { 64, 512, 4096 } });

void bandChain (benchmark::State& state)
{
    const auto instructionSet = (BandChain::InstructionSet) state.range (0);
    const auto mode = (int) state.range (1);
    constexpr int blockSize = 512;
    constexpr double rate = 96000.0;

    if (! BandChain::has (instructionSet))
    {
        state.SkipWithError ((std::string ("this processor has no ") + BandChain::nameOf (instructionSet)).c_str());
        return;
    }

    MainAudioProcessor processor;
    processor.setBandChainInstructionSet (instructionSet);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);

    for (size_t b = 0; b < 4; ++b)
    {
        processor.boostParameters[b]->setValueNotifyingHost (0.6f);
        processor.driveParameters[b]->setValueNotifyingHost (0.5f);
        processor.modeParameters[b]->setValueNotifyingHost ((float) mode * 0.25f);
    }

    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (4);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetLabel (BandChain::nameOf (instructionSet));
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Instruction sets: 0 SSE2, 1 AVX2, 2 AVX-512.
BENCHMARK (bandChain)->ArgNames ({ "set", "mode" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } });

//==============================================================================
/** The largest magnitude in a band's filter and low-pass state. */
double largestState (const MainAudioProcessor& processor)
{
    auto largest = 0.0;

    for (size_t b = 0; b < 4; ++b)
    {
        for (const auto* h : { &processor.bandFilters[b].left, &processor.bandFilters[b].right })
            for (const auto v : { h->x1, h->x2, h->bell1, h->bell2 })
                largest = std::max (largest, std::abs (v));

        for (const auto v : processor.darkFilters[b].state)
            largest = std::max (largest, std::abs (v));
    }

    return largest;
}

void afterBurst (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto mode = (int) state.range (1);
    const auto dark = state.range (2) != 0;
    const auto noise = state.range (3) != 0;
    constexpr int blockSize = 512;

    MainAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    for (size_t b = 0; b < 4; ++b)
    {
        processor.boostParameters[b]->setValueNotifyingHost (0.6f);
        processor.driveParameters[b]->setValueNotifyingHost (0.5f);
        processor.modeParameters[b]->setValueNotifyingHost ((float) mode * 0.25f);
        processor.darkParameters[b]->setValueNotifyingHost (dark ? 1.0f : 0.0f);
    }

    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);

    // A loud burst, then silence until the state is about to leave the normal range.
    for (int i = 0; i < 16; ++i)
    {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (c, s, (random.nextFloat() * 2.0f - 1.0f) * 2.0f);

        processor.processBlock (buffer, midi);
    }

    for (int i = 0; i < 100000 && largestState (processor) > 1.0e-34f; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    const auto bandFilters = processor.bandFilters;
    const auto darkFilters = processor.darkFilters;
    const auto startingState = largestState (processor);

    juce::AudioBuffer<float> input (2, blockSize);
    input.clear();

    if (noise)
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockSize; ++s)
                input.setSample (c, s, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);

    // Every block starts from that state again, so on silence each one decays into the
    // denormal range.
    for (auto _ : state)
    {
        state.PauseTiming();
        processor.bandFilters = bandFilters;
        processor.darkFilters = darkFilters;
        buffer.makeCopyOf (input, true);
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    char label[96];
    std::snprintf (label, sizeof (label), "mode %d%s, %s, state from %.1e", mode, dark ? " dark" : "",
                   noise ? "noise" : "silence", (double) startingState);
    state.SetLabel (label);
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (afterBurst)->ArgNames ({ "rate", "mode", "dark", "signal" })->ArgsProduct ({ { 48000, 96000 }, { 0, 1, 2, 3 }, { 0, 1 }, { 0, 1 } });
} // namespace
