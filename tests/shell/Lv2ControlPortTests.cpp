// The LV2 control ports of the second edition: its channels parameters as enumerations of the
// five names, after the ports the first edition has.

#include "engine/MainAudioProcessor.h"
#include "shell/Lv2ControlPort.h"

#include <gtest/gtest.h>

namespace
{
TEST (Lv2ControlPortsOfTheChannelsEdition, AreTheFirstEditionsThenAnEnumerationPerBand)
{
    // The default edition is the baseline for the 24 ports the channels edition must keep
    // unchanged.
    MainAudioProcessor first;
    MainAudioProcessor second (MainAudioProcessor::Edition::channels);
    const auto firstPorts = Lv2ControlPort::forProcessor (first);
    const auto ports = Lv2ControlPort::forProcessor (second);
    // The sizes are asserted first, so the indexed comparisons below stay in range.
    ASSERT_EQ (firstPorts.size(), 24u);
    ASSERT_EQ (ports.size(), 28u);

    // Each shared port is compared field by field, and its symbol goes into every failure message.
    for (size_t i = 0; i < firstPorts.size(); ++i)
    {
        EXPECT_EQ (ports[i].symbol, firstPorts[i].symbol);
        EXPECT_EQ (ports[i].minimum, firstPorts[i].minimum) << ports[i].symbol;
        EXPECT_EQ (ports[i].maximum, firstPorts[i].maximum) << ports[i].symbol;
        EXPECT_EQ (ports[i].defaultValue, firstPorts[i].defaultValue) << ports[i].symbol;
        EXPECT_EQ (ports[i].enumeration, firstPorts[i].enumeration) << ports[i].symbol;
    }

    const char* names[] { "Stereo", "Mid", "Side", "Left", "Right" };

    for (int band = 0; band < 4; ++band)
    {
        // The channels ports come right after the shared ones, at indexes 24 to 27 for bands 1 to
        // 4.
        const auto& port = ports[(size_t) (24 + band)];
        SCOPED_TRACE (port.symbol.toStdString());
        EXPECT_EQ (port.symbol, "channels" + juce::String (band + 1));
        EXPECT_EQ (port.name, "Channels " + juce::String (band + 1));
        EXPECT_TRUE (port.enumeration);
        EXPECT_TRUE (port.integer);
        EXPECT_FALSE (port.toggled);
        EXPECT_EQ (port.minimum, 0.0f);
        EXPECT_EQ (port.maximum, 4.0f);
        EXPECT_EQ (port.defaultValue, 0.0f);
        // This is an assert, so a short list stops the band before scalePoints is indexed out of
        // range.
        ASSERT_EQ (port.scalePoints.size(), 5u);

        for (int choice = 0; choice < 5; ++choice)
        {
            EXPECT_EQ (port.scalePoints[(size_t) choice].first, (float) choice);
            EXPECT_EQ (port.scalePoints[(size_t) choice].second, names[choice]);

            // Port value i is choice i, and back.
            const auto value = port.toParameterValue ((float) choice);
            // BandTable::channelsIndex must read the parameter value back as the same index, so
            // port value 3 stays "Left" all the way through.
            EXPECT_EQ (BandTable::channelsIndex (value), choice);
            EXPECT_EQ (port.toPortValue (value), (float) choice);
        }
    }
}
} // namespace
