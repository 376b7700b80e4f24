/*
 * Tests that BandDesign::design turns a band's four settings and an inverse rate into coefficients
 * for the band's peaking filter, dark low-pass and fast and slow compressors, while leaving their
 * running state untouched. BandRecords seeds that state with distinct non-zero values, so any
 * overwrite shows up. The checks also cover how the inverse rate is rounded, whether the
 * normalised bell recursion matches the direct filter, and the limits on alpha and the dark
 * coefficient, including a NaN rate.
 */
#include "engine/BandDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

/** A band's four records, with state that the design must leave alone. */
struct BandRecords
{
    BandFilter filter;
    DarkFilter dark;
    BandCompressor fast, slow;

    // Nonzero, distinct values in the histories, dark state and one gain per compressor make the
    // later memcmp and equality checks catch any write that design makes to them.
    BandRecords()
    {
        filter.left = { 0.1, 0.2, 0.3, 0.4 };
        filter.right = { -0.1, -0.2, -0.3, -0.4 };
        dark.state[0] = 0.7;
        dark.state[1] = -0.7;
        fast.gain[0] = 0.9;
        slow.gain[1] = 0.8;
    }

    BandDesign::Records records() { return { filter, dark, fast, slow }; }
};

TEST (BandDesign, WritesTheCoefficientsAndLeavesTheStateAlone)
{
    BandRecords band;
    BandDesign::design ({ 0.5f, 0.25f, 0.5f, 0.63f }, BandDesign::inverseRate (48000.0, 2), band.records());

    // A peaking filter: b1 = a1, b0 + b2 = a0 + a2 = 2.
    EXPECT_EQ (band.filter.b1, band.filter.a1);
    EXPECT_FLOAT_EQ (band.filter.b0 + band.filter.b2, 2.0f);
    EXPECT_FLOAT_EQ (band.filter.a0 + band.filter.a2, 2.0f);
    EXPECT_GT (band.filter.b0, band.filter.a0) << "a boost";

    EXPECT_FLOAT_EQ (band.dark.coeff + band.dark.complement, 1.0f);
    EXPECT_EQ (band.fast.wet + band.fast.dry, 1.0f);
    EXPECT_FLOAT_EQ (band.fast.makeup, 2.25f);
    EXPECT_FLOAT_EQ (band.slow.makeup, 2.875f);
    EXPECT_LT (band.slow.attack, band.fast.attack) << "Comp.slow attacks more slowly";
    EXPECT_LT (band.slow.release, band.fast.release) << "and releases more slowly";

    // A fresh BandRecords holds exactly the seeded values, so comparing the designed band against
    // it shows that only coefficients changed.
    const BandRecords untouched;
    EXPECT_EQ (std::memcmp (&band.filter.left, &untouched.filter.left, sizeof (BandFilter::History)), 0);
    EXPECT_EQ (std::memcmp (&band.filter.right, &untouched.filter.right, sizeof (BandFilter::History)), 0);
    EXPECT_EQ (band.dark.state[0], untouched.dark.state[0]);
    EXPECT_EQ (band.dark.state[1], untouched.dark.state[1]);
    EXPECT_EQ (band.fast.gain[0], untouched.fast.gain[0]);
    EXPECT_EQ (band.slow.gain[1], untouched.slow.gain[1]);
}

TEST (BandDesign, TheInverseRateIsTakenInSinglePrecision)
{
    struct Case
    {
        double rate;
        int factor;
    };

    for (const auto& c : { Case { 44100.0, 2 }, Case { 48000.0, 2 }, Case { 96000.0, 1 }, Case { 192000.0, 1 } })
    {
        // For 44100 at factor 2, the product 88200 is formed in double, converted to float, then
        // inverted in float, so the expected value is rounded in single precision.
        const auto expected = 1.0f / (float) (c.rate * c.factor);
        EXPECT_EQ (BandDesign::inverseRate (c.rate, c.factor), expected) << c.rate;
    }
}

TEST (BandDesign, TheBellRecursionIsTheFilterLessItsInput)
{
    // The normalised form runs the bell alone; the direct form runs the whole filter. Their
    // difference from the input must agree sample by sample.
    for (const auto frequency : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        BandRecords band;
        BandDesign::design ({ 0.8f, 0.5f, frequency, 0.2f }, BandDesign::inverseRate (48000.0, 2), band.records());

        const auto c = BandDesign::normalise (band.filter);
        const auto& f = band.filter;
        // The filter runs on its coefficients divided by a0 in single precision.
        const auto k = 1.0f / f.a0;
        const double b0 = f.b0 * k, b1 = f.b1 * k, b2 = f.b2 * k, a1 = f.a1 * k, a2 = f.a2 * k;

        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, bell1 = 0, bell2 = 0;

        for (int i = 0; i < 2000; ++i)
        {
            const auto x = std::sin (0.05 * i) + (i % 7 == 0 ? 0.5 : 0.0);
            const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // Substituting y = bell + x into the direct form gives bell = (b0 − 1)x + (b1 − a1)x1
            // + (b2 − a2)x2 − a1·bell1 − a2·bell2. Since b1 equals a1, the x1 term drops out,
            // which is why the bell recursion has none.
            const auto bell = c.c0 * x + c.c2 * x2 - c.a1 * bell1 - c.a2 * bell2;

            // The tolerance is relative: 1e-9 of one plus the output's size.
            ASSERT_NEAR (bell, y - x, 1.0e-9 * (1.0 + std::abs (y))) << "frequency " << frequency << ", sample " << i;

            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            bell2 = bell1;
            bell1 = bell;
        }
    }
}

TEST (BandDesign, HoldsAlphaAndTheDarkCoefficientInTheirRanges)
{
    struct Case
    {
        float frequency, bandwidth;
        bool alphaCapped, darkOpen;
    };

    for (const auto& c : { Case { 1.0f, 1.0f, true, true }, Case { 1.0f, 0.0f, false, true }, Case { 0.5f, 0.63f, false, false } })
    {
        BandRecords band;
        BandDesign::design ({ 0.5f, 0.25f, c.frequency, c.bandwidth }, BandDesign::inverseRate (48000.0, 1), band.records());

        // For a peaking filter b0 = 1 + alpha·A and a0 = 1 + alpha/A. Multiplying the two excesses
        // over one therefore cancels the gain A, and the square root gives alpha back.
        const auto alphaTimesGain = band.filter.b0 - 1.0f;
        const auto alpha = std::sqrt (alphaTimesGain * (band.filter.a0 - 1.0f));
        EXPECT_EQ (std::abs (alpha - BandDesign::maxAlpha) < 1.0e-5f, c.alphaCapped) << c.frequency << ", " << c.bandwidth;
        EXPECT_EQ (band.dark.coeff == 1.0f && band.dark.complement == 0.0f, c.darkOpen) << c.frequency << ", " << c.bandwidth;
    }

    BandRecords band;
    // A NaN inverse rate must still leave the dark filter in a defined state, with the low-pass
    // fully closed.
    BandDesign::design ({ 0.5f, 0.25f, 0.5f, 0.5f }, std::numeric_limits<float>::quiet_NaN(), band.records());
    EXPECT_EQ (band.dark.coeff, 0.0f) << "a coefficient that is not a number closes the low-pass";
    EXPECT_EQ (band.dark.complement, 1.0f);
}

} // namespace
