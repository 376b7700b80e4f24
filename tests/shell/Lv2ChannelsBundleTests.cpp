// The second plug-in's LV2 bundle as LV2 hosts meet it: Debian's validator, its channels ports
// as lilv reads them, and the per-band channels measured through lilv at 44.1, 48 and 96 kHz
// against the first plug-in's bundle and against the same band switched off.

#include "shell/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>

#include <cmath>
#include <string>

namespace veltrane::test
{
namespace
{
    using Edition = Lv2Plugin::Edition;

    /** The band each measurement routes (band 2); the others stay on "Stereo". */
    constexpr int bandUnderTest = 2;

    /** The port values of the channels list, in its order. */
    enum Channels
    {
        stereo = 0,
        mid,
        side,
        left,
        right
    };

    /** Every band set up in port units (band b in mode b - 1, band 2 dark, drive 40 %), band 2
        on channels or off (0 dB), the other bands on or off.
    */
    std::map<juce::String, float> controlsFor (Channels channels, bool bandOff, bool othersOff, bool withChannels)
    {
        std::map<juce::String, float> controls;

        for (int band = 1; band <= 4; ++band)
        {
            const auto b = juce::String (band);
            const auto off = band == bandUnderTest ? bandOff : othersOff;
            controls["boost" + b] = off ? 0.0f : 6.0f + (float) band;
            controls["drive" + b] = 40.0f;
            controls["freq" + b] = 8000.0f / (float) (band * band);
            controls["width" + b] = 0.5f + 0.5f * (float) band;
            controls["mode" + b] = (float) ((band - 1) % 5);
            controls["dark" + b] = band == bandUnderTest ? 1.0f : 0.0f;
        }

        if (withChannels)
            controls["channels" + juce::String (bandUnderTest)] = (float) channels;

        return controls;
    }

    /** Noise from -40 to +6 dBFS in four parts; the same on both channels when mono. */
    juce::AudioBuffer<float> testSignal (double rate, bool mono, float gain = 1.0f)
    {
        const auto part = (int) (rate / 40.0);
        const float levels[] { 0.01f, 0.3f, 1.0f, 2.0f };
        juce::AudioBuffer<float> signal (2, 4 * part);
        juce::Random random (91);

        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const auto l = (random.nextFloat() * 2.0f - 1.0f) * levels[i / part] * gain;
            const auto r = (random.nextFloat() * 2.0f - 1.0f) * levels[i / part] * gain;
            signal.setSample (0, i, l);
            signal.setSample (1, i, mono ? l : r);
        }

        return signal;
    }

    /** The samples at which one channel of a and b differ, or -1 where a run gave nothing. */
    int differingSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
    {
        if (a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
            return -1;

        auto count = 0;

        for (int i = 0; i < a.getNumSamples(); ++i)
            count += a.getSample (channel, i) != b.getSample (channel, i) ? 1 : 0;

        return count;
    }

    /** The two bundles loaded once for a rate's measurements. */
    class Lv2ChannelsRouting : public testing::TestWithParam<double>
    {
    protected:
        juce::AudioBuffer<float> runFirst (const juce::AudioBuffer<float>& input)
        {
            return first.run (request (input, controlsFor (stereo, false, false, false))).output;
        }

        juce::AudioBuffer<float> runSecond (const juce::AudioBuffer<float>& input, Channels channels, bool bandOff = false, bool othersOff = false)
        {
            return second.run (request (input, controlsFor (channels, bandOff, othersOff, true))).output;
        }

        Lv2TestHost::Run request (const juce::AudioBuffer<float>& input, std::map<juce::String, float> controls) const
        {
            Lv2TestHost::Run run;
            run.input = input;
            run.sampleRate = GetParam();
            run.blockSize = 500;
            run.controls = std::move (controls);
            return run;
        }

        Lv2TestHost first;
        Lv2TestHost second { Edition::channels };
    };
} // namespace

//==============================================================================
TEST (Lv2ChannelsBundle, ValidatesAgainstTheLv2SchemasWithoutErrors)
{
    Lv2TestHost host (Edition::channels);
    juce::StringArray commandLine { "lv2_validate" };

    for (const auto& file : host.getBundle().findChildFiles (juce::File::findFiles, false, "*.ttl"))
        commandLine.add (file.getFullPathName());

    ASSERT_GE (commandLine.size(), 4) << commandLine.joinIntoString (" ");

    const auto result = runCommand (commandLine);
    const auto output = result.standardOutput + result.standardError;

    EXPECT_EQ (result.exitStatus, 0) << output;
    EXPECT_TRUE (output.contains ("Found 0 errors")) << output;
    EXPECT_FALSE (output.contains ("error:")) << output;
    EXPECT_FALSE (output.contains ("warning:")) << output;
}

TEST (Lv2ChannelsBundle, LilvFindsTheSecondPlugInWithItsChannelsMenus)
{
    Lv2TestHost first;
    Lv2TestHost host (Edition::channels);
    const auto* plugin = host.getPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* world = host.getWorld();

    auto* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Tavrel Veltrane EQ MS");
    lilv_node_free (name);

    EXPECT_STRNE (lilv_node_as_uri (lilv_plugin_get_uri (plugin)), lilv_node_as_uri (lilv_plugin_get_uri (first.getPlugin())));

    // The first plug-in's ports, then the four channels lists, then enabled and latency.
    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), lilv_plugin_get_num_ports (first.getPlugin()) + 4);

    auto* enumeration = lilv_new_uri (world, LV2_CORE__enumeration);
    auto* integer = lilv_new_uri (world, LV2_CORE__integer);

    for (int band = 1; band <= 4; ++band)
    {
        SCOPED_TRACE ("band " + std::to_string (band));
        auto* symbol = lilv_new_string (world, ("channels" + std::to_string (band)).c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);

        auto* portName = lilv_port_get_name (plugin, port);
        EXPECT_EQ (juce::String (lilv_node_as_string (portName)), "Channels " + juce::String (band));
        lilv_node_free (portName);

        EXPECT_TRUE (lilv_port_has_property (plugin, port, enumeration));
        EXPECT_TRUE (lilv_port_has_property (plugin, port, integer));

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        EXPECT_EQ (lilv_node_as_float (defaultValue), 0.0f);
        EXPECT_EQ (lilv_node_as_float (minimum), 0.0f);
        EXPECT_EQ (lilv_node_as_float (maximum), 4.0f);
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);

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
    const auto input = testSignal (GetParam(), false);
    const auto expected = runFirst (input);
    const auto output = runSecond (input, stereo);

    EXPECT_EQ (differingSamples (output, expected, 0), 0);
    EXPECT_EQ (differingSamples (output, expected, 1), 0);
}

TEST_P (Lv2ChannelsRouting, BandOnSideFedMonoGivesTheOutputWithThatBandOff)
{
    const auto input = testSignal (GetParam(), true);
    const auto expected = runSecond (input, stereo, true);
    const auto output = runSecond (input, side);

    EXPECT_EQ (differingSamples (output, expected, 0), 0);
    EXPECT_EQ (differingSamples (output, expected, 1), 0);
}

TEST_P (Lv2ChannelsRouting, BandOnOneChannelLeavesTheOtherAsWithThatBandOff)
{
    const auto input = testSignal (GetParam(), false);
    const auto bandOff = runSecond (input, stereo, true);

    for (const auto [channels, untouched] : { std::pair { left, 1 }, std::pair { right, 0 } })
    {
        SCOPED_TRACE (channels == left ? "Left" : "Right");
        const auto output = runSecond (input, channels);

        EXPECT_EQ (differingSamples (output, bandOff, untouched), 0);
        EXPECT_GT (differingSamples (output, bandOff, 1 - untouched), input.getNumSamples() / 2);
    }
}

TEST_P (Lv2ChannelsRouting, BandOnMidFedMonoGivesTheFirstPlugInsBandOnBothChannels)
{
    const auto input = testSignal (GetParam(), true);
    const auto expected = runFirst (input);
    const auto output = runSecond (input, mid);

    EXPECT_EQ (differingSamples (output, expected, 0), 0);
    EXPECT_EQ (differingSamples (output, expected, 1), 0);
}

TEST_P (Lv2ChannelsRouting, BandOnMidOrSideLeavesTheOtherPartAsExactArithmeticGivesIt)
{
    // The other bands off, and the signal at -14 dBFS peak, as in the VST3 module's test.
    const auto input = testSignal (GetParam(), false, 0.1f);
    const auto bandOff = runSecond (input, stereo, true, true);

    for (const auto channels : { mid, side })
    {
        SCOPED_TRACE (channels == mid ? "Mid" : "Side");
        const auto output = runSecond (input, channels, false, true);
        ASSERT_EQ (output.getNumSamples(), bandOff.getNumSamples());

        const auto sign = channels == mid ? -1.0 : 1.0;
        auto worst = 0.0;

        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto before = ((double) bandOff.getSample (0, i) + sign * (double) bandOff.getSample (1, i)) / 2.0;
            const auto after = ((double) output.getSample (0, i) + sign * (double) output.getSample (1, i)) / 2.0;
            worst = std::max (worst, std::abs (after - before));
        }

        EXPECT_LE (worst, 1.0e-7);
        EXPECT_GT (differingSamples (output, bandOff, 0), input.getNumSamples() / 2);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          Lv2ChannelsRouting,
                          testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const testing::TestParamInfo<double>& info)
                          { return std::to_string ((int) info.param) + "Hz"; });
} // namespace veltrane::test
