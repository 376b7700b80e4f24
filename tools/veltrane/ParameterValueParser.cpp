#include "ParameterValueParser.h"
#include "CommandError.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace veltrane::cli
{

namespace
{
    /** A text as it is compared: lower case, without blanks. */
    juce::String comparable (const juce::String& text)
    {
        juce::String result;

        for (auto c : text.toLowerCase())
            if (! juce::CharacterFunctions::isWhitespace (c) && c != 0xa0)
                result += c;

        return result;
    }

    /** One unit in which a parameter's quantity may be given. */
    struct Unit
    {
        const char* suffix;   // compared with comparable() texts
        double factor;        // quantity = number x factor
    };

    /** How a parameter's quantity maps to its normalised value. */
    struct Quantity
    {
        std::vector<Unit> units;
        double low, high;
        juce::String range;
        float (*toNormalised) (double);
    };

    std::optional<Quantity> getQuantity (const juce::String& identifier)
    {
        const auto kind = identifier.trimCharactersAtEnd ("0123456789");

        if (kind == "boost")
            return Quantity { { { "db", 1.0 } }, 0.0, 15.0, "0 dB .. 15 dB", [] (double db) { return (float) (db / 15.0); } };

        if (kind == "drive")
            return Quantity { { { "%", 1.0 } }, 0.0, 100.0, "0 % .. 100 %", [] (double percent) { return (float) (percent / 100.0); } };

        if (kind == "freq")
            return Quantity { { { "khz", 1000.0 }, { "hz", 1.0 } }, 20.0, 20000.0, "20 Hz .. 20 kHz", [] (double hz) { return (float) (std::log (hz / 20.0) / std::log (1000.0)); } };

        if (kind == "width")
            return Quantity { { { "octaves", 1.0 }, { "octave", 1.0 }, { "oct", 1.0 } }, 0.1, 5.0, "0.1 oct .. 5 oct", [] (double octaves) { return (float) std::sqrt (std::max (0.0, octaves - 0.1) / 4.9); } };

        return std::nullopt;
    }

    /** The quantity's normalised value if `text` is a number with one of its units. */
    std::optional<float> parseQuantity (const juce::String& identifier, const juce::String& text)
    {
        const auto quantity = getQuantity (identifier);

        if (! quantity.has_value())
            return std::nullopt;

        const auto compact = comparable (text);

        for (const auto& unit : quantity->units)
        {
            if (! compact.endsWith (unit.suffix))
                continue;

            double number = 0.0;

            if (! ParameterValueParser::parseNumber (compact.dropLastCharacters ((int) std::strlen (unit.suffix)), number))
                return std::nullopt;

            const auto value = number * unit.factor;
            const auto tolerance = 1.0e-9 * quantity->high;

            if (value < quantity->low - tolerance || value > quantity->high + tolerance)
                throw CommandError (identifier + "=" + text + " is outside " + quantity->range);

            return juce::jlimit (0.0f, 1.0f, quantity->toNormalised (juce::jlimit (quantity->low, quantity->high, value)));
        }

        return std::nullopt;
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

            if (middle == inside || middle == outside)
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

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return false;

    result = value;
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

    if (const auto quantity = parseQuantity (identifier, value))
        return *quantity;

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
