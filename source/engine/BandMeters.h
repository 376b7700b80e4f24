// Each band's meter sums, which the audio thread adds to and the editor takes without either
// side waiting.

#pragma once

#include "engine/BandTable.h"

#include <array>
#include <atomic>
#include <cstdint>

/**
    Each band's meter sums: the energy of what the band adds and of what its shaping changed,
    and the number of samples summed. The audio thread adds to them; the editor takes them and
    starts new sums.

    Relaxed atomics: neither side waits, and an addition racing with a reading may be lost,
    which the meters tolerate.
*/
class BandMeters final
{
public:
    static constexpr int numBands = BandTable::numBands;

    BandMeters() noexcept;

    /** The largest sample count. When a count would pass it, the count and both sums of that
        band are halved together, so their means stay as they were: while nobody reads the
        meters their count would otherwise grow without end.
    */
    static constexpr std::int32_t meterCountLimit = 1 << 20;

    /** Adds energies to a band's sums and counts their samples (audio thread). */
    void add (size_t band, float energy, float distortion, std::int32_t numSamples) noexcept;

    /** Counts samples of a bypassed band, whose sums are 0 (audio thread). */
    void countBypassed (size_t band, std::int32_t numSamples) noexcept;

    /** What a band's meters summed since the last reading. */
    struct Reading
    {
        float energy = 0.0f, distortion = 0.0f;
        std::int32_t numSamples = 0;
    };

    /** Takes a band's sums and starts new ones; with no samples counted, nothing is taken and
        the reading's count is 0 (message thread).
    */
    Reading take (size_t band) noexcept;

    std::array<std::atomic<float>, numBands> bandEnergySum {};
    std::array<std::atomic<float>, numBands> distortionEnergySum {};
    std::array<std::atomic<std::int32_t>, numBands> meterSampleCount {};
};
