// The slider's own value texts, one table over every format.

#include "editor/ParameterSlider.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>

namespace
{

// One row of the text table: the slider's format and suffix, the normalised value given to
// getTextFromValue, and the exact text expected back.
struct SliderTextCase
{
    ParameterSlider::SliderTextFormat format;
    const char* suffix;
    double value;
    const char* expected;
};

// Lets gtest name a failing row by its format number, suffix and value instead of printing the
// struct's bytes.
std::ostream& operator<< (std::ostream& out, const SliderTextCase& c)
{
    return out << "format " << (int) c.format << ", suffix \"" << c.suffix << "\", value " << c.value;
}

class SliderTextTest : public ::testing::TestWithParam<SliderTextCase>
{
};

TEST_P (SliderTextTest, WritesTheValueInItsFormat)
{
    const auto& c = GetParam();

    ParameterSlider slider;
    // textFormat is a plain field set before any text is asked for; the suffix is read as UTF-8 so
    // the multi-byte suffix row reaches the slider intact.
    slider.textFormat = c.format;
    slider.setTextValueSuffix (juce::String::fromUTF8 (c.suffix));

    EXPECT_EQ (slider.getTextFromValue (c.value), juce::String::fromUTF8 (c.expected));
}

// Kept as a named constant so a mode row can expect NaN to fall back to the first mode,
// Transistor.
const auto notANumber = std::numeric_limits<double>::quiet_NaN();

// Hertz rows follow the formula checked below: 0.5 gives about 632.5, printed 632; 0.13264 gives
// 49.998, still under 50 so printed 50.0, while 0.13265 crosses 50 and drops the decimal. Octave
// rows follow 4.9x² + 0.1, so 0.63 gives 2.045, printed 2.0.
INSTANTIATE_TEST_SUITE_P (
    AllFormats,
    SliderTextTest,
    ::testing::Values (
        // 20 Hz to 20 kHz; one decimal below 50 Hz, none from 50 Hz on (the threshold is on the
        // frequency itself, so 49.998 still prints with its decimal)
        SliderTextCase { ParameterSlider::hertzText, " Hz", 0.0, "20.0  Hz" },
        SliderTextCase { ParameterSlider::hertzText, " Hz", 0.001, "20.1  Hz" },
        SliderTextCase { ParameterSlider::hertzText, " Hz", 0.132, "49.8  Hz" },
        SliderTextCase { ParameterSlider::hertzText, " Hz", 0.13264, "50.0  Hz" },
        SliderTextCase { ParameterSlider::hertzText, " Hz", 0.13265, "50  Hz" },
        SliderTextCase { ParameterSlider::hertzText, " Hz", 0.133, "50  Hz" },
        SliderTextCase { ParameterSlider::hertzText, " Hz", 0.5, "632  Hz" },
        SliderTextCase { ParameterSlider::hertzText, " Hz", 1.0, "20000  Hz" },

        // 0 to 15 dB, the sign always written
        SliderTextCase { ParameterSlider::decibelText, " dB", 0.0, "+0.0  dB" },
        SliderTextCase { ParameterSlider::decibelText, " dB", 0.5, "+7.5  dB" },
        SliderTextCase { ParameterSlider::decibelText, " dB", 1.0, "+15.0  dB" },

        // percent: no space, and the suffix is not used
        SliderTextCase { ParameterSlider::percentText, " %", 0.0, "0%" },
        SliderTextCase { ParameterSlider::percentText, " %", 0.25, "25%" },
        SliderTextCase { ParameterSlider::percentText, " %", 1.0, "100%" },

        // 0.1 to 5 octaves, quadratic
        SliderTextCase { ParameterSlider::octaveText, " oct", 0.0, "0.1  oct" },
        SliderTextCase { ParameterSlider::octaveText, " oct", 0.5, "1.3  oct" },
        SliderTextCase { ParameterSlider::octaveText, " oct", 0.63, "2.0  oct" },
        SliderTextCase { ParameterSlider::octaveText, " oct", 1.0, "5.0  oct" },

        // modes: the five slider steps, the edges between them, and values the slider never
        // produces, which still name one of the five modes; a suffix is never appended
        SliderTextCase { ParameterSlider::modeText, "", 0.0, "Transistor" },
        SliderTextCase { ParameterSlider::modeText, "", 0.25, "Tubes I" },
        SliderTextCase { ParameterSlider::modeText, "", 0.5, "Tubes II" },
        SliderTextCase { ParameterSlider::modeText, "", 0.75, "Comp.fast" },
        SliderTextCase { ParameterSlider::modeText, "", 1.0, "Comp.slow" },
        SliderTextCase { ParameterSlider::modeText, "", 0.2, "Transistor" },
        SliderTextCase { ParameterSlider::modeText, "", 0.8, "Comp.fast" },
        SliderTextCase { ParameterSlider::modeText, "", 0.8002, "Comp.slow" },
        SliderTextCase { ParameterSlider::modeText, " x", 0.5, "Tubes II" },
        SliderTextCase { ParameterSlider::modeText, "", 1.5, "Comp.slow" },
        SliderTextCase { ParameterSlider::modeText, "", -0.5, "Transistor" },
        SliderTextCase { ParameterSlider::modeText, "", 1.0e300, "Comp.slow" },
        SliderTextCase { ParameterSlider::modeText, "", notANumber, "Transistor" },

        // unbound: two decimals and the suffix after one space
        SliderTextCase { ParameterSlider::plainText, "", 0.5, "0.50 " },
        SliderTextCase { ParameterSlider::plainText, " V", 0.25, "0.25  V" },

        // a suffix longer than any the editor uses comes through whole, multi-byte text included
        SliderTextCase { ParameterSlider::decibelText, " dB (peak gain of the band, \xc2\xb1)", 1.0, "+15.0  dB (peak gain of the band, \xc2\xb1)" }));

/** A number with a fixed count of decimals, as printf writes it in the "C" locale. */
std::string fixed (double value, int decimals, bool sign = false)
{
    std::ostringstream out;
    // The classic locale pins the decimal point, so the expected texts do not depend on the
    // process's global locale.
    out.imbue (std::locale::classic());
    // Only decibel texts ask for a sign, giving +0.0 at x = 0; std::fixed makes setprecision count
    // decimals after the point.
    out << (sign ? std::showpos : std::noshowpos) << std::fixed << std::setprecision (decimals) << value;
    return out.str();
}

/** Every value the editor's sliders can take (their steps) shows the text of the slider's
    documented formula.
*/
TEST (ParameterSliderTest, EveryStepShowsTheTextOfItsFormula)
{
    // A format's formula and how finely to sample it: steps + 1 evenly spaced values from 0 to 1
    // are checked against it.
    struct Grid
    {
        ParameterSlider::SliderTextFormat format;
        const char* suffix;
        int steps;
        std::string (*expected) (double x);
    };

    const Grid grids[] {
        { ParameterSlider::hertzText, " Hz", 1000, [] (double x)
          {
              // Gives 20 Hz at x = 0 and 20000 Hz at x = 1, growing exponentially between them.
              const auto hertz = std::exp (6.907754898071289 * x + 2.995732307434082);
              // The choice of decimals is made on the unrounded frequency, so 49.96 prints 50.0
              // while anything from 50 on prints with none.
              return fixed (hertz, hertz >= 50.0 ? 0 : 1) + "  Hz";
          } },
        { ParameterSlider::decibelText, " dB", 1000, [] (double x)
          { return fixed (15.0 * x, 1, true) + "  dB"; } },
        { ParameterSlider::percentText, " %", 100, [] (double x)
          { return fixed (100.0 * x, 0) + "%"; } },
        { ParameterSlider::octaveText, " oct", 100, [] (double x)
          { return fixed (4.9 * x * x + 0.1, 1) + "  oct"; } },
    };

    for (const auto& grid : grids)
    {
        ParameterSlider slider;
        slider.textFormat = grid.format;
        slider.setTextValueSuffix (grid.suffix);

        // i runs up to steps inclusive so both ends, 0 and 1, are checked; with 1000 steps x moves
        // by 0.001.
        for (int i = 0; i <= grid.steps; ++i)
        {
            const auto x = (double) i / (double) grid.steps;
            EXPECT_EQ (slider.getTextFromValue (x).toStdString(), grid.expected (x)) << "format " << (int) grid.format << " at " << x;
        }
    }
}

TEST (ParameterSliderTest, TextsKeepAPointWhateverTheProcessLocale)
{
    ParameterSlider slider;
    // The suffix stays " oct" while the format changes below, so even the decibel text ends in
    // oct.
    slider.setTextValueSuffix (" oct");
    juce::StringArray texts;
    // Declared outside the locale's block so the read value can be checked after the locale's
    // scope has ended.
    double typed = -1.0;

    {
        // The comma locale lasts only to the end of this block; texts are gathered inside and
        // compared after it.
        veltrane::test::ScopedCommaLocale locale;
        ASSERT_TRUE (locale.isActive()) << locale.getProblem();

        for (const auto format : { ParameterSlider::octaveText, ParameterSlider::decibelText, ParameterSlider::hertzText, ParameterSlider::plainText })
        {
            slider.textFormat = format;
            // Hertz at 0.001 gives about 20.14 Hz, a value with a decimal where a comma would
            // show; the other formats at 0.5 give 1.325, 7.5 and 0.5.
            texts.add (slider.getTextFromValue (format == ParameterSlider::hertzText ? 0.001 : 0.5));
        }

        slider.textFormat = ParameterSlider::octaveText;
        // Reading back must also take a point: 2.5 oct inverts 4.9x² + 0.1 to x = sqrt(2.4 / 4.9),
        // about 0.6999.
        typed = slider.getValueFromText ("2.5 oct");
    }

    EXPECT_EQ (texts, juce::StringArray ({ "1.3  oct", "+7.5  oct", "20.1  oct", "0.50  oct" }));
    EXPECT_NEAR (typed, std::sqrt (2.4 / 4.9), 1.0e-6);
}

// One typed-text row: expected is the normalised value the text should map to, or -1 when the
// slider must keep its current value.
struct TypedCase
{
    ParameterSlider::SliderTextFormat format;
    const char* suffix;
    const char* typed;
    double expected; // from the format's documented formula; -1 when the text names nothing
};

std::ostream& operator<< (std::ostream& out, const TypedCase& c)
{
    return out << "format " << (int) c.format << " \"" << c.typed << '"';
}

class SliderTypedTextTest : public ::testing::TestWithParam<TypedCase>
{
};

TEST_P (SliderTypedTextTest, ReadsTheValueATypedTextNames)
{
    const auto& c = GetParam();

    ParameterSlider slider;
    slider.setRange (0.0, 1.0, 0.0);
    slider.textFormat = c.format;
    slider.setTextValueSuffix (c.suffix);
    // 0.3 is what a text naming nothing must leave in place; no valid row maps to 0.3, so the two
    // cases cannot be confused.
    slider.setValue (0.3, juce::dontSendNotification);

    // A -1 row expects 0.3 back, as for "loud" in decibels or "Tubes III" in modes.
    EXPECT_NEAR (slider.getValueFromText (c.typed), c.expected < 0.0 ? 0.3 : c.expected, 1.0e-6);
}

// Typed texts may drop or double the suffix's space, use k or kHz for thousands, ignore letter
// case in mode names, and go past the range: 20 dB reads as 1.0, the 15 dB top. 1 kHz becomes
// log(1000 / 20) / log(1000), about 0.566.
INSTANTIATE_TEST_SUITE_P (
    AllFormats,
    SliderTypedTextTest,
    ::testing::Values (
        TypedCase { ParameterSlider::decibelText, " dB", "+9.0 dB", 9.0 / 15.0 },
        TypedCase { ParameterSlider::decibelText, " dB", "9", 9.0 / 15.0 },
        TypedCase { ParameterSlider::decibelText, " dB", "+7.5  dB", 0.5 },
        TypedCase { ParameterSlider::decibelText, " dB", "20 dB", 1.0 },
        TypedCase { ParameterSlider::hertzText, " Hz", "1 kHz", std::log (50.0) / std::log (1000.0) },
        TypedCase { ParameterSlider::hertzText, " Hz", "1k", std::log (50.0) / std::log (1000.0) },
        TypedCase { ParameterSlider::hertzText, " Hz", "632  Hz", std::log (632.0 / 20.0) / std::log (1000.0) },
        TypedCase { ParameterSlider::percentText, " %", "40%", 0.4 },
        TypedCase { ParameterSlider::percentText, " %", "40", 0.4 },
        TypedCase { ParameterSlider::octaveText, " oct", "2.0  oct", std::sqrt (1.9 / 4.9) },
        TypedCase { ParameterSlider::modeText, "", "tubes ii", 0.5 },
        TypedCase { ParameterSlider::modeText, "", "Comp.slow", 1.0 },
        TypedCase { ParameterSlider::plainText, " V", "0.25  V", 0.25 },
        TypedCase { ParameterSlider::plainText, "", "0.7", 0.7 },
        TypedCase { ParameterSlider::decibelText, " dB", "loud", -1.0 },
        TypedCase { ParameterSlider::hertzText, " Hz", "1 kdB", -1.0 },
        TypedCase { ParameterSlider::modeText, "", "Tubes III", -1.0 },
        TypedCase { ParameterSlider::percentText, " %", "", -1.0 }),
    [] (const auto& testInfo)
    { return std::to_string (testInfo.index); });

// A slider made with no setup must match a plain juce::Slider except for its text: no parameter,
// plain text, and value 0 written as 0.00 and one space before the empty suffix.
TEST (ParameterSliderTest, StartsUnboundWithPlainTextAndTheFrameworkDefaults)
{
    ParameterSlider slider;
    juce::Slider plain;

    EXPECT_EQ (slider.parameter, nullptr);
    EXPECT_EQ (slider.textFormat, ParameterSlider::plainText);
    EXPECT_EQ (slider.getSliderStyle(), plain.getSliderStyle());
    EXPECT_EQ (slider.getMinimum(), plain.getMinimum());
    EXPECT_EQ (slider.getMaximum(), plain.getMaximum());
    EXPECT_EQ (slider.getTextBoxPosition(), plain.getTextBoxPosition());
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "0.00 ");
}

TEST (ParameterSliderTest, TheFrameworkUsesItsTextForTheValueBox)
{
    ParameterSlider slider;
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setRange (0.0, 1.0, 0.001);
    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, true, 90, 13);
    slider.setTextValueSuffix (" dB");
    slider.textFormat = ParameterSlider::decibelText;
    // Assigning textFormat runs no code, so updateText is called to redraw the value box in the
    // decibel format before it is read.
    slider.updateText();

    // The value box is taken as the slider's first Label child; the fallback text makes a missing
    // box fail visibly rather than compare an empty string.
    const auto valueBoxText = [&slider]
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();

        return juce::String ("(no value box)");
    };

    EXPECT_EQ (valueBoxText(), "+0.0  dB");

    // The box must follow a value set without notification: 0.5 reads +7.5 dB.
    slider.setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (valueBoxText(), "+7.5  dB");
}

} // namespace
