// The band chain's eight float lanes, both channels' four bands, in one AVX register, for the
// chain's AVX2 and AVX-512 builds.

#pragma once

#include <immintrin.h>

namespace veltrane::simd
{

/**
    Eight floats as the band chain lays them out (the four bands of the left channel, then the
    four bands of the right) in one AVX register. Same operations and results as LanesSse2.

    Only for code compiled with AVX2 enabled: the band chain's AVX2 and AVX-512 translation
    units.
*/
struct LanesAvx
{
    __m256 v;

    /** A float with only its sign bit set: the mask absolute() clears and withSignOf() copies. */
    static constexpr float signBit = -0.0f;

    LanesAvx() noexcept = default;
    LanesAvx (__m256 value) noexcept
        : v (value)
    {
    }

    /** Every lane set to the same value. */
    LanesAvx (float value) noexcept
        : v (_mm256_set1_ps (value))
    {
    }

    /** Loads eight floats from 32-byte aligned memory. */
    static LanesAvx load (const float* source) noexcept { return _mm256_load_ps (source); }

    /** Stores the eight lanes to 32-byte aligned memory. */
    void store (float* destination) const noexcept { _mm256_store_ps (destination, v); }

    friend LanesAvx operator+ (LanesAvx a, LanesAvx b) noexcept { return _mm256_add_ps (a.v, b.v); }
    friend LanesAvx operator- (LanesAvx a, LanesAvx b) noexcept { return _mm256_sub_ps (a.v, b.v); }
    friend LanesAvx operator* (LanesAvx a, LanesAvx b) noexcept { return _mm256_mul_ps (a.v, b.v); }
    friend LanesAvx operator/ (LanesAvx a, LanesAvx b) noexcept { return _mm256_div_ps (a.v, b.v); }
};

inline LanesAvx lessThan (LanesAvx a, LanesAvx b) noexcept
{
    return _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ);
}
inline LanesAvx greaterThan (LanesAvx a, LanesAvx b) noexcept
{
    return _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ);
}
inline LanesAvx greaterOrEqual (LanesAvx a, LanesAvx b) noexcept
{
    return _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ);
}
inline LanesAvx bitAnd (LanesAvx a, LanesAvx b) noexcept
{
    return _mm256_and_ps (a.v, b.v);
}

/** (not a) and b. */
inline LanesAvx bitAndNot (LanesAvx a, LanesAvx b) noexcept
{
    return _mm256_andnot_ps (a.v, b.v);
}

/** std::min (a, b): (b < a) ? b : a, which is what minps computes with its operands swapped. */
inline LanesAvx minOf (LanesAvx a, LanesAvx b) noexcept
{
    return _mm256_min_ps (b.v, a.v);
}

/** std::max (a, b): (a < b) ? b : a, which is what maxps computes with its operands swapped. */
inline LanesAvx maxOf (LanesAvx a, LanesAvx b) noexcept
{
    return _mm256_max_ps (b.v, a.v);
}

/** a where the mask is set, b elsewhere. */
inline LanesAvx select (LanesAvx mask, LanesAvx a, LanesAvx b) noexcept
{
    return _mm256_blendv_ps (b.v, a.v, mask.v);
}

inline LanesAvx absolute (LanesAvx x) noexcept
{
    return _mm256_andnot_ps (_mm256_set1_ps (LanesAvx::signBit), x.v);
}

inline LanesAvx withSignOf (LanesAvx magnitude, LanesAvx sign) noexcept
{
    const auto bit = _mm256_set1_ps (LanesAvx::signBit);
    return _mm256_or_ps (_mm256_andnot_ps (bit, magnitude.v), _mm256_and_ps (bit, sign.v));
}

} // namespace veltrane::simd
