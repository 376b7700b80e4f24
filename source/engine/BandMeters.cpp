// Each band's meter sums: adding to them on the audio thread and taking them on the message
// thread (see BandMeters.h).

#include "engine/BandMeters.h"

BandMeters::BandMeters() noexcept
{
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        bandEnergySum[band].store (0.0f, std::memory_order_relaxed);
        distortionEnergySum[band].store (0.0f, std::memory_order_relaxed);
        meterSampleCount[band].store (0, std::memory_order_relaxed);
    }
}

void BandMeters::countBypassed (size_t band, std::int32_t numSamples) noexcept
{
    auto count = meterSampleCount[band].load (std::memory_order_relaxed) + numSamples;

    while (count > meterCountLimit)
        count /= 2;

    meterSampleCount[band].store (count, std::memory_order_relaxed);
    bandEnergySum[band].store (0.0f, std::memory_order_relaxed);
    distortionEnergySum[band].store (0.0f, std::memory_order_relaxed);
}

void BandMeters::add (size_t band, float energy, float distortion, std::int32_t numSamples) noexcept
{
    auto count = meterSampleCount[band].load (std::memory_order_relaxed) + numSamples;
    auto energySum = bandEnergySum[band].load (std::memory_order_relaxed) + energy;
    auto distortionSum = distortionEnergySum[band].load (std::memory_order_relaxed) + distortion;

    while (count > meterCountLimit)
    {
        count /= 2;
        energySum *= 0.5f;
        distortionSum *= 0.5f;
    }

    meterSampleCount[band].store (count, std::memory_order_relaxed);
    bandEnergySum[band].store (energySum, std::memory_order_relaxed);
    distortionEnergySum[band].store (distortionSum, std::memory_order_relaxed);
}

BandMeters::Reading BandMeters::take (size_t band) noexcept
{
    auto& sampleCount = meterSampleCount[band];
    const auto n = sampleCount.load (std::memory_order_relaxed);

    if (n <= 0)
        return {};

    // Each sum is taken and zeroed in one step, so the audio thread never waits and an addition
    // lands either in this reading or in the next one. An addition that races with the reset of
    // the count may be lost.
    Reading reading;
    reading.energy = bandEnergySum[band].exchange (0.0f, std::memory_order_relaxed);
    reading.distortion = distortionEnergySum[band].exchange (0.0f, std::memory_order_relaxed);
    sampleCount.exchange (0, std::memory_order_relaxed);
    reading.numSamples = n;
    return reading;
}
