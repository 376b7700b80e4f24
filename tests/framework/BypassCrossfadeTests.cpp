#include "framework/BypassCrossfadeTavrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

using juce::BypassCrossfadeTavrel;

/** One channel of input through the crossfade, as the processor base drives it, with a
    stand-in for the processing: the wet signal is the input delayed by the latency and
    negated, so that every output sample tells which signal it came from and how much of each.
*/
class CrossfadeRig
{
public:
    CrossfadeRig (double rate, int latencyFrames)
    {
        fade.setSampleRate (rate);
        fade.setLatency (latencyFrames);
        wetLine.assign ((size_t) latencyFrames, 0.0f);
    }

    /** Runs a block and returns the output. */
    std::vector<float> block (const std::vector<float>& input, bool bypassed)
    {
        std::vector<float> io (input);
        const auto n = (int) io.size();
        float* channels[] { io.data() };

        if (fade.startBlock (bypassed))
        {
            fade.remember (channels, 1, n);
            processWet (io.data(), n);
            return io;
        }

        for (int start = 0; start < n; start += BypassCrossfadeTavrel::maxRunLength)
        {
            const auto length = std::min (BypassCrossfadeTavrel::maxRunLength, n - start);
            float* run[] { io.data() + start };
            fade.takeDry (run, 1, length);
            processWet (run[0], length);
            fade.mix (run, 1, length, bypassed);
        }

        return io;
    }

    BypassCrossfadeTavrel fade;

private:
    void processWet (float* samples, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto in = samples[i];

            if (wetLine.empty())
            {
                samples[i] = -in;
                continue;
            }

            samples[i] = -wetLine[wetPosition];
            wetLine[wetPosition] = in;
            wetPosition = (wetPosition + 1) % wetLine.size();
        }
    }

    std::vector<float> wetLine;
    size_t wetPosition = 0;
};

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> result ((size_t) n);

    for (auto& x : result)
        x = distribution (generator);

    return result;
}

std::vector<float> slice (const std::vector<float>& x, int start, int length)
{
    return { x.begin() + start, x.begin() + start + length };
}

//==============================================================================
struct DelayCase
{
    int latency;
    int blockLength;
};

class CrossfadeDelay : public ::testing::TestWithParam<DelayCase>
{
};

// Processed for a while, then bypassed: once the fade is over, every output sample is the input
// of exactly `latency` frames before, including those that entered while the plug-in was
// processing (the line is fed in every state), at any block length against any latency.
TEST_P (CrossfadeDelay, BypassedOutputIsTheInputDelayedByTheLatency)
{
    const auto [latency, blockLength] = GetParam();
    constexpr double rate = 48000.0;
    const auto fadeFrames = (int) std::lround (BypassCrossfadeTavrel::fadeSeconds * rate);
    const auto total = 3 * fadeFrames + 7 * blockLength;
    const auto input = noise (total, 7);

    CrossfadeRig rig (rate, latency);
    std::vector<float> output;
    const auto switchAt = (fadeFrames / blockLength + 1) * blockLength;

    for (int start = 0; start < total; start += blockLength)
    {
        const auto length = std::min (blockLength, total - start);
        const auto out = rig.block (slice (input, start, length), start >= switchAt);
        output.insert (output.end(), out.begin(), out.end());
    }

    int checked = 0;

    for (int i = switchAt + fadeFrames; i < total; ++i, ++checked)
        ASSERT_EQ (output[(size_t) i], i >= latency ? input[(size_t) (i - latency)] : 0.0f) << "frame " << i;

    EXPECT_GT (checked, blockLength);

    // Before the switch the output is the processed signal alone, exactly.
    for (int i = latency; i < switchAt; ++i)
        ASSERT_EQ (output[(size_t) i], -input[(size_t) (i - latency)]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P (LatenciesAndBlocks,
                          CrossfadeDelay,
                          ::testing::Values (DelayCase { 0, 64 },
                                             DelayCase { 1, 1 },
                                             DelayCase { 49, 7 },
                                             DelayCase { 49, 48 },
                                             DelayCase { 49, 49 },
                                             DelayCase { 49, 50 },
                                             DelayCase { 49, 512 },
                                             DelayCase { 49, 2000 },
                                             DelayCase { BypassCrossfadeTavrel::maxLatency, 333 }));

//==============================================================================
// The fade takes fadeSeconds at the host rate, follows the raised cosine and never jumps; its
// gain is exactly 1 and 0 at its ends.
TEST (BypassCrossfade, FadeFollowsTheRaisedCosineOverItsLength)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto fadeFrames = (int) std::lround (BypassCrossfadeTavrel::fadeSeconds * rate);

        // The same value in, processed and dry: output = 1 - 2 g for wet -1, dry 1 with a
        // constant input of 1 once the lines are full.
        CrossfadeRig rig (rate, 0);
        const std::vector<float> ones (4096, 1.0f);
        rig.block (ones, false);

        std::vector<float> output;

        for (int done = 0; done < fadeFrames + 1000; done += 100)
        {
            const auto out = rig.block (std::vector<float> (100, 1.0f), true);
            output.insert (output.end(), out.begin(), out.end());
        }

        // wet = -1, dry = +1: out = 1 - 2 g.
        for (int i = 0; i < fadeFrames; ++i)
        {
            const auto expectedGain = 0.5 - 0.5 * std::cos (3.14159265358979323846 * (1.0 - (double) (i + 1) / fadeFrames));
            ASSERT_NEAR (output[(size_t) i], 1.0 - 2.0 * expectedGain, 1.0e-5) << "frame " << i;
        }

        for (size_t i = (size_t) fadeFrames - 1; i < output.size(); ++i)
            ASSERT_EQ (output[i], 1.0f) << "frame " << i;

        float largestStep = 0.0f;

        for (size_t i = 1; i < output.size(); ++i)
            largestStep = std::max (largestStep, std::abs (output[i] - output[i - 1]));

        // The raised cosine's steepest step, pi / (2 N) of the whole swing of 2.
        EXPECT_LE (largestStep, 2.0 * 3.14159265358979323846 / (2.0 * fadeFrames) * 1.001);
    }
}

// Switching back during a fade turns it round where it stands: the gain never jumps.
TEST (BypassCrossfade, ASwitchDuringAFadeTurnsItRound)
{
    CrossfadeRig rig (48000.0, 0);
    rig.block (std::vector<float> (64, 1.0f), false);

    std::vector<float> output;

    for (const auto bypassed : { true, true, true, false, false, true, false, false, false, false, false, false, false, false, false, false })
    {
        const auto out = rig.block (std::vector<float> (100, 1.0f), bypassed);
        output.insert (output.end(), out.begin(), out.end());
    }

    float largestStep = 0.0f;

    for (size_t i = 1; i < output.size(); ++i)
        largestStep = std::max (largestStep, std::abs (output[i] - output[i - 1]));

    EXPECT_LE (largestStep, 2.0 * 3.14159265358979323846 / (2.0 * 960.0) * 1.001);
    EXPECT_GT (output[299], output[0]) << "the fade moved toward bypassed";
    EXPECT_EQ (output.back(), -1.0f) << "and came back to the processed signal, exactly";
    EXPECT_EQ (rig.fade.getFadePosition(), 1.0);
}

// After reset() (a host activating the plug-in) the first block takes its state as it is: a
// plug-in started bypassed passes the delayed input from the first sample, with no fade.
TEST (BypassCrossfade, AfterResetTheFirstBlockTakesItsStateWithoutAFade)
{
    for (const auto bypassed : { true, false })
    {
        CrossfadeRig rig (48000.0, 5);
        rig.block (std::vector<float> (64, 3.0f), ! bypassed);
        rig.fade.reset();

        const auto input = noise (200, 3);
        const auto out = rig.block (input, bypassed);

        // The delay line starts empty; the stand-in processing still holds the earlier 3s.
        for (int i = 0; i < 200; ++i)
        {
            const auto dry = i >= 5 ? input[(size_t) (i - 5)] : 0.0f;
            const auto wet = i >= 5 ? -input[(size_t) (i - 5)] : -3.0f;
            ASSERT_EQ (out[(size_t) i], bypassed ? dry : wet) << "bypassed " << bypassed << " frame " << i;
        }
    }
}

// A new latency (the processing rate changed) empties the line rather than passing on samples
// that were delayed by the old one; latencies beyond the line's length are held at its length.
TEST (BypassCrossfade, ANewLatencyEmptiesTheLine)
{
    BypassCrossfadeTavrel fade;
    fade.setSampleRate (48000.0);
    fade.setLatency (10);
    ASSERT_TRUE (fade.startBlock (false));

    std::vector<float> input (64, 1.0f);
    const float* channels[] { input.data() };
    fade.remember (channels, 1, 64);

    fade.setLatency (20);
    EXPECT_EQ (fade.getLatency(), 20);

    fade.reset();
    ASSERT_FALSE (fade.startBlock (true));
    std::vector<float> out (30, 7.0f);
    float* outChannels[] { out.data() };
    fade.takeDry (channels, 1, 30);
    fade.mix (outChannels, 1, 30, true);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (out[(size_t) i], 0.0f) << i;

    for (int i = 20; i < 30; ++i)
        EXPECT_EQ (out[(size_t) i], 1.0f) << i;

    fade.setLatency (BypassCrossfadeTavrel::maxLatency + 100);
    EXPECT_EQ (fade.getLatency(), BypassCrossfadeTavrel::maxLatency);
    fade.setLatency (-3);
    EXPECT_EQ (fade.getLatency(), 0);
}

} // namespace
