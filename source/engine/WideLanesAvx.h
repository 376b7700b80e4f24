// The band chain's eight lanes in double precision, for the peaking filters, in two AVX
// registers.

#pragma once

#include "engine/LanesAvx.h"

namespace veltrane::simd
{

/**
    The band chain's eight lanes in double precision, for the peaking filters: two AVX
    registers of four doubles, the left channel's bands and the right channel's. Same
    operations and results as WideLanesSse2.

    Only for code compiled with AVX2 enabled: the band chain's AVX2 translation unit.
*/
struct WideLanesAvx
{
    __m256d left, right;

    /** Doubles in an AVX register, one channel's four bands: the right channel's start this far
        after the left's in memory.
    */
    static constexpr int lanesPerChannel = 4;

    /** The permutation that moves each band's lane up by one (band n's output to band n + 1's
        lane); lane 0 gets a copy of itself, which the blend replaces.
    */
    static constexpr int previousBand = _MM_SHUFFLE (2, 1, 0, 0);

    /** The blend mask of lane 0 alone, band 1's, which takes the new frame. */
    static constexpr int firstBand = 0x1;

    /** The upper 128-bit half of a 256-bit register: bands 3 and 4 of a channel's four doubles,
        the right channel of the eight floats.
    */
    static constexpr int upperHalf = 1;

    /** A double with only its sign bit set: the mask absolute() clears. */
    static constexpr double signBit = -0.0;

    WideLanesAvx() noexcept = default;
    WideLanesAvx (__m256d l, __m256d r) noexcept
        : left (l)
        , right (r)
    {
    }

    /** Every lane set to the same value. */
    WideLanesAvx (double value) noexcept
        : left (_mm256_set1_pd (value))
        , right (left)
    {
    }

    /** Loads eight doubles from 32-byte aligned memory. */
    static WideLanesAvx load (const double* source) noexcept { return { _mm256_load_pd (source), _mm256_load_pd (source + lanesPerChannel) }; }

    /** Stores the eight lanes to 32-byte aligned memory. */
    void store (double* destination) const noexcept
    {
        _mm256_store_pd (destination, left);
        _mm256_store_pd (destination + lanesPerChannel, right);
    }

    /** The band inputs of a step: band 1 takes the new frame, band n + 1 the output of band n. */
    static WideLanesAvx shiftBands (WideLanesAvx bandOutputs, double newLeft, double newRight) noexcept
    {
        const auto shift = [] (__m256d v, double first)
        {
            return _mm256_blend_pd (_mm256_permute4x64_pd (v, previousBand), _mm256_set1_pd (first), firstBand);
        };

        return { shift (bandOutputs.left, newLeft), shift (bandOutputs.right, newRight) };
    }

    /** The last band's lane of each channel. */
    double lastBandLeft() const noexcept
    {
        const auto high = _mm256_extractf128_pd (left, upperHalf);
        return _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
    }

    double lastBandRight() const noexcept
    {
        const auto high = _mm256_extractf128_pd (right, upperHalf);
        return _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
    }

    /** Each band's left and right lanes swapped: what a band on mid and side adds to and
        subtracts from its own lane.
    */
    WideLanesAvx swapChannels() const noexcept { return { right, left }; }

    /** The right channel's lanes negated (their sign bits flipped), the left's as they are. */
    WideLanesAvx rightNegated() const noexcept { return { left, _mm256_xor_pd (right, _mm256_set1_pd (signBit)) }; }

    /** Each float lane as a double (exact). */
    static WideLanesAvx widen (LanesAvx v) noexcept
    {
        return { _mm256_cvtps_pd (_mm256_castps256_ps128 (v.v)), _mm256_cvtps_pd (_mm256_extractf128_ps (v.v, upperHalf)) };
    }

    /** Each lane rounded to the nearest float, as a cast from double to float rounds it. */
    LanesAvx narrow() const noexcept { return _mm256_set_m128 (_mm256_cvtpd_ps (right), _mm256_cvtpd_ps (left)); }

    friend WideLanesAvx operator+ (WideLanesAvx a, WideLanesAvx b) noexcept { return { _mm256_add_pd (a.left, b.left), _mm256_add_pd (a.right, b.right) }; }
    friend WideLanesAvx operator- (WideLanesAvx a, WideLanesAvx b) noexcept { return { _mm256_sub_pd (a.left, b.left), _mm256_sub_pd (a.right, b.right) }; }
    friend WideLanesAvx operator* (WideLanesAvx a, WideLanesAvx b) noexcept { return { _mm256_mul_pd (a.left, b.left), _mm256_mul_pd (a.right, b.right) }; }
    friend WideLanesAvx operator/ (WideLanesAvx a, WideLanesAvx b) noexcept { return { _mm256_div_pd (a.left, b.left), _mm256_div_pd (a.right, b.right) }; }
};

inline WideLanesAvx lessThan (WideLanesAvx a, WideLanesAvx b) noexcept
{
    return { _mm256_cmp_pd (a.left, b.left, _CMP_LT_OQ), _mm256_cmp_pd (a.right, b.right, _CMP_LT_OQ) };
}

inline WideLanesAvx greaterThan (WideLanesAvx a, WideLanesAvx b) noexcept
{
    return { _mm256_cmp_pd (a.left, b.left, _CMP_GT_OQ), _mm256_cmp_pd (a.right, b.right, _CMP_GT_OQ) };
}

inline WideLanesAvx absolute (WideLanesAvx v) noexcept
{
    const auto sign = _mm256_set1_pd (WideLanesAvx::signBit);
    return { _mm256_andnot_pd (sign, v.left), _mm256_andnot_pd (sign, v.right) };
}

/** a where the wide mask is set, b elsewhere. */
inline WideLanesAvx select (WideLanesAvx mask, WideLanesAvx a, WideLanesAvx b) noexcept
{
    return { _mm256_blendv_pd (b.left, a.left, mask.left), _mm256_blendv_pd (b.right, a.right, mask.right) };
}

/** a where the float mask is set, b elsewhere. */
inline WideLanesAvx select (LanesAvx mask, WideLanesAvx a, WideLanesAvx b) noexcept
{
    // The blend looks only at each lane's sign bit, which widening a mask lane keeps.
    const auto low = _mm256_cvtps_pd (_mm256_castps256_ps128 (mask.v));
    const auto high = _mm256_cvtps_pd (_mm256_extractf128_ps (mask.v, WideLanesAvx::upperHalf));
    return { _mm256_blendv_pd (b.left, a.left, low), _mm256_blendv_pd (b.right, a.right, high) };
}

} // namespace veltrane::simd
