/*
 * Measures the fast bounded sine and arctangent against long double references and pins their
 * results at edges and special values. measure walks float bit patterns from one bound to another
 * at a stride, tries each with and without the sign bit, and keeps the largest ulp distance from
 * the reference rounded to float, the input where it occurred, and the largest relative error.
 * expectEdges compares exact results for listed inputs. The lane test runs the same inputs through
 * the LanesSse2 overloads eight floats at a time and requires every lane to match the scalar
 * function.
 */
#include "engine/FastMath.h"
#include "engine/LanesSse2.h"
#include "framework/ExactlyEqualTavrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float smallestSubnormal = std::numeric_limits<float>::denorm_min();

/** A float's position on the number line, in ulps: neighbouring floats differ by 1. */
std::int64_t ordinal (float f)
{
    std::int32_t bits;
    std::memcpy (&bits, &f, sizeof (bits));
    // Negative floats are mapped below zero so the order runs through the sign: -0 (bits equal to
    // INT32_MIN) maps to 0 like +0, and the smallest negative subnormal (INT32_MIN + 1) maps to
    // -1, one step from +0.
    return bits < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - bits : bits;
}

std::int64_t ulpsBetween (float a, float b)
{
    // Ordinals lie within the 32-bit range, so their difference, at most about 2^32, fits in 64
    // bits.
    const auto d = ordinal (a) - ordinal (b);
    return d < 0 ? -d : d;
}

struct ErrorSummary
{
    // The largest ulp distance seen; worstInput keeps the first input that reached it, because the
    // update needs a strictly larger distance.
    std::int64_t maxUlps = 0;
    double maxRelative = 0.0;
    float worstInput = 0.0f;
};

/** Every float from 'first' to 'last' (either sign, in bit order) at the given stride, through
    a function and its long double reference.
*/
template <typename Function, typename Reference>
ErrorSummary measure (Function function, Reference reference, float first, float last, std::uint32_t stride)
{
    ErrorSummary summary;
    // Both bounds are taken as bit patterns and are meant to be non-negative, so counting the bits
    // upward visits the floats in increasing order.
    std::uint32_t from, to;
    std::memcpy (&from, &first, sizeof (from));
    std::memcpy (&to, &last, sizeof (to));

    // The counter is 64-bit so adding the stride cannot wrap past 'to'; 'to' itself is reached
    // only when the stride divides the distance.
    for (std::uint64_t bits = from; bits <= to; bits += stride)
    {
        // Each pattern is also tried with the sign bit set, so a first bound of 0.0f tests -0 as
        // well.
        for (const auto sign : { 0u, 0x80000000u })
        {
            const auto pattern = (std::uint32_t) bits | sign;
            float x;
            std::memcpy (&x, &pattern, sizeof (x));

            const auto exact = reference ((long double) x);
            const auto actual = function (x);
            // The reference is rounded to float first, so ulps counts the steps from the float
            // nearest the reference.
            const auto ulps = ulpsBetween (actual, (float) exact);

            if (ulps > summary.maxUlps)
            {
                summary.maxUlps = ulps;
                summary.worstInput = x;
            }

            // Inputs whose reference is exactly zero are left out of the relative error, which
            // would divide by zero; the ulp distance still covers them.
            if (! juce::exactlyEqual (exact, 0.0L))
                summary.maxRelative = std::max (summary.maxRelative, (double) std::abs ((actual - exact) / exact));
        }
    }

    return summary;
}

/** An input and the exact result a function must give for it. */
struct EdgeCase
{
    float x, expected;
};

template <typename Function>
void expectEdges (Function function, std::initializer_list<EdgeCase> cases)
{
    // EXPECT_EQ compares with ==, so an expected NaN could never match and -0 equals 0; those
    // cases are checked separately below.
    for (const auto& c : cases)
        EXPECT_EQ (function (c.x), c.expected) << c.x;
}

// The reference clamps to the float halfPi widened to long double, so beyond the quarter turn it
// gives sin of that float, not of the exact pi/2.
long double heldSine (long double x)
{
    return std::sin (std::max (-(long double) veltrane::fastmath::halfPi, std::min ((long double) veltrane::fastmath::halfPi, x)));
}

//==============================================================================
TEST (BoundedSine, IsWithinTwoUlpsOverTheQuarterTurn)
{
    // Stride 251 over the bit patterns from 0 to halfPi, both signs.
    const auto summary = measure ([] (float x)
                                  { return veltrane::fastmath::boundedSine (x); },
                                  heldSine, 0.0f, veltrane::fastmath::halfPi, 251);

    EXPECT_LE (summary.maxUlps, 2) << "worst at " << summary.worstInput;
    EXPECT_LE (summary.maxRelative, 1.2e-7) << "worst at " << summary.worstInput;
}

TEST (BoundedSine, EdgesAndSpecialValues)
{
    // Beyond the quarter turn the sine is held at the nearest end; a NaN reads as the upper
    // end, as std::max (-pi/2, std::min (pi/2, NaN)) gives.
    expectEdges ([] (float x)
                 { return veltrane::fastmath::boundedSine (x); },
                 { { 0.0f, 0.0f },
                   { smallestSubnormal, smallestSubnormal },
                   { -smallestSubnormal, -smallestSubnormal },
                   { 1.0e-20f, 1.0e-20f },
                   { veltrane::fastmath::halfPi, 1.0f },
                   { -veltrane::fastmath::halfPi, -1.0f },
                   { 2.0f, 1.0f },
                   { -2.0f, -1.0f },
                   { 1.0e30f, 1.0f },
                   { -1.0e30f, -1.0f },
                   { inf, 1.0f },
                   { -inf, -1.0f },
                   { nan, 1.0f } });

    // -0 gives a zero too (its sign is of no consequence to a bell that is added to a signal).
    EXPECT_EQ (veltrane::fastmath::boundedSine (-0.0f), 0.0f);

    // Never beyond 1, so the saturator's bound holds.
    for (auto x = 1.5f; x <= 1.6f; x = std::nextafter (x, 2.0f))
        ASSERT_LE (std::abs (veltrane::fastmath::boundedSine (x)), 1.0f) << x;
}

TEST (Arctangent, IsWithinThreeUlpsOverEveryFloat)
{
    // Stride 997 covers about one in every 997 positive finite floats, subnormals included, and
    // their negatives.
    const auto summary = measure ([] (float x)
                                  { return veltrane::fastmath::arctangent (x); },
                                  [] (long double x)
                                  { return std::atan (x); },
                                  smallestSubnormal, std::numeric_limits<float>::max(), 997);

    EXPECT_LE (summary.maxUlps, 3) << "worst at " << summary.worstInput;
    EXPECT_LE (summary.maxRelative, 2.2e-7) << "worst at " << summary.worstInput;
}

TEST (Arctangent, EdgesAndSpecialValues)
{
    expectEdges ([] (float x)
                 { return veltrane::fastmath::arctangent (x); },
                 { { 0.0f, 0.0f },
                   { smallestSubnormal, smallestSubnormal },
                   { -smallestSubnormal, -smallestSubnormal },
                   { 1.0e-20f, 1.0e-20f },
                   { 1.0f, veltrane::fastmath::quarterPi },
                   { -1.0f, -veltrane::fastmath::quarterPi },
                   { 1.0e30f, veltrane::fastmath::halfPi },
                   { -1.0e30f, -veltrane::fastmath::halfPi },
                   { std::numeric_limits<float>::max(), veltrane::fastmath::halfPi },
                   { inf, veltrane::fastmath::halfPi },
                   { -inf, -veltrane::fastmath::halfPi } });

    // Unlike boundedSine, arctangent keeps the sign of -0 and passes a NaN through.
    EXPECT_TRUE (std::signbit (veltrane::fastmath::arctangent (-0.0f)));
    EXPECT_TRUE (std::isnan (veltrane::fastmath::arctangent (nan)));

    // Where the reduction changes (tan (pi/8), tan (3pi/8)) the result stays monotonic.
    for (const auto edge : { 0.41421357f, 2.4142135f })
    {
        // Starts one float below each edge and steps 64 floats upward, so results on both sides of
        // the switch are compared.
        auto x = std::nextafter (edge, 0.0f);
        auto previous = veltrane::fastmath::arctangent (x);

        for (int i = 0; i < 64; ++i)
        {
            x = std::nextafter (x, 10.0f);
            const auto y = veltrane::fastmath::arctangent (x);
            ASSERT_GE (y, previous) << x;
            previous = y;
        }
    }
}

TEST (FastMathLanes, EveryLaneGivesTheScalarResult)
{
    std::vector<float> inputs { 0.0f, -0.0f, smallestSubnormal, 0.3f, -0.7f, 1.0f, 1.5707964f, 1.7f, 2.5f,
                                -19.0f, 95.0f, 1.0e30f, -1.0e30f, inf, -inf, nan, 0.41421357f, 2.4142135f };

    // (i % 37) - 18 runs from -18 to 18 and is scaled by 2^-11 to 2^11 and 0.37; for i = 0 that is
    // -18 * 2^-11 * 0.37.
    for (int i = 0; i < 1000; ++i)
        inputs.push_back (std::ldexp ((float) (i % 37) - 18.0f, i % 23 - 11) * 0.37f);

    // 18 listed inputs plus 1000 generated make 1018, padded with six 0.5 values to 1024 so every
    // block fills eight lanes.
    while (inputs.size() % 8 != 0)
        inputs.push_back (0.5f);

    for (size_t start = 0; start < inputs.size(); start += 8)
    {
        // Aligned to 16 bytes, the width of one SSE register.
        alignas (16) float x[8], sine[8], arctangent[8];
        std::copy (inputs.begin() + (long) start, inputs.begin() + (long) start + 8, x);

        const auto lanes = veltrane::simd::LanesSse2::load (x);
        veltrane::fastmath::boundedSine (lanes).store (sine);
        veltrane::fastmath::arctangent (lanes).store (arctangent);

        for (int lane = 0; lane < 8; ++lane)
        {
            const auto expectedSine = veltrane::fastmath::boundedSine (x[lane]);
            const auto expectedArctangent = veltrane::fastmath::arctangent (x[lane]);
            // Ordinals must match, which demands equal bits except that +0 and -0 share ordinal 0.
            EXPECT_EQ (ordinal (sine[lane]), ordinal (expectedSine)) << x[lane];

            // Only NaN-ness is required of a NaN lane, since its bits may differ.
            if (std::isnan (expectedArctangent))
                EXPECT_TRUE (std::isnan (arctangent[lane])) << x[lane];
            else
                EXPECT_EQ (ordinal (arctangent[lane]), ordinal (expectedArctangent)) << x[lane];
        }
    }
}
} // namespace
