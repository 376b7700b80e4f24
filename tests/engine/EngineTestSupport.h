#pragma once

#include "engine/MainAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

namespace veltrane::test
{

/** The six settings of one band, as normalised values. */
struct BandSettings
{
    float boost = 0.0f;
    float drive = 0.25f;
    float freq = 0.5f;
    float width = 0.63f;
    float mode = 0.0f;
    bool dark = false;
};

inline void setValue (juce::AudioProcessorParameter* parameter, float value)
{
    parameter->setValueNotifyingHost (value);
}

/** Sets all six parameters of a band (0-based index). */
inline void setBand (MainAudioProcessor& processor, int band, const BandSettings& settings)
{
    const auto b = (size_t) band;
    setValue (processor.boostParameters[b], settings.boost);
    setValue (processor.driveParameters[b], settings.drive);
    setValue (processor.frequencyParameters[b], settings.freq);
    setValue (processor.bandwidthParameters[b], settings.width);
    setValue (processor.modeParameters[b], settings.mode);
    setValue (processor.darkParameters[b], settings.dark ? 1.0f : 0.0f);
}

/** Bypasses every band (boost 0). */
inline void bypassAll (MainAudioProcessor& processor)
{
    for (auto* boost : processor.boostParameters)
        setValue (boost, 0.0f);
}

/** A stereo processor of an edition at the given host rate, with every band bypassed. */
inline std::unique_ptr<MainAudioProcessor> makeProcessor (double rate, int blockSize = 512, MainAudioProcessor::Edition edition = MainAudioProcessor::Edition::stereo)
{
    auto processor = std::make_unique<MainAudioProcessor> (edition);
    processor->setPlayConfigDetails (2, 2, rate, blockSize);
    return processor;
}

inline void process (MainAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** Runs the processor over a whole stereo signal in blocks; returns the output. */
inline juce::AudioBuffer<float> processInBlocks (MainAudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input);

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        process (processor, block);
    }

    return output;
}

/** A stereo sine of the given amplitude and frequency. */
inline juce::AudioBuffer<float> makeSine (double rate, double frequency, float amplitude, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }

    return buffer;
}

/** Stereo noise, different on the two channels. */
inline juce::AudioBuffer<float> makeNoise (int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);

    return buffer;
}

/** The amplitude of the component at a frequency in samples [start, end) of one channel,
    fitted by least squares over whole periods.
*/
inline double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, double rate, double frequency, int start, int end)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;

    for (int i = start; i < end; ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * frequency * i / rate;
        const auto s = std::sin (phase), c = std::cos (phase);
        const auto y = (double) buffer.getSample (channel, i);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y * s;
        yc += y * c;
    }

    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det;
    const auto b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b);
}

} // namespace veltrane::test
