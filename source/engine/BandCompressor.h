// One of a band's two compressors: its settings and each channel's gain, kept in double
// precision.

#pragma once

/** The settings and gain state of one of a band's two compressors ("Comp.fast", "Comp.slow").

    The gain is kept, and stepped, in double precision: a release step adds (1 - gain) times a
    release factor as small as 3e-9, which in single precision would vanish below the gain's
    last bit long before the gain reached 1, and an attack step divides by 1 plus a term that
    single precision would round away near the threshold.
*/
struct BandCompressor
{
    /** Full gain: a release step moves the gain towards it, and the gain never goes beyond it. */
    static constexpr double fullGain = 1.0;

    /** What an attack step divides the gain by at zero level, 1 (no change): the level adds
        |s| * attackPerLevel() to it.
    */
    static constexpr double attackDivisorAtSilence = 1.0;

    /** The gain each channel starts from, half of full gain, until the steps move it. */
    static constexpr double initialGain = 0.5;

    /** The settings before the band's first update sets them all: placeholders, not a voicing
        (the band update works out the real ones from the drive and frequency).
    */
    static constexpr float unsetThreshold = 1.0f;
    static constexpr float unsetAttack = 1.0f;
    static constexpr float unsetRelease = 1.0f;
    static constexpr float unsetWet = 0.75f;
    static constexpr float unsetDry = 0.5f;
    static constexpr float unsetMakeup = 1.0f;

    /** Level above which the gain is pulled down. */
    float threshold = unsetThreshold;
    float attack = unsetAttack;

    /** Gain state of each channel. */
    double gain[2] = { initialGain, initialGain };

    float release = unsetRelease;

    /** Weight of the gain in the output factor. */
    float wet = unsetWet;

    /** Constant part of the output factor. */
    float dry = unsetDry;

    /** Output make-up factor. */
    float makeup = unsetMakeup;

    /** What an attack step divides the gain by, less 1, per unit of level: the step divides by
        1 + |s| * attack / threshold. Worked out once in double precision, so the step has one
        division, the one on its gain.
    */
    double attackPerLevel() const noexcept { return (double) attack / (double) threshold; }
};
