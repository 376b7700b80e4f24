// The window's slider for one band parameter: its value text in the band's unit, and the
// value a text typed into it names.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/**
    A slider that remembers the plug-in parameter it edits and writes its own value text.

    The slider's value is the parameter's own value in 0..1; getTextFromValue() maps it to the
    physical unit by the slider's textFormat, with the band quantities of ParameterQuantities,
    and lays the number out in the slider's own way. The editor's listener forwards user
    changes to the parameter; the slider itself only compares values with it (see
    keepTypedAndParameterValues()).
*/
class ParameterSlider final : public juce::Slider
{
public:
    /** Which value text the slider produces. */
    enum SliderTextFormat
    {
        plainText,   /**< the value with two decimals, then the suffix ("0.50 V") */
        percentText, /**< 100 x value, no decimals, a percent sign and no suffix ("25%") */
        hertzText,   /**< 20 Hz to 20 kHz on a logarithmic scale, one decimal below 50 ("49.8  Hz") */
        decibelText, /**< 0 to +15, signed, one decimal ("+7.5  dB") */
        octaveText,  /**< 0.1 to 5 octaves, quadratic, one decimal ("1.3  oct") */
        modeText,    /**< the name of one of the five shaping modes, no suffix ("Tubes I") */
        channelsText /**< the name of one of the five choices of channels, no suffix ("Mid") */
    };

    /** A slider with the framework's default settings, unbound and showing plainText. */
    ParameterSlider();

    ~ParameterSlider() override;

    /** The text for slider value x in the current textFormat, the suffix appended after a
        space where the format uses one.
    */
    juce::String getTextFromValue (double x) override;

    /** The value a text typed into the slider's text box names: a number with or without its
        unit ("+9.0 dB", "9", "1 kHz", "1k", "40%", "2 oct") or a mode name, read as the
        slider's format shows it. Where hosts show the bound parameter in the same quantity,
        the value is exactly the one a host's text entry gives for the text. Text that names
        nothing gives the current value, so the slider stays where it is.
    */
    double getValueFromText (const juce::String& text) override;

    /** Keeps the step of the range given to setRange() for values the mouse makes, and takes two
        kinds of value exactly: a value typed into the text box (the value the same text gives
        in a host's text entry, so "1000" is 1000 Hz, not the nearest step) and the value the
        parameter holds (so a host's value shows as it is). Call after setRange().
    */
    void keepTypedAndParameterValues();

    /** The parameter this slider edits; not owned (the processor owns it); null until bound. */
    juce::AudioProcessorParameter* parameter = nullptr;

    /** The value text this slider produces; plainText until bound. */
    SliderTextFormat textFormat = plainText;

private:
    /** The value the text box last named. */
    std::optional<double> typedValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
