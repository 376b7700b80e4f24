/*
 * Tests the per-band meters: add puts energy, distortion and a sample count into a band's sums,
 * countBypassed adds to the count alone, and take returns a band's sums and clears them once it
 * has a count.
 */
#include "engine/BandMeters.h"

#include <gtest/gtest.h>

namespace
{

TEST (BandMeters, ATakenReadingHoldsTheSumsSinceTheLastAndStartsAfresh)
{
    BandMeters meters;
    meters.add (1, 2.0f, 0.5f, 10);
    meters.add (1, 1.0f, 0.25f, 6);
    // Band 2 gets only a count, so band 1 reads just the two add calls: 2 + 1, 0.5 + 0.25 and 10 +
    // 6 samples.
    meters.countBypassed (2, 8);

    const auto reading = meters.take (1);
    EXPECT_EQ (reading.energy, 3.0f);
    EXPECT_EQ (reading.distortion, 0.75f);
    EXPECT_EQ (reading.numSamples, 16);

    EXPECT_EQ (meters.take (1).numSamples, 0) << "a second reading finds nothing new";
    EXPECT_EQ (meters.take (0).numSamples, 0) << "a band nobody added to";

    const auto bypassed = meters.take (2);
    EXPECT_EQ (bypassed.numSamples, 8);
    EXPECT_EQ (bypassed.energy, 0.0f);
}

TEST (BandMeters, WithoutSamplesAReadingTakesNothing)
{
    BandMeters meters;
    // The sum is written directly with no count, so take must treat a zero count as nothing to
    // read.
    meters.bandEnergySum[3] = 5.0f;

    EXPECT_EQ (meters.take (3).numSamples, 0);
    EXPECT_EQ (meters.bandEnergySum[3].load(), 5.0f) << "sums without a count are left for the next reading";
}

TEST (BandMeters, AtTheCountLimitCountAndSumsAreHalvedTogether)
{
    BandMeters meters;
    const auto limit = BandMeters::meterCountLimit;

    // This adds limit samples at mean energy 1 and mean distortion 0.5, then 2 more at the same
    // means, which takes the count past the limit.
    meters.add (0, (float) limit, 0.5f * (float) limit, limit);
    meters.add (0, 2.0f, 1.0f, 2);

    const auto reading = meters.take (0);
    EXPECT_LE (reading.numSamples, limit);
    EXPECT_EQ (reading.numSamples, (limit + 2) / 2);
    EXPECT_FLOAT_EQ (reading.energy / (float) reading.numSamples, 1.0f) << "the mean stays";
    EXPECT_FLOAT_EQ (reading.distortion / (float) reading.numSamples, 0.5f);

    // Two bypassed batches of limit samples read back as exactly limit.
    meters.countBypassed (1, limit);
    meters.countBypassed (1, limit);
    EXPECT_EQ (meters.take (1).numSamples, limit);
}

} // namespace
