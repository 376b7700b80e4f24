// The second plug-in's CLAP file in our CLAP host: its descriptor beside the first plug-in's, its
// channels lists with their names, and the per-band channels measured at 44.1, 48 and 96 kHz
// against the first plug-in's CLAP file and against the same band switched off.

#include "shell/ClapTestHost.h"
#include "support/HostedPlugin.h"
#include "support/RoutingMeasurements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace veltrane::test
{
namespace
{
    using namespace routing;

    // The renderer passes one of these ids to open the plug-in in the matching file; the second id
    // is also the one the descriptor and every preset must carry.
    constexpr const char* firstPluginId = "com.tavrel.veltrane-eq";
    constexpr const char* secondPluginId = "com.tavrel.veltrane-eq-ms";
    // The four bands' six parameters each take host indices 0 to 23, so the second plug-in's
    // channels list for band b sits at index 24 + b - 1, as the parameter test reads it.
    constexpr int numBandParameters = 24;

    /** A render's values by host index, normalised. */
    std::map<int, double> settingsFor (const Render& how)
    {
        // Keyed by host index, so the renderer sends its values in host-index order.
        std::map<int, double> settings;

        // Each band gets six values in kind order 0 to 5, which hostIndex places in that band's
        // group.
        for (int band = 1; band <= 4; ++band)
        {
            // The band under test follows how.bandOff and every other band follows how.othersOff;
            // an off band gets 0 for kind 0 and keeps its other five values.
            const auto off = band == bandUnderTest ? how.bandOff : how.othersOff;
            // For band 2, not off and not under test, this gives 8/15, 0.4, 0.5, 0.5, 0.25 and 0.
            // Kind 4 is 0, 0.25, 0.5 and 0.75 for bands 1 to 4, so a stepped parameter with a
            // maximum of 4 becomes steps 0 to 3. Only the band under test has kind 5 at 1.
            const double values[] { off ? 0.0 : (6.0 + band) / 15.0, 0.4, 0.9 - 0.2 * band, 0.2 + 0.15 * band, ((band - 1) % 5) * 0.25, band == bandUnderTest ? 1.0 : 0.0 };

            for (int kind = 0; kind < 6; ++kind)
                settings[hostIndex (band, kind)] = values[kind];
        }

        // Only the second plug-in has channels lists. how.channels 0 to 4 becomes 0 to 1 in
        // quarters; the renderer turns 2 into 0.5 and then step 2, "Side". The other bands' lists
        // are not set, so a fresh instance leaves them at their default step 0, "Stereo".
        if (! how.firstPlugIn)
            settings[numBandParameters + bandUnderTest - 1] = how.channels * 0.25;

        return settings;
    }

    /** Both files opened once for a rate's measurements. */
    class ClapChannelsRouting : public testing::TestWithParam<double>
    {
    protected:
        ClapTestHost first { getBuiltClapFile() };
        ClapTestHost second { getBuiltChannelsClapFile() };

        /** A fresh instance given the values before it is activated (a stepped parameter's
            CLAP value is its step), then the input in blocks of 512.
        */
        const Renderer renderer = [this] (const Render& how, const juce::AudioBuffer<float>& input)
        {
            // A new instance for each render, so no values or filter state carry over from an
            // earlier render.
            ClapTestHost::Instance instance (how.firstPlugIn ? first : second, how.firstPlugIn ? firstPluginId : secondPluginId);

            // gtest's ASSERT macros cannot stand in a lambda that returns a buffer, so a failure
            // here returns an empty buffer.
            if (instance.get() == nullptr)
                return juce::AudioBuffer<float>();

            std::vector<ClapTestHost::ParamEvent> values;

            for (const auto& [index, normalised] : settingsFor (how))
            {
                // The event needs the parameter's CLAP id and range, which are looked up by host
                // index.
                const auto info = instance.paramInfo ((uint32_t) index);
                const auto stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
                // A stepped parameter gets its rounded step, for example 0.75 on a list from 0 to
                // 4 becomes 3, "Left". Any other value is sent unchanged, which matches only a
                // range from 0 to 1.
                values.push_back ({ 0, info.id, stepped ? std::round (normalised * info.max_value) : normalised });
            }

            // The values are flushed while the instance is still inactive, so they are in place
            // before activate and before the first processed frame.
            instance.flushValues (values);

            // The maximum block length of 512 matches the block length that render uses below.
            if (! instance.activate (GetParam(), 512))
                return juce::AudioBuffer<float>();

            // No events here: every value was set by the flush.
            return instance.render (input, 512, {});
        };
    };
} // namespace

TEST (ClapChannels, TheFileHoldsTheSecondPlugInUnderItsOwnId)
{
    ClapTestHost host (getBuiltChannelsClapFile());
    ASSERT_TRUE (host.isOpen()) << host.getError();
    // The channels file's factory holds exactly one plug-in, so index 0 below is that plug-in.
    ASSERT_EQ (host.getFactory().get_plugin_count (&host.getFactory()), 1u);

    const auto* descriptor = host.getFactory().get_plugin_descriptor (&host.getFactory(), 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_STREQ (descriptor->id, secondPluginId);
    EXPECT_STREQ (descriptor->name, "Tavrel Veltrane EQ MS");
    EXPECT_STREQ (descriptor->vendor, "Tavrel");
}

TEST (ClapChannels, PresetDiscoveryListsTheSecondPlugInsFactoryPresets)
{
    ClapTestHost host (getBuiltChannelsClapFile());
    const auto found = host.discoverPresets();
    ASSERT_TRUE (found.hasFactory);
    EXPECT_EQ (found.errors, std::vector<std::string>());
    // Exactly one provider, named after the second plug-in's id.
    EXPECT_EQ (found.providerIds, std::vector<std::string> { "com.tavrel.veltrane-eq-ms.factory-presets" });

    std::vector<std::string> names;

    for (const auto& preset : found.presets)
    {
        names.push_back (preset.name);
        // Each preset names only the CLAP plug-in with the second id, so none of them points at
        // the first plug-in.
        EXPECT_EQ (preset.pluginIds, (std::vector<std::pair<std::string, std::string>> { { "clap", secondPluginId } }));
    }

    // Sorted so the check does not depend on the order in which the provider lists its presets.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string> { "Centre Glue", "Left Guitar Bite", "Mid Warmth", "Right Guitar Body", "Side Air", "Wide Presence" }));
}

TEST (ClapChannels, ChannelsParametersAreSteppedListsWithTheirNames)
{
    ClapTestHost host (getBuiltChannelsClapFile());
    ClapTestHost::Instance instance (host, secondPluginId);
    ASSERT_NE (instance.get(), nullptr);

    // The 24 band parameters, the four channels lists, the bypass switch.
    ASSERT_EQ (instance.paramCount(), (uint32_t) numBandParameters + 4 + 1);
    const char* names[] { "Stereo", "Mid", "Side", "Left", "Right" };

    for (int band = 1; band <= 4; ++band)
    {
        SCOPED_TRACE ("band " + std::to_string (band));
        // The list for band b follows the 24 band parameters, at index 23 + b.
        const auto info = instance.paramInfo ((uint32_t) (numBandParameters + band - 1));
        EXPECT_EQ (std::string (info.name), "Channels " + std::to_string (band));
        EXPECT_NE (info.flags & CLAP_PARAM_IS_STEPPED, 0u);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, 4.0);
        EXPECT_EQ (info.default_value, 0.0);

        // Each of the five steps must round-trip: step to text and text back to the same step;
        // step 0, "Stereo", is also the default.
        for (int step = 0; step < 5; ++step)
        {
            EXPECT_EQ (instance.paramText (info.id, step), names[step]);
            EXPECT_EQ (instance.paramValueForText (info.id, names[step]), (double) step);
        }
    }
}

TEST_P (ClapChannelsRouting, EveryBandOnStereoGivesTheFirstPlugInBitForBit)
{
    expectStereoGivesTheFirstPlugIn (renderer, GetParam());
}

TEST_P (ClapChannelsRouting, BandOnSideFedMonoGivesTheOutputWithThatBandOff)
{
    expectSideOnMonoGivesTheBandOff (renderer, GetParam());
}

TEST_P (ClapChannelsRouting, BandOnOneChannelLeavesTheOtherAsWithThatBandOff)
{
    expectOneChannelLeavesTheOther (renderer, GetParam());
}

TEST_P (ClapChannelsRouting, BandOnMidFedMonoGivesTheFirstPlugInsBandOnBothChannels)
{
    expectMidOnMonoGivesTheFirstPlugIn (renderer, GetParam());
}

TEST_P (ClapChannelsRouting, BandOnMidOrSideLeavesTheOtherPartAsExactArithmeticGivesIt)
{
    expectMidOrSideLeavesTheOtherPartExact (renderer, GetParam());
}

// Each instance is named from its rate, such as "44100Hz"; the int cast drops the fraction, which
// none of these rates has.
INSTANTIATE_TEST_SUITE_P (Rates,
                          ClapChannelsRouting,
                          testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const testing::TestParamInfo<double>& info)
                          { return std::to_string ((int) info.param) + "Hz"; });
} // namespace veltrane::test
