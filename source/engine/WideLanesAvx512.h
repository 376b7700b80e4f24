// The band chain's eight lanes in double precision, for the peaking filters, in one AVX-512
// register.

#pragma once

#include "engine/LanesAvx.h"

namespace veltrane::simd
{

/**
    The band chain's eight lanes in double precision in one AVX-512 register: the four bands
    of the left channel, then the four of the right, in the order LanesAvx holds them as
    floats, so that widening and narrowing convert lane for lane without crossing lanes. Same
    operations and results as WideLanesSse2 and WideLanesAvx.

    Comparisons give a MaskAvx512 (a mask register) rather than a vector of lane masks; select
    takes either that or the float lanes' mask.

    Only for code compiled with AVX-512 F, DQ and VL enabled: the band chain's AVX-512
    translation unit.
*/
struct WideLanesAvx512
{
    __m512d v;

    /** The blend mask of lanes 0 and 4, band 1 of the left and of the right channel, which take
        the new frames.
    */
    static constexpr __mmask8 firstBands = 0x11;

    /** The upper 128-bit half of the left channel's 256 bits: its bands 3 and 4. */
    static constexpr int leftUpperHalf = 1;

    /** The last of the register's four 128-bit quarters: the right channel's bands 3 and 4. */
    static constexpr int rightUpperQuarter = 3;

    /** _mm512_shuffle_f64x2's selector for the quarters 2, 3, 0, 1: the right channel's four
        lanes, then the left's.
    */
    static constexpr int channelHalvesSwapped = _MM_SHUFFLE (1, 0, 3, 2);

    /** A double with only its sign bit set: the mask absolute() clears. */
    static constexpr double signBit = -0.0;

    WideLanesAvx512() noexcept = default;
    WideLanesAvx512 (__m512d value) noexcept
        : v (value)
    {
    }

    /** Every lane set to the same value. */
    WideLanesAvx512 (double value) noexcept
        : v (_mm512_set1_pd (value))
    {
    }

    /** Loads eight doubles from 64-byte aligned memory. */
    static WideLanesAvx512 load (const double* source) noexcept { return _mm512_load_pd (source); }

    /** Stores the eight lanes to 64-byte aligned memory. */
    void store (double* destination) const noexcept { _mm512_store_pd (destination, v); }

    /** The band inputs of a step: band 1 takes the new frame, band n + 1 the output of band n. */
    static WideLanesAvx512 shiftBands (WideLanesAvx512 bandOutputs, double newLeft, double newRight) noexcept
    {
        // The permutation lists the source lane of lanes 7 down to 0: each lane takes the one
        // below it in its channel, band n + 1 band n's output. Lane 0 of each channel is replaced
        // by the new frame, so what the permutation puts there does not matter.
        const auto previousBand = _mm512_permutexvar_pd (_mm512_set_epi64 (6, 5, 4, 4, 2, 1, 0, 0), bandOutputs.v);
        const auto newFrames = _mm512_set_pd (newRight, newRight, newRight, newRight, newLeft, newLeft, newLeft, newLeft);
        return _mm512_mask_blend_pd (firstBands, previousBand, newFrames);
    }

    /** The last band's lane of each channel. */
    double lastBandLeft() const noexcept
    {
        const auto high = _mm256_extractf128_pd (_mm512_castpd512_pd256 (v), leftUpperHalf);
        return _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
    }

    double lastBandRight() const noexcept
    {
        const auto high = _mm512_extractf64x2_pd (v, rightUpperQuarter);
        return _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
    }

    /** Each band's left and right lanes swapped: what a band on mid and side adds to and
        subtracts from its own lane. The selector takes the 256-bit halves in turn.
    */
    WideLanesAvx512 swapChannels() const noexcept { return _mm512_shuffle_f64x2 (v, v, channelHalvesSwapped); }

    /** The right channel's lanes negated (their sign bits flipped), the left's as they are. */
    WideLanesAvx512 rightNegated() const noexcept
    {
        const auto signs = _mm512_set_pd (signBit, signBit, signBit, signBit, 0.0, 0.0, 0.0, 0.0);
        return _mm512_xor_pd (v, signs);
    }

    /** Each float lane as a double (exact). */
    static WideLanesAvx512 widen (LanesAvx lanes) noexcept { return _mm512_cvtps_pd (lanes.v); }

    /** Each lane rounded to the nearest float, as a cast from double to float rounds it. */
    LanesAvx narrow() const noexcept { return _mm512_cvtpd_ps (v); }

    friend WideLanesAvx512 operator+ (WideLanesAvx512 a, WideLanesAvx512 b) noexcept { return _mm512_add_pd (a.v, b.v); }
    friend WideLanesAvx512 operator- (WideLanesAvx512 a, WideLanesAvx512 b) noexcept { return _mm512_sub_pd (a.v, b.v); }
    friend WideLanesAvx512 operator* (WideLanesAvx512 a, WideLanesAvx512 b) noexcept { return _mm512_mul_pd (a.v, b.v); }
    friend WideLanesAvx512 operator/ (WideLanesAvx512 a, WideLanesAvx512 b) noexcept { return _mm512_div_pd (a.v, b.v); }
};

/** The result of a comparison of double lanes: AVX-512's mask register, one bit a lane. */
struct MaskAvx512
{
    __mmask8 bits;
};

inline MaskAvx512 lessThan (WideLanesAvx512 a, WideLanesAvx512 b) noexcept
{
    return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_LT_OQ) };
}

inline MaskAvx512 greaterThan (WideLanesAvx512 a, WideLanesAvx512 b) noexcept
{
    return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_GT_OQ) };
}

inline WideLanesAvx512 absolute (WideLanesAvx512 x) noexcept
{
    return _mm512_andnot_pd (_mm512_set1_pd (WideLanesAvx512::signBit), x.v);
}

/** a where the comparison held, b elsewhere. */
inline WideLanesAvx512 select (MaskAvx512 mask, WideLanesAvx512 a, WideLanesAvx512 b) noexcept
{
    return _mm512_mask_blend_pd (mask.bits, b.v, a.v);
}

/** a where the float mask is set, b elsewhere. */
inline WideLanesAvx512 select (LanesAvx mask, WideLanesAvx512 a, WideLanesAvx512 b) noexcept
{
    return _mm512_mask_blend_pd ((__mmask8) _mm256_movemask_ps (mask.v), b.v, a.v);
}

} // namespace veltrane::simd
