// The band chain's eight lanes in double precision, for the peaking filters, in four SSE2
// registers.

#pragma once

#include "engine/LanesSse2.h"

namespace veltrane::simd
{

/**
    The band chain's eight lanes in double precision, for the peaking filters: four SSE2
    registers of two doubles each (bands 1-2 and 3-4 of the left channel, then of the right).

    A low, narrow peak has its poles so close to the unit circle that single-precision sums
    would amplify each rounding thousands of times; in double precision the same sums stay far
    below what a float sample can show. Every operation is one IEEE double-precision operation
    per lane, the same as scalar double arithmetic done in the same order.
*/
struct WideLanesSse2
{
    __m128d leftLow, leftHigh, rightLow, rightHigh;

    /** Doubles in an SSE2 register, two bands: each register's lanes start this far after the
        previous register's in memory.
    */
    static constexpr int lanesPerRegister = 2;

    /** _mm_shuffle_pd's selector for the upper lane of its first operand, then the lower lane of
        its second: the outputs of a channel's bands 2 and 3, as bands 3 and 4 take them.
    */
    static constexpr int upperThenLower = 1;

    /** A double with only its sign bit set: the mask absolute() clears. */
    static constexpr double signBit = -0.0;

    WideLanesSse2() noexcept = default;
    WideLanesSse2 (__m128d ll, __m128d lh, __m128d rl, __m128d rh) noexcept
        : leftLow (ll)
        , leftHigh (lh)
        , rightLow (rl)
        , rightHigh (rh)
    {
    }

    /** Every lane set to the same value. */
    WideLanesSse2 (double value) noexcept
        : leftLow (_mm_set1_pd (value))
        , leftHigh (leftLow)
        , rightLow (leftLow)
        , rightHigh (leftLow)
    {
    }

    /** Loads eight doubles from 16-byte aligned memory. */
    static WideLanesSse2 load (const double* source) noexcept
    {
        return { _mm_load_pd (source), _mm_load_pd (source + lanesPerRegister), _mm_load_pd (source + 2 * lanesPerRegister),
                 _mm_load_pd (source + 3 * lanesPerRegister) };
    }

    /** Stores the eight lanes to 16-byte aligned memory. */
    void store (double* destination) const noexcept
    {
        _mm_store_pd (destination, leftLow);
        _mm_store_pd (destination + lanesPerRegister, leftHigh);
        _mm_store_pd (destination + 2 * lanesPerRegister, rightLow);
        _mm_store_pd (destination + 3 * lanesPerRegister, rightHigh);
    }

    /** The band inputs of a step: band 1 takes the new frame, band n + 1 the output of band n. */
    static WideLanesSse2 shiftBands (WideLanesSse2 bandOutputs, double newLeft, double newRight) noexcept
    {
        return { _mm_unpacklo_pd (_mm_set_sd (newLeft), bandOutputs.leftLow), _mm_shuffle_pd (bandOutputs.leftLow, bandOutputs.leftHigh, upperThenLower),
                 _mm_unpacklo_pd (_mm_set_sd (newRight), bandOutputs.rightLow), _mm_shuffle_pd (bandOutputs.rightLow, bandOutputs.rightHigh, upperThenLower) };
    }

    /** The last band's lane of each channel. */
    double lastBandLeft() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (leftHigh, leftHigh)); }
    double lastBandRight() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (rightHigh, rightHigh)); }

    /** Each band's left and right lanes swapped: what a band on mid and side adds to and
        subtracts from its own lane.
    */
    WideLanesSse2 swapChannels() const noexcept { return { rightLow, rightHigh, leftLow, leftHigh }; }

    /** The right channel's lanes negated (their sign bits flipped), the left's as they are. */
    WideLanesSse2 rightNegated() const noexcept
    {
        const auto sign = _mm_set1_pd (signBit);
        return { leftLow, leftHigh, _mm_xor_pd (rightLow, sign), _mm_xor_pd (rightHigh, sign) };
    }

    /** Each float lane as a double (exact). */
    static WideLanesSse2 widen (LanesSse2 v) noexcept
    {
        return { _mm_cvtps_pd (v.left), _mm_cvtps_pd (_mm_movehl_ps (v.left, v.left)),
                 _mm_cvtps_pd (v.right), _mm_cvtps_pd (_mm_movehl_ps (v.right, v.right)) };
    }

    /** Each lane rounded to the nearest float, as a cast from double to float rounds it. */
    LanesSse2 narrow() const noexcept
    {
        return { _mm_movelh_ps (_mm_cvtpd_ps (leftLow), _mm_cvtpd_ps (leftHigh)),
                 _mm_movelh_ps (_mm_cvtpd_ps (rightLow), _mm_cvtpd_ps (rightHigh)) };
    }

    friend WideLanesSse2 operator+ (WideLanesSse2 a, WideLanesSse2 b) noexcept
    {
        return { _mm_add_pd (a.leftLow, b.leftLow), _mm_add_pd (a.leftHigh, b.leftHigh),
                 _mm_add_pd (a.rightLow, b.rightLow), _mm_add_pd (a.rightHigh, b.rightHigh) };
    }

    friend WideLanesSse2 operator- (WideLanesSse2 a, WideLanesSse2 b) noexcept
    {
        return { _mm_sub_pd (a.leftLow, b.leftLow), _mm_sub_pd (a.leftHigh, b.leftHigh),
                 _mm_sub_pd (a.rightLow, b.rightLow), _mm_sub_pd (a.rightHigh, b.rightHigh) };
    }

    friend WideLanesSse2 operator* (WideLanesSse2 a, WideLanesSse2 b) noexcept
    {
        return { _mm_mul_pd (a.leftLow, b.leftLow), _mm_mul_pd (a.leftHigh, b.leftHigh),
                 _mm_mul_pd (a.rightLow, b.rightLow), _mm_mul_pd (a.rightHigh, b.rightHigh) };
    }

    friend WideLanesSse2 operator/ (WideLanesSse2 a, WideLanesSse2 b) noexcept
    {
        return { _mm_div_pd (a.leftLow, b.leftLow), _mm_div_pd (a.leftHigh, b.leftHigh),
                 _mm_div_pd (a.rightLow, b.rightLow), _mm_div_pd (a.rightHigh, b.rightHigh) };
    }
};

inline WideLanesSse2 lessThan (WideLanesSse2 a, WideLanesSse2 b) noexcept
{
    return { _mm_cmplt_pd (a.leftLow, b.leftLow), _mm_cmplt_pd (a.leftHigh, b.leftHigh),
             _mm_cmplt_pd (a.rightLow, b.rightLow), _mm_cmplt_pd (a.rightHigh, b.rightHigh) };
}

inline WideLanesSse2 greaterThan (WideLanesSse2 a, WideLanesSse2 b) noexcept
{
    return lessThan (b, a);
}

inline WideLanesSse2 absolute (WideLanesSse2 v) noexcept
{
    const auto sign = _mm_set1_pd (WideLanesSse2::signBit);
    return { _mm_andnot_pd (sign, v.leftLow), _mm_andnot_pd (sign, v.leftHigh),
             _mm_andnot_pd (sign, v.rightLow), _mm_andnot_pd (sign, v.rightHigh) };
}

/** a where the wide mask is set, b elsewhere. */
inline WideLanesSse2 select (WideLanesSse2 mask, WideLanesSse2 a, WideLanesSse2 b) noexcept
{
    const auto pick = [] (__m128d m, __m128d x, __m128d y)
    { return _mm_or_pd (_mm_and_pd (m, x), _mm_andnot_pd (m, y)); };
    return { pick (mask.leftLow, a.leftLow, b.leftLow), pick (mask.leftHigh, a.leftHigh, b.leftHigh),
             pick (mask.rightLow, a.rightLow, b.rightLow), pick (mask.rightHigh, a.rightHigh, b.rightHigh) };
}

/** a where the float mask is set, b elsewhere. */
inline WideLanesSse2 select (LanesSse2 mask, WideLanesSse2 a, WideLanesSse2 b) noexcept
{
    // A 32-bit mask lane repeated twice is the 64-bit mask of the same lane.
    const auto pick = [] (__m128 m, __m128d x, __m128d y)
    {
        const auto wide = _mm_castps_pd (m);
        return _mm_or_pd (_mm_and_pd (wide, x), _mm_andnot_pd (wide, y));
    };

    return { pick (_mm_unpacklo_ps (mask.left, mask.left), a.leftLow, b.leftLow),
             pick (_mm_unpackhi_ps (mask.left, mask.left), a.leftHigh, b.leftHigh),
             pick (_mm_unpacklo_ps (mask.right, mask.right), a.rightLow, b.rightLow),
             pick (_mm_unpackhi_ps (mask.right, mask.right), a.rightHigh, b.rightHigh) };
}

} // namespace veltrane::simd
