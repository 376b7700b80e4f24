// The --set value forms, parsed against the parameters of the built module as JUCE's VST3
// hosting presents them.

#include "CommandError.h"
#include "ParameterValueParser.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using veltrane::cli::CommandError;
using veltrane::cli::ParameterValueParser;

using namespace veltrane::test;

// One accepted form: the identifier and text given to the parser, the host index of the parameter
// they address, and the normalised 0..1 value the parser must return.
struct ValueCase
{
    const char* identifier;
    int index;
    // The text as typed after the equals sign. The cases below show that surrounding spaces are
    // trimmed, and that unit and choice names match in any case, as in "20KHZ" and "tubes ii".
    const char* text;
    // The cases encode each mapping. Boost is linear over 0..15 dB, so 9 dB gives 9/15 = 0.6.
    // Frequency is logarithmic over 20 Hz..20 kHz, so 1200 Hz gives ln(60)/ln(1000) ≈ 0.593. Width
    // is the square root of its place in 0.1..5 oct, so 2.5 oct gives sqrt(2.4/4.9) ≈ 0.700.
    double expected;
};

// Lets gtest print a case as identifier=text in failure messages instead of as raw bytes.
std::ostream& operator<< (std::ostream& stream, const ValueCase& c)
{
    return stream << c.identifier << "=" << c.text;
}

/** One hosted instance of the built module for all cases of a suite. */
template <typename Case>
class HostedParameterTest : public ::testing::TestWithParam<Case>
{
protected:
    // Runs once per suite. Each instantiation of this template, one per case type, therefore hosts
    // its own instance. release() hands ownership to the static pointer, and TearDownTestSuite
    // deletes it.
    static void SetUpTestSuite() { plugin = veltrane::test::loadBuiltPlugin().release(); }
    static void TearDownTestSuite()
    {
        delete plugin;
        // Reset so that parameterAt reports a missing instance rather than reading a deleted one.
        plugin = nullptr;
    }

    /** The hosted parameter at a host index; fails the test when there is none. */
    static juce::AudioProcessorParameter* parameterAt (int index)
    {
        EXPECT_NE (plugin, nullptr);
        // JUCE's Array subscript returns nullptr for an index out of range, so a wrong host index
        // ends in the expectation below rather than an invalid access.
        auto* parameter = plugin != nullptr ? plugin->getParameters()[index] : nullptr;
        EXPECT_NE (parameter, nullptr) << "no parameter at " << index;
        return parameter;
    }

    // Shared by every case of one suite. It stays null before SetUpTestSuite and after
    // TearDownTestSuite.
    static inline juce::AudioPluginInstance* plugin = nullptr;
};

using ParameterValueParserTest = HostedParameterTest<ValueCase>;

TEST_P (ParameterValueParserTest, GivesTheNormalisedValue)
{
    const auto& c = this->GetParam();
    auto* parameter = parameterAt (c.index);
    // parameterAt only records its failures with EXPECT. This ASSERT ends the case before a null
    // parameter is dereferenced.
    ASSERT_NE (parameter, nullptr);

    // The 1e-6 tolerance absorbs rounding in the logarithmic and square-root mappings.
    EXPECT_NEAR (ParameterValueParser::parse (*parameter, c.identifier, c.text), c.expected, 1.0e-6);
}

// Mode cases step by 0.25 over five choices, from Transistor at 0 to Comp.slow at 1. The switch
// reads On as 1 and off as 0.
INSTANTIATE_TEST_SUITE_P (
    Forms, ParameterValueParserTest,
    ::testing::Values (
        // Normalised values.
        ValueCase { "boost1", hostIndex (1, boost), "0.6", 0.6 },
        ValueCase { "freq3", hostIndex (3, freq), "1", 1.0 },
        ValueCase { "width4", hostIndex (4, width), " 0 ", 0.0 },
        // Quantities with their units, through the product's mappings.
        ValueCase { "boost1", hostIndex (1, boost), "9dB", 9.0 / 15.0 },
        ValueCase { "boost2", hostIndex (2, boost), "15 dB", 1.0 },
        ValueCase { "drive1", hostIndex (1, drive), "40%", 0.4 },
        ValueCase { "drive3", hostIndex (3, drive), "25 %", 0.25 },
        ValueCase { "freq2", hostIndex (2, freq), "1.2kHz", std::log (1200.0 / 20.0) / std::log (1000.0) },
        ValueCase { "freq2", hostIndex (2, freq), "1200 Hz", std::log (1200.0 / 20.0) / std::log (1000.0) },
        ValueCase { "freq3", hostIndex (3, freq), "1.2k", std::log (1200.0 / 20.0) / std::log (1000.0) },
        ValueCase { "freq1", hostIndex (1, freq), "20KHZ", 1.0 },
        ValueCase { "freq4", hostIndex (4, freq), "20 Hz", 0.0 },
        ValueCase { "width1", hostIndex (1, width), "2.5oct", std::sqrt (2.4 / 4.9) },
        ValueCase { "width1", hostIndex (1, width), "0.1 octaves", 0.0 },
        // The texts the module shows a host.
        ValueCase { "mode1", hostIndex (1, mode), "Transistor", 0.0 },
        ValueCase { "mode2", hostIndex (2, mode), "Tubes I", 0.25 },
        ValueCase { "mode3", hostIndex (3, mode), "tubes ii", 0.5 },
        ValueCase { "mode4", hostIndex (4, mode), "Comp.fast", 0.75 },
        ValueCase { "mode1", hostIndex (1, mode), "COMP.SLOW", 1.0 },
        ValueCase { "dark1", hostIndex (1, dark), "On", 1.0 },
        ValueCase { "dark2", hostIndex (2, dark), "off", 0.0 }));

// One refused form, with a piece of text that the CommandError message must contain.
struct RejectedCase
{
    const char* identifier;
    int index;
    const char* text;
    const char* message;
};

std::ostream& operator<< (std::ostream& stream, const RejectedCase& c)
{
    return stream << c.identifier << "=" << c.text;
}

using ParameterValueRejectionTest = HostedParameterTest<RejectedCase>;

TEST_P (ParameterValueRejectionTest, ExplainsWhatIsWrong)
{
    const auto& c = this->GetParam();
    auto* parameter = parameterAt (c.index);
    ASSERT_NE (parameter, nullptr);

    try
    {
        // Only a CommandError counts as a proper refusal. Any other exception escapes the try, and
        // gtest records it as a failure of the case.
        const auto value = ParameterValueParser::parse (*parameter, c.identifier, c.text);
        // Reached only when parse returned normally, so the value it wrongly accepted is shown.
        ADD_FAILURE() << "accepted as " << value;
    }
    catch (const CommandError& error)
    {
        EXPECT_TRUE (juce::String (error.what()).contains (c.message)) << error.what();
        // Value errors must carry exit status 1.
        EXPECT_EQ (error.getExitStatus(), 1);
    }
}

// Covers four kinds of rejection: normalised numbers outside 0..1; quantities outside their unit's
// range, which is named in the unit; texts that match no choice, listed in full for the mode; and
// a unit that does not fit the parameter. That last case, octaves on a frequency, is reported as
// an unreadable value, not as a range error.
INSTANTIATE_TEST_SUITE_P (
    Forms, ParameterValueRejectionTest,
    ::testing::Values (RejectedCase { "boost1", hostIndex (1, boost), "1.5", "boost1=1.5 is outside 0..1" },
                       RejectedCase { "drive1", hostIndex (1, drive), "-0.2", "drive1=-0.2 is outside 0..1" },
                       RejectedCase { "boost1", hostIndex (1, boost), "16dB", "is outside 0 dB .. 15 dB" },
                       RejectedCase { "drive2", hostIndex (2, drive), "150%", "is outside 0 % .. 100 %" },
                       RejectedCase { "freq1", hostIndex (1, freq), "10Hz", "is outside 20 Hz .. 20 kHz" },
                       RejectedCase { "freq1", hostIndex (1, freq), "25 kHz", "is outside 20 Hz .. 20 kHz" },
                       RejectedCase { "width3", hostIndex (3, width), "6oct", "is outside 0.1 oct .. 5 oct" },
                       RejectedCase { "mode1", hostIndex (1, mode), "Tubes III",
                                      "no value of mode1 reads \"Tubes III\" (it reads Transistor, Tubes I, Tubes II, Comp.fast, Comp.slow)" },
                       RejectedCase { "dark1", hostIndex (1, dark), "maybe", "no value of dark1 reads \"maybe\"" },
                       RejectedCase { "freq2", hostIndex (2, freq), "1.2 oct", "no value of freq2 reads" }));

} // namespace
