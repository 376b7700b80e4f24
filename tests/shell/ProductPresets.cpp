/*
 * Reads one edition's factory presets against its processor's ports, and measures a tone's gain by
 * correlating input and output with a complex exponential over whole periods.
 */
#include "shell/ProductPresets.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace veltrane::test
{

ProductPresets::ProductPresets (MainAudioProcessor::Edition edition)
    : processor (edition)
{
    const auto channels = edition == MainAudioProcessor::Edition::channels;
    const auto read = FactoryPreset::readFolder (getSourceRoot().getChildFile (channels ? "presets/channels" : "presets"), ports, presets);
    EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
}

double fundamentalGainDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, double frequency,
                          double sampleRate, int start, int latency)
{
    // About a tenth of a second of periods plus eight: at 1 kHz and 48 kHz, floor(100)+8 = 108
    // periods, or 5184 samples.
    const auto periods = std::floor (0.1 * frequency) + 8.0;
    const auto length = (int) std::round (periods * sampleRate / frequency);
    const auto magnitude = [&] (const juce::AudioBuffer<float>& signal, int offset)
    {
        std::complex<double> sum;

        for (int i = 0; i < length; ++i)
            sum += (double) signal.getSample (0, offset + i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * (i + start) / sampleRate);

        return std::abs (sum);
    };

    // The output's window starts latency samples later, and only the magnitudes are compared, so
    // the phase the plug-in adds does not matter.
    return juce::Decibels::gainToDecibels (magnitude (output, start + latency) / magnitude (input, start));
}

} // namespace veltrane::test
