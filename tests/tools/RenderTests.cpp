// `veltrane render` end to end: real WAV files through the built module, read back and compared.

#include "ToolRunner.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using veltrane::test::runTool;

juce::String pluginArgument()
{
    return "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName();
}

/** Tones from 110 Hz to 9 kHz and a narrow Gaussian pulse: content that shows any offset or
    change, and that stays inside the pass band of the module's oversampling filters. */
juce::AudioBuffer<float> makeTestSignal (int numChannels, double sampleRate, double seconds)
{
    const auto numFrames = (int) (sampleRate * seconds);
    const auto pulseAt = numFrames / 3;
    juce::AudioBuffer<float> buffer (numChannels, numFrames);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto pulse = (double) (i - pulseAt) / (0.0001 * sampleRate);
            const auto fade = std::min (1.0, std::min (t, seconds - t) / 0.01);
            const auto sample = fade * 0.2 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 37.0 * channel) * t) + fade * 0.1 * std::sin (juce::MathConstants<double>::twoPi * 2500.0 * t) + fade * 0.05 * std::sin (juce::MathConstants<double>::twoPi * 9000.0 * t) + 0.5 * std::exp (-0.5 * pulse * pulse);

            buffer.setSample (channel, i, (float) sample);
        }
    }

    return buffer;
}

struct RoundTripCase
{
    double sampleRate;
    int numChannels;
    int bitsPerSample;
    bool oversampled; // the module runs at twice the rate up to 70 kHz
};

class RenderRoundTripTest : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P (RenderRoundTripTest, BypassedBandsGiveTheInputBackAligned)
{
    const auto param = GetParam();
    veltrane::test::ScratchFolder scratch;
    veltrane::test::writeWav (scratch["in.wav"], makeTestSignal (param.numChannels, param.sampleRate, 0.5), param.sampleRate, param.bitsPerSample);
    const auto input = veltrane::test::readWav (scratch["in.wav"]);

    const auto result = runTool ({ "render", scratch["in.wav"].getFullPathName(), scratch["out.wav"].getFullPathName(), pluginArgument(),
                                   "--set", "boost1=0", "--set", "boost2=0", "--set", "boost3=0", "--set", "boost4=0" });
    ASSERT_EQ (result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE (result.standardError.isEmpty()) << result.standardError;

    const auto output = veltrane::test::readWav (scratch["out.wav"]);
    ASSERT_EQ (output.samples.getNumChannels(), param.numChannels);
    ASSERT_EQ (output.samples.getNumSamples(), input.samples.getNumSamples());
    EXPECT_EQ (output.sampleRate, param.sampleRate);
    EXPECT_EQ (output.bitsPerSample, param.bitsPerSample);
    EXPECT_EQ (output.isFloatingPoint, param.bitsPerSample == 32);

    // Without oversampling the audio path is the identity up to one step of the sample format
    // (the engine's internal scaling rounds in single precision). With it, the signal also
    // passes the oversampler's half-band filters, whose pass-band ripple (stop bands at -90 and
    // -75 dB) stays below 2e-4 of full scale for this band-limited signal. A frame of offset
    // would show as errors of several hundredths.
    const auto formatStep = 1.0 / (double) (1 << (std::min (param.bitsPerSample, 24) - 1));
    const auto tolerance = std::max (formatStep * 1.01, param.oversampled ? 2.0e-4 : 0.0);

    for (int channel = 0; channel < param.numChannels; ++channel)
    {
        auto worstError = 0.0;
        auto worstFrame = 0;

        for (int i = 0; i < input.samples.getNumSamples(); ++i)
        {
            const auto error = std::abs ((double) output.samples.getSample (channel, i) - (double) input.samples.getSample (channel, i));

            if (error > worstError)
            {
                worstError = error;
                worstFrame = i;
            }
        }

        EXPECT_LE (worstError, tolerance) << "channel " << channel << ", frame " << worstFrame;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, RenderRoundTripTest,
                          ::testing::Values (RoundTripCase { 44100.0, 1, 32, true }, RoundTripCase { 44100.0, 2, 24, true },
                                             RoundTripCase { 48000.0, 2, 16, true },
                                             RoundTripCase { 22050.0, 1, 8, true }, RoundTripCase { 96000.0, 1, 24, false },
                                             RoundTripCase { 96000.0, 2, 32, false }));

//==============================================================================
/** Every band active in one mode, dark or not, at a drive that makes the compressors work. */
struct BlockLengthCase
{
    juce::String mode;
    bool dark;
};

class RenderBlockLengthTest : public ::testing::TestWithParam<BlockLengthCase>
{
};

TEST_P (RenderBlockLengthTest, GivesTheSameSamplesForEveryBlockLength)
{
    const auto param = GetParam();
    veltrane::test::ScratchFolder scratch;
    constexpr double sampleRate = 48000.0;
    veltrane::test::writeWav (scratch["in.wav"], makeTestSignal (2, sampleRate, 0.5), sampleRate, 32);

    juce::StringArray settings;

    for (int band = 1; band <= 4; ++band)
    {
        const auto n = juce::String (band);
        settings.addArray ({ "--set", "boost" + n + "=0.8", "--set", "drive" + n + "=0.9", "--set", "mode" + n + "=" + param.mode,
                             "--set", "dark" + n + "=" + (param.dark ? "on" : "off") });
    }

    std::vector<veltrane::test::WavContents> outputs;

    for (const auto block : { 64, 512, 4096 })
    {
        const auto out = scratch["out-" + juce::String (block) + ".wav"];
        juce::StringArray arguments { "render", scratch["in.wav"].getFullPathName(), out.getFullPathName(), pluginArgument(),
                                      "--block", juce::String (block) };
        arguments.addArray (settings);
        const auto result = runTool (arguments);
        ASSERT_EQ (result.exitStatus, 0) << result.standardError;
        outputs.push_back (veltrane::test::readWav (out));
    }

    const auto& reference = outputs.front().samples;
    ASSERT_EQ (reference.getNumSamples(), (int) (sampleRate * 0.5));

    for (size_t i = 1; i < outputs.size(); ++i)
    {
        const auto& other = outputs[i].samples;
        ASSERT_EQ (other.getNumSamples(), reference.getNumSamples());

        for (int channel = 0; channel < reference.getNumChannels(); ++channel)
            for (int frame = 0; frame < reference.getNumSamples(); ++frame)
                ASSERT_EQ (other.getSample (channel, frame), reference.getSample (channel, frame))
                    << "block length case " << i << ", channel " << channel << ", frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryMode, RenderBlockLengthTest,
                          ::testing::Values (BlockLengthCase { "Transistor", false }, BlockLengthCase { "Tubes I", false },
                                             BlockLengthCase { "Tubes II", false }, BlockLengthCase { "Comp.fast", false },
                                             BlockLengthCase { "Comp.slow", false }, BlockLengthCase { "Comp.fast", true },
                                             BlockLengthCase { "Comp.slow", true }));

//==============================================================================
/** One band made active; every other band stays at its default boost of 0. */
struct ActiveBandCase
{
    int band;
    juce::String boost, drive, mode, frequency; // as given to --set
    double centreHz;                            // what `frequency` means
    double modeSlope;                           // the mode's small-signal gain on the bell at this drive
    double sampleRate;
    int numChannels;
};

/** The slopes at zero of the three saturating shapes, from their definitions. */
double transistorSlope (double drive)
{
    return 1.0 + 2.0 * drive * drive * drive;
}
double tubesISlope (double drive)
{
    return (drive * drive * drive + 2.2) / 2.0;
}
double tubesIISlope (double drive)
{
    return drive * drive * drive + 1.0;
}

double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    auto sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) buffer.getSample (channel, i) * (double) buffer.getSample (channel, i);

    return std::sqrt (sum / (end - start));
}

class RenderActiveBandTest : public ::testing::TestWithParam<ActiveBandCase>
{
};

TEST_P (RenderActiveBandTest, RaisesTheLevelAtItsCentreByTheDesignGain)
{
    const auto param = GetParam();
    veltrane::test::ScratchFolder scratch;

    // A quiet sine at the centre frequency, so that the shaping stays in its linear range.
    const auto numFrames = (int) param.sampleRate;
    juce::AudioBuffer<float> sine (param.numChannels, numFrames);

    for (int channel = 0; channel < param.numChannels; ++channel)
        for (int i = 0; i < numFrames; ++i)
            sine.setSample (channel, i, (float) (0.005 * std::sin (juce::MathConstants<double>::twoPi * param.centreHz * i / param.sampleRate)));

    veltrane::test::writeWav (scratch["sine.wav"], sine, param.sampleRate, 32);

    const auto band = juce::String (param.band);
    const auto result = runTool ({ "render", scratch["sine.wav"].getFullPathName(), scratch["out.wav"].getFullPathName(), pluginArgument(),
                                   "--set", "boost" + band + "=" + param.boost, "--set", "drive" + band + "=" + param.drive,
                                   "--set", "mode" + band + "=" + param.mode, "--set", "freq" + band + "=" + param.frequency,
                                   "--set", "width" + band + "=0.3" });
    ASSERT_EQ (result.exitStatus, 0) << result.standardError;

    // The peaking filter's gain at its centre is A^2 with A = 10^(boost * 15 / 40); the band
    // adds the shaped difference (A^2 - 1) to its input.
    const auto boost = param.boost.getDoubleValue();
    const auto filterGain = std::pow (10.0, boost * 15.0 * 0.025 * 2.0);
    const auto expectedDb = 20.0 * std::log10 (1.0 + param.modeSlope * (filterGain - 1.0));

    const auto output = veltrane::test::readWav (scratch["out.wav"]);
    ASSERT_EQ (output.samples.getNumSamples(), numFrames);

    for (int channel = 0; channel < param.numChannels; ++channel)
    {
        // The second half, after the filter has settled.
        const auto gainDb = 20.0 * std::log10 (rms (output.samples, channel, numFrames / 2, numFrames) / rms (sine, channel, numFrames / 2, numFrames));
        EXPECT_NEAR (gainDb, expectedDb, 0.05) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (
    BandsModesAndRates, RenderActiveBandTest,
    ::testing::Values (ActiveBandCase { 1, "1", "0", "Transistor", "0.5", 632.4555, transistorSlope (0.0), 48000.0, 2 },
                       ActiveBandCase { 2, "0.6", "0", "Tubes II", "1.2kHz", 1200.0, tubesIISlope (0.0), 44100.0, 1 },
                       ActiveBandCase { 3, "0.4", "50%", "Transistor", "3500 Hz", 3500.0, transistorSlope (0.5), 96000.0, 2 },
                       ActiveBandCase { 4, "0.8", "0.25", "tubes i", "150Hz", 150.0, tubesISlope (0.25), 48000.0, 2 }));

} // namespace
