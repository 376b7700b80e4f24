// The band chain's eight float lanes, both channels' four bands, in two SSE2 registers.

#pragma once

#include <emmintrin.h>

namespace veltrane::simd
{

/**
    Eight floats as the band chain lays them out: the four bands of the left channel, then the
    four bands of the right, held in two SSE2 registers (one per channel).

    A mask is a value of the same type whose lanes are all ones (true) or all zeros (false).
    Every operation is one IEEE single-precision operation per lane, so results are the same
    as scalar float arithmetic done in the same order.
*/
struct LanesSse2
{
    __m128 left, right;

    /** Floats in an SSE2 register, one channel's four bands: the right channel's start this far
        after the left's in memory.
    */
    static constexpr int lanesPerChannel = 4;

    /** A float with only its sign bit set: the mask absolute() clears and withSignOf() copies. */
    static constexpr float signBit = -0.0f;

    LanesSse2() noexcept = default;
    LanesSse2 (__m128 l, __m128 r) noexcept
        : left (l)
        , right (r)
    {
    }

    /** Every lane set to the same value. */
    LanesSse2 (float value) noexcept
        : left (_mm_set1_ps (value))
        , right (left)
    {
    }

    /** Loads eight floats from 16-byte aligned memory. */
    static LanesSse2 load (const float* source) noexcept { return { _mm_load_ps (source), _mm_load_ps (source + lanesPerChannel) }; }

    /** Stores the eight lanes to 16-byte aligned memory. */
    void store (float* destination) const noexcept
    {
        _mm_store_ps (destination, left);
        _mm_store_ps (destination + lanesPerChannel, right);
    }

    friend LanesSse2 operator+ (LanesSse2 a, LanesSse2 b) noexcept { return { _mm_add_ps (a.left, b.left), _mm_add_ps (a.right, b.right) }; }
    friend LanesSse2 operator- (LanesSse2 a, LanesSse2 b) noexcept { return { _mm_sub_ps (a.left, b.left), _mm_sub_ps (a.right, b.right) }; }
    friend LanesSse2 operator* (LanesSse2 a, LanesSse2 b) noexcept { return { _mm_mul_ps (a.left, b.left), _mm_mul_ps (a.right, b.right) }; }
    friend LanesSse2 operator/ (LanesSse2 a, LanesSse2 b) noexcept { return { _mm_div_ps (a.left, b.left), _mm_div_ps (a.right, b.right) }; }
};

inline LanesSse2 lessThan (LanesSse2 a, LanesSse2 b) noexcept
{
    return { _mm_cmplt_ps (a.left, b.left), _mm_cmplt_ps (a.right, b.right) };
}
inline LanesSse2 greaterThan (LanesSse2 a, LanesSse2 b) noexcept
{
    return { _mm_cmpgt_ps (a.left, b.left), _mm_cmpgt_ps (a.right, b.right) };
}
inline LanesSse2 greaterOrEqual (LanesSse2 a, LanesSse2 b) noexcept
{
    return { _mm_cmpge_ps (a.left, b.left), _mm_cmpge_ps (a.right, b.right) };
}
inline LanesSse2 bitAnd (LanesSse2 a, LanesSse2 b) noexcept
{
    return { _mm_and_ps (a.left, b.left), _mm_and_ps (a.right, b.right) };
}

/** (not a) and b. */
inline LanesSse2 bitAndNot (LanesSse2 a, LanesSse2 b) noexcept
{
    return { _mm_andnot_ps (a.left, b.left), _mm_andnot_ps (a.right, b.right) };
}

/** std::min (a, b): (b < a) ? b : a, which is what minps computes with its operands swapped. */
inline LanesSse2 minOf (LanesSse2 a, LanesSse2 b) noexcept
{
    return { _mm_min_ps (b.left, a.left), _mm_min_ps (b.right, a.right) };
}

/** std::max (a, b): (a < b) ? b : a, which is what maxps computes with its operands swapped. */
inline LanesSse2 maxOf (LanesSse2 a, LanesSse2 b) noexcept
{
    return { _mm_max_ps (b.left, a.left), _mm_max_ps (b.right, a.right) };
}

/** a where the mask is set, b elsewhere. */
inline LanesSse2 select (LanesSse2 mask, LanesSse2 a, LanesSse2 b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (mask.left, a.left), _mm_andnot_ps (mask.left, b.left)),
             _mm_or_ps (_mm_and_ps (mask.right, a.right), _mm_andnot_ps (mask.right, b.right)) };
}

inline LanesSse2 absolute (LanesSse2 v) noexcept
{
    const auto sign = _mm_set1_ps (LanesSse2::signBit);
    return { _mm_andnot_ps (sign, v.left), _mm_andnot_ps (sign, v.right) };
}

inline LanesSse2 withSignOf (LanesSse2 magnitude, LanesSse2 sign) noexcept
{
    const auto bit = _mm_set1_ps (LanesSse2::signBit);
    return { _mm_or_ps (_mm_andnot_ps (bit, magnitude.left), _mm_and_ps (bit, sign.left)),
             _mm_or_ps (_mm_andnot_ps (bit, magnitude.right), _mm_and_ps (bit, sign.right)) };
}

} // namespace veltrane::simd
