// The second plug-in's VST3 module, loaded through JUCE's VST3 hosting as a host loads it: its
// identity beside the first plug-in's, and the per-band channels measured at 44.1, 48 and
// 96 kHz against the first plug-in's module and against the same band switched off.

#include "support/HostedPlugin.h"
#include "support/RoutingMeasurements.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace veltrane::test
{
namespace
{
    using namespace routing;

    // There are four bands of six parameters each. The channels lists follow at index 24, so band
    // b's list sits at 23 + b.
    constexpr int numBandParameters = 24;

    /** Loads a module, sets every band up, lets the parameters settle on silence (which leaves
        every band's state as a fresh instance has it), then runs the input in blocks of 512.
    */
    juce::AudioBuffer<float> render (double rate, const Render& how, const juce::AudioBuffer<float>& input)
    {
        constexpr int blockSize = 512;
        // The first plug-in's bundle is used only when how.firstPlugIn is set; otherwise the
        // channels bundle is loaded.
        auto instance = loadBuiltPlugin (rate, blockSize, how.firstPlugIn ? getBuiltVst3Bundle() : getBuiltChannelsVst3Bundle());

        if (instance == nullptr)
            return {};

        const auto& parameters = instance->getParameters();

        for (int band = 1; band <= 4; ++band)
        {
            // The band under test takes bandOff and the other bands take othersOff, so the helpers
            // can isolate one band.
            const auto off = band == bandUnderTest ? how.bandOff : how.othersOff;
            // Values follow kind order 0 to 5. The first value is 0 when the band is off,
            // otherwise (6 + band) / 15, which is 8/15 for band 2. Only the band under test gets 1
            // in the last kind.
            const float values[] { off ? 0.0f : (6.0f + (float) band) / 15.0f,
                                   0.4f,
                                   0.9f - 0.2f * (float) band,
                                   0.2f + 0.15f * (float) band,
                                   (float) ((band - 1) % 5) * 0.25f,
                                   band == bandUnderTest ? 1.0f : 0.0f };

            for (int kind = 0; kind < 6; ++kind)
                parameters[hostIndex (band, kind)]->setValue (values[kind]);
        }

        if (! how.firstPlugIn)
            parameters[numBandParameters + bandUnderTest - 1]->setValue ((float) how.channels * 0.25f);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);

        // Integer division gives about one second of silence: 48000 / 512 = 93 blocks, with the
        // leftover 384 frames dropped.
        for (int i = 0; i < (int) rate / blockSize; ++i)
        {
            block.clear();
            instance->processBlock (block, midi);
        }

        juce::AudioBuffer<float> output (input);

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            // The last block may be short. A 1000-frame input, for example, runs as 512 and then
            // 488 frames.
            const auto length = std::min (blockSize, output.getNumSamples() - start);
            // This buffer refers to output's own channel data from start onwards, so processing
            // writes straight into output.
            juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, start, length);
            instance->processBlock (part, midi);
        }

        return output;
    }

    class ChannelsModuleRouting : public testing::TestWithParam<double>
    {
    protected:
        // The lambda captures the rate, so the shared routing helpers only choose the Render
        // setting and the input.
        const Renderer renderer = [rate = GetParam()] (const Render& how, const juce::AudioBuffer<float>& input)
        { return render (rate, how, input); };
    };

    TEST (ChannelsModuleIdentityTest, HostFindsTheSecondPlugInUnderItsOwnNameAndIds)
    {
        const auto firstDescription = describeBuiltPlugin();
        const auto secondDescription = describeBuiltPlugin (getBuiltChannelsVst3Bundle());

        EXPECT_EQ (secondDescription.name, "Tavrel Veltrane EQ MS");
        // Both plug-ins share manufacturer, category and version, but their ids and identifier
        // strings must differ so a host lists both.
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

    TEST_P (ChannelsModuleRouting, EveryBandOnStereoGivesTheFirstPlugInBitForBit)
    {
        // Each routing test passes this fixture's renderer and rate to a shared helper that runs
        // and compares the renders.
        expectStereoGivesTheFirstPlugIn (renderer, GetParam());
    }

    TEST_P (ChannelsModuleRouting, BandOnSideFedMonoGivesTheOutputWithThatBandOff)
    {
        expectSideOnMonoGivesTheBandOff (renderer, GetParam());
    }

    TEST_P (ChannelsModuleRouting, BandOnOneChannelLeavesTheOtherAsWithThatBandOff)
    {
        expectOneChannelLeavesTheOther (renderer, GetParam());
    }

    TEST_P (ChannelsModuleRouting, BandOnMidFedMonoGivesTheFirstPlugInsBandOnBothChannels)
    {
        expectMidOnMonoGivesTheFirstPlugIn (renderer, GetParam());
    }

    TEST_P (ChannelsModuleRouting, BandOnMidOrSideLeavesTheOtherPartAsExactArithmeticGivesIt)
    {
        expectMidOrSideLeavesTheOtherPartExact (renderer, GetParam());
    }

    INSTANTIATE_TEST_SUITE_P (Rates,
                              ChannelsModuleRouting,
                              testing::Values (44100.0, 48000.0, 96000.0),
                              [] (const testing::TestParamInfo<double>& info)
                              { return std::to_string ((int) info.param) + "Hz"; });
} // namespace
} // namespace veltrane::test
