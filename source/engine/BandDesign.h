// A band's coefficient design: from its controls and the working rate to the coefficients of
// its peaking filter, dark low-pass and two compressors.

#pragma once

#include "engine/BandCompressor.h"
#include "engine/BandFilter.h"
#include "engine/BandTable.h"
#include "engine/DarkFilter.h"

/**
    The coefficient design of one band: from its four continuous controls (normalised values,
    mapped as BandTable says) and the working sample rate to the coefficients of its records,
    the peaking filter, the dark low-pass and the two compressors. The records' state (filter
    history, low-pass state, compressor gains) is left as it is.

    Single precision throughout, in the order of operations written here: the engine's samples
    depend on every rounding of these coefficients.
*/
class BandDesign final
{
public:
    /** A band's continuous controls as normalised values in 0..1 (a NaN already read as 0). */
    struct Controls
    {
        float boost = 0.0f, drive = 0.0f, frequency = 0.0f, bandwidth = 0.0f;
    };

    /** The records a band's design writes. */
    struct Records
    {
        BandFilter& filter;
        DarkFilter& dark;
        BandCompressor& fast;
        BandCompressor& slow;
    };

    /** A band's bell recursion (see BandFilter) from its coefficients divided by a0 in single
        precision: c0 = b0 - 1 and c2 = b2 - a2, with a1 and a2, exact as doubles.
    */
    struct NormalisedFilter
    {
        double c0 = 0.0, c2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** 1 / (factor * host rate): the product in double precision, rounded to a float, and its
        reciprocal in single precision.
    */
    static float inverseRate (double hostRate, int oversamplingFactor) noexcept;

    /** Writes the coefficients of a band's records for the given inverse working rate. */
    static void design (const Controls& controls, float invRate, const Records& records) noexcept;

    /** The bell recursion of a designed filter. */
    static NormalisedFilter normalise (const BandFilter& filter) noexcept;

    //==============================================================================
    /** The peaking filter's bandwidth term, sinh's argument per radian: the band's width in
        octaves (see BandTable) times ln 2 / 2, the octave-bandwidth form of the filter, taken as
        w^2 times the first constant plus the second.
    */
    static constexpr float halfLn2 = 0.34657359f;
    static constexpr float octaveSpanTimesHalfLn2 = BandTable::octaveSpan * halfLn2;
    static constexpr float narrowestOctavesTimesHalfLn2 = BandTable::narrowestOctaves * halfLn2;

    /** The largest alpha: it holds a wide band near the top of the range a stable filter. */
    static constexpr float maxAlpha = 1.5f;

    /** The dark low-pass's coefficient per unit of f0 / rate: 12.4 at the narrowest bandwidth,
        32 at the widest, so a wider band is smoothed higher up.
    */
    static constexpr float darkCutoffBase = 12.4f;
    static constexpr float darkCutoffSpan = 19.6f;

    /** The compressors' threshold, on the engine's internal scale. */
    static constexpr float compressorThreshold = 0.2f;

    /** The compressors' wet weight (the float nearest to the square root of 0.99) and dry part
        (1 - wet in single precision): the two add up to exactly 1.
    */
    static constexpr float compressorWet = 0.994987428f;
    static constexpr float compressorDry = 0.005012572f;

    /** Make-up factors per drive^2: "Comp.fast" gains up to 21 times, "Comp.slow" up to 31. */
    static constexpr float fastMakeupPerDrive = 20.0f;
    static constexpr float slowMakeupPerDrive = 30.0f;

    /** Attack and release: attackScale / exp (v * attackRate + offset) and releaseScale /
        exp (v * releaseRate + offset), with v = (1 - frequency) (1 - drive): low bands and low
        drive act slower. "Comp.slow" adds its own offsets (releaseRate doubles as its release
        offset).
    */
    static constexpr float attackScale = 0.003f;
    static constexpr float attackRate = 6.223f;
    static constexpr float slowAttackOffset = 1.778f;
    static constexpr float releaseScale = 0.002f;
    static constexpr float releaseRate = 6.7652903f;
    static constexpr float fastReleaseOffset = 3.86588f;
    static constexpr float slowReleaseOffset = 6.7652903f;
};
