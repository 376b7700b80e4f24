#pragma once

#include "engine/BandCompressor.h"
#include "engine/DarkFilter.h"

#include <algorithm>
#include <cmath>

/**
    The ways a band shapes its bell (what its peaking filter adds to the signal), for one
    sample of one channel on the engine's internal scale (ten times the plug-in's level).

    The three saturators take the cube of the band's drive; the compressor step and the dark
    low-pass run on a channel of the band's records.
*/
struct BandShaper final
{
    static constexpr float halfPi = 1.5707964f;
    static constexpr float quarterPi = 0.7853982f;

    /** "Transistor": a sine held within a quarter turn; slope 1 + 2 * d3 at 0, and never
        beyond (2 * d3 + 1) / (6 * d3 + 0.01).
    */
    static float transistor (float s, float d3) noexcept
    {
        const auto g = 6.0f * d3 + 0.01f;
        return std::sin (std::max (-halfPi, std::min (halfPi, g * s))) * (2.0f * d3 + 1.0f) / g;
    }

    /** "Tubes I": an arctangent shifted so that 0 stays 0; slope (d3 + 2.2) / 2 at 0, softer
        on the positive side than on the negative one.
    */
    static float tubesOne (float s, float d3) noexcept
    {
        const auto g = 6.5f * d3 + 0.01f;
        return (std::atan (g * s + 1.0f) - quarterPi) * (d3 + 2.2f) / g;
    }

    /** "Tubes II": 1 / (1 - g * s) - 1 with its denominator held at 0.05 or more, through an
        arctangent unless the drive is exactly 0; slope d3 + 1 at 0.
    */
    static float tubesTwo (float s, float drive, float d3) noexcept
    {
        const auto g = 2.0f * d3 + 0.01f;
        auto u = 1.0f / std::max (1.0f - g * s, 0.05f) - 1.0f;

        if (drive > 0.0f)
            u = std::atan (u);

        return u * (d3 + 1.0f) / g;
    }

    /** One compressor step on one channel: above the threshold the gain is pulled down in
        proportion to the level, below it the gain recovers towards 1. The output uses the
        gain after the step.
    */
    static float compress (BandCompressor& compressor, int channel, float s) noexcept
    {
        auto& gain = compressor.gain[channel];

        if (std::abs (s * gain) > compressor.threshold)
        {
            gain = gain / (std::abs (s / compressor.threshold) * compressor.attack + 1.0f);
        }
        else
        {
            gain = gain + (1.0f - gain) * compressor.release;

            if (gain > 1.0f)
                gain = 1.0f;
        }

        return (compressor.wet * gain + compressor.dry) * s * compressor.makeup;
    }

    /** The dark one-pole low-pass on one channel, its input limited to [-20, 20] (a NaN
        counts as -20).
    */
    static float darken (DarkFilter& dark, int channel, float s) noexcept
    {
        const auto limited = s >= -20.0f ? std::min (s, 20.0f) : -20.0f;
        auto& state = dark.state[channel];
        state = limited * dark.coeff + dark.complement * state;
        return state;
    }
};
