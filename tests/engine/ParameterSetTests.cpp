/*
 * Pins the band parameters as the processor holds them and as a host sees them when it loads the
 * built plug-in. expectedParameters builds the 24 expected entries in host order. The processor's
 * list is compared with it, along with the per-band arrays that must point at the same objects,
 * and the initial contents of filters, dark filters, compressors and meters are checked. The
 * host-side checks load the plug-in through loadBuiltPlugin, where a bypass parameter follows the
 * 24, and cover value texts and the reading of typed text.
 */
#include "engine/MainAudioProcessor.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** What a host should find for one parameter right after construction. */
struct ExpectedParameter
{
    juce::String id;
    juce::String name;
    float defaultValue;
    // The value as text right after construction.
    juce::String text;
};

/** The 24 band parameters in host order: six per band, band 1 first. */
std::vector<ExpectedParameter> expectedParameters()
{
    const char* modeTexts[] = { "Transistor", "Tubes I", "Tubes I", "Tubes II" };
    const float modeDefaults[] = { 0.0f, 0.25f, 0.25f, 0.5f };
    const float freqDefaults[] = { 0.8f, 0.6f, 0.4f, 0.2f };

    // 20 * 1000^v Hz: about 5024, 1262, 317 and 79.6 Hz.
    const char* freqTexts[] = { "5.0 kHz", "1.3 kHz", "317 Hz", "80 Hz" };

    std::vector<ExpectedParameter> result;

    for (int band = 0; band < 4; ++band)
    {
        const auto n = juce::String (band + 1);
        // The boost text ends in a space, and texts are compared exactly.
        result.push_back ({ "boost" + n, "Boost " + n, 0.0f, "0.0 " });
        result.push_back ({ "drive" + n, "Drive " + n, 0.25f, "25 %" });
        result.push_back ({ "freq" + n, "Frequency " + n, freqDefaults[band], freqTexts[band] });
        result.push_back ({ "width" + n, "Bandwidth " + n, 0.63f, "2.0 oct" });
        result.push_back ({ "mode" + n, "Mode " + n, modeDefaults[band], modeTexts[band] });
        result.push_back ({ "dark" + n, "Dark " + n, 0.0f, "Off" });
    }

    return result;
}

//==============================================================================
TEST (ParameterSet, ProcessorHoldsTheBandParametersInHostOrder)
{
    MainAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto expected = expectedParameters();
    // Asserted so the loop below never indexes past the list.
    ASSERT_EQ (parameters.size(), 24);

    for (int i = 0; i < 24; ++i)
    {
        const auto& e = expected[(size_t) i];
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);

        EXPECT_EQ (withId->paramID, e.id) << "index " << i;
        EXPECT_EQ (withId->getVersionHint(), 0) << e.id;
        EXPECT_EQ (parameters[i]->getName (100), e.name) << e.id;
        EXPECT_FLOAT_EQ (parameters[i]->getDefaultValue(), e.defaultValue) << e.id;
        // Right after construction each value equals its default.
        EXPECT_FLOAT_EQ (parameters[i]->getValue(), e.defaultValue) << e.id;
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), e.text) << e.id;
    }

    // The per-band arrays point at the same objects, band n at index n - 1.
    for (size_t band = 0; band < 4; ++band)
    {
        const auto first = (int) band * 6;
        EXPECT_EQ (processor.boostParameters[band], parameters[first + 0]);
        EXPECT_EQ (processor.driveParameters[band], parameters[first + 1]);
        EXPECT_EQ (processor.frequencyParameters[band], parameters[first + 2]);
        EXPECT_EQ (processor.bandwidthParameters[band], parameters[first + 3]);
        EXPECT_EQ (processor.modeParameters[band], parameters[first + 4]);
        EXPECT_EQ (processor.darkParameters[band], parameters[first + 5]);

        EXPECT_EQ (processor.boostParameters[band]->format, juce::linear);
        EXPECT_EQ (processor.driveParameters[band]->format, juce::percent);
        EXPECT_EQ (processor.frequencyParameters[band]->format, juce::frequency);
        EXPECT_EQ (processor.bandwidthParameters[band]->format, juce::octaves);
        EXPECT_EQ (processor.modeParameters[band]->format, juce::modeList);
        EXPECT_EQ (processor.modeParameters[band]->modeNames, BandTable::modeNameList());
        // Five modes, matching the five texts from Transistor to Comp.slow.
        EXPECT_EQ (processor.modeParameters[band]->numModes, 5);
        EXPECT_EQ (processor.frequencyParameters[band]->displayMin, 20.0f);
        EXPECT_EQ (processor.frequencyParameters[band]->displayMax, 20000.0f);
        EXPECT_EQ (processor.boostParameters[band]->displayMax, 1.0f);
    }
}

TEST (ParameterSet, BandRecordsAndMetersStartAtTheirInitialValues)
{
    MainAudioProcessor processor;

    for (size_t band = 0; band < 4; ++band)
    {
        const auto& filter = processor.bandFilters[band];

        // Every coefficient starts at zero.
        for (const auto value : { filter.b0, filter.b1, filter.b2, filter.a0, filter.a1, filter.a2 })
            EXPECT_EQ (value, 0.0f) << "band " << band;

        for (const auto value : { filter.left.x1, filter.left.x2, filter.left.bell1, filter.left.bell2,
                                  filter.right.x1, filter.right.x2, filter.right.bell1, filter.right.bell2 })
            EXPECT_EQ (value, 0.0) << "band " << band;

        const auto& dark = processor.darkFilters[band];
        // With coeff 1 and complement 0 the dark stage's update, input * coeff + complement *
        // state, passes its input through unchanged.
        EXPECT_EQ (dark.coeff, 1.0f);
        EXPECT_EQ (dark.complement, 0.0f);
        EXPECT_EQ (dark.state[0], 0.0f);
        EXPECT_EQ (dark.state[1], 0.0f);

        for (const auto* compressor : { &processor.fastCompressors[band], &processor.slowCompressors[band] })
        {
            // With gain 0.5, wet 0.75, dry 0.5 and makeup 1, the output factor (wet * gain + dry)
            // * makeup starts at 0.875.
            EXPECT_EQ (compressor->threshold, 1.0f);
            EXPECT_EQ (compressor->attack, 1.0f);
            EXPECT_EQ (compressor->gain[0], 0.5f);
            EXPECT_EQ (compressor->gain[1], 0.5f);
            EXPECT_EQ (compressor->release, 1.0f);
            EXPECT_EQ (compressor->wet, 0.75f);
            EXPECT_EQ (compressor->dry, 0.5f);
            EXPECT_EQ (compressor->makeup, 1.0f);
        }

        EXPECT_EQ (processor.meters.bandEnergySum[band].load(), 0.0f);
        EXPECT_EQ (processor.meters.distortionEnergySum[band].load(), 0.0f);
        EXPECT_EQ (processor.meters.meterSampleCount[band].load(), 0);
    }
}

TEST (ParameterSet, HostListsTheBandParametersThenTheBypass)
{
    // A null result means the built plug-in could not be loaded, and the test stops there.
    auto plugin = veltrane::test::loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    const auto expected = expectedParameters();
    // 24 band parameters plus the bypass.
    ASSERT_EQ (parameters.size(), 25);

    for (int i = 0; i < 24; ++i)
    {
        const auto& e = expected[(size_t) i];
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);

        // Through VST3 the identifier reaches the host as the framework's parameter number
        // derived from it.
        const auto number = (juce::uint32) e.id.hashCode() & 0x7fffffffu;
        // The number is compared as its decimal text.
        EXPECT_EQ (parameter->getParameterID(), juce::String (number)) << e.id;

        EXPECT_EQ (parameter->getName (128), e.name) << "index " << i;
        // Compared within a tolerance, since the value reaches the host through its own parameter
        // interface.
        EXPECT_NEAR (parameter->getDefaultValue(), e.defaultValue, 1.0e-6) << e.id;
        EXPECT_NEAR (parameter->getValue(), e.defaultValue, 1.0e-6) << e.id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), e.text) << e.id;
    }

    EXPECT_EQ (parameters[24], plugin->getBypassParameter());
}

TEST (ParameterSet, HostTextsFollowTheValue)
{
    auto plugin = veltrane::test::loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 25);

    struct Case
    {
        int index;
        float value;
        const char* text;
    };

    // All band 1: indexes 0 to 5 are boost, drive, frequency, bandwidth, mode and dark. Frequency
    // 0.5 is 20 * 1000^0.5, about 632.5 Hz, shown as "632 Hz".
    for (const auto& c : { Case { 0, 0.5f, "0.5 " }, Case { 1, 1.0f, "100 %" }, Case { 2, 0.5f, "632 Hz" },
                           Case { 2, 1.0f, "20 kHz" }, Case { 2, 0.0f, "20.0 Hz" }, Case { 3, 1.0f, "5.0 oct" },
                           Case { 4, 0.75f, "Comp.fast" }, Case { 4, 1.0f, "Comp.slow" }, Case { 5, 1.0f, "On" } })
        EXPECT_EQ (parameters[c.index]->getText (c.value, 128), c.text) << "index " << c.index << " at " << c.value;

    // Typed text is read as the quantity it names: 5 kHz is 20 * 1000^v Hz.
    EXPECT_NEAR (parameters[2]->getValueForText ("5 kHz"), std::log (250.0) / std::log (1000.0), 1.0e-6);

    // The dark switch reads On and Off in any case; anything else leaves it as it is.
    struct SwitchCase
    {
        float current;
        const char* text;
        float expected;
    };

    for (const auto& c : { SwitchCase { 0.0f, "On", 1.0f }, SwitchCase { 0.0f, " on ", 1.0f }, SwitchCase { 1.0f, "OFF", 0.0f },
                           SwitchCase { 1.0f, "0", 0.0f }, SwitchCase { 0.0f, "1", 1.0f }, SwitchCase { 1.0f, "maybe", 1.0f },
                           SwitchCase { 0.0f, "maybe", 0.0f }, SwitchCase { 1.0f, "", 1.0f } })
    {
        // The current value is set first, because unreadable text must leave it unchanged.
        parameters[5]->setValueNotifyingHost (c.current);
        // Compared exactly, since On and Off must give exactly 1 and 0.
        EXPECT_EQ (parameters[5]->getValueForText (c.text), c.expected) << "'" << c.text << "' at " << c.current;
    }
}

} // namespace
