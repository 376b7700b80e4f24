// The second edition's per-band channels: a band on the stereo signal, its mid or side, or one
// channel, measured against the first edition and against the same band switched off, in the
// frame-by-frame engine and in the band chain on every instruction set.

#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace veltrane::test
{
namespace
{
    using Channels = BandTable::Channels;
    using Edition = MainAudioProcessor::Edition;

    /** One row of the table: the rate and what the band under test (band 2) runs. */
    struct RoutingCase
    {
        double rate;
        int mode;
        bool dark;
        float drive;
    };

    std::string describe (const RoutingCase& c)
    {
        return std::to_string ((int) c.rate) + " Hz, " + BandTable::modeNames[(size_t) c.mode] + (c.dark ? ", dark" : "") + ", drive " + std::to_string (c.drive);
    }

    /** Every mode with dark off and on, at 44.1, 48 and 96 kHz, with no, some and full drive. */
    std::vector<RoutingCase> routingCases()
    {
        std::vector<RoutingCase> cases;
        const double rates[] { 44100.0, 48000.0, 96000.0 };
        const float drives[] { 0.0f, 0.4f, 1.0f };
        auto k = 0;

        for (const auto rate : rates)
            for (int mode = 0; mode < BandTable::numModes; ++mode)
                for (const auto dark : { false, true })
                    cases.push_back ({ rate, mode, dark, drives[k++ % 3] });

        return cases;
    }

    /** The band that each test routes; the others stay on "Stereo" unless a test says otherwise. */
    constexpr int bandUnderTest = 1;

    /** How one render is made. */
    struct Render
    {
        Edition edition = Edition::channels;
        std::array<Channels, 4> channels { BandTable::stereo, BandTable::stereo, BandTable::stereo, BandTable::stereo };

        /** Bands whose boost is 0. */
        std::array<bool, 4> off {};

        bool frameByFrame = false;
        BandChain::InstructionSet instructionSet = BandChain::InstructionSet::sse2;
    };

    /** Stereo noise from -40 to +6 dBFS with a loud burst; the same on both channels for mono. */
    juce::AudioBuffer<float> testSignal (double rate, bool mono)
    {
        const auto part = (int) (rate / 50.0);
        const float levels[] { 0.01f, 0.3f, 1.0f, 2.0f };
        juce::AudioBuffer<float> signal (2, 5 * part);
        signal.clear();

        for (int p = 0; p < 4; ++p)
        {
            const auto noise = makeNoise (part, levels[p], 31 + p);

            for (int c = 0; c < 2; ++c)
                signal.copyFrom (c, p * part, noise, mono ? 0 : c, 0, part);
        }

        for (int i = 0; i < part / 4; ++i)
        {
            signal.setSample (0, 4 * part + i, i % 2 == 0 ? 3.0f : -3.0f);
            signal.setSample (1, 4 * part + i, mono ? signal.getSample (0, 4 * part + i) : 0.5f);
        }

        return signal;
    }

    struct Rendered
    {
        juce::AudioBuffer<float> output;
        std::unique_ptr<MainAudioProcessor> processor;
    };

    /** Sets every band up (band b in mode (case mode + b) % 5, band 2 in the case's mode), runs the
        signal in blocks of changing size and returns the output with the processor.
    */
    Rendered render (const RoutingCase& c, const Render& how, const juce::AudioBuffer<float>& input)
    {
        auto processor = std::make_unique<MainAudioProcessor> (how.edition);
        processor->setPlayConfigDetails (2, 2, c.rate, 512);
        processor->setFrameByFrame (how.frameByFrame);
        processor->setBandChainInstructionSet (how.instructionSet);

        for (int b = 0; b < 4; ++b)
        {
            const auto i = (size_t) b;
            const auto mode = (float) ((c.mode + (b == bandUnderTest ? 0 : b + 1)) % BandTable::numModes) * 0.25f;
            setBand (*processor, b, { how.off[i] ? 0.0f : 0.7f + 0.1f * (float) b, c.drive, 0.8f - 0.2f * (float) b, 0.3f + 0.2f * (float) b, mode, c.dark && b == bandUnderTest });

            if (processor->channelsParameters[i] != nullptr)
                setValue (processor->channelsParameters[i], BandTable::valueOfChannels (how.channels[i]));
        }

        processor->prepareToPlay (c.rate, 512);

        static const int blockSizes[] { 512, 1, 7, 64, 333, 100 };
        juce::AudioBuffer<float> output (input);

        for (int start = 0, k = 0; start < output.getNumSamples(); ++k)
        {
            const auto length = std::min (blockSizes[k % 6], output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
            process (*processor, block);
            start += length;
        }

        return { std::move (output), std::move (processor) };
    }

    /** Every engine a render can run on: frame by frame, and the chain on each instruction set
        this processor has.
    */
    std::vector<Render> everyEngine (Render how)
    {
        std::vector<Render> engines;
        how.frameByFrame = true;
        engines.push_back (how);
        how.frameByFrame = false;

        for (const auto set : BandChain::allInstructionSets)
        {
            if (! BandChain::has (set))
                continue;

            how.instructionSet = set;
            engines.push_back (how);
        }

        return engines;
    }

    std::string engineName (const Render& how)
    {
        return how.frameByFrame ? "frame by frame" : BandChain::nameOf (how.instructionSet);
    }

    /** Samples of one channel whose bits differ; -1 as the channel compares both. */
    int differingSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel = -1)
    {
        auto count = 0;

        for (int c = 0; c < 2; ++c)
            if (channel < 0 || c == channel)
                for (int i = 0; i < a.getNumSamples(); ++i)
                    count += std::memcmp (a.getReadPointer (c, i), b.getReadPointer (c, i), sizeof (float)) != 0 ? 1 : 0;

        return count;
    }

    class ChannelRoutingTest : public testing::TestWithParam<RoutingCase>
    {
    };

    //==============================================================================
    TEST_P (ChannelRoutingTest, EveryBandOnStereoGivesTheFirstEditionBitForBit)
    {
        const auto& c = GetParam();
        SCOPED_TRACE (describe (c));
        const auto input = testSignal (c.rate, false);

        Render first;
        first.edition = Edition::stereo;
        const auto reference = render (c, first, input);

        for (const auto& how : everyEngine ({}))
        {
            SCOPED_TRACE (engineName (how));
            const auto routed = render (c, how, input);
            EXPECT_EQ (differingSamples (routed.output, reference.output), 0);

            for (size_t b = 0; b < 4; ++b)
                EXPECT_EQ (routed.processor->meters.meterSampleCount[b].load(), reference.processor->meters.meterSampleCount[b].load());
        }
    }

    TEST_P (ChannelRoutingTest, ASideBandFedMonoChangesNothing)
    {
        const auto& c = GetParam();
        SCOPED_TRACE (describe (c));
        const auto input = testSignal (c.rate, true);

        Render bandOff;
        bandOff.off[bandUnderTest] = true;
        const auto reference = render (c, bandOff, input);

        Render side;
        side.channels[bandUnderTest] = BandTable::side;

        for (const auto& how : everyEngine (side))
        {
            SCOPED_TRACE (engineName (how));
            EXPECT_EQ (differingSamples (render (c, how, input).output, reference.output), 0);
        }
    }

    TEST_P (ChannelRoutingTest, ABandOnOneChannelLeavesTheOtherAsWithTheBandOff)
    {
        const auto& c = GetParam();
        SCOPED_TRACE (describe (c));
        const auto input = testSignal (c.rate, false);

        Render bandOff;
        bandOff.off[bandUnderTest] = true;
        const auto reference = render (c, bandOff, input);

        for (const auto& [channels, untouched] : { std::pair { BandTable::left, 1 }, std::pair { BandTable::right, 0 } })
        {
            SCOPED_TRACE (BandTable::channelsNames[(size_t) channels]);
            Render oneChannel;
            oneChannel.channels[bandUnderTest] = channels;

            for (const auto& how : everyEngine (oneChannel))
            {
                SCOPED_TRACE (engineName (how));
                const auto output = render (c, how, input).output;
                EXPECT_EQ (differingSamples (output, reference.output, untouched), 0);

                // The channel the band works on is not left as it was.
                EXPECT_GT (differingSamples (output, reference.output, 1 - untouched), input.getNumSamples() / 2);
            }
        }
    }

    TEST_P (ChannelRoutingTest, AMidBandFedMonoGivesTheFirstEditionsBandOnBothChannels)
    {
        const auto& c = GetParam();
        SCOPED_TRACE (describe (c));
        const auto input = testSignal (c.rate, true);

        Render first;
        first.edition = Edition::stereo;
        const auto reference = render (c, first, input);

        Render mid;
        mid.channels[bandUnderTest] = BandTable::mid;

        for (const auto& how : everyEngine (mid))
        {
            SCOPED_TRACE (engineName (how));
            const auto routed = render (c, how, input);
            EXPECT_EQ (differingSamples (routed.output, reference.output), 0);

            // The band's meters measure the mid alone: one signal a frame, and the same mean
            // energy as the first edition's band on both of its equal channels.
            const auto b = (size_t) bandUnderTest;
            const auto count = routed.processor->meters.meterSampleCount[b].load();
            const auto referenceCount = reference.processor->meters.meterSampleCount[b].load();
            ASSERT_GT (count, 0);
            EXPECT_EQ (2 * count, referenceCount);
            const auto mean = routed.processor->meters.bandEnergySum[b].load() / (float) count;
            const auto referenceMean = reference.processor->meters.bandEnergySum[b].load() / (float) referenceCount;
            EXPECT_NEAR (mean, referenceMean, 1.0e-4f * referenceMean);
        }
    }

    TEST_P (ChannelRoutingTest, WhatAMidOrSideBandLeavesAloneComesBackWithinOneInTenMillion)
    {
        const auto& c = GetParam();
        SCOPED_TRACE (describe (c));

        // Mostly below full scale, where a float's step is at most 1.2e-7. Above it the step
        // grows with the level, and so does what the output's own rounding may take.
        auto input = testSignal (c.rate, false);
        input.applyGain (0.1f);

        // At rates up to 70 kHz the signal passes the oversampler, which delays and filters
        // both channels alike: what a band leaves alone comes out as it does with every band off.
        Render allOff;
        allOff.off = { true, true, true, true };
        const auto reference = render (c, allOff, input).output;

        for (const auto channels : { BandTable::mid, BandTable::side })
        {
            SCOPED_TRACE (BandTable::channelsNames[(size_t) channels]);
            Render alone;
            alone.off = { true, true, true, true };
            alone.off[bandUnderTest] = false;
            alone.channels[bandUnderTest] = channels;

            // The side of a mid band, the mid of a side band, taken in exact arithmetic.
            const auto sign = channels == BandTable::mid ? -1.0 : 1.0;

            for (const auto& how : everyEngine (alone))
            {
                SCOPED_TRACE (engineName (how));
                const auto output = render (c, how, input).output;
                auto worst = 0.0;
                auto changed = 0;

                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    const auto before = ((double) reference.getSample (0, i) + sign * (double) reference.getSample (1, i)) / 2.0;
                    const auto after = ((double) output.getSample (0, i) + sign * (double) output.getSample (1, i)) / 2.0;
                    const auto level = std::max ({ 1.0, std::abs ((double) output.getSample (0, i)), std::abs ((double) output.getSample (1, i)) });
                    worst = std::max (worst, std::abs (after - before) / level);
                    changed += output.getSample (0, i) != reference.getSample (0, i) ? 1 : 0;
                }

                EXPECT_LE (worst, 1.0e-7);
                EXPECT_GT (changed, input.getNumSamples() / 2);
            }
        }
    }

    TEST_P (ChannelRoutingTest, TheChainGivesTheFrameByFrameEngineBitForBitWithEveryBandRoutedDifferently)
    {
        const auto& c = GetParam();
        SCOPED_TRACE (describe (c));
        const auto input = testSignal (c.rate, false);

        // Every choice on some band, turned with the case so that each band meets each choice.
        Render routed;

        for (size_t b = 0; b < 4; ++b)
            routed.channels[b] = (Channels) ((b + (size_t) c.mode) % BandTable::numChannelChoices);

        auto engines = everyEngine (routed);
        const auto reference = render (c, engines.front(), input);

        for (size_t e = 1; e < engines.size(); ++e)
        {
            SCOPED_TRACE (engineName (engines[e]));
            const auto chain = render (c, engines[e], input);
            EXPECT_EQ (differingSamples (chain.output, reference.output), 0);
            chain.processor->copyChainStateToRecords();

            for (size_t b = 0; b < 4; ++b)
            {
                SCOPED_TRACE ("band " + std::to_string (b + 1));
                EXPECT_EQ (std::memcmp (&chain.processor->bandFilters[b], &reference.processor->bandFilters[b], sizeof (BandFilter)), 0);
                EXPECT_EQ (std::memcmp (&chain.processor->darkFilters[b], &reference.processor->darkFilters[b], sizeof (DarkFilter)), 0);
                EXPECT_EQ (std::memcmp (&chain.processor->fastCompressors[b], &reference.processor->fastCompressors[b], sizeof (BandCompressor)), 0);
                EXPECT_EQ (std::memcmp (&chain.processor->slowCompressors[b], &reference.processor->slowCompressors[b], sizeof (BandCompressor)), 0);
                EXPECT_EQ (chain.processor->meters.meterSampleCount[b].load(), reference.processor->meters.meterSampleCount[b].load());
                const auto energy = reference.processor->meters.bandEnergySum[b].load();
                EXPECT_NEAR (chain.processor->meters.bandEnergySum[b].load(), energy, 1.0e-3f * std::abs (energy) + 1.0e-6f);
            }
        }
    }

    TEST_P (ChannelRoutingTest, ABandSwitchedFromOneChannelToStereoGoesOnAsIfItHadBeenStereoAllAlong)
    {
        const auto& c = GetParam();
        SCOPED_TRACE (describe (c));
        const auto input = testSignal (c.rate, false);
        const auto switchAt = input.getNumSamples() / 2;

        // Band 2 alone, so that what it gives is what comes out.
        auto renderSwitched = [&] (const Render& how, Channels before)
        {
            auto processor = render (c, how, juce::AudioBuffer<float> (2, 0)).processor;
            setValue (processor->channelsParameters[bandUnderTest], BandTable::valueOfChannels (before));
            juce::AudioBuffer<float> output (input);

            for (int start = 0; start < output.getNumSamples();)
            {
                if (start == switchAt)
                    setValue (processor->channelsParameters[bandUnderTest], BandTable::valueOfChannels (BandTable::stereo));

                const auto length = std::min (start < switchAt ? switchAt - start : 256, output.getNumSamples() - start);
                juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
                process (*processor, block);
                start += length;
            }

            return output;
        };

        Render alone;
        alone.off = { true, true, true, true };
        alone.off[bandUnderTest] = false;

        for (const auto& how : everyEngine (alone))
        {
            SCOPED_TRACE (engineName (how));
            const auto allAlong = renderSwitched (how, BandTable::stereo);

            for (const auto before : { BandTable::left, BandTable::right })
            {
                SCOPED_TRACE (BandTable::channelsNames[(size_t) before]);
                const auto switched = renderSwitched (how, before);
                auto differing = 0;

                // Well past the oversampler's latency and the length of its filters after the
                // switch, the two are the same.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = switchAt + 512; i < input.getNumSamples(); ++i)
                        differing += std::memcmp (switched.getReadPointer (ch, i), allAlong.getReadPointer (ch, i), sizeof (float)) != 0 ? 1 : 0;

                EXPECT_EQ (differing, 0);

                // Before it, the channel the band left alone was not the same.
                EXPECT_GT (differingSamples (switched, allAlong, before == BandTable::left ? 1 : 0), switchAt / 2);
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (SettingsTable, ChannelRoutingTest, testing::ValuesIn (routingCases()));

    //==============================================================================
    TEST (ChannelRouting, ChangedChannelsReachTheSoundAtTheSameFrameInTheChainAsFrameByFrame)
    {
        const RoutingCase c { 48000.0, BandTable::tubesOne, false, 0.5f };
        const auto input = testSignal (c.rate, false);

        // The band moves from "Stereo" to "Side", "Left", "Mid" and back to "Stereo" while the
        // audio runs: its state has followed both signals all along, in either engine.
        auto renderMoving = [&] (const Render& how)
        {
            auto rendered = render (c, how, juce::AudioBuffer<float> (2, 0));
            auto& processor = *rendered.processor;
            juce::AudioBuffer<float> output (input);
            const std::pair<int, Channels> moves[] { { 30, BandTable::side }, { 60, BandTable::left }, { 90, BandTable::mid }, { 115, BandTable::stereo } };

            for (int start = 0, k = 0; start < output.getNumSamples(); ++k)
            {
                for (const auto& [block, channels] : moves)
                    if (k == block)
                        setValue (processor.channelsParameters[bandUnderTest], BandTable::valueOfChannels (channels));

                const auto length = std::min (37, output.getNumSamples() - start);
                juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
                process (processor, block);
                start += length;
            }

            return output;
        };

        const auto engines = everyEngine ({});
        const auto reference = renderMoving (engines.front());

        for (size_t e = 1; e < engines.size(); ++e)
        {
            SCOPED_TRACE (engineName (engines[e]));
            EXPECT_EQ (differingSamples (renderMoving (engines[e]), reference), 0);
        }
    }
} // namespace
} // namespace veltrane::test
