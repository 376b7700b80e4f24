// The window's slider for one band parameter: its value text, what typed text names, and the
// values kept exactly rather than moved onto the step.

#include "editor/ParameterSlider.h"
#include "engine/ParameterQuantities.h"
#include "framework/AudioParameterFloatTavrel.h"
#include "framework/ExactlyEqualTavrel.h"
#include "framework/FixedTextTavrel.h"

#include <cmath>

ParameterSlider::ParameterSlider() = default;

ParameterSlider::~ParameterSlider() = default;

namespace
{
/** One number in a {fmt} format, the same in every locale. */
juce::String formatNumber (fmt::format_string<double> format, double value)
{
    juce::FixedTextTavrel<63> text;
    text.format (format, value);
    return juce::String::fromUTF8 (text.c_str(), (int) text.size());
}

/** The band quantity a text format shows; null for plainText. */
const juce::QuantityTavrel* quantityOf (ParameterSlider::SliderTextFormat format)
{
    switch (format)
    {
        case ParameterSlider::percentText:
            return &ParameterQuantities::drive();
        case ParameterSlider::hertzText:
            return &ParameterQuantities::frequency();
        case ParameterSlider::decibelText:
            return &ParameterQuantities::boost();
        case ParameterSlider::octaveText:
            return &ParameterQuantities::bandwidth();
        case ParameterSlider::modeText:
            return &ParameterQuantities::mode();
        case ParameterSlider::channelsText:
            return &ParameterQuantities::channels();
        case ParameterSlider::plainText:
            break;
    }

    return nullptr;
}
} // namespace

juce::String ParameterSlider::getTextFromValue (double x)
{
    // The suffix is appended after the number and a space, as "{:.1f} {}" would write it; it is
    // joined as a string rather than printed so that a long suffix is never cut mid-character.
    const auto withSuffix = [this] (const juce::String& number)
    {
        return number + " " + getTextValueSuffix();
    };

    const auto* quantity = quantityOf (textFormat);

    if (quantity == nullptr)
        return withSuffix (formatNumber ("{:.2f}", x));

    // The slider keeps its value within 0..1; anything else is read as the nearer end.
    const auto value = juce::jlimit (0.0, 1.0, x);
    const auto q = quantity->toQuantity (value);

    switch (textFormat)
    {
        case percentText:
            return formatNumber ("{:.0f}%", q);

        case hertzText:
            return withSuffix (q >= 50.0 ? formatNumber ("{:.0f}", q) : formatNumber ("{:.1f}", q));

        case decibelText:
            return withSuffix (formatNumber ("{:+.1f}", q));

        case octaveText:
            return withSuffix (formatNumber ("{:.1f}", q));

        case modeText:
        case channelsText:
        {
            const auto& names = quantity->modeNames;
            const auto index = (size_t) quantity->modeIndex ((float) value);
            return index < names.size() ? juce::String::fromUTF8 (names[index].data(), (int) names[index].size()) : juce::String();
        }

        case plainText:
            break;
    }

    return {};
}

double ParameterSlider::getValueFromText (const juce::String& text)
{
    const auto* quantity = quantityOf (textFormat);
    const juce::QuantityTavrel plain (juce::linear, 0.0f, 1.0f, getTextValueSuffix().trim());
    const auto named = (quantity != nullptr ? *quantity : plain).valueForText (text);

    if (! named.has_value())
        return getValue();

    // Where hosts show the parameter in the slider's own quantity (all but boost, which hosts
    // see as its plain value), the text gives exactly what it gives in a host's text entry.
    auto* hostsSee = dynamic_cast<juce::AudioParameterFloatTavrel*> (parameter);
    const auto sameQuantity = hostsSee != nullptr && quantity != nullptr && hostsSee->quantity.format == quantity->format && juce::exactlyEqual (hostsSee->quantity.displayMin, quantity->displayMin) && juce::exactlyEqual (hostsSee->quantity.displayMax, quantity->displayMax) && hostsSee->quantity.unit == quantity->unit;

    typedValue = sameQuantity ? (double) hostsSee->valueForText (text) : (double) *named;
    return *typedValue;
}

void ParameterSlider::keepTypedAndParameterValues()
{
    const auto step = getInterval();

    // What the framework's linear range does with its interval, except for the two kinds of
    // value taken as they are.
    juce::NormalisableRange<double> range (
        getMinimum(),
        getMaximum(),
        [] (double start, double end, double proportion)
        { return start + (end - start) * proportion; },
        [] (double start, double end, double value)
        { return (value - start) / (end - start); },
        [this, step] (double start, double end, double value)
        {
            const auto exact = (typedValue.has_value() && juce::exactlyEqual (value, *typedValue)) || (parameter != nullptr && juce::exactlyEqual (value, (double) parameter->getValue()));

            if (! exact && step > 0.0)
                value = start + step * std::floor ((value - start) / step + 0.5);

            return juce::jlimit (start, end, value);
        });

    range.interval = step;
    setNormalisableRange (range);
}
