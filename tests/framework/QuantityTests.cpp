// What a normalised value stands for: the mapping to the quantity and back for every value
// format, the mode rule, and the reading of typed text.

#include "framework/QuantityTavrel.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

namespace
{

using juce::QuantityTavrel;

// Five names, so modeIndex returns 0 through 4 and name i is stored as i / 4.
const std::vector<std::string> modeNames { "Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow" };

//==============================================================================
struct ScaleCase
{
    // Used both as the test's printed label and as the name of the case.
    const char* what;
    int format;
    float displayMin, displayMax;
    float x;
    // Expected quantity at normalised value x, computed independently of QuantityTavrel.
    double quantity; // from the format's documented formula
};

// Lets gtest print a failing case by name and value instead of its raw bytes.
std::ostream& operator<< (std::ostream& out, const ScaleCase& c)
{
    return out << c.what << " at " << c.x;
}

class QuantityScaleTest : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P (QuantityScaleTest, MapsTheValueToItsQuantityAndBack)
{
    const auto& c = GetParam();
    // An empty unit, so the format's default unit applies.
    const QuantityTavrel quantity (c.format, c.displayMin, c.displayMax, {});

    // The tolerance is relative for large quantities: 20000 Hz may be off by 0.02, while
    // quantities below 1 get 1e-5 absolute.
    EXPECT_NEAR (quantity.toQuantity (c.x), c.quantity, 1.0e-5 * std::max (1.0, std::abs (c.quantity)));
    // toValue must invert toQuantity to within 2e-6 of the normalised value.
    EXPECT_NEAR (quantity.toValue (c.quantity), c.x, 2.0e-6);
    EXPECT_NEAR (quantity.toValue (quantity.toQuantity (c.x)), c.x, 2.0e-6);
}

// Worked values: cubic at 0.5 gives -10 + 20 × 0.125 = -7.5; ratio at 0.25 gives 1 / 0.525 ≈
// 1.905; duration at 0.75 gives 0.001 × 1000 = 1 s. Format code 99 falls back to a straight line,
// so 0.3 of 0..10 is 3.
INSTANTIATE_TEST_SUITE_P (
    EveryFormat,
    QuantityScaleTest,
    ::testing::Values (
        ScaleCase { "linear 0..1", juce::linear, 0.0f, 1.0f, 0.6f, 0.6 },
        ScaleCase { "linear dB", juce::linear, 0.0f, 15.0f, 0.6f, 9.0 },
        ScaleCase { "linear signed", juce::linear, -24.0f, 24.0f, 0.25f, -12.0 },
        ScaleCase { "linearWhole", juce::linearWhole, 0.0f, 100.0f, 0.37f, 37.0 },
        ScaleCase { "percent", juce::percent, 0.0f, 1.0f, 0.4f, 40.0 },
        ScaleCase { "cubic", juce::cubic, -10.0f, 10.0f, 0.5f, -10.0 + 20.0 * 0.125 },
        ScaleCase { "gainTo10dB", juce::gainTo10dB, 0.0f, 1.0f, 1.0f, 20.0 * std::log10 (3.162278) },
        ScaleCase { "gainTo18dB", juce::gainTo18dB, 0.0f, 1.0f, 0.5f, 20.0 * std::log10 (8.0 * 0.125) },
        ScaleCase { "frequency", juce::frequency, 20.0f, 20000.0f, 0.5f, 20.0 * std::sqrt (1000.0) },
        ScaleCase { "frequency top", juce::frequency, 20.0f, 20000.0f, 1.0f, 20000.0 },
        ScaleCase { "logarithmic", juce::logarithmic, 1.0f, 100.0f, 0.5f, 10.0 },
        ScaleCase { "signedTo15", juce::signedTo15, 0.0f, 1.0f, 0.5f, 7.5 },
        ScaleCase { "octaves", juce::octaves, 0.0f, 1.0f, 0.63f, 0.1 + 4.9 * 0.63 * 0.63 },
        ScaleCase { "signedLinear", juce::signedLinear, -12.0f, 12.0f, 0.75f, 6.0 },
        ScaleCase { "ratio", juce::ratio, 1.0f, 20.0f, 0.25f, 1.0 / (1.0 + (0.05 - 1.0) * 0.5) },
        ScaleCase { "duration", juce::duration, 0.001f, 10.0f, 0.75f, 0.001 * std::pow (10000.0, 0.75) },
        ScaleCase { "unknown code", 99, 0.0f, 10.0f, 0.3f, 3.0 }),
    [] (const auto& testInfo)
    { return std::to_string (testInfo.index); });

// Quantities outside a scale give its nearer end: 5 Hz is below 20 Hz and 1 MHz above 20 kHz.
// Octaves span 0.1..5, so 0 gives 0 and 6 gives 1. NaN gives 0.
TEST (QuantityScale, QuantitiesBeyondTheScaleGiveItsEnds)
{
    const QuantityTavrel frequency (juce::frequency, 20.0f, 20000.0f, {});
    const QuantityTavrel octaves (juce::octaves, 0.0f, 1.0f, {});
    const QuantityTavrel percent (juce::percent, 0.0f, 1.0f, {});

    EXPECT_EQ (frequency.toValue (5.0), 0.0f);
    EXPECT_EQ (frequency.toValue (0.0), 0.0f);
    EXPECT_EQ (frequency.toValue (-100.0), 0.0f);
    EXPECT_EQ (frequency.toValue (1.0e6), 1.0f);
    EXPECT_EQ (octaves.toValue (0.0), 0.0f);
    EXPECT_EQ (octaves.toValue (6.0), 1.0f);
    EXPECT_EQ (percent.toValue (-40.0), 0.0f);
    EXPECT_EQ (percent.toValue (250.0), 1.0f);
    EXPECT_EQ (percent.toValue (std::numeric_limits<double>::quiet_NaN()), 0.0f);
}

// A format with a unit of its own supplies it when none is passed. An explicit unit, as with "dB",
// is kept, and plain linear has none.
TEST (QuantityScale, TakesTheDefaultUnitOfItsFormat)
{
    EXPECT_EQ (QuantityTavrel (juce::percent, 0.0f, 1.0f, {}).unit, "%");
    EXPECT_EQ (QuantityTavrel (juce::frequency, 20.0f, 20000.0f, {}).unit, "Hz");
    EXPECT_EQ (QuantityTavrel (juce::octaves, 0.0f, 1.0f, {}).unit, "oct");
    EXPECT_EQ (QuantityTavrel (juce::linear, 0.0f, 15.0f, "dB").unit, "dB");
    EXPECT_EQ (QuantityTavrel (juce::linear, 0.0f, 1.0f, {}).unit, "");
}

//==============================================================================
TEST (QuantityModes, SelectsAsTheEngineDoesFloorOfValueTimes4999)
{
    const QuantityTavrel mode (modeNames, 5);

    // Every ten-thousandth of the range, against floor (value x 4.999) of the documented rule.
    for (int i = 0; i <= 10000; ++i)
    {
        const auto value = (float) i / 10000.0f;
        // Each index covers 1/4.999 of the range, and min keeps 1.0 at index 4. For example, 0.2 ×
        // 4.999 = 0.9998 gives 0, 0.8 gives 3.9992 → 3, and 1.0 gives 4.999 → 4.
        const auto expected = std::min (4, (int) std::floor (value * 4.999f));
        ASSERT_EQ (mode.modeIndex (value), expected) << "at " << value;
    }

    // Input out of range is clamped: NaN and values below 0 pick the first mode, values above 1
    // the last.
    EXPECT_EQ (mode.modeIndex (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (mode.modeIndex (-1.0f), 0);
    EXPECT_EQ (mode.modeIndex (7.0f), 4);
}

TEST (QuantityModes, AModeNameGivesItsStoredValue)
{
    const QuantityTavrel mode (modeNames, 5);

    struct Case
    {
        const char* typed;
        float expected;
    };

    // Case and spacing do not matter, so " TUBES  II " and "comp. slow" match. Each name is stored
    // as index / 4, for example Tubes II as 0.5.
    for (const auto& c : { Case { "Transistor", 0.0f }, Case { "Tubes I", 0.25f }, Case { "tubes ii", 0.5f }, Case { " TUBES  II ", 0.5f },
                           Case { "Comp.fast", 0.75f }, Case { "comp. slow", 1.0f } })
    {
        const auto value = mode.valueForText (c.typed);
        ASSERT_TRUE (value.has_value()) << c.typed;
        EXPECT_EQ (*value, c.expected) << c.typed;
        // Round trip: the stored value must select the same name again. For example, 0.75 × 4.999
        // = 3.749 gives index 3.
        EXPECT_EQ (modeNames[(size_t) mode.modeIndex (*value)], modeNames[(size_t) std::lround (c.expected * 4.0f)]) << c.typed;
    }

    // Only a whole name matches. A prefix, an unknown name, a number or a name with extra words
    // gives nothing.
    for (const auto* typed : { "", "Tubes", "Tubes III", "0.5", "2", "Transistor 2" })
        EXPECT_FALSE (mode.valueForText (typed).has_value()) << typed;
}

//==============================================================================
struct TypedCase
{
    const char* what;
    int format;
    float displayMin, displayMax;
    const char* unit;
    const char* typed;
    // Holds nullopt when the text must be rejected.
    std::optional<double> quantity; // the quantity the text names; nothing when it names none
};

std::ostream& operator<< (std::ostream& out, const TypedCase& c)
{
    return out << c.what << " \"" << c.typed << '"';
}

class QuantityTextTest : public ::testing::TestWithParam<TypedCase>
{
};

TEST_P (QuantityTextTest, ReadsTheQuantityATextNames)
{
    const auto& c = GetParam();
    const QuantityTavrel quantity (c.format, c.displayMin, c.displayMax, c.unit);

    const auto read = quantity.quantityForText (c.typed);
    // The two checks must agree on whether the text names any quantity at all.
    ASSERT_EQ (read.has_value(), c.quantity.has_value());

    if (! c.quantity.has_value())
    {
        EXPECT_FALSE (quantity.valueForText (c.typed).has_value());
        return;
    }

    EXPECT_DOUBLE_EQ (*read, *c.quantity);
    // Typed text must land on exactly the value that toValue gives for the named quantity.
    EXPECT_EQ (quantity.valueForText (c.typed), quantity.toValue (*c.quantity));
}

// Cases covered: a k prefix is read for Hz but M and k on a foreign unit are not; units match in
// any case and also as "octave" or "octaves"; a unit the scale lacks rejects the text; "off" names
// the scale bottom, which is -inf for gain and -10 for cubic; a comma, a non-finite number or a
// unit before the number rejects it.
INSTANTIATE_TEST_SUITE_P (
    TypedForms,
    QuantityTextTest,
    ::testing::Values (
        TypedCase { "frequency", juce::frequency, 20.0f, 20000.0f, "", "1 kHz", 1000.0 },
        TypedCase { "frequency", juce::frequency, 20.0f, 20000.0f, "", "1000", 1000.0 },
        TypedCase { "frequency", juce::frequency, 20.0f, 20000.0f, "", "1000 Hz", 1000.0 },
        TypedCase { "frequency", juce::frequency, 20.0f, 20000.0f, "", "1k", 1000.0 },
        TypedCase { "frequency", juce::frequency, 20.0f, 20000.0f, "", "5.0 kHz", 5000.0 },
        TypedCase { "frequency", juce::frequency, 20.0f, 20000.0f, "", "2.5e3hz", 2500.0 },
        TypedCase { "frequency", juce::frequency, 20.0f, 20000.0f, "", "1 MHz", std::nullopt },
        TypedCase { "frequency", juce::frequency, 20.0f, 20000.0f, "", "1 kdB", std::nullopt },
        TypedCase { "percent", juce::percent, 0.0f, 1.0f, "", "40 %", 40.0 },
        TypedCase { "percent", juce::percent, 0.0f, 1.0f, "", "40", 40.0 },
        TypedCase { "percent", juce::percent, 0.0f, 1.0f, "", "40%", 40.0 },
        TypedCase { "percent", juce::percent, 0.0f, 1.0f, "", "40 k%", std::nullopt },
        TypedCase { "octaves", juce::octaves, 0.0f, 1.0f, "", "2.0 oct", 2.0 },
        TypedCase { "octaves", juce::octaves, 0.0f, 1.0f, "", "2", 2.0 },
        TypedCase { "octaves", juce::octaves, 0.0f, 1.0f, "", "2 octaves", 2.0 },
        TypedCase { "octaves", juce::octaves, 0.0f, 1.0f, "", ".5octave", 0.5 },
        TypedCase { "linear 0..1", juce::linear, 0.0f, 1.0f, "", "0.6 ", 0.6 },
        TypedCase { "linear 0..1", juce::linear, 0.0f, 1.0f, "", "0.6 dB", std::nullopt },
        TypedCase { "linear dB", juce::linear, 0.0f, 15.0f, "dB", "+9.0 dB", 9.0 },
        TypedCase { "linear dB", juce::linear, 0.0f, 15.0f, "dB", "9", 9.0 },
        TypedCase { "linear dB", juce::linear, 0.0f, 15.0f, "dB", "9DB", 9.0 },
        TypedCase { "gain", juce::gainTo10dB, 0.0f, 1.0f, "", "OFF", -std::numeric_limits<double>::infinity() },
        TypedCase { "gain", juce::gainTo10dB, 0.0f, 1.0f, "", "-8.1 dB", -8.1 },
        TypedCase { "cubic", juce::cubic, -10.0f, 10.0f, "", "off", -10.0 },
        TypedCase { "signedTo15", juce::signedTo15, 0.0f, 1.0f, "", "+7.5", 7.5 },
        TypedCase { "ratio", juce::ratio, 1.0f, 20.0f, ":1", "2.0:1", 2.0 },
        TypedCase { "signedLinear", juce::signedLinear, -12.0f, 12.0f, "", "  0 ", 0.0 },
        TypedCase { "signedLinear", juce::signedLinear, -12.0f, 12.0f, "", "-6", -6.0 },
        TypedCase { "garbage", juce::percent, 0.0f, 1.0f, "", "abc", std::nullopt },
        TypedCase { "garbage", juce::percent, 0.0f, 1.0f, "", "", std::nullopt },
        TypedCase { "garbage", juce::percent, 0.0f, 1.0f, "", "inf", std::nullopt },
        TypedCase { "garbage", juce::percent, 0.0f, 1.0f, "", "nan %", std::nullopt },
        TypedCase { "garbage", juce::percent, 0.0f, 1.0f, "", "1e999", std::nullopt },
        TypedCase { "garbage", juce::percent, 0.0f, 1.0f, "", "4,5", std::nullopt },
        TypedCase { "garbage", juce::percent, 0.0f, 1.0f, "", "% 40", std::nullopt }),
    [] (const auto& testInfo)
    { return std::to_string (testInfo.index); });

//==============================================================================
struct NumberCase
{
    const char* text;
    std::optional<double> number;
    const char* rest;
};

// readNumber returns the number and the unread rest. Leading spaces are skipped and trailing ones
// are kept, a comma ends the number, and overflow such as 1e999 or text starting with a letter
// gives nothing.
TEST (QuantityNumbers, ReadsADecimalNumberAndLeavesTheRest)
{
    for (const auto& c : { NumberCase { "+9.0 dB", 9.0, " dB" }, NumberCase { "-3", -3.0, "" }, NumberCase { ".5", 0.5, "" },
                           NumberCase { "5.", 5.0, "" }, NumberCase { "1e3Hz", 1000.0, "Hz" }, NumberCase { "  42 ", 42.0, " " },
                           NumberCase { "-.25x", -0.25, "x" }, NumberCase { "2,5", 2.0, ",5" }, NumberCase { "inf", std::nullopt, "" },
                           NumberCase { "nan", std::nullopt, "" }, NumberCase { "+", std::nullopt, "" }, NumberCase { "-.", std::nullopt, "" },
                           NumberCase { "+-1", std::nullopt, "" }, NumberCase { "1e999", std::nullopt, "" }, NumberCase { "", std::nullopt, "" },
                           NumberCase { "k1", std::nullopt, "" } })
    {
        const auto read = QuantityTavrel::readNumber (c.text);
        ASSERT_EQ (read.has_value(), c.number.has_value()) << '"' << c.text << '"';

        if (read.has_value())
        {
            EXPECT_EQ (read->first, *c.number) << '"' << c.text << '"';
            EXPECT_EQ (read->second, c.rest) << '"' << c.text << '"';
        }
    }
}

TEST (QuantityNumbers, ReadsAPointWhateverTheProcessLocale)
{
    // Declared outside the inner block so the results outlive the locale switch and are checked
    // after it.
    std::optional<std::pair<double, std::string_view>> read;
    std::optional<float> typed;
    const QuantityTavrel octaves (juce::octaves, 0.0f, 1.0f, {});

    {
        veltrane::test::ScopedCommaLocale locale;
        // If the comma locale cannot be set up, the test stops here and prints the reason instead
        // of passing without checking anything.
        ASSERT_TRUE (locale.isActive()) << locale.getProblem();

        read = QuantityTavrel::readNumber ("2.5 oct");
        typed = octaves.valueForText ("2.5 oct");
    }

    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->first, 2.5);
    ASSERT_TRUE (typed.has_value());
    // Under a comma locale "2.5" must still read as two and a half, not 2.
    EXPECT_EQ (*typed, octaves.toValue (2.5));
}

} // namespace
