// The second plug-in's VST3 module, loaded through JUCE's VST3 hosting as a host loads it: its
// identity beside the first plug-in's, and the per-band channels measured at 44.1, 48 and
// 96 kHz against the first plug-in's module and against the same band switched off.

#include "support/HostedPlugin.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace veltrane::test
{
namespace
{
    /** The channels a band's list offers, in its order. */
    enum Channels
    {
        stereo = 0,
        mid,
        side,
        left,
        right
    };

    constexpr int numBandParameters = 24;

    /** The band each measurement routes (band 2); the others stay on "Stereo". */
    constexpr int bandUnderTest = 2;

    /** One render through a module: every band set up, band bandUnderTest on channels (or
        off, its boost 0), and the other bands on or off.
    */
    struct Render
    {
        juce::File bundle;
        Channels channels = stereo;
        bool bandOff = false;
        bool othersOff = false;
    };

    /** Noise from -40 to +6 dBFS, then a burst; the same on both channels when mono. */
    juce::AudioBuffer<float> testSignal (double rate, bool mono)
    {
        const auto part = (int) (rate / 40.0);
        const float levels[] { 0.01f, 0.3f, 1.0f, 2.0f };
        juce::AudioBuffer<float> signal (2, 4 * part);
        juce::Random random (77);

        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const auto level = levels[i / part];
            const auto l = (random.nextFloat() * 2.0f - 1.0f) * level;
            const auto r = (random.nextFloat() * 2.0f - 1.0f) * level;
            signal.setSample (0, i, l);
            signal.setSample (1, i, mono ? l : r);
        }

        return signal;
    }

    /** Loads the module, sets every band up (band b in mode b, band 2 dark, drive 0.4), lets
        the parameters settle on silence, then runs the signal in blocks of 512 frames.
    */
    juce::AudioBuffer<float> render (double rate, const Render& how, const juce::AudioBuffer<float>& input)
    {
        constexpr int blockSize = 512;
        auto instance = loadBuiltPlugin (rate, blockSize, how.bundle);

        if (instance == nullptr)
            return {};

        const auto& parameters = instance->getParameters();

        for (int band = 1; band <= 4; ++band)
        {
            const auto off = band == bandUnderTest ? how.bandOff : how.othersOff;
            const float values[] { off ? 0.0f : 0.6f + 0.1f * (float) band,
                                   0.4f,
                                   0.9f - 0.2f * (float) band,
                                   0.2f + 0.15f * (float) band,
                                   (float) ((band - 1) % 5) * 0.25f,
                                   band == bandUnderTest ? 1.0f : 0.0f };

            for (int kind = 0; kind < 6; ++kind)
                parameters[hostIndex (band, kind)]->setValue (values[kind]);
        }

        if (how.channels != stereo)
            parameters[numBandParameters + bandUnderTest - 1]->setValue ((float) how.channels * 0.25f);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);

        for (int i = 0; i < (int) rate / blockSize; ++i)
        {
            block.clear();
            instance->processBlock (block, midi);
        }

        juce::AudioBuffer<float> output (input);

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto length = std::min (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, start, length);
            instance->processBlock (part, midi);
        }

        return output;
    }

    /** The samples at which one channel of a and b differ, or -1 where a channel is missing. */
    int differingSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
    {
        if (a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
            return -1;

        auto count = 0;

        for (int i = 0; i < a.getNumSamples(); ++i)
            count += a.getSample (channel, i) != b.getSample (channel, i) ? 1 : 0;

        return count;
    }

    class ChannelsModuleTest : public testing::TestWithParam<double>
    {
    protected:
        const juce::File first = getBuiltVst3Bundle();
        const juce::File second = getBuiltChannelsVst3Bundle();
    };

    TEST (ChannelsModuleIdentityTest, HostFindsTheSecondPlugInUnderItsOwnNameAndIds)
    {
        const auto firstDescription = describeBuiltPlugin();
        const auto secondDescription = describeBuiltPlugin (getBuiltChannelsVst3Bundle());

        EXPECT_EQ (secondDescription.name, "Tavrel Veltrane EQ MS");
        EXPECT_EQ (secondDescription.manufacturerName, firstDescription.manufacturerName);
        EXPECT_EQ (secondDescription.category, firstDescription.category);
        EXPECT_EQ (secondDescription.version, firstDescription.version);
        EXPECT_NE (secondDescription.uniqueId, firstDescription.uniqueId);
        EXPECT_NE (secondDescription.createIdentifierString(), firstDescription.createIdentifierString());
        EXPECT_EQ (firstDescription.name, "Tavrel Veltrane EQ");
    }

    TEST (ChannelsModuleIdentityTest, ChannelsParametersFollowTheBandsAsListsOfFive)
    {
        auto instance = loadBuiltPlugin (48000.0, 512, getBuiltChannelsVst3Bundle());
        ASSERT_NE (instance, nullptr);
        const auto& parameters = instance->getParameters();

        // 24 band parameters, the four channels lists, the host's bypass.
        ASSERT_EQ (parameters.size(), numBandParameters + 4 + 1);

        for (int band = 1; band <= 4; ++band)
        {
            SCOPED_TRACE ("band " + std::to_string (band));
            auto* channels = parameters[numBandParameters + band - 1];
            EXPECT_EQ (channels->getName (64), "Channels " + juce::String (band));
            EXPECT_EQ (channels->getNumSteps(), 5);
            EXPECT_TRUE (channels->isDiscrete());
            EXPECT_TRUE (channels->isAutomatable());
            EXPECT_EQ (channels->getDefaultValue(), 0.0f);

            const char* names[] { "Stereo", "Mid", "Side", "Left", "Right" };

            for (int step = 0; step < 5; ++step)
                EXPECT_EQ (channels->getText ((float) step / 4.0f, 64), names[step]);
        }
    }

    TEST_P (ChannelsModuleTest, EveryBandOnStereoGivesTheFirstPlugInBitForBit)
    {
        const auto input = testSignal (GetParam(), false);
        const auto expected = render (GetParam(), { first }, input);
        const auto output = render (GetParam(), { second }, input);

        EXPECT_EQ (differingSamples (output, expected, 0), 0);
        EXPECT_EQ (differingSamples (output, expected, 1), 0);
    }

    TEST_P (ChannelsModuleTest, BandOnSideFedMonoGivesTheOutputWithThatBandOff)
    {
        const auto input = testSignal (GetParam(), true);
        const auto expected = render (GetParam(), { second, stereo, true }, input);
        const auto output = render (GetParam(), { second, side }, input);

        EXPECT_EQ (differingSamples (output, expected, 0), 0);
        EXPECT_EQ (differingSamples (output, expected, 1), 0);
    }

    TEST_P (ChannelsModuleTest, BandOnOneChannelLeavesTheOtherAsWithThatBandOff)
    {
        const auto input = testSignal (GetParam(), false);
        const auto bandOff = render (GetParam(), { second, stereo, true }, input);

        for (const auto [channels, untouched] : { std::pair { left, 1 }, std::pair { right, 0 } })
        {
            SCOPED_TRACE (channels == left ? "Left" : "Right");
            const auto output = render (GetParam(), { second, channels }, input);

            EXPECT_EQ (differingSamples (output, bandOff, untouched), 0);
            EXPECT_GT (differingSamples (output, bandOff, 1 - untouched), input.getNumSamples() / 2);
        }
    }

    TEST_P (ChannelsModuleTest, BandOnMidFedMonoGivesTheFirstPlugInsBandOnBothChannels)
    {
        const auto input = testSignal (GetParam(), true);
        const auto expected = render (GetParam(), { first }, input);
        const auto output = render (GetParam(), { second, mid }, input);

        EXPECT_EQ (differingSamples (output, expected, 0), 0);
        EXPECT_EQ (differingSamples (output, expected, 1), 0);
    }

    TEST_P (ChannelsModuleTest, BandOnMidOrSideLeavesTheOtherPartAsExactArithmeticGivesIt)
    {
        // The other bands off: after a band on mid or side, a band that saturates the stereo
        // signal would mix the two parts again. The signal peaks at -14 dBFS, as in the engine's
        // own test: near full scale, one rounding of the oversampler's float filter after the
        // band (1.2e-7 there) would be measured as well as the round trip.
        auto input = testSignal (GetParam(), false);
        input.applyGain (0.1f);
        const auto bandOff = render (GetParam(), { second, stereo, true, true }, input);

        for (const auto channels : { mid, side })
        {
            SCOPED_TRACE (channels == mid ? "Mid" : "Side");
            const auto output = render (GetParam(), { second, channels, false, true }, input);
            ASSERT_EQ (output.getNumSamples(), bandOff.getNumSamples());

            // The side of a mid band's output, the mid of a side band's, in exact arithmetic.
            const auto sign = channels == mid ? -1.0 : 1.0;
            auto worst = 0.0;

            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                const auto before = ((double) bandOff.getSample (0, i) + sign * (double) bandOff.getSample (1, i)) / 2.0;
                const auto after = ((double) output.getSample (0, i) + sign * (double) output.getSample (1, i)) / 2.0;
                const auto level = std::max ({ 1.0, std::abs ((double) output.getSample (0, i)), std::abs ((double) output.getSample (1, i)) });
                worst = std::max (worst, std::abs (after - before) / level);
            }

            EXPECT_LE (worst, 1.0e-7);
            EXPECT_GT (differingSamples (output, bandOff, 0), input.getNumSamples() / 2);
        }
    }

    INSTANTIATE_TEST_SUITE_P (Rates,
                              ChannelsModuleTest,
                              testing::Values (44100.0, 48000.0, 96000.0),
                              [] (const testing::TestParamInfo<double>& info)
                              { return std::to_string ((int) info.param) + "Hz"; });
} // namespace
} // namespace veltrane::test
