// How `--set` values are read, and the search for the value that shows a host's text: see
// ParameterValueParser.h.

#include "ParameterValueParser.h"
#include "CommandError.h"

#include "engine/ParameterQuantities.h"
#include "framework/ExactlyEqualTavrel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace veltrane::cli
{

namespace
{
    /** A text as it is compared: lower case, without blanks. */
    juce::String comparable (const juce::String& text)
    {
        return juce::QuantityTavrel::comparable (text);
    }

    /** An end of a quantity's scale as the messages show it: six significant digits, so that
        the single-precision ends read as the round numbers they are; kilohertz from 1000 Hz.
    */
    juce::String describeQuantity (const juce::QuantityTavrel& quantity, double value)
    {
        const auto inKilo = quantity.format == juce::frequency && std::abs (value) >= 1000.0;
        char digits[32] {};
        const auto result = std::to_chars (digits, digits + sizeof (digits) - 1, inKilo ? value / 1000.0 : value,
                                           std::chars_format::general, 6);
        return juce::String (digits, (size_t) (result.ptr - digits)) + (inKilo ? " k" : " ") + quantity.unit;
    }

    /** The normalised value if `text` is a number with a unit of the parameter's quantity. */
    std::optional<float> parseQuantity (const juce::QuantityTavrel& quantity, const juce::String& identifier, const juce::String& text)
    {
        const auto value = quantity.quantityForText (text);

        if (! value.has_value())
            return std::nullopt;

        const auto low = quantity.toQuantity (0.0f);
        const auto high = quantity.toQuantity (1.0f);

        // The ends are computed in single precision: allow for its rounding.
        const auto tolerance = 1.0e-6 * std::max (std::abs (low), std::abs (high));

        if (*value < low - tolerance || *value > high + tolerance)
            throw CommandError (identifier + "=" + text + " is outside " + describeQuantity (quantity, low) + " .. " + describeQuantity (quantity, high));

        return quantity.toValue (*value);
    }

    bool showsText (const juce::AudioProcessorParameter& parameter, float value, const juce::String& wanted)
    {
        return comparable (parameter.getText (value, 1024)) == wanted;
    }

    /** Between a value that shows the text and one that does not, the border between them. */
    float findBorder (const juce::AudioProcessorParameter& parameter, const juce::String& wanted, float inside, float outside)
    {
        for (int i = 0; i < 40; ++i)
        {
            const auto middle = 0.5f * (inside + outside);

            if (juce::exactlyEqual (middle, inside) || juce::exactlyEqual (middle, outside))
                break;

            if (showsText (parameter, middle, wanted))
                inside = middle;
            else
                outside = middle;
        }

        return inside;
    }

    /** The distinct texts a parameter shows, if there are only a few. */
    juce::StringArray getFewTexts (const juce::AudioProcessorParameter& parameter)
    {
        juce::StringArray texts;

        for (int i = 0; i <= 200; ++i)
        {
            texts.addIfNotAlreadyThere (parameter.getText ((float) i / 200.0f, 1024).trim());

            if (texts.size() > 12)
                return {};
        }

        return texts;
    }
} // namespace

bool ParameterValueParser::parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE") || ! trimmed.containsAnyOf ("0123456789"))
        return false;

    // Read the same way in every locale: the decimal point is always '.'.
    const auto utf8 = trimmed.toStdString();
    const auto number = juce::QuantityTavrel::readNumber (utf8);

    if (! number.has_value() || ! number->second.empty())
        return false;

    result = number->first;
    return true;
}

bool ParameterValueParser::findValueForText (const juce::AudioProcessorParameter& parameter, const juce::String& text, float& result)
{
    const auto wanted = comparable (text);

    if (wanted.isEmpty())
        return false;

    // A stepped parameter (a switch) takes the first of its own steps that shows the text.
    const auto steps = parameter.getNumSteps();

    if (steps >= 2 && steps <= 4096)
    {
        for (int i = 0; i < steps; ++i)
        {
            const auto value = (float) i / (float) (steps - 1);

            if (showsText (parameter, value, wanted))
            {
                result = value;
                return true;
            }
        }

        return false;
    }

    // A continuous one is swept finely for the first range of values that shows the text.
    constexpr int gridSize = 4000;
    auto first = -1;

    for (int i = 0; i <= gridSize && first < 0; ++i)
        if (showsText (parameter, (float) i / (float) gridSize, wanted))
            first = i;

    if (first < 0)
        return false;

    auto last = first;

    while (last < gridSize && showsText (parameter, (float) (last + 1) / (float) gridSize, wanted))
        ++last;

    // A range at an end of the scale gives that end ("Transistor" 0, "100 %" 1).
    if (first == 0 || last == gridSize)
    {
        result = first == 0 ? 0.0f : 1.0f;
        return true;
    }

    // Otherwise its middle ("Tubes I" 0.25), rounded to fewer decimals where that moves it by
    // less than a hundredth of the range's width.
    const auto low = findBorder (parameter, wanted, (float) first / (float) gridSize, (float) (first - 1) / (float) gridSize);
    const auto high = findBorder (parameter, wanted, (float) last / (float) gridSize, (float) (last + 1) / (float) gridSize);
    const auto middle = 0.5 * ((double) low + (double) high);
    const auto allowance = 0.01 * ((double) high - (double) low);

    for (int decimals = 0; decimals <= 6; ++decimals)
    {
        const auto step = std::pow (10.0, -decimals);
        const auto rounded = std::round (middle / step) * step;

        if (std::abs (rounded - middle) <= allowance && showsText (parameter, (float) rounded, wanted))
        {
            result = (float) rounded;
            return true;
        }
    }

    result = (float) middle;
    return true;
}

float ParameterValueParser::parse (const juce::AudioProcessorParameter& parameter, const juce::String& identifier, const juce::String& text)
{
    const auto value = text.trim().unquoted().trim();
    double number = 0.0;

    if (parseNumber (value, number))
    {
        if (number < 0.0 || number > 1.0)
            throw CommandError (identifier + "=" + value + " is outside 0..1 (a plain number is the normalised value)");

        return (float) number;
    }

    // The band parameters' quantities with their units, and the mode names.
    if (const auto* quantity = ParameterQuantities::forParameter (identifier))
    {
        if (const auto normalised = parseQuantity (*quantity, identifier, value))
            return *normalised;

        if (const auto named = quantity->valueForText (value))
            return *named;
    }

    float found = 0.0f;

    if (findValueForText (parameter, value, found))
        return found;

    auto message = "no value of " + identifier + " reads \"" + value + "\"";
    const auto texts = getFewTexts (parameter);

    if (! texts.isEmpty())
        message << " (it reads " << texts.joinIntoString (", ") << ")";

    throw CommandError (message);
}

} // namespace veltrane::cli
