/*
 * Tests the band shaping functions and how they behave on their own: the three saturating curves,
 * the per-channel compressor step, the dark smoothing filter and the choice of mode from a stored
 * value. Each curve is checked against figures worked out from its drive, which enters as the cube
 * of the drive value. The compressor tests start from the settings that a fresh processor's first
 * control update gives them.
 */
#include "engine/BandShaper.h"
#include "engine/MainAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Used as an input to the dark filter and to the mode choice, to pin down where a NaN ends up.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The shapers take the drive cubed, so the expected figures below are written in terms of d3.
float cube (float d)
{
    return d * d * d;
}

/** Slope at 0, from a symmetric difference over +-h (small against the curve's own scale,
    large against single-precision rounding).
*/
template <typename Shaper>
double slopeAtZero (Shaper shaper, float h)
{
    // This is a central difference in double precision, so the single-precision curve is only
    // sampled at the two points.
    return ((double) shaper (h) - (double) shaper (-h)) / (2.0 * h);
}

// The drives run from no drive to full drive in steps of a quarter.
const float drives[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

//==============================================================================
TEST (Transistor, IsBoundedAndHasSlopeOnePlusTwiceTheDriveCubed)
{
    for (const auto d : drives)
    {
        const auto d3 = cube (d);
        // At d = 0 this is 1 / 0.01 = 100. At d = 0.25, d3 = 0.015625, which gives 1.03125 /
        // 0.10375, about 9.94. At d = 1 it is 3 / 6.01, about 0.499.
        const auto bound = (2.0f * d3 + 1.0f) / (6.0f * d3 + 0.01f);
        auto shaper = [d3] (float s)
        { return BandShaper::transistor (s, d3); };

        // The step 0.01 / (6 d3 + 0.01) scales with the curve's own width. At drive 0 it is 1, and
        // at full drive it is about 0.0017.
        EXPECT_NEAR (slopeAtZero (shaper, 0.01f / (6.0f * d3 + 0.01f)), 1.0 + 2.0 * d3, 1.0e-3 * (1.0 + 2.0 * d3)) << "drive " << d;
        EXPECT_FLOAT_EQ (shaper (1.0e6f), bound) << "drive " << d;
        EXPECT_FLOAT_EQ (shaper (-1.0e6f), -bound) << "drive " << d;

        // The sweep over +-2000 checks that the output never rises above the limit on the way to
        // it, allowing one part in a million for rounding.
        for (float s = -2000.0f; s <= 2000.0f; s += 0.37f)
            ASSERT_LE (std::abs (shaper (s)), bound * (1.0f + 1.0e-6f)) << "drive " << d << " s " << s;
    }

    // The bound at the drives the description names: 100, about 9.94, about 0.499.
    EXPECT_FLOAT_EQ (BandShaper::transistor (1.0e6f, 0.0f), 100.0f);
    EXPECT_NEAR (BandShaper::transistor (1.0e6f, cube (0.25f)), 9.94, 0.005);
    EXPECT_NEAR (BandShaper::transistor (1.0e6f, 1.0f), 0.499, 0.001);
}

TEST (TubesOne, KeepsZeroAndLeansTowardsTheNegativeSide)
{
    for (const auto d : drives)
    {
        const auto d3 = cube (d);
        // g sets the curve's horizontal scale, and scale sets the height its arctangent shape
        // reaches.
        const auto g = 6.5f * d3 + 0.01f;
        const auto scale = (d3 + 2.2f) / g;
        auto shaper = [d3] (float s)
        { return BandShaper::tubesOne (s, d3); };

        EXPECT_EQ (shaper (0.0f), 0.0f) << "drive " << d;
        EXPECT_NEAR (slopeAtZero (shaper, 0.01f / g), (d3 + 2.2) / 2.0, 1.0e-3 * (d3 + 2.2)) << "drive " << d;
        // Positive input levels off at pi/4 times scale and negative input at three times that
        // below zero, so the curve leans to the negative side.
        EXPECT_NEAR (shaper (1.0e9f), 0.7853982 * scale, 1.0e-5 * scale) << "drive " << d;
        EXPECT_NEAR (shaper (-1.0e9f), -3.0 * 0.7853982 * scale, 1.0e-5 * scale) << "drive " << d;
    }

    // At drive 0, g is 0.01, so h = 1 matches the step used in the loop, and the slope (0 + 2.2) /
    // 2 comes out as 1.1.
    EXPECT_NEAR (slopeAtZero ([] (float s)
                              { return BandShaper::tubesOne (s, 0.0f); },
                              1.0f),
                 1.1, 1.0e-3);
}

TEST (TubesTwo, HasSlopeOnePlusDriveCubedAndHoldsItsDenominator)
{
    for (const auto d : drives)
    {
        const auto d3 = cube (d);
        auto shaper = [d, d3] (float s)
        { return BandShaper::tubesTwo (s, d, d3); };
        // The step is scaled by 2 d3 + 0.01, the same g that the range check below uses.
        EXPECT_NEAR (slopeAtZero (shaper, 0.01f / (2.0f * d3 + 0.01f)), 1.0 + d3, 1.0e-3 * (1.0 + d3)) << "drive " << d;
    }

    // At drive 0 the arctangent is left out: u reaches 19 from s = 95 on, and s' is 1900.
    for (const auto s : { 95.0f, 100.0f, 1.0e4f, 1.0e30f })
        EXPECT_NEAR (BandShaper::tubesTwo (s, 0.0f, 0.0f), 1900.0f, 1.0e-3f) << s;

    // Input below 95 has not yet reached the held value.
    EXPECT_LT (BandShaper::tubesTwo (90.0f, 0.0f, 0.0f), 1900.0f);

    // With any drive, u stays within the arctangent's range, at most atan (19).
    for (const auto d : { 1.0e-3f, 0.5f, 1.0f })
    {
        const auto d3 = cube (d);
        const auto g = 2.0f * d3 + 0.01f;
        const auto scale = (d3 + 1.0f) / g;

        for (const auto s : { -1.0e30f, -1.0e4f, -1.0f, 0.0f, 1.0f, 1.0e4f, 1.0e30f })
        {
            // Dividing by scale gives the inner value u, which should lie between -pi/4 and
            // atan(19) even at the extremes of single precision.
            const auto u = BandShaper::tubesTwo (s, d, d3) / scale;
            EXPECT_GE (u, -0.7853982f * (1.0f + 1.0e-5f)) << "drive " << d << " s " << s;
            EXPECT_LE (u, std::atan (19.0f) * (1.0f + 1.0e-5f)) << "drive " << d << " s " << s;
        }
    }
}

//==============================================================================
/** A fresh processor's compressors, with the settings its first control update gives them. */
struct FreshCompressors
{
    // The processor is given two channels in and out, 48 kHz and 512-frame blocks before the
    // update, so the compressors are worked out for that rate.
    FreshCompressors()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.updateControls();
    }

    MainAudioProcessor processor;
};

TEST (Compressor, QuietInputLetsTheGainRecoverTowardsOneWithoutPassingIt)
{
    FreshCompressors fresh;
    auto compressor = fresh.processor.fastCompressors[0];
    // Both channels of the gain start at 0.5.
    EXPECT_EQ (compressor.gain[0], 0.5f);
    EXPECT_EQ (compressor.gain[1], 0.5f);

    // One step: the gain moves by one release step, and the output uses the new gain.
    const auto release = compressor.release;
    const auto out = BandShaper::compress (compressor, 0, 0.1f);
    EXPECT_FLOAT_EQ (compressor.gain[0], 0.5f + 0.5f * release);
    // The output mixes the gain with the dry part, (wet g + dry), then scales the input by that
    // and by makeup.
    EXPECT_FLOAT_EQ (out, (compressor.wet * compressor.gain[0] + compressor.dry) * 0.1f * compressor.makeup);
    EXPECT_EQ (compressor.gain[1], 0.5f) << "the right channel keeps its own gain";

    // A faster release climbs to (within rounding of) 1 and never passes it.
    compressor.release = 0.3f;
    auto previous = compressor.gain[0];

    for (int i = 0; i < 200; ++i)
    {
        BandShaper::compress (compressor, 0, 0.1f);
        // Below threshold the gain only rises, and it never passes 1.
        ASSERT_GE (compressor.gain[0], previous);
        ASSERT_LE (compressor.gain[0], 1.0f);
        previous = compressor.gain[0];
    }

    EXPECT_NEAR (compressor.gain[0], 1.0f, 1.0e-6f);

    // A release step above 1 would overshoot, so this checks the gain is held at exactly 1.
    compressor.release = 1.5f;
    compressor.gain[1] = 0.5f;
    BandShaper::compress (compressor, 1, 0.0f);
    EXPECT_EQ (compressor.gain[1], 1.0f) << "a step beyond 1 stops at 1";
}

TEST (Compressor, LoudInputPullsTheGainDownInProportionToTheLevel)
{
    FreshCompressors fresh;

    // Each compressor is copied, so the fast and slow ones of the second band are each tested from
    // the same fresh gain.
    for (auto compressor : { fresh.processor.fastCompressors[1], fresh.processor.slowCompressors[1] })
    {
        // (Frames are few enough that the gain does not underflow.)
        for (const auto& [s, frames] : { std::pair { 10.0f, 1000 }, std::pair { -10.0f, 1000 }, std::pair { 1000.0f, 20 } })
        {
            auto c = compressor;
            auto before = c.gain[0];

            for (int i = 0; i < frames; ++i)
            {
                BandShaper::compress (c, 0, s);

                // The check only applies when the level going in, input times the gain before the
                // step, is above the threshold 0.2. Each such step then divides the gain by 1 +
                // attack |s| / 0.2, whatever the sign of s.
                if (std::abs (s * before) > 0.2f)
                {
                    ASSERT_FLOAT_EQ (before / c.gain[0], 1.0f + c.attack * std::abs (s) / 0.2f) << "frame " << i;
                }

                // The gain stays above zero; the frame counts are kept low so that repeated
                // division does not underflow it.
                ASSERT_GT (c.gain[0], 0.0f);
                before = c.gain[0];
            }

            EXPECT_LT (c.gain[0], 0.5f) << s;
            EXPECT_EQ (c.gain[1], 0.5f) << "the right channel is untouched";
        }
    }
}

//==============================================================================
TEST (Dark, CoefficientOnePassesItsInputLimitedToTwenty)
{
    // With coeff 1 and complement 0 the previous state drops out, so the output is the input held
    // within +-20. Infinity is held at 20 and NaN goes to -20.
    DarkFilter dark;
    dark.coeff = 1.0f;
    dark.complement = 0.0f;

    struct Case
    {
        float in, out;
    };

    for (const auto& c : { Case { 5.0f, 5.0f }, Case { -19.5f, -19.5f }, Case { 25.0f, 20.0f }, Case { -25.0f, -20.0f },
                           Case { 1.0e30f, 20.0f }, Case { std::numeric_limits<float>::infinity(), 20.0f }, Case { nan, -20.0f } })
    {
        EXPECT_EQ (BandShaper::darken (dark, 0, c.in), c.out) << c.in;
        EXPECT_EQ (dark.state[0], c.out);
    }

    EXPECT_EQ (dark.state[1], 0.0f) << "the right channel keeps its own state";
}

TEST (Dark, SmoothsWithItsCoefficient)
{
    DarkFilter dark;
    dark.coeff = 0.25f;
    dark.complement = 0.75f;

    // The state becomes coeff times input plus complement times state: 0.25 · 8 = 2, then 2 + 0.75
    // · 2 = 3.5, then 0 + 0.75 · 3.5.
    EXPECT_FLOAT_EQ (BandShaper::darken (dark, 1, 8.0f), 2.0f);
    EXPECT_FLOAT_EQ (BandShaper::darken (dark, 1, 8.0f), 2.0f + 1.5f);
    EXPECT_FLOAT_EQ (BandShaper::darken (dark, 1, 0.0f), 0.75f * 3.5f);
}

//==============================================================================
TEST (ModeSelection, FloorOfValueTimes4999)
{
    struct Case
    {
        float value;
        int mode;
    };

    // Each step of 0.2 moves to the next mode only once the value is just above it. A value of 1
    // gives the last mode, 4, and NaN gives mode 0.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.15f, 0 }, Case { 0.2f, 0 }, Case { 0.2001f, 1 }, Case { 0.25f, 1 },
                           Case { 0.4f, 1 }, Case { 0.4001f, 2 }, Case { 0.5f, 2 }, Case { 0.6f, 2 }, Case { 0.6002f, 3 },
                           Case { 0.75f, 3 }, Case { 0.8f, 3 }, Case { 0.8002f, 4 }, Case { 1.0f, 4 }, Case { nan, 0 } })
        EXPECT_EQ (BandTable::modeIndex (c.value), c.mode) << c.value;
}

} // namespace
