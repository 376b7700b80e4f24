// The sine and arctangent the shaping modes run on, written once for a plain float and for
// the band chain's SIMD lanes so that both give the very same results.

#pragma once

/**
    The sine and arctangent that the shaping modes run on, written once for a plain float and
    for the band chain's SIMD lanes.

    Both are polynomials evaluated with plain multiplies and adds (never fused), so a scalar
    float and every lane of a vector give the very same result for the same input, on every
    instruction set the product is built for.

    A type V works with these functions when it has +, -, * and / and these free functions:
    lessThan (a, b) and greaterThan (a, b) giving masks, select (mask, a, b), bitAnd and
    bitAndNot (not a, and b) on masks, minOf and maxOf (std::min and std::max, NaNs included), absolute (v), withSignOf (magnitude, sign) and V (float) broadcasting.
    The overloads for float are below; the lane types bring their own.

    Accuracy, measured against long double over the whole float range (see FastMathTests):
    - boundedSine: at most 2 ulp and 1.8e-7 relative within [-pi/2, pi/2].
    - arctangent: at most 3 ulp and 2.2e-7 relative over all floats.
*/
namespace veltrane::fastmath
{

//==============================================================================
/** Scalar forms of the lane operations, so that the templates below also take a float. */
inline bool lessThan (float a, float b) noexcept
{
    return a < b;
}
inline bool greaterThan (float a, float b) noexcept
{
    return a > b;
}
inline bool lessThan (double a, double b) noexcept
{
    return a < b;
}
inline bool greaterThan (double a, double b) noexcept
{
    return a > b;
}
inline double select (bool mask, double a, double b) noexcept
{
    return mask ? a : b;
}
inline float select (bool mask, float a, float b) noexcept
{
    return mask ? a : b;
}
inline bool bitAnd (bool a, bool b) noexcept
{
    return a && b;
}
inline bool bitAndNot (bool a, bool b) noexcept
{
    return ! a && b;
}
inline float absolute (float v) noexcept
{
    return __builtin_fabsf (v);
}
inline float withSignOf (float magnitude, float sign) noexcept
{
    return __builtin_copysignf (magnitude, sign);
}

//==============================================================================
/** pi / 2 rounded to a float: the ends of boundedSine's range, and arctangent's value at the
    infinities and its offset beyond tan (3pi/8).
*/
constexpr float halfPi = 1.5707964f;

/** pi / 4 rounded to a float: arctangent's offset between tan (pi/8) and tan (3pi/8). Half of
    halfPi, exactly.
*/
constexpr float quarterPi = 0.7853982f;
static_assert (quarterPi == 0.5f * halfPi, "pi / 4 and pi / 2 are the same float but for the exponent");

/** boundedSine's odd polynomial sin x = x + x^3 (c3 + z (c5 + z (c7 + z c9))), z = x^2: a
    minimax fit over [-pi/2, pi/2] (6e-9 relative error in exact arithmetic), each coefficient
    close to its Taylor term's -1/3!, 1/5!, -1/7!, 1/9!.
*/
constexpr float sineCoefficient3 = -1.666665955e-01f;
constexpr float sineCoefficient5 = 8.333066246e-03f;
constexpr float sineCoefficient7 = -1.980960292e-04f;
constexpr float sineCoefficient9 = 2.605780668e-06f;

/** arctangent's range reduction, as Cephes's atanf reduces: tan (pi/8) = sqrt 2 - 1, above
    which the argument is reduced by atan (x) = pi/4 + atan ((x - 1) / (x + 1)).
*/
constexpr float tanEighthPi = 0.41421357f;

/** tan (3pi/8) = sqrt 2 + 1, above which the argument is reduced by atan (x) = pi/2 - atan (1/x).
    Written 2.4142135, which as a float is the one just below the float nearest to sqrt 2 + 1.
*/
constexpr float tanThreeEighthsPi = 2.4142135f;

/** arctangent's odd polynomial atan t = t + t^3 (c3 + z (c5 + z (c7 + z c9))), z = t^2, over
    the reduced range |t| <= tan (pi/8): the coefficients of the Cephes library's atanf.
*/
constexpr float arctangentCoefficient3 = -3.33329491539e-1f;
constexpr float arctangentCoefficient5 = 1.99777106478e-1f;
constexpr float arctangentCoefficient7 = -1.38776856032e-1f;
constexpr float arctangentCoefficient9 = 8.05374449538e-2f;

/** std::min (a, b) as the C++ library defines it: (b < a) ? b : a, so a NaN in b gives a. */
template <typename V>
inline V minimum (V a, V b) noexcept
{
    return select (lessThan (b, a), b, a);
}

/** std::max (a, b) as the C++ library defines it: (a < b) ? b : a, so a NaN in b gives a. */
template <typename V>
inline V maximum (V a, V b) noexcept
{
    return select (lessThan (a, b), b, a);
}

/** sin (x) for x held within [-pi/2, pi/2] first, exactly as
    std::sin (std::max (-halfPi, std::min (halfPi, x))) holds it: beyond the range (infinities
    included) the sine is that of the nearest end, and a NaN reads as +pi/2, giving 1.

    An odd minimax polynomial of degree 9 (6e-9 relative error in exact arithmetic).
*/
template <typename V>
inline V boundedSine (V x) noexcept
{
    const auto held = maximum (V (-halfPi), minimum (V (halfPi), x));
    const auto z = held * held;

    auto p = V (sineCoefficient9);
    p = p * z + V (sineCoefficient7);
    p = p * z + V (sineCoefficient5);
    p = p * z + V (sineCoefficient3);

    // x + x^3 p: the leading term stays exact, so the result is never above 1 in magnitude.
    return held + (held * z) * p;
}

/** atan (x) for any float: +-pi/2 at the infinities, NaN for NaN, and x itself for zeros and
    numbers too small for the cubic term to matter.

    The argument is reduced with one division to |t| <= tan (pi/8): beyond tan (3pi/8) by
    atan (x) = pi/2 - atan (1/x), in between by atan (x) = pi/4 + atan ((x - 1) / (x + 1)).
    An odd polynomial of degree 9 covers the reduced range.
*/
template <typename V>
inline V arctangent (V x) noexcept
{
    const auto a = absolute (x);
    const auto beyond = greaterThan (a, V (tanThreeEighthsPi));
    const auto between = bitAndNot (beyond, greaterThan (a, V (tanEighthPi)));

    // t = -1 / |x|, (|x| - 1) / (|x| + 1) or |x| / 1, the 1s being tan (pi/4) and the reciprocal's.
    const auto numerator = select (beyond, V (-1.0f), select (between, a - V (1.0f), a));
    const auto denominator = select (beyond, a, select (between, a + V (1.0f), V (1.0f)));
    const auto offset = select (beyond, V (halfPi), select (between, V (quarterPi), V (0.0f)));

    const auto t = numerator / denominator;
    const auto z = t * t;

    auto p = V (arctangentCoefficient9);
    p = p * z + V (arctangentCoefficient7);
    p = p * z + V (arctangentCoefficient5);
    p = p * z + V (arctangentCoefficient3);

    const auto result = offset + (t + (t * z) * p);
    return withSignOf (result, x);
}

} // namespace veltrane::fastmath
