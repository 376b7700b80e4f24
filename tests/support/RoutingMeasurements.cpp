/*
 * Holds the per-band channel measurements that every format's tests share. Each one builds a
 * seeded noise signal, renders it through the given Renderer under two Render settings, and
 * compares the two outputs channel by channel with gtest expectations. The noise is seeded, so two
 * renders of the same input can be held to each other bit for bit. A render that returns an empty
 * buffer counts as -1 differing samples, which fails both the equality checks and the greater-than
 * checks.
 */
#include "support/RoutingMeasurements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace veltrane::test::routing
{
namespace
{
    /** Noise from -40 to +6 dBFS in four parts, times gain; the same on both channels when mono. */
    juce::AudioBuffer<float> testSignal (double rate, bool mono, float gain = 1.0f)
    {
        // Each of the four level parts lasts a fortieth of a second: at 48000 Hz a part is 1200
        // samples, 4800 in all, and i / part picks levels[0] to levels[3].
        const auto part = (int) (rate / 40.0);
        const float levels[] { 0.01f, 0.3f, 1.0f, 2.0f };
        juce::AudioBuffer<float> signal (2, 4 * part);
        juce::Random random (77);

        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            // Both random draws happen even for mono, so the left channel holds the same noise in
            // a mono and a stereo signal made at the same rate and gain.
            const auto l = (random.nextFloat() * 2.0f - 1.0f) * levels[i / part] * gain;
            const auto r = (random.nextFloat() * 2.0f - 1.0f) * levels[i / part] * gain;
            signal.setSample (0, i, l);
            signal.setSample (1, i, mono ? l : r);
        }

        return signal;
    }

    /** The samples at which one channel of a and b differ, or -1 where a render gave nothing. */
    int differingSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
    {
        // Different lengths or an empty render give -1, which EXPECT_EQ against 0 and EXPECT_GT
        // against a positive count both reject.
        if (a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
            return -1;

        auto count = 0;

        for (int i = 0; i < a.getNumSamples(); ++i)
            count += a.getSample (channel, i) != b.getSample (channel, i) ? 1 : 0;

        return count;
    }

    void expectEqualBitForBit (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected)
    {
        EXPECT_EQ (differingSamples (output, expected, 0), 0);
        EXPECT_EQ (differingSamples (output, expected, 1), 0);
    }
} // namespace

void expectStereoGivesTheFirstPlugIn (const Renderer& render, double rate)
{
    const auto input = testSignal (rate, false);
    expectEqualBitForBit (render ({ false, stereo }, input), render ({ true }, input));
}

void expectSideOnMonoGivesTheBandOff (const Renderer& render, double rate)
{
    const auto input = testSignal (rate, true);
    expectEqualBitForBit (render ({ false, side }, input), render ({ false, stereo, true }, input));
}

void expectOneChannelLeavesTheOther (const Renderer& render, double rate)
{
    const auto input = testSignal (rate, false);
    const auto bandOff = render ({ false, stereo, true }, input);

    for (const auto [channels, untouched] : { std::pair { left, 1 }, std::pair { right, 0 } })
    {
        SCOPED_TRACE (channels == left ? "Left" : "Right");
        const auto output = render ({ false, channels }, input);

        EXPECT_EQ (differingSamples (output, bandOff, untouched), 0);
        // More than half the samples of the band's own channel must differ, so a band that changes
        // nothing fails here.
        EXPECT_GT (differingSamples (output, bandOff, 1 - untouched), input.getNumSamples() / 2);
    }
}

void expectMidOnMonoGivesTheFirstPlugIn (const Renderer& render, double rate)
{
    const auto input = testSignal (rate, true);
    expectEqualBitForBit (render ({ false, mid }, input), render ({ true }, input));
}

void expectMidOrSideLeavesTheOtherPartExact (const Renderer& render, double rate)
{
    // Gain 0.1 brings the loudest part's peak from 2.0 down to 0.2, about -14 dBFS, which keeps
    // the oversampler's float rounding below the 1e-7 bound.
    const auto input = testSignal (rate, false, 0.1f);
    const auto bandOff = render ({ false, stereo, true, true }, input);

    for (const auto channels : { mid, side })
    {
        SCOPED_TRACE (channels == mid ? "Mid" : "Side");
        const auto output = render ({ false, channels, false, true }, input);
        ASSERT_EQ (output.getNumSamples(), bandOff.getNumSamples());

        // The side of a mid band's output, the mid of a side band's.
        const auto sign = channels == mid ? -1.0 : 1.0;
        auto worst = 0.0;

        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            // With sign -1 this is the side (L - R) / 2, with +1 the mid (L + R) / 2, worked out
            // in double so that the comparison adds no float rounding of its own.
            const auto before = ((double) bandOff.getSample (0, i) + sign * (double) bandOff.getSample (1, i)) / 2.0;
            const auto after = ((double) output.getSample (0, i) + sign * (double) output.getSample (1, i)) / 2.0;
            worst = std::max (worst, std::abs (after - before));
        }

        EXPECT_LE (worst, 1.0e-7);
        // The left channel must still change in more than half its samples, so that the band is
        // shown to act on its own part.
        EXPECT_GT (differingSamples (output, bandOff, 0), input.getNumSamples() / 2);
    }
}

} // namespace veltrane::test::routing
