#pragma once

/** The settings and gain state of one of a band's two compressors ("Comp.fast", "Comp.slow"). */
struct BandCompressor
{
    /** Level above which the gain is pulled down. */
    float threshold = 1.0f;
    float attack = 1.0f;

    /** Gain state of each channel. */
    float gain[2] = { 0.5f, 0.5f };

    float release = 1.0f;

    /** Weight of the gain in the output factor. */
    float wet = 0.75f;

    /** Constant part of the output factor. */
    float dry = 0.5f;

    /** Output make-up factor. */
    float makeup = 1.0f;
};
