// The demo's input signal, the same every time: see DemoSignal.h.

#include "DemoSignal.h"

#include <cmath>

namespace veltrane::cli
{

namespace
{
    /** A plucked tone: a 10 ms attack and an exponential decay. */
    double pluck (double t, double decaySeconds)
    {
        if (t < 0.0)
            return 0.0;

        return std::min (1.0, t / 0.01) * std::exp (-t / decaySeconds);
    }

    /** A tone with eight harmonics falling off as 1 / k. */
    double harmonicTone (double t, double frequency, double nyquist)
    {
        auto sum = 0.0;

        for (int k = 1; k <= 8 && k * frequency < nyquist; ++k)
            sum += std::sin (juce::MathConstants<double>::twoPi * frequency * k * t) / k;

        return sum;
    }
} // namespace

juce::AudioBuffer<float> DemoSignal::generate (double sampleRate, double seconds)
{
    const auto numFrames = (int) std::round (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (2, numFrames);
    buffer.clear();

    struct Voice
    {
        double frequency, pan; // pan 0 = left, 1 = right
    };

    const Voice chord[] { { 220.0, 0.3 }, { 261.63, 0.7 }, { 329.63, 0.4 }, { 440.0, 0.6 } };
    const double strikes[] { 0.0, 1.5, 3.0 };
    const auto nyquist = 0.5 * sampleRate;
    juce::Random random (20240611);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto t = (double) i / sampleRate;
        auto left = 0.0, right = 0.0;

        // The low A under everything.
        const auto bass = 0.5 * harmonicTone (t, 55.0, nyquist) * std::min (1.0, t / 0.05) * std::min (1.0, (seconds - t) / 0.05);
        left += bass;
        right += bass;

        for (const auto strike : strikes)
        {
            const auto envelope = pluck (t - strike, 0.8);

            if (envelope <= 0.0)
                continue;

            for (const auto& voice : chord)
            {
                const auto tone = 0.35 * envelope * harmonicTone (t - strike, voice.frequency, nyquist);
                left += tone * std::cos (voice.pan * juce::MathConstants<double>::halfPi);
                right += tone * std::sin (voice.pan * juce::MathConstants<double>::halfPi);
            }
        }

        // Noise: a 30 ms tick every half second and a burst from 4.5 s to 5 s.
        const auto sinceTick = std::fmod (t, 0.5);
        auto noiseLevel = sinceTick < 0.03 ? 0.25 * std::exp (-sinceTick / 0.008) : 0.0;

        if (t >= 4.5 && t < 5.0)
            noiseLevel += 0.6 * std::min (1.0, (t - 4.5) / 0.005) * std::min (1.0, (5.0 - t) / 0.005);

        if (noiseLevel > 0.0)
        {
            left += noiseLevel * (random.nextDouble() * 2.0 - 1.0);
            right += noiseLevel * (random.nextDouble() * 2.0 - 1.0);
        }

        buffer.setSample (0, i, (float) left);
        buffer.setSample (1, i, (float) right);
    }

    const auto peak = buffer.getMagnitude (0, numFrames);

    if (peak > 0.0f)
        buffer.applyGain (juce::Decibels::decibelsToGain (-12.0f) / peak);

    return buffer;
}

} // namespace veltrane::cli
