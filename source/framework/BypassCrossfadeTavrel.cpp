// The bypass's delay line and its raised-cosine crossfade: see BypassCrossfadeTavrel.h.

#include "framework/BypassCrossfadeTavrel.h"

#include <algorithm>
#include <cmath>

namespace juce
{

void BypassCrossfadeTavrel::setSampleRate (double hostRate) noexcept
{
    // Written as a negation so that NaN is turned away too; the previous step then stays.
    if (! (hostRate > 0.0))
        return;

    // At 48000 Hz, round (0.02 * 48000) = 960 frames, so step = 1/960; the floor of one frame
    // keeps step at most 1 for tiny rates.
    step = 1.0 / std::max (1.0, std::round (fadeSeconds * hostRate));
}

void BypassCrossfadeTavrel::setLatency (int frames) noexcept
{
    const auto clamped = std::clamp (frames, 0, maxLatency);

    // An unchanged latency keeps the line's contents. A new one zeroes them, so samples stored at
    // the old offset are never replayed.
    if (clamped == latency)
        return;

    latency = clamped;
    writePosition = 0;

    for (auto& channel : delayLine)
        channel.fill (0.0f);
}

void BypassCrossfadeTavrel::reset() noexcept
{
    writePosition = 0;

    for (auto& channel : delayLine)
        channel.fill (0.0f);

    // The fade position is left as it is, because startBlock() snaps it to the next state.
    takeNextStateAsIs = true;
}

bool BypassCrossfadeTavrel::startBlock (bool bypassed) noexcept
{
    if (takeNextStateAsIs)
    {
        position = bypassed ? 0.0 : 1.0;
        takeNextStateAsIs = false;
    }

    return ! bypassed && position >= 1.0;
}

void BypassCrossfadeTavrel::remember (const float* const* input, int numChannels, int numFrames) noexcept
{
    if (latency == 0 || numFrames <= 0)
        return;

    // Only the last `latency` frames of the block stay in the line.
    const auto first = std::max (0, numFrames - latency);
    // With latency 4, writePosition 1 and 6 frames, first = 2 and start = 3. Frames 2 to 5 land at
    // slots 3, 0, 1 and 2, and writePosition becomes 3, the slot after the last one written.
    const auto start = (writePosition + first) % latency;

    for (int c = 0; c < std::min (numChannels, maxChannels); ++c)
    {
        auto& line = delayLine[(size_t) c];
        auto p = start;

        for (int i = first; i < numFrames; ++i)
        {
            line[(size_t) p] = input[c][i];
            p = p + 1 == latency ? 0 : p + 1;
        }
    }

    // Taking numFrames modulo latency first keeps the sum from overflowing on long blocks.
    writePosition = (writePosition + numFrames % latency) % latency;
}

void BypassCrossfadeTavrel::takeDry (const float* const* input, int numChannels, int numFrames) noexcept
{
    numFrames = std::clamp (numFrames, 0, maxRunLength);

    for (int c = 0; c < std::min (numChannels, maxChannels); ++c)
    {
        auto& out = dry[(size_t) c];

        if (latency == 0)
        {
            std::copy (input[c], input[c] + numFrames, out.begin());
            continue;
        }

        auto& line = delayLine[(size_t) c];
        auto p = writePosition;

        for (int i = 0; i < numFrames; ++i)
        {
            // Each slot is read before it is overwritten, so it still holds the input from latency
            // frames ago.
            out[(size_t) i] = line[(size_t) p];
            line[(size_t) p] = input[c][i];
            p = p + 1 == latency ? 0 : p + 1;
        }
    }

    if (latency > 0)
        writePosition = (writePosition + numFrames) % latency;
}

float BypassCrossfadeTavrel::wetGain (double fadePosition) noexcept
{
    constexpr auto pi = 3.14159265358979323846;
    // Positions 0, 0.5 and 1 give gains 0, 0.5 and 1.
    return (float) (0.5 - 0.5 * std::cos (pi * std::clamp (fadePosition, 0.0, 1.0)));
}

void BypassCrossfadeTavrel::mix (float* const* processed, int numChannels, int numFrames, bool bypassed) noexcept
{
    numFrames = std::clamp (numFrames, 0, maxRunLength);
    numChannels = std::min (numChannels, maxChannels);

    const auto target = bypassed ? 0.0 : 1.0;

    for (int i = 0; i < numFrames; ++i)
    {
        // An exact test is enough here, because the clamps below land exactly on 0 or 1. When the
        // plug-in is active, the processed run needs nothing more.
        if (position == target)
        {
            // The fade is over: the rest of the run is the one signal alone, exactly.
            if (bypassed)
                for (int c = 0; c < numChannels; ++c)
                    std::copy (dry[(size_t) c].begin() + i, dry[(size_t) c].begin() + numFrames, processed[c] + i);

            return;
        }

        // The step comes before the gain, so a fade's first frame already moves.
        position = bypassed ? std::max (0.0, position - step) : std::min (1.0, position + step);
        const auto gain = wetGain (position);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto d = dry[(size_t) c][(size_t) i];
            // The same as (1 - gain) * dry + gain * processed, with one multiplication.
            processed[c][i] = d + gain * (processed[c][i] - d);
        }
    }
}

} // namespace juce
