// The bypass that keeps time: the input delayed by the plug-in's latency, and the crossfade
// between it and the processed signal when bypass is switched.

#pragma once

#include <array>

namespace juce
{

/**
    The time-keeping bypass: the input delayed by the plug-in's latency, and the crossfade
    between it and the processed signal when bypass is switched.

    A bypassed plug-in that keeps reporting its latency must pass the input on with that very
    delay, or the host's compensation puts the bypassed track early against every other track.
    The delayed input (the dry signal) and the processed output (the wet signal) are then
    aligned sample for sample, so switching between them can crossfade without comb filtering:
    the wet gain follows a raised cosine, 0.5 - 0.5 cos (pi p), whose slope is zero at both
    ends, over fadeSeconds. A switch during a fade turns the fade round where it stands.

    The class keeps the delay line, always fed with the input, and the fade position. It is
    JUCE-free and never allocates: everything is sized at compile time for up to maxChannels
    channels and latencies up to maxLatency frames.

    Use per block: setSampleRate() and setLatency(); then either, when startBlock() says so, feed
    the input with remember() and process in place as usual; or, in runs of at most
    maxRunLength frames, takeDry() from the input, process the run in place, and mix() the
    processed run with the dry one.
*/
class BypassCrossfadeTavrel final
{
public:
    /** The crossfade's length. 20 ms is one cycle of 50 Hz: short enough that the switch feels
        immediate, long enough that the raised cosine's spectrum (main lobe about 100 Hz wide)
        adds no click, even where the two signals differ by a full boost.
    */
    static constexpr double fadeSeconds = 0.02;

    static constexpr int maxChannels = 2;

    /** The longest latency, in host frames, that the delay keeps exactly (the product reports
        at most a few dozen frames).
    */
    static constexpr int maxLatency = 1024;

    /** The longest run takeDry() and mix() take at once. */
    static constexpr int maxRunLength = 512;

    /** Sets the fade's length from the host rate; a fade under way goes on from where it is. */
    void setSampleRate (double hostRate) noexcept;

    /** Sets the delay. A new latency empties the delay line (the processed signal starts over
        too when the latency changes).
    */
    void setLatency (int frames) noexcept;

    int getLatency() const noexcept { return latency; }

    /** Empties the delay line; the next block takes its bypass state without a fade, as a
        host that starts the plug-in bypassed expects.
    */
    void reset() noexcept;

    /** Starts a block in the given bypass state; true when the block needs no mixing (not
        bypassed, and no fade under way).
    */
    bool startBlock (bool bypassed) noexcept;

    /** Feeds a block of input to the delay line without taking anything from it. */
    void remember (const float* const* input, int numChannels, int numFrames) noexcept;

    /** Delays a run of input (at most maxRunLength frames) into the dry signal. */
    void takeDry (const float* const* input, int numChannels, int numFrames) noexcept;

    /** Mixes the run last given to takeDry() into the processed run in place, moving the fade
        toward bypassed or active.
    */
    void mix (float* const* processed, int numChannels, int numFrames, bool bypassed) noexcept;

    /** Where the fade stands: 1 fully processed, 0 fully bypassed. */
    double getFadePosition() const noexcept { return position; }

    /** The processed signal's gain at a fade position. */
    static float wetGain (double fadePosition) noexcept;

private:
    std::array<std::array<float, maxLatency>, maxChannels> delayLine {};
    std::array<std::array<float, maxRunLength>, maxChannels> dry {};

    int latency = 0;
    int writePosition = 0;

    double position = 1.0;
    double step = 1.0;
    bool takeNextStateAsIs = true;
};

} // namespace juce
