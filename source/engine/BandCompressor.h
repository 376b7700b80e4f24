#pragma once

/** The settings and gain state of one of a band's two compressors ("Comp.fast", "Comp.slow").

    The gain is kept, and stepped, in double precision: a release step adds (1 - gain) times a
    release factor as small as 3e-9, which in single precision would vanish below the gain's
    last bit long before the gain reached 1, and an attack step divides by 1 plus a term that
    single precision would round away near the threshold.
*/
struct BandCompressor
{
    /** Level above which the gain is pulled down. */
    float threshold = 1.0f;
    float attack = 1.0f;

    /** Gain state of each channel. */
    double gain[2] = { 0.5, 0.5 };

    float release = 1.0f;

    /** Weight of the gain in the output factor. */
    float wet = 0.75f;

    /** Constant part of the output factor. */
    float dry = 0.5f;

    /** Output make-up factor. */
    float makeup = 1.0f;

    /** What an attack step divides the gain by, less 1, per unit of level: the step divides by
        1 + |s| * attack / threshold. Worked out once in double precision, so the step has one
        division, the one on its gain.
    */
    double attackPerLevel() const noexcept { return (double) attack / (double) threshold; }
};
