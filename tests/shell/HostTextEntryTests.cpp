// The parameter texts as a host meets them, through the built VST3 module and JUCE's VST3
// hosting: what a host shows for a value, what a person types into the host's field, and
// which mode name a host shows for the value the engine runs.

#include "engine/MainAudioProcessor.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using namespace veltrane::test;

/** One hosted instance of the built module for all cases of a suite. */
class HostTextTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { plugin = veltrane::test::loadBuiltPlugin().release(); }
    static void TearDownTestSuite()
    {
        delete plugin;
        plugin = nullptr;
    }

    void SetUp() override { ASSERT_NE (plugin, nullptr); }

    static juce::AudioProcessorParameter& parameterAt (int index) { return *plugin->getParameters()[index]; }

    static inline juce::AudioPluginInstance* plugin = nullptr;
};

/** Values at and between the stored mode choices, at the ends, and where the texts change
    their form (1 kHz, 50 Hz, 30 Hz).
*/
const float tableOfValues[] = { 0.0f, 0.001f, 0.02f, 0.1f, 0.125f, 0.132f, 0.15f, 0.2f, 0.2001f, 0.25f, 0.3f, 0.33f, 0.375f,
                                0.4f, 0.4001f, 0.45f, 0.5f, 0.55f, 0.5663f, 0.6f, 0.6002f, 0.63f, 0.7f, 0.75f, 0.8f,
                                0.8002f, 0.875f, 0.9f, 0.95f, 0.99f, 0.999f, 1.0f };

TEST_F (HostTextTest, TypingTheShownTextGivesBackTheSameText)
{
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 25); // 24 band parameters and the framework's bypass

    // The table, and every thousandth of the range, where the texts change their form too.
    std::vector<float> values (std::begin (tableOfValues), std::end (tableOfValues));

    for (int i = 0; i <= 1000; ++i)
        values.push_back ((float) i / 1000.0f);

    for (auto* parameter : parameters)
    {
        for (const auto value : values)
        {
            const auto shown = parameter->getText (value, 128);
            const auto typedBack = parameter->getValueForText (shown);

            EXPECT_EQ (parameter->getText (typedBack, 128), shown)
                << parameter->getName (64) << " at " << value << " shows \"" << shown << "\", read back as " << typedBack;
        }
    }
}

struct TypedCase
{
    int index;
    const char* typed;
    double expected; // from the quantity's documented formula
};

std::ostream& operator<< (std::ostream& out, const TypedCase& c)
{
    return out << "parameter " << c.index << " \"" << c.typed << '"';
}

/** The value of a frequency in the engine's mapping 20 x 1000^value. */
double frequencyValue (double hertz)
{
    return std::log (hertz / 20.0) / std::log (1000.0);
}

/** The value of a bandwidth in the mapping 0.1 + 4.9 x value^2. */
double bandwidthValue (double octaves)
{
    return std::sqrt ((octaves - 0.1) / 4.9);
}

TEST_F (HostTextTest, TypedValuesAreTheValuesTheyName)
{
    for (const auto& c : { TypedCase { hostIndex (1, freq), "1 kHz", frequencyValue (1000.0) },
                           TypedCase { hostIndex (1, freq), "1000", frequencyValue (1000.0) },
                           TypedCase { hostIndex (2, freq), "1000 Hz", frequencyValue (1000.0) },
                           TypedCase { hostIndex (3, freq), "1k", frequencyValue (1000.0) },
                           TypedCase { hostIndex (4, freq), "5.0 kHz", frequencyValue (5000.0) },
                           TypedCase { hostIndex (1, freq), "10 Hz", 0.0 },
                           TypedCase { hostIndex (1, freq), "30 kHz", 1.0 },
                           TypedCase { hostIndex (1, drive), "40 %", 0.4 },
                           TypedCase { hostIndex (2, drive), "40", 0.4 },
                           TypedCase { hostIndex (3, drive), "25 %", 0.25 },
                           TypedCase { hostIndex (4, drive), "250 %", 1.0 },
                           TypedCase { hostIndex (1, width), "2.0 oct", bandwidthValue (2.0) },
                           TypedCase { hostIndex (2, width), "2", bandwidthValue (2.0) },
                           TypedCase { hostIndex (3, width), "0 oct", 0.0 },
                           TypedCase { hostIndex (1, boost), "0.6", 0.6 },
                           TypedCase { hostIndex (2, boost), "0.6 ", 0.6 },
                           TypedCase { hostIndex (3, boost), "7", 1.0 },
                           TypedCase { hostIndex (1, mode), "Tubes II", 0.5 },
                           TypedCase { hostIndex (2, mode), "tubes ii", 0.5 },
                           TypedCase { hostIndex (3, mode), "COMP.FAST", 0.75 },
                           TypedCase { hostIndex (4, mode), "Transistor", 0.0 },
                           TypedCase { hostIndex (1, mode), "comp.slow", 1.0 },
                           TypedCase { hostIndex (1, dark), "On", 1.0 },
                           TypedCase { hostIndex (2, dark), "Off", 0.0 } })
    {
        EXPECT_NEAR (parameterAt (c.index).getValueForText (c.typed), c.expected, 1.0e-6) << c;
    }
}

TEST_F (HostTextTest, TextThatNamesNothingLeavesTheValueWhereItWas)
{
    struct Case
    {
        int index;
        float value;
    };

    for (const auto& c : { Case { hostIndex (1, boost), 0.3f }, Case { hostIndex (2, drive), 0.7f }, Case { hostIndex (3, freq), 0.45f },
                           Case { hostIndex (4, width), 0.2f }, Case { hostIndex (1, mode), 0.75f } })
    {
        auto& parameter = parameterAt (c.index);
        parameter.setValueNotifyingHost (c.value);

        for (const auto* typed : { "", "garbage", "Tubes III", "1,5 dB", "5 apples", "nan", "inf", "--1", "k" })
            EXPECT_NEAR (parameter.getValueForText (typed), c.value, 1.0e-6) << parameter.getName (64) << " \"" << typed << '"';
    }
}

TEST_F (HostTextTest, TheModeAHostShowsIsTheModeThatRuns)
{
    const auto& names = BandTable::modeNameList();

    for (int band = 1; band <= 4; ++band)
    {
        auto& parameter = parameterAt (hostIndex (band, mode));

        for (const auto value : tableOfValues)
            EXPECT_EQ (parameter.getText (value, 128).toStdString(), names[(size_t) BandTable::modeIndex (value)])
                << "band " << band << " at " << value;

        // Every thousandth of the range: a host's generic slider reaches all of them.
        for (int i = 0; i <= 1000; ++i)
        {
            const auto value = (float) i / 1000.0f;
            ASSERT_EQ (parameter.getText (value, 128).toStdString(), names[(size_t) BandTable::modeIndex (value)]) << "band " << band << " at " << value;
        }
    }
}

TEST_F (HostTextTest, AHostOffersTheModesAsAListOfFiveSteps)
{
    const auto& names = BandTable::modeNameList();

    for (int band = 1; band <= 4; ++band)
    {
        SCOPED_TRACE ("band " + std::to_string (band));
        auto& parameter = parameterAt (hostIndex (band, mode));

        // JUCE's VST3 hosting reads the module's step count; a host builds its menu from it.
        EXPECT_TRUE (parameter.isDiscrete());
        ASSERT_EQ (parameter.getNumSteps(), 5);

        // The steps a host sends select the five modes in order, in the engine as in the text
        // the host lists.
        for (int step = 0; step < 5; ++step)
        {
            const auto value = (float) step / 4.0f;
            EXPECT_EQ (BandTable::modeIndex (value), step) << "at " << value;
            EXPECT_EQ (parameter.getText (value, 128).toStdString(), names[(size_t) step]);
        }
    }

    // The other parameters stay continuous.
    for (int band = 1; band <= 4; ++band)
        for (const auto kind : { boost, drive, freq, width })
            EXPECT_FALSE (parameterAt (hostIndex (band, kind)).isDiscrete()) << "band " << band << ", parameter " << (int) kind;
}

} // namespace
