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
    static constexpr float halfPi = fastmath::halfPi;
    static constexpr float quarterPi = fastmath::quarterPi;
    static constexpr float pi = 3.14159265f;

    /** g and the output scale of a saturator, for one drive. */
    struct Saturation
    {
        float gain = 0.0f, scale = 0.0f;
    };

    /** "Transistor": g = 6 d3 + 0.01, scale (2 d3 + 1) / g. */
    static Saturation transistorSaturation (float d3) noexcept
    {
        const auto g = 6.0f * d3 + 0.01f;
        return { g, (2.0f * d3 + 1.0f) / g };
    }

    /** "Tubes I": g = 6.5 d3 + 0.01, scale (d3 + 2.2) / g. */
    static Saturation tubesOneSaturation (float d3) noexcept
    {
        const auto g = 6.5f * d3 + 0.01f;
        return { g, (d3 + 2.2f) / g };
    }

    /** "Tubes II": g = 2 d3 + 0.01, scale (d3 + 1) / g. */
    static Saturation tubesTwoSaturation (float d3) noexcept
    {
        const auto g = 2.0f * d3 + 0.01f;
        return { g, (d3 + 1.0f) / g };
    }

    //==============================================================================
    /** "Transistor": a sine held within a quarter turn; slope 1 + 2 * d3 at 0, and never
        beyond (2 * d3 + 1) / (6 * d3 + 0.01).
    */
    template <typename V>
    static V transistor (V s, V gain, V scale) noexcept
    {
        return fastmath::boundedSine (gain * s) * scale;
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
        using fastmath::lessThan;
        using fastmath::select;

        const auto t = gain * s;
        const auto denominator = t + V (2.0f);
        const auto angle = fastmath::arctangent (t / denominator);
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
        using fastmath::lessThan;
        using fastmath::select;

        const auto t = gain * s;
        return select (lessThan (t, V (tubesTwoKnee)), t / (V (1.0f) - t), V (tubesTwoCeiling));
    }

    /** Where the "Tubes II" ratio's denominator 1 - g * s reaches its floor of 0.05, and the
        ratio's value from there on, 1 / 0.05 - 1.
    */
    static constexpr double tubesTwoKnee = 0.95;
    static constexpr double tubesTwoCeiling = 19.0;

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
            return (double) (fastmath::arctangent ((float) ratio) * saturation.scale);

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
            gain = gain / (std::abs (s) * compressor.attackPerLevel() + 1.0);
        }
        else
        {
            gain = gain + (1.0 - gain) * (double) compressor.release;

            if (gain > 1.0)
                gain = 1.0;
        }

        return (float) (((double) compressor.wet * gain + (double) compressor.dry) * s * (double) compressor.makeup);
    }

    /** The dark low-pass's input: limited to [-20, 20], a NaN counting as -20. */
    template <typename V>
    static V darkInput (V s) noexcept
    {
        return fastmath::maximum (V (-20.0f), fastmath::minimum (s, V (20.0f)));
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
