// The band chain against the engine run one frame at a time (processFrame), and against the
// engine as it was before the chain (the C library's sine and arctangent).

#include "engine/BandShaper.h"
#include "engine/EngineTestSupport.h"
#include "engine/ExactEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane::test
{
namespace
{
    /** One row of the settings table: what every band is set to, as functions of its index. */
    struct ChainCase
    {
        double rate;
        float boost, drive, freq, width;
        bool dark;

        /** The mode of band b is (firstMode + b * modeStep) % 5: a step of 0 gives one mode. */
        int firstMode, modeStep;
    };

    std::string describe (const ChainCase& c)
    {
        return std::to_string ((int) c.rate) + " Hz, boost " + std::to_string (c.boost) + ", drive " + std::to_string (c.drive) + ", freq " + std::to_string (c.freq) + ", width " + std::to_string (c.width) + (c.dark ? ", dark" : "") + ", modes " + std::to_string (c.firstMode) + "+" + std::to_string (c.modeStep) + "b";
    }

    /** Every mode alone and mixed, dark off and on, drive 0 / 0.5 / 1, boost 0.002 / 0.6 / 1, widths
        0 and 1, frequencies at both ends (spread over the bands in between), 44.1 to 192 kHz; then
        the settings that are hardest on the arithmetic: every mode, dark off and on, at full
        boost with no and full drive, for the narrowest bands at the lowest and the highest
        frequencies and the widest bands in the middle.
    */
    std::vector<ChainCase> chainCases()
    {
        std::vector<ChainCase> cases;
        const double rates[] { 44100.0, 48000.0, 96000.0, 192000.0 };
        const float boosts[] { 0.002f, 0.6f, 1.0f };
        const float drives[] { 0.0f, 0.5f, 1.0f };
        const float freqs[] { 0.0f, 0.35f, 1.0f };
        const float widths[] { 0.0f, 0.63f, 1.0f };

        for (int mode = 0; mode < 5; ++mode)
            for (int dark = 0; dark < 2; ++dark)
            {
                const auto i = mode * 2 + dark;
                cases.push_back ({ rates[i % 4], boosts[i % 3], drives[(i / 3) % 3], freqs[i % 3], widths[(i + 1) % 3], dark == 1, mode, 0 });
            }

        for (int i = 0; i < 8; ++i)
            cases.push_back ({ rates[i % 4], boosts[(i + 1) % 3], drives[i % 3], freqs[(i + 2) % 3], widths[i % 3], i % 2 == 1, i % 5, 1 + i % 4 });

        const double extremeRates[] { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
        const std::pair<float, float> places[] { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.5f, 1.0f } };
        auto k = 0;

        for (int mode = 0; mode < 5; ++mode)
            for (int dark = 0; dark < 2; ++dark)
                for (const auto& [freq, width] : places)
                    for (const auto drive : { 0.0f, 1.0f })
                        cases.push_back ({ extremeRates[k++ % 5], 1.0f, drive, freq, width, dark == 1, mode, 0 });

        return cases;
    }

    void setUp (MainAudioProcessor& processor, const ChainCase& c)
    {
        for (int b = 0; b < MainAudioProcessor::numBands; ++b)
        {
            // The frequencies fan out from the row's value so that the bands differ.
            const auto freq = juce::jlimit (0.0f, 1.0f, c.freq + (c.freq < 0.5f ? 0.15f : -0.15f) * (float) b);
            const auto mode = (float) ((c.firstMode + b * c.modeStep) % 5) * 0.25f;
            setBand (processor, b, { c.boost, c.drive, freq, c.width, mode, c.dark });
        }
    }

    /** The parts of the test signal, each a fortieth of a second at the processing rate. */
    enum SignalPart
    {
        quietNoise, // -60 dBFS
        softNoise,  // -20 dBFS
        fullNoise,  // 0 dBFS
        loudNoise,  // +6 dBFS
        sweep,      // -6 dBFS, 20 Hz to 20 kHz
        impulses,   // 0 dBFS
        centreSine, // 0 dBFS, at the first band's centre
        burst,      // +12 dBFS for a quarter of the part, then silence
        silence,
        numSignalParts
    };

    /** The test signal at a rate: noise from -60 to +6 dBFS, a sine sweep, impulses, a full-scale
        sine at a given frequency, and silence after a loud burst (where denormal tails would
        appear).
    */
    juce::AudioBuffer<float> testSignal (double rate, double sineFrequency = 1000.0)
    {
        const auto part = (int) (rate / 40.0);
        juce::AudioBuffer<float> signal (2, numSignalParts * part);
        signal.clear();

        const float noiseLevels[] { 0.001f, 0.1f, 1.0f, 2.0f };

        for (int p = quietNoise; p <= loudNoise; ++p)
        {
            const auto noise = makeNoise (part, noiseLevels[p], 17 + p);

            for (int c = 0; c < 2; ++c)
                signal.copyFrom (c, p * part, noise, c, 0, part);
        }

        for (int i = 0; i < part; ++i)
        {
            const auto phase = 2.0 * juce::MathConstants<double>::pi * 20.0 * std::pow (1000.0, (double) i / part) * i / rate;
            signal.setSample (0, sweep * part + i, 0.5f * (float) std::sin (phase));
            signal.setSample (1, sweep * part + i, 0.5f * (float) std::cos (phase));
        }

        for (int i = 0; i < part; i += part / 8)
        {
            signal.setSample (0, impulses * part + i, 1.0f);
            signal.setSample (1, impulses * part + i + 3, -1.0f);
        }

        const auto sine = makeSine (rate, sineFrequency, 1.0f, part);

        for (int c = 0; c < 2; ++c)
            signal.copyFrom (c, centreSine * part, sine, c, 0, part);

        // A loud burst, then silence to the end.
        const auto loud = makeNoise (part / 4, 4.0f, 99);

        for (int c = 0; c < 2; ++c)
            signal.copyFrom (c, burst * part, loud, c, 0, part / 4);

        return signal;
    }

    /** Runs a processor over a signal in blocks of changing size, applying 'change' before the
        block that starts at a third of the signal; returns the output.
    */
    juce::AudioBuffer<float> render (MainAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                     const std::function<void (MainAudioProcessor&)>& change)
    {
        static const int blockSizes[] { 512, 1, 7, 64, 333, 4096, 2, 100 };
        juce::AudioBuffer<float> output (input);
        auto changed = false;

        for (int start = 0, k = 0; start < output.getNumSamples(); ++k)
        {
            if (! changed && start >= output.getNumSamples() / 3)
            {
                change (processor);
                changed = true;
            }

            const auto length = std::min (blockSizes[k % 8], output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
            process (processor, block);
            start += length;
        }

        return output;
    }

    /** Mid-signal moves of the controls a host or the editor sends while audio runs. */
    void moveControls (MainAudioProcessor& p)
    {
        setValue (p.boostParameters[1], 0.9f);
        setValue (p.modeParameters[2], 0.5f);
        setValue (p.darkParameters[0], p.darkParameters[0]->get() ? 0.0f : 1.0f);
        setValue (p.driveParameters[3], 0.8f);
        setValue (p.frequencyParameters[0], 0.55f);
        setValue (p.boostParameters[3], 0.0f);
    }

    std::uint32_t bitsOf (float f)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits;
    }

    /** The number of samples whose bits differ between two buffers. */
    int differingSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto count = 0;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                count += bitsOf (a.getSample (c, i)) != bitsOf (b.getSample (c, i)) ? 1 : 0;

        return count;
    }

    class BandChainTest : public testing::TestWithParam<ChainCase>
    {
    };

    //==============================================================================
    TEST_P (BandChainTest, GivesTheFrameByFrameEngineBitForBit)
    {
        const auto& c = GetParam();
        SCOPED_TRACE (describe (c));

        const auto input = testSignal (c.rate);

        auto renderWith = [&] (bool frameByFrame, BandChain::InstructionSet instructionSet)
        {
            auto processor = makeProcessor (c.rate);
            processor->setFrameByFrame (frameByFrame);
            processor->setBandChainInstructionSet (instructionSet);
            setUp (*processor, c);
            processor->prepareToPlay (c.rate, 512);
            auto output = render (*processor, input, moveControls);
            return std::make_pair (std::move (output), std::move (processor));
        };

        const auto [reference, referenceProcessor] = renderWith (true, BandChain::InstructionSet::sse2);

        for (const auto instructionSet : BandChain::allInstructionSets)
        {
            if (! BandChain::has (instructionSet))
                continue;

            SCOPED_TRACE (BandChain::nameOf (instructionSet));
            const auto [output, processor] = renderWith (false, instructionSet);
            ASSERT_EQ (processor->getBandChainInstructionSet(), instructionSet);

            EXPECT_EQ (differingSamples (output, reference), 0);
            processor->copyChainStateToRecords();

            for (size_t b = 0; b < 4; ++b)
            {
                EXPECT_EQ (std::memcmp (&processor->bandFilters[b], &referenceProcessor->bandFilters[b], sizeof (BandFilter)), 0) << "band " << b + 1;
                EXPECT_EQ (std::memcmp (&processor->darkFilters[b], &referenceProcessor->darkFilters[b], sizeof (DarkFilter)), 0) << "band " << b + 1;
                EXPECT_EQ (std::memcmp (&processor->fastCompressors[b], &referenceProcessor->fastCompressors[b], sizeof (BandCompressor)), 0) << "band " << b + 1;
                EXPECT_EQ (std::memcmp (&processor->slowCompressors[b], &referenceProcessor->slowCompressors[b], sizeof (BandCompressor)), 0) << "band " << b + 1;
                EXPECT_EQ (processor->meters.meterSampleCount[b].load(), referenceProcessor->meters.meterSampleCount[b].load()) << "band " << b + 1;
                EXPECT_NEAR (processor->meters.bandEnergySum[b].load(), referenceProcessor->meters.bandEnergySum[b].load(),
                             1.0e-3f * std::abs (referenceProcessor->meters.bandEnergySum[b].load()) + 1.0e-6f)
                    << "band " << b + 1;
            }
        }
    }

    /** The centre frequency of band 1 in Hz, as the band update maps its value. */
    double centreOfFirstBand (const ChainCase& c)
    {
        return 20.0 * std::pow (1000.0, (double) c.freq);
    }

    TEST_P (BandChainTest, StaysWithinOneInHundredThousandOfExactArithmetic)
    {
        const auto& c = GetParam();
        SCOPED_TRACE (describe (c));

        auto processor = makeProcessor (c.rate);
        setUp (*processor, c);
        processor->updateControls();

        ExactEngine exact (*processor);

        // At the processing rate, straight into the frame loop.
        const auto processingRate = c.rate * processor->getOversamplingFactor();
        const auto input = testSignal (processingRate, std::min (centreOfFirstBand (c), 0.45 * processingRate));
        juce::AudioBuffer<float> output (input);
        processor->processFrames ({ output.getReadPointer (0), output.getReadPointer (1), output.getWritePointer (0),
                                    output.getWritePointer (1), output.getNumSamples() });

        // Per part of the signal: the largest distance of the chain from the same design computed
        // in double precision, and the largest magnitude of that exact output.
        const auto part = input.getNumSamples() / numSignalParts;
        double chainError[numSignalParts] {}, peak[numSignalParts] {};

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            double el = input.getSample (0, i), er = input.getSample (1, i);
            exact.process (el, er);

            const auto section = std::min (i / part, numSignalParts - 1);
            const float chain[2] { output.getSample (0, i), output.getSample (1, i) };
            const double truth[2] { el, er };

            for (int ch = 0; ch < 2; ++ch)
            {
                chainError[section] = std::max (chainError[section], std::abs (chain[ch] - truth[ch]));
                peak[section] = std::max (peak[section], std::abs (truth[ch]));
            }
        }

        const auto text = [] (double value)
        {
            char buffer[32];
            std::snprintf (buffer, sizeof (buffer), "%.3g", value);
            return std::string (buffer);
        };

        RecordProperty ("exact_distance", text (*std::max_element (std::begin (chainError), std::end (chainError))));
        RecordProperty ("compressor_near_ties", std::to_string (exact.getCompressorNearTies()));

        for (int section = 0; section < numSignalParts; ++section)
        {
            SCOPED_TRACE ("part " + std::to_string (section) + " of the signal");
            RecordProperty ("exact_distance_part_" + std::to_string (section), text (chainError[section]));
            RecordProperty ("exact_peak_part_" + std::to_string (section), text (peak[section]));

            // 1e-5 of full scale (-100 dBFS), or of the output's own peak where the settings
            // drive it beyond full scale: a float itself holds no more than 6e-8 of its size.
            EXPECT_LE (chainError[section], 1.0e-5 * std::max (1.0, peak[section])) << "distance from exact arithmetic";
        }
    }

    INSTANTIATE_TEST_SUITE_P (SettingsTable, BandChainTest, testing::ValuesIn (chainCases()));

    TEST (BandChainEngineSwitch, TheBandStateCarriesOverBetweenTheChainAndTheFrameByFrameEngine)
    {
        // Every kind of state at work: filter histories, compressor gains, dark low-passes.
        const auto input = testSignal (48000.0);

        auto renderSwitching = [&] (bool startFrameByFrame, bool switchMidway)
        {
            auto processor = makeProcessor (48000.0);
            processor->setFrameByFrame (startFrameByFrame);
            setBand (*processor, 0, { 0.7f, 0.6f, 0.8f, 0.3f, 1.0f, true });
            setBand (*processor, 1, { 0.5f, 0.0f, 0.5f, 0.63f, 0.5f, false });
            setBand (*processor, 2, { 0.9f, 0.8f, 0.3f, 0.1f, 0.75f, true });
            setBand (*processor, 3, { 0.4f, 0.4f, 0.1f, 0.9f, 0.25f, false });

            return render (*processor, input, [&] (MainAudioProcessor& p)
                           {
                               if (switchMidway)
                                   p.setFrameByFrame (! startFrameByFrame); });
        };

        const auto throughout = renderSwitching (false, false);

        for (const auto startFrameByFrame : { false, true })
        {
            SCOPED_TRACE (startFrameByFrame ? "from the frame-by-frame engine to the chain" : "from the chain to the frame-by-frame engine");
            EXPECT_EQ (differingSamples (renderSwitching (startFrameByFrame, true), throughout), 0);
        }
    }

    //==============================================================================
    /** Four active "Transistor" bands, from a processor's control update. */
    std::array<BandChain::BandSetup, BandChain::numBands> transistorBands (MainAudioProcessor& processor)
    {
        for (int b = 0; b < 4; ++b)
            setBand (processor, b, { 0.6f, 0.5f, 0.2f * (float) (4 - b), 0.63f, 0.0f, false });

        processor.updateControls();

        std::array<BandChain::BandSetup, BandChain::numBands> bands;

        for (size_t b = 0; b < 4; ++b)
        {
            bands[b].filter = BandDesign::normalise (processor.bandFilters[b]);
            bands[b].darkFilter = &processor.darkFilters[b];
            bands[b].fastCompressor = &processor.fastCompressors[b];
            bands[b].slowCompressor = &processor.slowCompressors[b];
            bands[b].active = true;
            bands[b].drive = 0.5f;
            bands[b].mode = BandTable::transistor;
        }

        return bands;
    }

    TEST (BandChain, AStopCheckEndsTheRunBeforeTheFrameItWasAskedAbout)
    {
        auto processor = makeProcessor (96000.0);
        const auto bands = transistorBands (*processor);
        const auto input = makeNoise (64, 0.5f, 3);

        struct StopAt final : BandChain::StopCheck
        {
            StopAt (int askedBeforeFrame, int frameToStopAt)
                : askedBefore (askedBeforeFrame)
                , stopAt (frameToStopAt)
            {
            }

            bool valuesChanged() noexcept override { return ++askedBefore == stopAt; }

            int askedBefore = 0, stopAt = 0;
        };

        for (const auto stopAt : { 1, 2, 5, 6, 7, 50 })
        {
            SCOPED_TRACE ("stop before frame " + std::to_string (stopAt));

            for (const auto instructionSet : BandChain::allInstructionSets)
            {
                SCOPED_TRACE (BandChain::nameOf (instructionSet));
                auto runFrom = [&] (int numFrames, StopAt* stop, std::vector<float>& left, std::vector<float>& right)
                {
                    BandChain chain (instructionSet);
                    chain.configure (bands);
                    left.assign (64, 99.0f);
                    right.assign (64, 99.0f);

                    BandChain::StopConditions conditions;
                    conditions.stopCheck = stop;

                    const auto done = chain.process ({ input.getReadPointer (0), input.getReadPointer (1), left.data(), right.data(), numFrames }, conditions);
                    return std::make_pair (done, chain.getState());
                };

                std::vector<float> stoppedLeft, stoppedRight, shortLeft, shortRight;
                StopAt stop { 0, stopAt };

                const auto [stoppedDone, stoppedState] = runFrom (64, &stop, stoppedLeft, stoppedRight);
                const auto [shortDone, shortState] = runFrom (stopAt, nullptr, shortLeft, shortRight);

                EXPECT_EQ (stoppedDone, stopAt);
                EXPECT_EQ (shortDone, stopAt);
                EXPECT_EQ (stoppedLeft, shortLeft) << "frames before the stop, and nothing after it";
                EXPECT_EQ (stoppedRight, shortRight);
                EXPECT_EQ (std::memcmp (&stoppedState, &shortState, sizeof (BandChain::State)), 0);
                EXPECT_EQ (stoppedLeft[(size_t) stopAt], 99.0f) << "the frame it stopped before is not written";
            }
        }
    }

    TEST (BandChainInstructionSet, IsTheBestThisProcessorHasUpToTheOneAskedFor)
    {
        using Set = BandChain::InstructionSet;
        const auto best = BandChain::hasAvx512() ? Set::avx512 : (BandChain::hasAvx2() ? Set::avx2 : Set::sse2);

        EXPECT_EQ (BandChain().getInstructionSet(), best);
        EXPECT_EQ (BandChain (Set::sse2).getInstructionSet(), Set::sse2);
        EXPECT_EQ (BandChain (Set::avx2).getInstructionSet(), BandChain::hasAvx2() ? Set::avx2 : Set::sse2);
        EXPECT_EQ (BandChain (Set::avx512).getInstructionSet(), best);
        EXPECT_TRUE (BandChain::has (Set::sse2));
        EXPECT_STREQ (BandChain::nameOf (Set::avx512), "AVX-512");
    }

} // namespace
} // namespace veltrane::test
