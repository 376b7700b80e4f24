/*
 * Tests how updateControls turns band parameters into each band's filter, dark and compressor
 * records, and how the host rate chooses the oversampling factor. A parameterised test recovers
 * the peaking filter's design values from the stored coefficients and compares them, along with
 * the dark and compressor figures, with worked cases at several rates. Further tests cover a flat
 * filter at no boost, the rates that give factor 2 or 1, how invalid rates are kept out, and that
 * an update leaves filter history and running state as they were.
 */
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>

using namespace veltrane::test;

namespace
{
// A NaN expectation marks a figure that a case does not check, because expectClose skips it.
constexpr double skip = std::numeric_limits<double>::quiet_NaN();

/** What the peaking filter's stored coefficients mean, recovered from them. */
struct FilterDesign
{
    // Multiplying alpha A by alpha / A gives alpha squared, and dividing them gives A squared.
    double alpha, gain, w0;

    explicit FilterDesign (const BandFilter& f)
    {
        // b0 = 1 + alpha A, a0 = 1 + alpha / A, b1 = a1 = -2 cos w0.
        const auto alphaTimesA = (double) f.b0 - 1.0;
        const auto alphaOverA = (double) f.a0 - 1.0;
        alpha = std::sqrt (alphaTimesA * alphaOverA);
        gain = std::sqrt (alphaTimesA / alphaOverA);
        // Since b1 = -2 cos w0, w0 = acos(-b1 / 2).
        w0 = std::acos (-0.5 * (double) f.b1);
    }
};

/** The magnitude of the stored (unnormalised) filter at a normalised angular frequency. */
double magnitudeAt (const BandFilter& f, double w)
{
    // These are z^-1 and z^-2 on the unit circle at angle w.
    const auto z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    // The magnitude is |B(z) / A(z)|, which holds without first dividing by a0.
    return std::abs (((double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z2) / ((double) f.a0 + (double) f.a1 * z1 + (double) f.a2 * z2));
}

void expectClose (double actual, double expected, double relative, const char* what)
{
    if (! std::isnan (expected))
    {
        EXPECT_NEAR (actual, expected, std::abs (expected) * relative) << what;
    }
}

//==============================================================================
struct UpdateCase
{
    // The doubles follow in the order of the case values listed below.
    const char* what;
    double rate;
    BandSettings band;
    double f0, w0, alpha, gain, magnitude, darkCoeff;
    double fastAttack, fastRelease, fastMakeup, slowAttack, slowRelease, slowMakeup;
};

std::ostream& operator<< (std::ostream& out, const UpdateCase& c)
{
    return out << c.what;
}

class BandUpdateTest : public ::testing::TestWithParam<UpdateCase>
{
};

TEST_P (BandUpdateTest, DerivesTheBandRecordsFromTheParameters)
{
    const auto& c = GetParam();
    auto processor = makeProcessor (c.rate);

    // All four bands get the same settings, so every band is expected to give the same records.
    for (int band = 0; band < 4; ++band)
        setBand (*processor, band, c.band);

    processor->updateControls();

    for (size_t band = 0; band < 4; ++band)
    {
        SCOPED_TRACE ("band " + std::to_string (band + 1));
        const auto& filter = processor->bandFilters[band];
        const FilterDesign design (filter);
        // At 48 kHz with factor 2 this is 96 kHz, so 632.455 Hz gives w0 = 2 pi · 632.455 / 96000,
        // about 0.04139.
        const auto processingRate = c.rate * processor->getOversamplingFactor();

        EXPECT_EQ (filter.b1, filter.a1);
        // w0 comes back from cos w0, whose single-precision rounding weighs more at low w0.
        const auto w0Tolerance = 1.0e-4 + 2.0e-7 / (design.w0 * design.w0);
        expectClose (design.w0 * processingRate / (2.0 * juce::MathConstants<double>::pi), c.f0, w0Tolerance, "f0");
        expectClose (design.w0, c.w0, w0Tolerance, "w0");
        expectClose (design.alpha, c.alpha, 1.0e-4, "alpha");
        expectClose (design.gain, c.gain, 1.0e-5, "A");
        expectClose (magnitudeAt (filter, design.w0), c.magnitude, 1.0e-4, "magnitude at f0");

        const auto& dark = processor->darkFilters[band];
        expectClose (dark.coeff, c.darkCoeff, 1.0e-5, "dark coefficient");
        // The complement must be exactly 1 - coeff in float.
        EXPECT_EQ (dark.complement, 1.0f - dark.coeff);

        const auto& fast = processor->fastCompressors[band];
        const auto& slow = processor->slowCompressors[band];
        expectClose (fast.attack, c.fastAttack, 1.0e-4, "fast attack");
        expectClose (fast.release, c.fastRelease, 1.0e-3, "fast release");
        expectClose (fast.makeup, c.fastMakeup, 1.0e-6, "fast makeup");
        expectClose (slow.attack, c.slowAttack, 1.0e-3, "slow attack");
        expectClose (slow.release, c.slowRelease, 1.0e-3, "slow release");
        expectClose (slow.makeup, c.slowMakeup, 1.0e-6, "slow makeup");

        for (const auto* compressor : { &fast, &slow })
        {
            // Every band's compressors share a threshold of 0.2 and wet and dry parts that sum to
            // exactly 1.
            EXPECT_EQ (compressor->threshold, 0.2f);
            EXPECT_EQ (compressor->wet, 0.994987428f);
            EXPECT_EQ (compressor->dry, 0.005012572f);
            EXPECT_EQ (compressor->wet + compressor->dry, 1.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    WorkedValues,
    BandUpdateTest,
    ::testing::Values (
        // 632 Hz, 2 octaves, half boost at 48 kHz (processed at 96 kHz): +7.5 dB at f0.
        UpdateCase { "middle", 48000.0, { 0.5f, 0.25f, 0.5f, 0.63f }, 632.455, 0.0413941, 0.0318544, 1.5399265, 2.37137, 0.132942, 2.90831e-4, 3.31361e-6, 2.25, 4.91434e-5, 1.82433e-7, 2.875 },
        // At the top frequency with the widest band, alpha (about 5.01) is held at 1.5 and the
        // dark coefficient (above 1) at 1.
        UpdateCase { "top and widest", 48000.0, { 0.5f, 0.25f, 1.0f, 1.0f }, 20000.0, skip, 1.5, skip, skip, 1.0, 0.003, 4.189e-5, 2.25, 5.069e-4, 2.306e-6, 2.875 },
        UpdateCase { "top and narrowest", 48000.0, { 0.5f, 0.25f, 1.0f, 0.0f }, 20000.0, skip, skip, skip, skip, 1.0, skip, skip, skip, skip, skip, skip },
        // Full drive makes the compressors' v zero whatever the frequency.
        UpdateCase { "full drive", 96000.0, { 1.0f, 1.0f, 0.3f, 0.63f }, 20.0 * std::pow (1000.0, 0.3), skip, skip, 2.3713737, 5.6234133, skip, 0.003, 4.189e-5, 21.0, 5.069e-4, 2.306e-6, 31.0 },
        // Boost 0: A = 1, a flat filter.
        UpdateCase { "no boost", 44100.0, { 0.0f, 0.0f, 0.2f, 0.63f }, 20.0 * std::pow (1000.0, 0.2), skip, skip, 1.0, 1.0, skip, skip, skip, 1.0, skip, skip, 1.0 }),
    [] (const auto& testInfo)
    { return juce::String (testInfo.param.what).replaceCharacter (' ', '_').toStdString(); });

TEST (BandUpdate, NoBoostGivesAFlatFilter)
{
    auto processor = makeProcessor (48000.0);
    setBand (*processor, 0, { 0.0f, 0.4f, 0.7f, 0.3f });
    processor->updateControls();

    const auto& f = processor->bandFilters[0];
    // At no boost the numerator and denominator coefficients must match exactly, not just to
    // within rounding.
    EXPECT_EQ (f.b0, f.a0);
    EXPECT_EQ (f.b1, f.a1);
    EXPECT_EQ (f.b2, f.a2);
}

TEST (BandUpdate, HostRateChoosesTheFactor)
{
    struct Case
    {
        double rate;
        int factor;
    };

    // Rates up to 70000 get factor 2, down to at least 1000, and anything above that gets factor
    // 1, up to at least 1e10.
    for (const auto& c : { Case { 44100.0, 2 }, Case { 48000.0, 2 }, Case { 70000.0, 2 }, Case { 1000.0, 2 },
                           Case { 70000.5, 1 }, Case { 88200.0, 1 }, Case { 96000.0, 1 }, Case { 192000.0, 1 }, Case { 1.0e10, 1 } })
    {
        auto processor = makeProcessor (c.rate);
        processor->updateControls();
        EXPECT_EQ (processor->getOversamplingFactor(), c.factor) << c.rate;
        EXPECT_EQ (processor->getLastSampleRate(), c.rate);
    }
}

TEST (BandUpdate, InvalidHostRatesKeepTheLastValidOne)
{
    // A fresh processor with no valid rate uses 96000 and factor 1.
    auto processor = makeProcessor (0.0);
    processor->updateControls();
    EXPECT_EQ (processor->getLastSampleRate(), 96000.0) << "a fresh processor without a rate";
    EXPECT_EQ (processor->getOversamplingFactor(), 1);

    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->updateControls();
    const auto validFilter = processor->bandFilters[0];

    // 0, 999, anything above 1e10, NaN and negative rates are all refused, and the rate, factor
    // and filter coefficients stay as they were after the update at 48 kHz.
    for (const auto rate : { 0.0, 999.0, 10000000001.0, std::numeric_limits<double>::quiet_NaN(), -48000.0 })
    {
        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->updateControls();
        EXPECT_EQ (processor->getLastSampleRate(), 48000.0) << rate;
        EXPECT_EQ (processor->getOversamplingFactor(), 2) << rate;
        EXPECT_EQ (processor->bandFilters[0].b0, validFilter.b0) << rate;
        EXPECT_EQ (processor->bandFilters[0].b1, validFilter.b1) << rate;
    }

    // 999.5 is accepted, so the lowest accepted rate lies between 999 and 999.5.
    processor->setRateAndBufferSizeDetails (999.5, 512);
    processor->updateControls();
    EXPECT_EQ (processor->getLastSampleRate(), 999.5);
}

TEST (BandUpdate, LeavesHistoryAndStateAlone)
{
    auto processor = makeProcessor (48000.0);
    // Running values are set by hand so the test can show that the update leaves them alone.
    processor->bandFilters[2].left.bell1 = 0.25;
    processor->darkFilters[2].state[1] = -0.5f;
    processor->slowCompressors[2].gain[0] = 0.75f;

    setBand (*processor, 2, { 0.7f, 0.9f, 0.1f, 0.2f });
    processor->updateControls();

    EXPECT_EQ (processor->bandFilters[2].left.bell1, 0.25);
    EXPECT_EQ (processor->darkFilters[2].state[1], -0.5f);
    EXPECT_EQ (processor->slowCompressors[2].gain[0], 0.75f);
}

} // namespace
