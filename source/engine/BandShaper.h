#pragma once

#include "engine/BandCompressor.h"
#include "engine/DarkFilter.h"
#include "engine/FastMath.h"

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

    /** "Tubes I": an arctangent shifted so that 0 stays 0; slope (d3 + 2.2) / 2 at 0, softer
        on the positive side than on the negative one.
    */
    template <typename V>
    static V tubesOne (V s, V gain, V scale) noexcept
    {
        return (fastmath::arctangent (gain * s + V (1.0f)) - V (quarterPi)) * scale;
    }

    /** "Tubes II" before its arctangent: 1 / (1 - g * s) - 1 with the denominator held at
        0.05 or more.
    */
    template <typename V>
    static V tubesTwoRatio (V s, V gain) noexcept
    {
        return V (1.0f) / fastmath::maximum (V (1.0f) - gain * s, V (0.05f)) - V (1.0f);
    }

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

    /** "Tubes II": the ratio through an arctangent unless the drive is exactly 0; slope
        d3 + 1 at 0.
    */
    static float tubesTwo (float s, float drive, float d3) noexcept
    {
        const auto saturation = tubesTwoSaturation (d3);
        auto u = tubesTwoRatio (s, saturation.gain);

        if (drive > 0.0f)
            u = fastmath::arctangent (u);

        return u * saturation.scale;
    }

    /** One compressor step on one channel: above the threshold the gain is pulled down in
        proportion to the level, below it the gain recovers towards 1. The output uses the
        gain after the step.
    */
    static float compress (BandCompressor& compressor, int channel, float s) noexcept
    {
        auto& gain = compressor.gain[channel];

        if (fastmath::absolute (s * gain) > compressor.threshold)
        {
            gain = gain / (fastmath::absolute (s / compressor.threshold) * compressor.attack + 1.0f);
        }
        else
        {
            gain = gain + (1.0f - gain) * compressor.release;

            if (gain > 1.0f)
                gain = 1.0f;
        }

        return (compressor.wet * gain + compressor.dry) * s * compressor.makeup;
    }

    /** The dark low-pass's input: limited to [-20, 20], a NaN counting as -20. */
    template <typename V>
    static V darkInput (V s) noexcept
    {
        return fastmath::maximum (V (-20.0f), fastmath::minimum (s, V (20.0f)));
    }

    /** The dark one-pole low-pass on one channel. */
    static float darken (DarkFilter& dark, int channel, float s) noexcept
    {
        const auto limited = darkInput (s);
        auto& state = dark.state[channel];
        state = limited * dark.coeff + dark.complement * state;
        return state;
    }
};
