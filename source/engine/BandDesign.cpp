// A band's coefficient design, in single precision and in the order the engine's samples
// depend on: see BandDesign.h.

#include "engine/BandDesign.h"
#include "engine/BandTable.h"

#include <algorithm>
#include <cmath>

// The products of the bandwidth term, as the design has always used them.
static_assert (BandDesign::octaveSpanTimesHalfLn2 == 1.6982106f);
static_assert (BandDesign::narrowestOctavesTimesHalfLn2 == 0.03465736f);

namespace
{
/** 2 pi as the design has always written it, 6.283186: one float step above the float nearest 2 pi. */
constexpr float twoPi = 6.283186f;

/** 10^(dB * 0.025) = sqrt (10^(dB / 20)): the cookbook's A, whose square is the gain at f0. */
constexpr float amplitudePerDecibel = 0.025f;
} // namespace

float BandDesign::inverseRate (double hostRate, int oversamplingFactor) noexcept
{
    return 1.0f / (float) ((double) oversamplingFactor * hostRate);
}

void BandDesign::design (const Controls& controls, float invRate, const Records& records) noexcept
{
    // Peaking filter with an octave bandwidth of 0.1 + 4.9 * width^2 around 20 * 1000^freq Hz,
    // whose gain at the centre is A^2 (0 to 15 dB): the Audio EQ Cookbook's design, stored
    // without normalisation.
    const auto f0 = BandTable::centreFrequency (controls.frequency);
    const auto gainFactor = std::pow (10.0f, controls.boost * BandTable::maxBoostDecibels * amplitudePerDecibel);
    const auto w0 = f0 * twoPi * invRate;
    const auto sn = std::sin (w0);
    const auto cs = std::cos (w0);
    const auto widthSquared = controls.bandwidth * controls.bandwidth;
    const auto alpha = std::min (sn * std::sinh ((widthSquared * octaveSpanTimesHalfLn2 + narrowestOctavesTimesHalfLn2) * w0 / sn), maxAlpha);

    auto& filter = records.filter;
    filter.b0 = 1.0f + alpha * gainFactor;
    filter.b1 = -2.0f * cs;
    filter.b2 = 1.0f - alpha * gainFactor;
    filter.a0 = 1.0f + alpha / gainFactor;
    filter.a1 = -2.0f * cs;
    filter.a2 = 1.0f - alpha / gainFactor;

    // The dark coefficient, held in [0, 1]; a NaN becomes 0.
    auto t = (widthSquared * darkCutoffSpan + darkCutoffBase) * f0 * invRate;

    if (t > 1.0f)
        t = 1.0f;
    else if (! (t >= 0.0f))
        t = 0.0f;

    records.dark.coeff = t;
    records.dark.complement = 1.0f - t;

    const auto v = (1.0f - controls.frequency) * (1.0f - controls.drive);
    const auto driveSquared = controls.drive * controls.drive;

    auto& fast = records.fast;
    fast.threshold = compressorThreshold;
    fast.attack = attackScale / std::exp (v * attackRate);
    fast.release = releaseScale / std::exp (v * releaseRate + fastReleaseOffset);
    fast.wet = compressorWet;
    fast.dry = compressorDry;
    fast.makeup = 1.0f + fastMakeupPerDrive * driveSquared;

    auto& slow = records.slow;
    slow.threshold = compressorThreshold;
    slow.attack = attackScale / std::exp (v * attackRate + slowAttackOffset);
    slow.release = releaseScale / std::exp (v * releaseRate + slowReleaseOffset);
    slow.wet = compressorWet;
    slow.dry = compressorDry;
    slow.makeup = 1.0f + slowMakeupPerDrive * driveSquared;
}

BandDesign::NormalisedFilter BandDesign::normalise (const BandFilter& filter) noexcept
{
    // b1 and a1 are the same number, so the bell needs no b1 (see BandFilter).
    const auto k = 1.0f / filter.a0;
    const auto a2 = (double) (filter.a2 * k);
    return { (double) (filter.b0 * k) - 1.0, (double) (filter.b2 * k) - a2, (double) (filter.a1 * k), a2 };
}
