// The slider's own value texts, one table over every format.

#include "editor/ParameterSlider.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace
{

struct SliderTextCase
{
    ParameterSlider::SliderTextFormat format;
    const char* suffix;
    double value;
    const char* expected;
};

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
    slider.textFormat = c.format;
    slider.setTextValueSuffix (juce::String::fromUTF8 (c.suffix));

    EXPECT_EQ (slider.getTextFromValue (c.value), juce::String::fromUTF8 (c.expected));
}

const auto notANumber = std::numeric_limits<double>::quiet_NaN();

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
    slider.updateText();

    const auto valueBoxText = [&slider]
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();

        return juce::String ("(no value box)");
    };

    EXPECT_EQ (valueBoxText(), "+0.0  dB");

    slider.setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (valueBoxText(), "+7.5  dB");
}

} // namespace
