// The demo's input signal, which the program makes itself: an A minor chord plucked three
// times over a low A, noise ticks and a noise burst.

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace veltrane::cli
{

/**
    The demo's input, made by the program itself: a stereo A minor chord of plucked tones with
    rich harmonics struck three times over a low A, a short noise tick every half second, and a
    half-second noise burst near the end, normalised to a peak of -12 dBFS. The same signal
    every time: the noise comes from a fixed seed.
*/
class DemoSignal final
{
public:
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr double defaultSeconds = 6.0;

    /** Makes `seconds` of the signal at `sampleRate`, two channels. */
    static juce::AudioBuffer<float> generate (double sampleRate = defaultSampleRate, double seconds = defaultSeconds);
};

} // namespace veltrane::cli
