// The ways a band shapes its bell: the three saturators, the compressor step and the dark
// low-pass, written once for the per-frame engine and the band chain.

#pragma once

#include "engine/BandCompressor.h"
#include "engine/DarkFilter.h"
#include "engine/FastMath.h"

#include <cmath>

/**
    The ways a band shapes its bell (what its peaking filter adds to the signal), for one
    sample of one channel on the engine's internal scale (ten times the plug-in's level).

    The three saturators depend on the cube of the band's drive only through a gain g and the
    scale their result is multiplied by; Saturation holds the two, worked out once per drive.
    Their core is written for a plain float and for the band chain's SIMD lanes alike, so the
    frame-by-frame engine and the chain compute the very same samples.

    The compressor step and the dark low-pass run on a channel of the band's records.
*/
struct BandShaper final
{
    /** pi / 2 and pi / 4 as the fast sine and arctangent use them (see fastmath). */
    static constexpr float halfPi = veltrane::fastmath::halfPi;
    static constexpr float quarterPi = veltrane::fastmath::quarterPi;

    /** pi rounded to a float: what "Tubes I" takes off its arctangent where t + 2 is negative,
        below the pole where atan (t / (t + 2)) jumps by pi. Twice halfPi, exactly.
    */
    static constexpr float pi = 3.14159265f;
    static_assert (pi == 2.0f * halfPi, "pi and pi / 2 are the same float but for the exponent");

    //==============================================================================
    // The saturators' voicing. Each one's g is (gain per drive) * d3 + gainAtZeroDrive, and its
    // scale is its slope at 0 divided by g, so that the slope at 0 of the scaled curve is the
    // mode's own whatever g is.

    /** "Transistor": g per unit of d3, how far the cube of the drive pushes the bell into the sine. */
    static constexpr float transistorGainPerDrive = 6.0f;

    /** "Tubes I": g per unit of d3, how far the cube of the drive pushes the bell into the arctangent. */
    static constexpr float tubesOneGainPerDrive = 6.5f;

    /** "Tubes II": g per unit of d3, how far the cube of the drive pushes the bell towards the ratio's pole. */
    static constexpr float tubesTwoGainPerDrive = 2.0f;

    /** Every saturator's g at zero drive: small enough that its curve is all but straight over a
        bell's range, and not 0, so that the scale's division by g stays finite: at most
        1 / 0.01 = 100 times its numerator.
    */
    static constexpr float gainAtZeroDrive = 0.01f;

    /** "Transistor": the slope at 0 is transistorSlopePerDrive * d3 + transistorSlopeAtZeroDrive
        (the sine rises at slope 1 there), that is 1 without drive and 3 at full drive.
    */
    static constexpr float transistorSlopePerDrive = 2.0f;
    static constexpr float transistorSlopeAtZeroDrive = 1.0f;

    /** "Tubes I": the scale's numerator is d3 + 2.2, twice the slope at 0 because
        atan (t + 1) - pi/4 rises at 1/2 there: slope 1.1 without drive, 1.6 at full drive.
    */
    static constexpr float tubesOneTwiceSlopeAtZeroDrive = 2.2f;

    /** "Tubes I" evaluated as atan (t / (t + 2)): atan (t + 1) - atan (1) = atan (t / (1 + (t + 1) * 1))
        by the arctangent subtraction formula, 2 being the shift 1 plus tan (pi/4) = 1.
    */
    static constexpr float tubesOneDenominatorOffset = 2.0f;

    /** "Tubes II": the slope at 0 is d3 + tubesTwoSlopeAtZeroDrive (the ratio rises at g there,
        its arctangent at 1), that is 1 without drive and 2 at full drive.
    */
    static constexpr float tubesTwoSlopeAtZeroDrive = 1.0f;

    /** g and the output scale of a saturator, for one drive. */
    struct Saturation
    {
        float gain = 0.0f, scale = 0.0f;
    };

    /** "Transistor": g = 6 d3 + 0.01, scale (2 d3 + 1) / g. */
    static Saturation transistorSaturation (float d3) noexcept
    {
        const auto g = transistorGainPerDrive * d3 + gainAtZeroDrive;
        return { g, (transistorSlopePerDrive * d3 + transistorSlopeAtZeroDrive) / g };
    }

    /** "Tubes I": g = 6.5 d3 + 0.01, scale (d3 + 2.2) / g. */
    static Saturation tubesOneSaturation (float d3) noexcept
    {
        const auto g = tubesOneGainPerDrive * d3 + gainAtZeroDrive;
        return { g, (d3 + tubesOneTwiceSlopeAtZeroDrive) / g };
    }

    /** "Tubes II": g = 2 d3 + 0.01, scale (d3 + 1) / g. */
    static Saturation tubesTwoSaturation (float d3) noexcept
    {
        const auto g = tubesTwoGainPerDrive * d3 + gainAtZeroDrive;
        return { g, (d3 + tubesTwoSlopeAtZeroDrive) / g };
    }

    //==============================================================================
    /** "Transistor": a sine held within a quarter turn; slope 1 + 2 * d3 at 0, and never
        beyond (2 * d3 + 1) / (6 * d3 + 0.01).
    */
    template <typename V>
    static V transistor (V s, V gain, V scale) noexcept
    {
        return veltrane::fastmath::boundedSine (gain * s) * scale;
    }

    /** "Tubes I": atan (g * s + 1) - pi/4, an arctangent shifted so that 0 stays 0; slope
        (d3 + 2.2) / 2 at 0, softer on the positive side than on the negative one.

        Evaluated as atan (t / (t + 2)) with t = g * s (less pi where t + 2 is negative), the
        same function without the cancellation of two numbers near pi/4: at low drive the
        result is scaled by up to 220, which would magnify that cancellation's rounding.
    */
    template <typename V>
    static V tubesOne (V s, V gain, V scale) noexcept
    {
        using veltrane::fastmath::lessThan;
        using veltrane::fastmath::select;

        const auto t = gain * s;
        const auto denominator = t + V (tubesOneDenominatorOffset);
        const auto angle = veltrane::fastmath::arctangent (t / denominator);
        return select (lessThan (denominator, V (0.0f)), angle - V (pi), angle) * scale;
    }

    /** "Tubes II" before its arctangent: 1 / (1 - g * s) - 1 with the denominator held at
        0.05 or more, that is 19 from g * s = 0.95 on.

        Evaluated as t / (1 - t) with t = g * s, the same function without subtracting 1 from a
        number near 1. The engine runs it in double precision: at low drive the result is
        scaled by up to 100, and just below the knee its slope is 400.
    */
    template <typename V>
    static V tubesTwoRatio (V s, V gain) noexcept
    {
        using veltrane::fastmath::lessThan;
        using veltrane::fastmath::select;

        const auto t = gain * s;
        return select (lessThan (t, V (tubesTwoKnee)), t / (V (tubesTwoPole) - t), V (tubesTwoCeiling));
    }

    /** Where the "Tubes II" ratio 1 / (1 - g * s) - 1 would have its pole: g * s = 1. */
    static constexpr float tubesTwoPole = 1.0f;

    /** The floor the ratio's denominator 1 - g * s is held at, which keeps the ratio finite. */
    static constexpr double tubesTwoDenominatorFloor = 0.05;

    /** Where the denominator reaches its floor: g * s = 1 - 0.05. */
    static constexpr double tubesTwoKnee = 0.95;
    static_assert (tubesTwoKnee == tubesTwoPole - tubesTwoDenominatorFloor, "the knee is where the floor is reached");

    /** The ratio's value from the knee on: 1 / 0.05 - 1 (also 0.95 / 0.05, its value at the knee). */
    static constexpr double tubesTwoCeiling = 19.0;
    static_assert (tubesTwoCeiling == tubesTwoPole / tubesTwoDenominatorFloor - tubesTwoPole, "the ceiling is the ratio at the floor");

    //==============================================================================
    static float transistor (float s, float d3) noexcept
    {
        const auto saturation = transistorSaturation (d3);
        return transistor (s, saturation.gain, saturation.scale);
    }

    static float tubesOne (float s, float d3) noexcept
    {
        const auto saturation = tubesOneSaturation (d3);
        return tubesOne (s, saturation.gain, saturation.scale);
    }

    /** "Tubes II" on the bell in double precision: the ratio through an arctangent unless the
        drive is exactly 0, where the scaled ratio stays in double precision; slope d3 + 1 at 0.
    */
    static double tubesTwo (double s, float drive, float d3) noexcept
    {
        const auto saturation = tubesTwoSaturation (d3);
        const auto ratio = tubesTwoRatio (s, (double) saturation.gain);

        if (drive > 0.0f)
            return (double) (veltrane::fastmath::arctangent ((float) ratio) * saturation.scale);

        return ratio * (double) saturation.scale;
    }

    /** One compressor step on one channel: above the threshold the gain is pulled down in
        proportion to the level, below it the gain recovers towards 1. The output uses the
        gain after the step.

        The step runs in double precision (see BandCompressor for why) on the float settings;
        the shaped bell is rounded to a float once.
    */
    static float compress (BandCompressor& compressor, int channel, float bell) noexcept
    {
        auto& gain = compressor.gain[channel];
        const auto s = (double) bell;
        const auto threshold = (double) compressor.threshold;

        if (std::abs (s * gain) > threshold)
        {
            gain = gain / (std::abs (s) * compressor.attackPerLevel() + BandCompressor::attackDivisorAtSilence);
        }
        else
        {
            gain = gain + (BandCompressor::fullGain - gain) * (double) compressor.release;

            if (gain > BandCompressor::fullGain)
                gain = BandCompressor::fullGain;
        }

        return (float) (((double) compressor.wet * gain + (double) compressor.dry) * s * (double) compressor.makeup);
    }

    /** The dark low-pass's input limit, on the engine's internal scale: 20 is 2 at the plug-in's
        level, twice full scale. It keeps what a band adds bounded before it enters the smoothing
        state, which a NaN or an infinity would otherwise hold for good.
    */
    static constexpr float darkInputLimit = 20.0f;

    /** The dark low-pass's input: limited to [-20, 20], a NaN counting as -20. */
    template <typename V>
    static V darkInput (V s) noexcept
    {
        return veltrane::fastmath::maximum (V (-darkInputLimit), veltrane::fastmath::minimum (s, V (darkInputLimit)));
    }

    /** The dark one-pole low-pass on one channel, in double precision (see DarkFilter); returns
        its new state.
    */
    static double darken (DarkFilter& dark, int channel, double s) noexcept
    {
        const auto limited = darkInput (s);
        auto& state = dark.state[channel];
        state = limited * (double) dark.coeff + (double) dark.complement * state;
        return state;
    }
};
