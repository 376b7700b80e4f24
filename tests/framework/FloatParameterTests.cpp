/*
 * Checks how the float parameter turns a 0..1 value into display text for every format code, mode
 * lists and durations. It also covers how typed text is read back, which settings and default the
 * constructor stores, and how `hasChanged` tracks the last value it saw. Further tests check that
 * long texts are cut at a UTF-8 character boundary and that texts match a recorded table. The last
 * tests check that `FixedTextTavrel` writes numbers exactly as printf does in the "C" locale, and
 * that a comma locale changes no text.
 */
#include "framework/AudioParameterFloatTavrel.h"
#include "framework/FixedTextTavrel.h"
#include "support/CommaLocale.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>

using juce::AudioParameterFloatTavrel;

namespace
{
// Quiet NaN, used to check that formatting, mode lookup and change tracking give a defined text or
// answer for a value that is not a number.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Builds a parameter with a fixed ID and name. The empty unit lets the format pick its own default
// unit, and the default value is 0 unless one is given.
std::unique_ptr<AudioParameterFloatTavrel> makeParameter (float displayMin, float displayMax, int format,
                                                          std::string unit = {}, float defaultValue = 0.0f)
{
    return std::make_unique<AudioParameterFloatTavrel> ("p", "P", displayMin, displayMax, defaultValue, format, std::move (unit));
}

// Five mode names shared by the mode-list tests; with five modes the stored choices are 0, 0.25,
// 0.5, 0.75 and 1.
const std::vector<std::string> modeNames { "Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow" };

/** The parameter as hosts reach it: through the framework's virtual interface. */
const juce::AudioProcessorParameter& host (const AudioParameterFloatTavrel& parameter)
{
    // Returning the base-class reference makes each call dispatch through the virtual interface,
    // the path a host takes, instead of resolving to an overload on the derived class.
    return parameter;
}

// Concatenates `text` `times` times; a count of zero or less gives an empty string.
std::string repeated (const char* text, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}

bool isValidUtf8 (const std::string& text)
{
    // The size passed is one more than the length so that the terminating null is within the bytes
    // scanned, and the whole string is checked.
    return juce::CharPointer_UTF8::isValidString (text.c_str(), (int) text.size() + 1);
}

//==============================================================================
struct FormatCase
{
    const char* what;
    float displayMin, displayMax;
    int format;
    float x;
    const char* expected;
};

// Lets gtest print a case as its description and input value when an expectation fails.
std::ostream& operator<< (std::ostream& out, const FormatCase& c)
{
    return out << c.what << " at " << c.x;
}

class FormatValueTest : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (FormatValueTest, GivesTheTextOfItsFormat)
{
    const auto& c = GetParam();
    const auto parameter = makeParameter (c.displayMin, c.displayMax, c.format);
    // `formatValue` is called directly with `x`, so values outside 0..1 and NaN reach the
    // formatter unclamped.
    EXPECT_EQ (parameter->formatValue (c.x), c.expected);
}

// Each case names a format, a display range, an input and the exact text. A one-point display
// range (min equal to max) pins the shown quantity regardless of `x`, which is how the threshold
// cases reach values such as 999.6 Hz. Worked examples: cubic from -24 to 24 at 0.5 gives -24 + 48
// × 0.5³ = -18; frequency from 20 Hz at 0.5 gives 20 × 1000^0.5 ≈ 632.5 Hz, shown as "632 Hz";
// octaves at 0.63 gives 0.1 + 4.9 × 0.3969 ≈ 2.04, shown as "2.0 oct".
INSTANTIATE_TEST_SUITE_P (
    EveryFormat,
    FormatValueTest,
    ::testing::Values (
        // percent: 100 * x to the nearest whole number, halves away from zero
        FormatCase { "percent", 0, 1, juce::percent, 0.25f, "25 %" },
        FormatCase { "percent half", 0, 1, juce::percent, 0.125f, "13 %" },
        FormatCase { "percent zero", 0, 1, juce::percent, 0.0f, "0 %" },
        FormatCase { "percent one", 0, 1, juce::percent, 1.0f, "100 %" },
        // cubic: signed, OFF for anything not above 0
        FormatCase { "cubic", -24, 24, juce::cubic, 0.5f, "-18.0 " },
        FormatCase { "cubic one", -24, 24, juce::cubic, 1.0f, "+24.0 " },
        FormatCase { "cubic zero", -24, 24, juce::cubic, 0.0f, "OFF" },
        FormatCase { "cubic negative", -24, 24, juce::cubic, -0.5f, "OFF" },
        FormatCase { "cubic NaN", -24, 24, juce::cubic, nan, "OFF" },
        // gains
        FormatCase { "gain to 10 dB", 0, 1, juce::gainTo10dB, 1.0f, "+10.0 dB" },
        FormatCase { "gain to 10 dB half", 0, 1, juce::gainTo10dB, 0.5f, "-8.1 dB" },
        FormatCase { "gain to 10 dB zero", 0, 1, juce::gainTo10dB, 0.0f, "OFF" },
        FormatCase { "gain to 18 dB", 0, 1, juce::gainTo18dB, 1.0f, "+18.1 dB" },
        FormatCase { "gain to 18 dB zero", 0, 1, juce::gainTo18dB, 0.0f, "OFF" },
        // frequency over 20 Hz .. 20 kHz
        FormatCase { "frequency bottom", 20, 20000, juce::frequency, 0.0f, "20.0 Hz" },
        FormatCase { "frequency middle", 20, 20000, juce::frequency, 0.5f, "632 Hz" },
        FormatCase { "frequency default of band 1", 20, 20000, juce::frequency, 0.8f, "5.0 kHz" },
        FormatCase { "frequency top", 20, 20000, juce::frequency, 1.0f, "20 kHz" },
        // frequency thresholds (a one-point display range shows that point)
        FormatCase { "frequency below 3", 2.5f, 2.5f, juce::frequency, 0.5f, "2.50 Hz" },
        FormatCase { "frequency below 30", 29.5f, 29.5f, juce::frequency, 0.5f, "29.5 Hz" },
        FormatCase { "frequency 30", 30, 30, juce::frequency, 0.5f, "30 Hz" },
        FormatCase { "frequency just below 1000", 999.6f, 999.6f, juce::frequency, 0.5f, "1000 Hz" },
        FormatCase { "frequency just above 1000", 1000.5f, 1000.5f, juce::frequency, 0.5f, "1.0 kHz" },
        FormatCase { "frequency just below 19000", 18999.5f, 18999.5f, juce::frequency, 0.5f, "19.0 kHz" },
        FormatCase { "frequency just above 19000", 19000.5f, 19000.5f, juce::frequency, 0.5f, "19 kHz" },
        FormatCase { "frequency 0.31", 0.31f, 0.31f, juce::frequency, 0.5f, "0.31 Hz" },
        // slow rates read as their period, without the unit
        FormatCase { "frequency as period", 0.01f, 10, juce::frequency, 0.2f, "25 sec" },
        FormatCase { "frequency 0.29 as period", 0.29f, 0.29f, juce::frequency, 0.5f, "3 sec" },
        // a display range starting at 0 reads 0 everywhere
        FormatCase { "frequency from 0 at 0", 0, 1, juce::frequency, 0.0f, "0 Hz" },
        FormatCase { "frequency from 0 at 0.5", 0, 1, juce::frequency, 0.5f, "0 Hz" },
        FormatCase { "frequency from 0 at 1", 0, 1, juce::frequency, 1.0f, "0 Hz" },
        // logarithmic: no kilo, no periods
        FormatCase { "logarithmic bottom", 1, 1000, juce::logarithmic, 0.0f, "1.00 " },
        FormatCase { "logarithmic below 30", 1, 1000, juce::logarithmic, 0.4f, "15.8 " },
        FormatCase { "logarithmic middle", 1, 1000, juce::logarithmic, 0.5f, "32 " },
        FormatCase { "logarithmic top", 1, 100000, juce::logarithmic, 1.0f, "100000 " },
        FormatCase { "logarithmic from 0", 0, 1000, juce::logarithmic, 0.5f, "0 " },
        // signed to 15
        FormatCase { "signed to 15", 0, 1, juce::signedTo15, 0.5f, "+7.5 " },
        FormatCase { "signed to 15 zero", 0, 1, juce::signedTo15, 0.0f, "+0.0 " },
        // octaves: 0.1 + 4.9 x^2
        FormatCase { "octaves default", 0, 1, juce::octaves, 0.63f, "2.0 oct" },
        FormatCase { "octaves bottom", 0, 1, juce::octaves, 0.0f, "0.1 oct" },
        FormatCase { "octaves top", 0, 1, juce::octaves, 1.0f, "5.0 oct" },
        // signed linear: whole numbers from a span of 11 up, padded zero
        FormatCase { "signed linear zero", -12, 12, juce::signedLinear, 0.5f, "  0 " },
        FormatCase { "signed linear positive", -12, 12, juce::signedLinear, 0.75f, "+6 " },
        FormatCase { "signed linear negative", -12, 12, juce::signedLinear, 0.0f, "-12 " },
        FormatCase { "signed linear small span", -1, 1, juce::signedLinear, 0.75f, "+0.5 " },
        FormatCase { "signed linear small span zero", -1, 1, juce::signedLinear, 0.5f, "  0.0 " },
        FormatCase { "signed linear small span near zero", -1, 1, juce::signedLinear, 0.52f, "  0.0 " },
        FormatCase { "signed linear small span bottom", -1, 1, juce::signedLinear, 0.0f, "-1.0 " },
        // ratio
        FormatCase { "ratio bottom", 1, 20, juce::ratio, 0.0f, "1.0:1" },
        FormatCase { "ratio quarter", 1, 20, juce::ratio, 0.25f, "1.9:1" },
        FormatCase { "ratio top", 1, 20, juce::ratio, 1.0f, "20:1" },
        FormatCase { "ratio from 0", 0, 20, juce::ratio, 0.0f, "0.0:1" },
        // duration
        FormatCase { "duration bottom", 0.0015f, 10.5f, juce::duration, 0.0f, "1 ms" },
        FormatCase { "duration top", 0.0015f, 10.5f, juce::duration, 1.0f, "10 sec" },
        FormatCase { "duration minutes", 150.0f, 150.0f, juce::duration, 0.5f, "2 minutes" },
        FormatCase { "duration from 0", 0, 10, juce::duration, 0.5f, "0 " },
        // linear, linear whole and unknown codes
        FormatCase { "linear 0..1", 0, 1, juce::linear, 0.5f, "0.5 " },
        FormatCase { "linear 0..1 clamps", 0, 1, juce::linear, 1.5f, "1.0 " },
        FormatCase { "linear whole 0..1", 0, 1, juce::linearWhole, 0.5f, "0.5 " },
        FormatCase { "linear signed", -24, 24, juce::linear, 0.5f, "+0.0 " },
        FormatCase { "linear signed negative", -24, 24, juce::linear, 0.25f, "-12.0 " },
        FormatCase { "linear no decimals", 0, 100, juce::linear, 0.5f, "50 " },
        FormatCase { "linear one decimal", 0, 10, juce::linear, 0.25f, "2.5 " },
        FormatCase { "linear two decimals", 0, 2, juce::linear, 0.5f, "1.00 " },
        FormatCase { "linear signed two decimals", -2, 2, juce::linear, 0.75f, "+1.00 " },
        FormatCase { "linear whole", 0, 10, juce::linearWhole, 0.3f, "3 " },
        FormatCase { "unknown negative code", 0, 10, -1, 0.25f, "2.5 " },
        FormatCase { "unknown code 14", 0, 10, 14, 0.25f, "2.5 " }),
    [] (const auto& testInfo)
    {
        // gtest accepts only letters, digits and underscores in test names, so everything else is
        // dropped from the description and blanks become underscores.
        auto name = juce::String (testInfo.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
        // The index suffix keeps names distinct even when two descriptions reduce to the same
        // letters.
        return name.replaceCharacter (' ', '_').toStdString() + "_" + std::to_string (testInfo.index);
    });

//==============================================================================
struct ModeCase
{
    float x;
    const char* expected;
};

TEST (FloatParameterModeList, NamesTheModeTheValueSelects)
{
    // The arguments after the display range are the default mode index (0), the names and the mode
    // count (5).
    AudioParameterFloatTavrel mode ("mode1", "Mode 1", 0.0f, 1.0f, 0, modeNames, 5);

    // Mode m runs from m / 4.999 to below (m + 1) / 4.999: the stored choices m x 0.25, the
    // values between them, and the edges on both sides.
    for (const auto& c : { ModeCase { 0.0f, "Transistor" },
                           ModeCase { 0.124f, "Transistor" },
                           ModeCase { 0.125f, "Transistor" },
                           ModeCase { 0.2f, "Transistor" },
                           ModeCase { 0.2001f, "Tubes I" },
                           ModeCase { 0.25f, "Tubes I" },
                           ModeCase { 0.4f, "Tubes I" },
                           ModeCase { 0.4001f, "Tubes II" },
                           ModeCase { 0.5f, "Tubes II" },
                           ModeCase { 0.6f, "Tubes II" },
                           ModeCase { 0.6002f, "Comp.fast" },
                           ModeCase { 0.75f, "Comp.fast" },
                           ModeCase { 0.8f, "Comp.fast" },
                           ModeCase { 0.8002f, "Comp.slow" },
                           ModeCase { 0.875f, "Comp.slow" },
                           ModeCase { 1.0f, "Comp.slow" },
                           ModeCase { -0.25f, "" },
                           ModeCase { 1.25f, "" },
                           ModeCase { nan, "Transistor" } })
        EXPECT_EQ (mode.formatValue (c.x), c.expected) << "at " << c.x;
}

TEST (FloatParameterModeList, StoredChoicesNameTheirModesForAnyNumberOfModes)
{
    const std::vector<std::string> names { "A", "B", "C", "D", "E", "F", "G", "H" };

    // Counts from 2 to 8; a count of 1 would make the divisor `count - 1` below zero.
    for (int count = 2; count <= 8; ++count)
    {
        AudioParameterFloatTavrel mode ("m", "M", 0.0f, 1.0f, 0, names, count);

        for (int i = 0; i < count; ++i)
        {
            // The stored value of mode i is i / (count − 1); for example, with five modes, mode 1
            // is stored as 0.25.
            const auto stored = (float) i / (float) (count - 1);
            EXPECT_EQ (mode.formatValue (stored), names[(size_t) i]) << i << " of " << count;

            // Just below the next mode's first value the mode is still this one.
            if (i + 1 < count)
            {
                // Mode i + 1 starts at (i + 1) / (count − 0.001), for example 1 / 4.999 with five
                // modes. `nextafter` toward zero gives the float just below that start, which must
                // still name mode i.
                EXPECT_EQ (mode.formatValue (std::nextafter ((float) (i + 1) / ((float) count - 0.001f), 0.0f)), names[(size_t) i])
                    << "end of " << i << " of " << count;
            }
        }
    }
}

TEST (FloatParameterModeList, WithoutNamesSaysSoAtEveryValue)
{
    // An empty name list with a nonzero count gives the same warning text at every value.
    AudioParameterFloatTavrel mode ("mode1", "Mode 1", 0.0f, 1.0f, 0, {}, 5);

    for (const auto x : { 0.0f, 0.5f, 1.0f })
        EXPECT_EQ (mode.formatValue (x), "Modes not set!");
}

TEST (FloatParameterModeList, MoreModesThanNamesGivesAnEmptyTextBeyondTheNames)
{
    // Five modes but two names: mode 1 at 0.25 has a name, while mode 2 at 0.5 is past the list
    // and gives an empty text rather than failing.
    AudioParameterFloatTavrel mode ("m", "M", 0.0f, 1.0f, 0, { "One", "Two" }, 5);
    EXPECT_EQ (mode.formatValue (0.25f), "Two");
    EXPECT_EQ (mode.formatValue (0.5f), "");
}

TEST (FloatParameterModeList, ConstructorSetsTheModeDefault)
{
    struct Case
    {
        int index, count;
        float expected;
    };

    // The default is index / (count − 1). The last two cases cover a count of 1 and a count of 0,
    // where that divisor would be zero or negative; both expect a default of 0 instead.
    for (const auto& c : { Case { 0, 5, 0.0f }, Case { 1, 5, 0.25f }, Case { 2, 5, 0.5f }, Case { 4, 5, 1.0f }, Case { 3, 1, 0.0f }, Case { 0, 0, 0.0f } })
    {
        AudioParameterFloatTavrel mode ("m", "M", 0.0f, 1.0f, c.index, modeNames, c.count);
        // The mode-list constructor sets the format and leaves the unit empty, whatever the names
        // are.
        EXPECT_EQ (mode.format, juce::modeList);
        EXPECT_EQ (mode.numModes, c.count);
        EXPECT_FLOAT_EQ (mode.defaultValue, c.expected) << c.index << " of " << c.count;
        EXPECT_FLOAT_EQ (host (mode).getDefaultValue(), c.expected);
        EXPECT_FLOAT_EQ (mode.get(), c.expected);
        EXPECT_EQ (mode.unit, juce::String());
        EXPECT_EQ (mode.modeNames, modeNames);
    }
}

//==============================================================================
TEST (FloatParameterDuration, NamesTheLargestUnitReached)
{
    struct Case
    {
        double seconds;
        const char* expected;
    };

    // The number is cut down to a whole count of the largest unit it reaches, never rounded up:
    // 59.9 s gives "59 sec" and 90 s gives "1 minute". Plural forms are used from 2 up; a month
    // counts as 30 days and a year as 365. Tiny magnitudes and NaN give "0 micros" with no sign,
    // even when the input is negative.
    for (const auto& c : { Case { 4.0, "4 sec" },
                           Case { 0.5, "500 ms" },
                           Case { 90.0, "1 minute" },
                           Case { 7200.0, "2 hours" },
                           Case { 0.0125, "12 ms" },
                           Case { 1.0, "1 sec" },
                           Case { 59.9, "59 sec" },
                           Case { 86400.0, "1 day" },
                           Case { 3.0 * 86400.0, "3 days" },
                           Case { 2592000.0, "1 month" },
                           Case { 31536000.0, "1 year" },
                           Case { 3.0 * 31536000.0, "3 years" },
                           Case { 0.000001, "1 micros" },
                           Case { 0.000005, "5 micros" },
                           // below a microsecond nothing whole is left
                           Case { 0.0000005, "0 micros" },
                           Case { 0.0, "0 micros" },
                           Case { std::nan (""), "0 micros" },
                           // a negative duration reads as its length with a minus sign
                           Case { -4.0, "-4 sec" },
                           Case { -0.0000005, "0 micros" } })
        EXPECT_EQ (juce::durationToText (c.seconds), c.expected) << c.seconds << " s";
}

//==============================================================================
TEST (FloatParameterConstruction, EmptyUnitTakesTheDefaultOfTheFormat)
{
    struct Case
    {
        int format;
        const char* unit;
    };

    // Each format code beside the unit it falls back to when none is given. Codes outside the
    // known set (-3, 14) get no unit.
    for (const auto& c : { Case { juce::linear, "" }, Case { juce::linearWhole, "" }, Case { juce::percent, "%" },
                           Case { juce::cubic, "" }, Case { juce::gainTo10dB, "dB" }, Case { juce::gainTo18dB, "dB" },
                           Case { juce::frequency, "Hz" }, Case { juce::logarithmic, "" }, Case { juce::signedTo15, "" },
                           Case { juce::octaves, "oct" }, Case { juce::signedLinear, "" }, Case { juce::ratio, ":1" },
                           Case { juce::duration, "" }, Case { -3, "" }, Case { 14, "" } })
    {
        // With an empty unit, the constructor stores the format's default unit.
        EXPECT_EQ (makeParameter (0, 1, c.format)->unit, juce::String (c.unit)) << "format " << c.format;
        // A unit that is given is kept as is, whatever the format.
        EXPECT_EQ (makeParameter (0, 1, c.format, "ms")->unit, juce::String ("ms")) << "format " << c.format;
    }
}

TEST (FloatParameterConstruction, HoldsItsSettingsAndDefault)
{
    AudioParameterFloatTavrel drive ("drive1", "Drive 1", 0.0f, 1.0f, 0.25f, juce::percent, {});

    EXPECT_EQ (drive.getParameterID(), "drive1");
    EXPECT_EQ (drive.getName (100), "Drive 1");
    EXPECT_EQ (drive.format, juce::percent);
    EXPECT_EQ (drive.numModes, 0);
    EXPECT_TRUE (drive.modeNames.empty());
    EXPECT_EQ (drive.displayMin, 0.0f);
    EXPECT_EQ (drive.displayMax, 1.0f);
    // The sentinel is far outside 0..1, so the first `hasChanged` call always reports a change.
    EXPECT_EQ (drive.lastSeenValue, -1.0e20f);
    EXPECT_FLOAT_EQ (drive.defaultValue, 0.25f);
    EXPECT_FLOAT_EQ (host (drive).getDefaultValue(), 0.25f);
    EXPECT_FLOAT_EQ (drive.get(), 0.25f);

    // The framework range is 0..1, continuous and linear.
    const auto& range = drive.getNormalisableRange();
    // Display ranges live in `displayMin` and `displayMax`; the range the framework sees stays
    // 0..1, continuous and unskewed, for every format.
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 1.0f);
    EXPECT_EQ (range.interval, 0.0f);
    EXPECT_EQ (range.skew, 1.0f);
    EXPECT_EQ (drive.getVersionHint(), 0);
}

TEST (FloatParameterConstruction, HostTextComesFromFormatValueWithTheValueClamped)
{
    AudioParameterFloatTavrel freq ("freq1", "Frequency 1", 20.0f, 20000.0f, 0.8f, juce::frequency, {});

    EXPECT_EQ (freq.getCurrentValueAsText(), "5.0 kHz");
    // The second argument of `getText` is a maximum length, and it does not shorten the text.
    EXPECT_EQ (host (freq).getText (0.5f, 2), "632 Hz"); // the maximum length is not applied
    // Host values outside 0..1 are clamped before formatting, so 1.5 reads the same as 1 and −1
    // the same as 0.
    EXPECT_EQ (host (freq).getText (1.5f, 100), host (freq).getText (1.0f, 100));
    EXPECT_EQ (host (freq).getText (-1.0f, 100), "20.0 Hz");
}

struct TextEntryCase
{
    const char* typed;
    double quantity; // the quantity the text names, in the parameter's unit
};

std::ostream& operator<< (std::ostream& out, const TextEntryCase& c)
{
    return out << '"' << c.typed << '"';
}

TEST (FloatParameterConstruction, TextEntryReadsTheFrequencyTheTextNames)
{
    AudioParameterFloatTavrel freq ("freq1", "Frequency 1", 20.0f, 20000.0f, 0.8f, juce::frequency, {});

    // The inverse of 20 x 1000^value.
    const auto valueOf = [] (double hertz)
    { return std::log (hertz / 20.0) / std::log (1000.0); };

    // Parsing ignores case and surrounding blanks, takes a "k" or "kHz" suffix as thousands, and
    // accepts a leading plus sign. A bare number is read in hertz.
    for (const auto& c : { TextEntryCase { "5 kHz", 5000.0 }, TextEntryCase { "5.0 kHz", 5000.0 }, TextEntryCase { "1 kHz", 1000.0 },
                           TextEntryCase { "1000", 1000.0 }, TextEntryCase { "1000 Hz", 1000.0 }, TextEntryCase { "1k", 1000.0 },
                           TextEntryCase { " 632hz ", 632.0 }, TextEntryCase { "1.2KHZ", 1200.0 }, TextEntryCase { "+440", 440.0 },
                           TextEntryCase { "20.0 Hz", 20.0 }, TextEntryCase { "20 kHz", 20000.0 } })
        EXPECT_NEAR (host (freq).getValueForText (c.typed), valueOf (c.quantity), 1.0e-6) << c;

    // Beyond the range: the nearer end.
    EXPECT_EQ (host (freq).getValueForText ("5"), 0.0f);
    // A negative quantity has no logarithm; it is clamped to the bottom end like any other
    // quantity below 20 Hz.
    EXPECT_EQ (host (freq).getValueForText ("-3"), 0.0f);
    EXPECT_EQ (host (freq).getValueForText ("50 kHz"), 1.0f);
}

TEST (FloatParameterConstruction, TextThatNamesNothingLeavesTheValue)
{
    AudioParameterFloatTavrel freq ("freq1", "Frequency 1", 20.0f, 20000.0f, 0.8f, juce::frequency, {});
    AudioParameterFloatTavrel mode ("mode1", "Mode 1", 0.0f, 1.0f, 2, modeNames, 5);
    AudioParameterFloatTavrel drive ("drive1", "Drive 1", 0.0f, 1.0f, 0.25f, juce::percent, {});

    // Every text here is either unreadable or carries a wrong or extra unit, a comma decimal, a
    // repeated sign or hex notation. In each case the parameter's current value comes back
    // unchanged.
    for (const auto* typed : { "", " ", "abc", "kHz", "5 dB", "5 kHz!", "1,5 kHz", "nan", "inf", "--5", "5 k Hz Hz", "0x10" })
    {
        EXPECT_EQ (host (freq).getValueForText (typed), 0.8f) << '"' << typed << '"';
        // The mode parameter was built with index 2 of 5, so its current value is 0.5.
        EXPECT_EQ (host (mode).getValueForText (typed), 0.5f) << '"' << typed << '"';
        EXPECT_EQ (host (drive).getValueForText (typed), 0.25f) << '"' << typed << '"';
    }

    EXPECT_EQ (host (mode).getValueForText ("Tubes III"), 0.5f);
    // Mode text is matched only against names; a number that happens to equal a stored choice does
    // not select it.
    EXPECT_EQ (host (mode).getValueForText ("0.25"), 0.5f) << "a mode is named, not numbered";
}

//==============================================================================
TEST (FloatParameterHasChanged, ReportsEachNewValueOnce)
{
    auto parameter = makeParameter (0, 1, juce::linear, {}, 0.3f);
    // `setValue` is reached through the base class, as a host would call it, so this also checks
    // that the override feeds what `get` returns.
    auto& asParameter = static_cast<juce::AudioProcessorParameter&> (*parameter);

    // Each call compares `get()` with `lastSeenValue` and stores the new value when they differ,
    // so a second call with no `setValue` in between reports nothing.
    EXPECT_TRUE (parameter->hasChanged()) << "a new parameter has not been seen yet";
    EXPECT_FLOAT_EQ (parameter->lastSeenValue, 0.3f);
    EXPECT_FALSE (parameter->hasChanged()) << "the same value again";

    asParameter.setValue (0.7f);
    EXPECT_TRUE (parameter->hasChanged());
    EXPECT_FLOAT_EQ (parameter->lastSeenValue, 0.7f);
    EXPECT_FALSE (parameter->hasChanged());

    asParameter.setValue (0.2f);
    EXPECT_TRUE (parameter->hasChanged()) << "a lower value is a change too";
}

TEST (FloatParameterHasChanged, NaNCountsAsUnchanged)
{
    auto parameter = makeParameter (0, 1, juce::linear, {}, 0.3f);
    auto& asParameter = static_cast<juce::AudioProcessorParameter&> (*parameter);
    ASSERT_TRUE (parameter->hasChanged());

    // A NaN stored value compares unequal to everything, yet it is reported as no change, and
    // `lastSeenValue` keeps 0.3.
    asParameter.setValue (nan);
    ASSERT_TRUE (std::isnan (parameter->get()));
    EXPECT_FALSE (parameter->hasChanged());
    EXPECT_FLOAT_EQ (parameter->lastSeenValue, 0.3f);

    asParameter.setValue (0.5f);
    // A NaN in `lastSeenValue` also suppresses the report, even though the stored value is a real
    // number.
    parameter->lastSeenValue = nan;
    EXPECT_FALSE (parameter->hasChanged());
}

//==============================================================================
TEST (FloatParameterLimits, LongUnitsAndNamesAreCutAtACharacterBoundary)
{
    // Twelve two-byte characters: 24 bytes, of which 19 would split the tenth character.
    const auto degrees = repeated ("\xc2\xb0", 12);

    // "50 " plus the unit: 19 bytes would end inside the tenth degree sign, so the unit is cut
    // back to 18 bytes, nine whole characters.
    const auto parameter = makeParameter (0, 1, juce::percent, degrees);
    const auto text = parameter->formatValue (0.5f);
    EXPECT_EQ (text, "50 " + degrees.substr (0, 18));
    EXPECT_TRUE (isValidUtf8 (text));

    // Twenty three-byte characters: 60 bytes, of which 49 would split the seventeenth.
    const auto euros = repeated ("\xe2\x82\xac", 20);

    // A single mode whose name alone is 60 bytes; the cut lands at 48 bytes, the last whole
    // three-byte character before byte 49.
    AudioParameterFloatTavrel mode ("m", "M", 0.0f, 1.0f, 0, { euros }, 1);
    EXPECT_EQ (mode.formatValue (0.0f), euros.substr (0, 48));
    EXPECT_TRUE (isValidUtf8 (mode.formatValue (0.0f)));
}

TEST (FloatParameterLimits, LongValueTextsAreCutAtACharacterBoundary)
{
    // 31 digits and a blank leave 17 bytes for an 18-byte unit of two-byte characters.
    const auto unit = repeated ("\xc3\xa9", 9);

    // 1.0e30f is not exact in float, and its exact decimal expansion has 31 digits. Those digits
    // plus the blank take 32 bytes, leaving 17 for the unit, which is cut to 16 bytes, eight whole
    // characters.
    const auto parameter = makeParameter (0.0f, 1.0e30f, juce::linear, unit);
    const auto text = parameter->formatValue (1.0f);

    EXPECT_EQ (text, "1000000015047466219876688855040 " + unit.substr (0, 16));
    EXPECT_LE (text.size(), AudioParameterFloatTavrel::maxTextBytes);
    EXPECT_TRUE (isValidUtf8 (text));

    // Anything the display range can hold stays within the buffer.
    for (const auto x : { 0.0f, 1.0f, -1.0f, inf, -inf, nan })
        for (int format = -1; format <= 14; ++format)
        {
            // The full float range together with infinities and NaN drives every formula to its
            // most extreme text. Format codes −1 and 14 take the unknown-code path.
            const auto huge = makeParameter (-std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), format, unit);
            const auto hugeText = huge->formatValue (x);
            EXPECT_LE (hugeText.size(), AudioParameterFloatTavrel::maxTextBytes) << "format " << format << " at " << x;
            EXPECT_TRUE (isValidUtf8 (hugeText)) << "format " << format << " at " << x;
        }
}

//==============================================================================
TEST (FloatParameterTexts, EveryFormatGivesTheTextsItGaveBefore)
{
    // value-texts.tsv holds what the parameters showed for every format code over several
    // display ranges and values (exact, as hexadecimal floats), and durations as texts,
    // written by the product before its number formatting moved to a library.
    const auto file = veltrane::test::getSourceRoot().getChildFile ("tests/framework/value-texts.tsv");
    // The table is found through the source root, not the working directory, so the test runs from
    // any build folder.
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    std::istringstream table (file.loadFileAsString().toStdString());
    std::string line;

    while (std::getline (table, line))
    {
        std::vector<std::string> fields;
        std::istringstream cells (line);

        // `getline` with a tab delimiter splits the row into cells, but it yields nothing for a
        // final empty cell.
        for (std::string cell; std::getline (cells, cell, '\t');)
            fields.push_back (cell);

        // A trailing tab means the last cell is empty (for example, an expected text that is
        // empty), so that empty field is added back here.
        if (line.back() == '\t')
            fields.emplace_back();

        const auto number = [] (const std::string& text)
        { return std::strtod (text.c_str(), nullptr); };

        // Value rows hold seven fields: the tag, format code, display minimum, display maximum,
        // unit ("-" for none), value and expected text.
        if (fields.size() == 7 && fields[0] == "value")
        {
            // A unit of "-" stands for an empty unit, which lets the format choose its own
            // default.
            const auto parameter = makeParameter ((float) number (fields[2]), (float) number (fields[3]), std::stoi (fields[1]),
                                                  fields[4] == "-" ? std::string() : fields[4]);
            EXPECT_EQ (parameter->formatValue ((float) number (fields[5])), fields[6]) << line;
        }
        else if (fields.size() == 3 && fields[0] == "duration")
        {
            EXPECT_EQ (juce::durationToText (number (fields[1])), fields[2]) << line;
        }
        else
        {
            // Any other row shape fails the test and reports the row, rather than being skipped
            // silently.
            ADD_FAILURE() << "unreadable row: " << line;
        }
    }
}

//==============================================================================
/** printf in the "C" locale, the reference for the texts' numbers. */
std::string printfInCLocale (const char* format, double value)
{
    char buffer[512];
    // Truncation by `snprintf` is bounded by the buffer; the test values all fit within it.
    std::snprintf (buffer, sizeof (buffer), format, value);
    return buffer;
}

std::string printfInCLocale (const char* format, int value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), format, value);
    return buffer;
}

TEST (FixedText, WritesNumbersExactlyAsPrintfInTheCLocale)
{
    // printf output depends on the process locale, so the reference needs "C" for its decimal
    // point to be a full stop.
    ASSERT_NE (std::setlocale (LC_ALL, "C"), nullptr);

    // The values include halfway cases for rounding, negative zero, numbers near the float
    // maximum, infinities and NaNs of both signs, so sign and rounding rules must match printf
    // exactly.
    const double values[] = { 0.0, -0.0, 0.05, 0.15, 0.25, -0.25, 1.25, 2.5, 3.5, -2.5, 0.125, 999.95, 1000.5,
                              123456.789, 1.0e30, -1.0e-30, 5023.77246, 3.4028234663852886e38,
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN() };

    // Each {fmt} format beside the printf format that writes the same.
    const std::pair<const char*, const char*> realFormats[] {
        { "{:.0f}", "%.0f" },
        { "{:+.0f}", "%+.0f" },
        { "{:.1f}", "%.1f" },
        { "{:+.1f}", "%+.1f" },
        { "{:.1f}", "%.01f" },
        { "{:+.1f}", "%+.01f" },
        { "{:.2f}", "%.2f" },
        { "{:.2f}", "%.02f" },
        { "{:+.2f}", "%+.02f" },
        { "{:f}", "%f" },
        { "x{:.1f}y", "x%.1fy" },
    };

    for (const auto& [format, printfFormat] : realFormats)
        for (const auto value : values)
        {
            juce::FixedTextTavrel<500> text;
            // `fmt::runtime` is needed because the format strings come from an array and cannot be
            // checked at compile time.
            text.format (fmt::runtime (format), value);
            EXPECT_EQ (text.toString(), printfInCLocale (printfFormat, value)) << format << " of " << value;
        }

    const std::pair<const char*, const char*> integerFormats[] { { "{}", "%d" }, { "{:+}", "%+d" }, { "{} %", "%d %%" } };

    for (const auto& [format, printfFormat] : integerFormats)
        for (const auto value : { 0, 7, -5, 100, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
        {
            juce::FixedTextTavrel<50> text;
            text.format (fmt::runtime (format), value);
            EXPECT_EQ (text.toString(), printfInCLocale (printfFormat, value)) << format << " of " << value;
        }
}

TEST (FixedText, KeepsAPointWhateverTheProcessLocale)
{
    AudioParameterFloatTavrel width ("width1", "Bandwidth 1", 0.0f, 1.0f, 0.63f, juce::octaves, {});
    AudioParameterFloatTavrel freq ("freq1", "Frequency 1", 20.0f, 20000.0f, 0.8f, juce::frequency, {});
    AudioParameterFloatTavrel gain ("gain", "Gain", 0.0f, 1.0f, 0.5f, juce::gainTo10dB, {});

    std::string widthText, freqText, gainText;
    juce::FixedTextTavrel<50> text;
    float typedWidth = -1.0f;

    {
        // The comma locale is active only inside this block. Texts and parsed values are captured
        // in it and compared after it ends, once the locale has been restored.
        veltrane::test::ScopedCommaLocale locale;
        // Some systems lack a comma-decimal locale; the test stops with the helper's reason
        // instead of passing without one in effect.
        ASSERT_TRUE (locale.isActive()) << locale.getProblem();

        widthText = width.formatValue (0.63f);
        freqText = freq.formatValue (0.8f);
        gainText = gain.formatValue (0.5f);
        text.format ("{:+.2f}", 1234.5);
        // Octaves map x to 0.1 + 4.9x², so "2.5 oct" gives x = √((2.5 − 0.1) / 4.9), which is the
        // value checked below.
        typedWidth = host (width).getValueForText ("2.5 oct");
    }

    EXPECT_EQ (widthText, "2.0 oct");
    EXPECT_EQ (freqText, "5.0 kHz");
    EXPECT_EQ (gainText, "-8.1 dB");
    EXPECT_EQ (text.toString(), "+1234.50");
    EXPECT_NEAR (typedWidth, std::sqrt (2.4 / 4.9), 1.0e-6) << "typed text is read with a point too";
}

} // namespace
