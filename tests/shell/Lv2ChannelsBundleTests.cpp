// The second plug-in's LV2 bundle as LV2 hosts meet it: Debian's validator, its channels ports
// as lilv reads them, and the per-band channels measured through lilv at 44.1, 48 and 96 kHz
// against the first plug-in's bundle and against the same band switched off.

#include "shell/Lv2TestHost.h"
#include "support/RoutingMeasurements.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>

#include <string>

namespace veltrane::test
{
namespace
{
    using namespace routing;
    using Edition = Lv2Plugin::Edition;

    /** A render's control port values, in port units. */
    std::map<juce::String, float> controlsFor (const Render& how)
    {
        // Starts empty and gains one entry per control symbol for bands 1 to 4, plus at most one
        // channels entry.
        std::map<juce::String, float> controls;

        for (int band = 1; band <= 4; ++band)
        {
            const auto b = juce::String (band);
            // Only the band under test follows how.bandOff, and every other band follows
            // how.othersOff, so a render can switch off one band alone or everything but it.
            const auto off = band == bandUnderTest ? how.bandOff : how.othersOff;
            // A band that is off gets boost 0. A band that is on gets 6 plus its number, so band 2
            // gets 8.
            controls["boost" + b] = off ? 0.0f : 6.0f + (float) band;
            controls["drive" + b] = 40.0f;
            // Each band gets its own frequency: 8000, 2000, about 889 and 500 for bands 1 to 4.
            controls["freq" + b] = 8000.0f / (float) (band * band);
            controls["width" + b] = 0.5f + 0.5f * (float) band;
            // Bands 1 to 4 get modes 0 to 3, so no two bands share a mode.
            controls["mode" + b] = (float) ((band - 1) % 5);
            // Only the band under test gets dark set to 1.
            controls["dark" + b] = band == bandUnderTest ? 1.0f : 0.0f;
        }

        // Only the second plug-in gets a channels value. Lv2TestHost::run flags any control symbol
        // that names no input control port, and the first bundle has no channels ports.
        if (! how.firstPlugIn)
            controls["channels" + juce::String (bandUnderTest)] = (float) how.channels;

        return controls;
    }

    /** Both bundles, loaded once for a rate's measurements. */
    class Lv2ChannelsRouting : public testing::TestWithParam<double>
    {
    protected:
        // Each host copies its built bundle into a folder of its own and loads it through lilv
        // when it is constructed.
        Lv2TestHost first;
        Lv2TestHost second { Edition::channels };

        // Every render goes through lilv at the suite's rate in 500-frame runs, so longer inputs
        // span several run calls and a final shorter one.
        const Renderer renderer = [this] (const Render& how, const juce::AudioBuffer<float>& input)
        {
            Lv2TestHost::Run run;
            run.input = input;
            run.sampleRate = GetParam();
            run.blockSize = 500;
            run.controls = controlsFor (how);
            // The first plug-in renders when how.firstPlugIn is set, and the channels edition
            // renders otherwise.
            return (how.firstPlugIn ? first : second).run (run).output;
        };
    };
} // namespace

//==============================================================================
TEST (Lv2ChannelsBundle, ValidatesAgainstTheLv2SchemasWithoutErrors)
{
    // Runs lv2_validate over the bundle's top-level .ttl files.
    Lv2TestHost host (Edition::channels);
    const auto result = host.validate();
    // Both streams are joined so that every check can print the whole validator report when it
    // fails.
    const auto output = result.standardOutput + result.standardError;

    EXPECT_EQ (result.exitStatus, 0) << output;
    EXPECT_TRUE (output.contains ("Found 0 errors")) << output;
    EXPECT_FALSE (output.contains ("error:")) << output;
    EXPECT_FALSE (output.contains ("warning:")) << output;
}

TEST (Lv2ChannelsBundle, LilvFindsTheSecondPlugInWithItsChannelsMenus)
{
    // The first bundle is loaded here only to compare its URI and port count with the second's.
    Lv2TestHost first;
    Lv2TestHost host (Edition::channels);
    const auto* plugin = host.getPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* world = host.getWorld();

    auto* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Tavrel Veltrane EQ MS");
    lilv_node_free (name);

    // The two editions must have different plug-in URIs, or a host could not tell them apart.
    EXPECT_STRNE (lilv_node_as_uri (lilv_plugin_get_uri (plugin)), lilv_node_as_uri (lilv_plugin_get_uri (first.getPlugin())));

    // The first plug-in's ports, then the four channels lists, then enabled and latency.
    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), lilv_plugin_get_num_ports (first.getPlugin()) + 4);

    // These nodes are created once for all four bands and freed after the loop.
    auto* enumeration = lilv_new_uri (world, LV2_CORE__enumeration);
    auto* integer = lilv_new_uri (world, LV2_CORE__integer);

    for (int band = 1; band <= 4; ++band)
    {
        SCOPED_TRACE ("band " + std::to_string (band));
        // The symbol node is only needed for the lookup, so it is freed straight away. The port it
        // finds belongs to the plug-in.
        auto* symbol = lilv_new_string (world, ("channels" + std::to_string (band)).c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);

        auto* portName = lilv_port_get_name (plugin, port);
        EXPECT_EQ (juce::String (lilv_node_as_string (portName)), "Channels " + juce::String (band));
        lilv_node_free (portName);

        EXPECT_TRUE (lilv_port_has_property (plugin, port, enumeration));
        EXPECT_TRUE (lilv_port_has_property (plugin, port, integer));

        // Each range node lilv returns belongs to the caller, so all three are freed below.
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        EXPECT_EQ (lilv_node_as_float (defaultValue), 0.0f);
        EXPECT_EQ (lilv_node_as_float (minimum), 0.0f);
        EXPECT_EQ (lilv_node_as_float (maximum), 4.0f);
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);

        // Keying the labels by value makes the check independent of the order lilv lists scale
        // points in, and a duplicate value would drop a label and fail the comparison.
        std::map<float, juce::String> labels;
        auto* points = lilv_port_get_scale_points (plugin, port);

        LILV_FOREACH (scale_points, i, points)
        {
            const auto* point = lilv_scale_points_get (points, i);
            labels[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
        }

        lilv_scale_points_free (points);
        EXPECT_EQ (labels, (std::map<float, juce::String> { { 0.0f, "Stereo" }, { 1.0f, "Mid" }, { 2.0f, "Side" }, { 3.0f, "Left" }, { 4.0f, "Right" } }));
    }

    lilv_node_free (enumeration);
    lilv_node_free (integer);
}

TEST_P (Lv2ChannelsRouting, EveryBandOnStereoGivesTheFirstPlugInBitForBit)
{
    expectStereoGivesTheFirstPlugIn (renderer, GetParam());
}

TEST_P (Lv2ChannelsRouting, BandOnSideFedMonoGivesTheOutputWithThatBandOff)
{
    expectSideOnMonoGivesTheBandOff (renderer, GetParam());
}

TEST_P (Lv2ChannelsRouting, BandOnOneChannelLeavesTheOtherAsWithThatBandOff)
{
    expectOneChannelLeavesTheOther (renderer, GetParam());
}

TEST_P (Lv2ChannelsRouting, BandOnMidFedMonoGivesTheFirstPlugInsBandOnBothChannels)
{
    expectMidOnMonoGivesTheFirstPlugIn (renderer, GetParam());
}

TEST_P (Lv2ChannelsRouting, BandOnMidOrSideLeavesTheOtherPartAsExactArithmeticGivesIt)
{
    expectMidOrSideLeavesTheOtherPartExact (renderer, GetParam());
}

// The suite is instantiated once per rate and named by the whole-hertz rate, for example
// "44100Hz".
INSTANTIATE_TEST_SUITE_P (Rates,
                          Lv2ChannelsRouting,
                          testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const testing::TestParamInfo<double>& info)
                          { return std::to_string ((int) info.param) + "Hz"; });
} // namespace veltrane::test
