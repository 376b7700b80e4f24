// The value formats' scales, both ways, and the reading of typed numbers, units and mode
// names: see QuantityTavrel.h.

#include "framework/QuantityTavrel.h"
#include "framework/ExactlyEqualTavrel.h"
#include "framework/OctaveScaleTavrel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace juce
{

namespace
{
    /** Where a quantity lies from low (0) to high (1) on a linear scale; 0 when the scale has no
        length.
    */
    double linearPosition (double quantity, double low, double high) noexcept
    {
        // Comparing the bounds before dividing keeps a scale of zero length from dividing by zero.
        // With low 20 and high 20000, a quantity of 10010 gives 0.5.
        return ! exactlyEqual (high, low) ? (quantity - low) / (high - low) : 0.0;
    }

    /** The factor under the cube of the two gain formats: value 1 gives 10 dB or 18.06 dB. */
    double gainFactor (int format) noexcept
    {
        // Every format other than gainTo10dB takes 8. For gainTo18dB at value 0.5, the cube is
        // 0.125 and times 8 gives 1, which toQuantity turns into 0 dB.
        return format == gainTo10dB ? 3.162278 : 8.0;
    }

    bool isBlank (char c) noexcept
    {
        // readNumber skips only these four blanks before a number. comparable() drops all white
        // space when the unit is matched.
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    bool isDigit (std::string_view text, size_t at) noexcept
    {
        // The bound is checked first, so readNumber may probe the character after a point that
        // ends the text.
        return at < text.size() && text[at] >= '0' && text[at] <= '9';
    }
} // namespace

//==============================================================================
QuantityTavrel::QuantityTavrel (int formatCode, float minimum, float maximum, const String& unitText)
    : format (formatCode)
    , displayMin (minimum)
    , displayMax (maximum)
    , unit (unitText.isNotEmpty() ? unitText : defaultUnitFor (formatCode))
    , numModes (0)
{
}

// The display range is fixed at 0..1 and the unit stays empty. numModes need not equal the number
// of names: valueForText matches only the first min(numModes, names) names when numModes is
// positive.
QuantityTavrel::QuantityTavrel (std::vector<std::string> names, int modeCount)
    : format (modeList)
    , displayMin (0.0f)
    , displayMax (1.0f)
    , modeNames (std::move (names))
    , numModes (modeCount)
{
}

String QuantityTavrel::defaultUnitFor (int formatCode)
{
    // Both gain formats show dB. Any code not listed here, such as a mode list or a linear scale,
    // gets an empty unit.
    switch (formatCode)
    {
        case percent:
            return "%";
        case gainTo10dB:
            return "dB";
        case gainTo18dB:
            return "dB";
        case frequency:
            return "Hz";
        case octaves:
            return "oct";
        case ratio:
            return ":1";
        default:
            return {};
    }
}

//==============================================================================
double QuantityTavrel::toQuantity (double value) const noexcept
{
    // The single-precision value, for the steps the value texts take in single precision.
    const auto x = (float) jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(), value);

    switch (format)
    {
        case percent:
            return (double) (100.0f * x);

        case cubic:
            // On a 0..100 range, value 0.5 gives 100 × 0.125 = 12.5.
            return (double) displayMin + ((double) displayMax - (double) displayMin) * (value * value * value);

        case gainTo10dB:
        case gainTo18dB:
            // At value 0 the product is 0 and log10 gives minus infinity, the quantity that "off"
            // stands for in quantityForText.
            return 20.0 * std::log10 (gainFactor (format) * (value * value * value));

        case frequency:
        case logarithmic:
        case duration:
        {
            // In double precision: a frequency shows the whole number its value stands for,
            // also where that lies within a float's rounding of a half.
            const auto logMin = std::log ((double) displayMin);
            // The scale is interpolated between the logarithms, so on 20..20000 value 0.5 gives
            // sqrt (20 × 20000) ≈ 632.5.
            return std::exp (logMin + (std::log ((double) displayMax) - logMin) * value);
        }

        case signedTo15:
            return (double) (15.0f * x);

        case octaves:
            // Value 0.5 gives 0.1 + 4.9 × 0.25 = 1.325 octaves.
            return OctaveScaleTavrel::narrowest + OctaveScaleTavrel::span * (double) (x * x);

        case modeList:
            return (double) modeIndex (x);

        case ratio:
        {
            const auto a = ! exactlyEqual (displayMin, 0.0f) ? 1.0 / (double) displayMin : 0.0;
            const auto b = ! exactlyEqual (displayMax, 0.0f) ? 1.0 / (double) displayMax : 0.0;
            // The reciprocals are interpolated along the square root of the value. On 1..20, value
            // 0.25 gives r = 1 + (0.05 − 1) × 0.5 = 0.525, so about 1.905:1. A bound of 0 counts
            // as reciprocal 0.
            const auto r = a + (b - a) * (double) std::sqrt (x);
            return ! exactlyEqual (r, 0.0) ? 1.0 / r : 0.0;
        }

        case signedLinear:
            return (double) (displayMin + (displayMax - displayMin) * x);

        case linear:
        case linearWhole:
        default:
            // A 0..1 scale shows the framework's own value: the value limited to 0..1.
            if (exactlyEqual (displayMin, 0.0f) && exactlyEqual (displayMax, 1.0f))
                return (double) jlimit (0.0f, 1.0f, x);

            // Here the value is not limited, so a value beyond 0..1 extrapolates past the display
            // range.
            return (double) displayMin + ((double) displayMax - (double) displayMin) * value;
    }
}

float QuantityTavrel::toValue (double q) const noexcept
{
    double x = 0.0;

    switch (format)
    {
        case percent:
            x = q / 100.0;
            break;

        case cubic:
            // This inverts the cubic scale: 12.5 on 0..100 gives cbrt (0.125) = 0.5.
            x = std::cbrt (linearPosition (q, (double) displayMin, (double) displayMax));
            break;

        case gainTo10dB:
        case gainTo18dB:
            // The minus infinity of "off" gives pow 0, cube root 0, so value 0.
            x = std::cbrt (std::pow (10.0, q / 20.0) / gainFactor (format));
            break;

        case frequency:
        case logarithmic:
        case duration:
            // A scale that starts or ends at 0 (or below) shows 0 everywhere: no value stands
            // out, so the start of the scale is taken.
            if (displayMin <= 0.0f || displayMax <= 0.0f || exactlyEqual (displayMin, displayMax))
                x = 0.0;
            else
                x = q > 0.0 ? linearPosition (std::log (q), std::log ((double) displayMin), std::log ((double) displayMax)) : -1.0;
            break;

        case signedTo15:
            x = q / 15.0;
            break;

        case octaves:
            // Quantities below the narrowest 0.1 octave are held at value 0 by the max.
            x = std::sqrt (std::max (0.0, (q - OctaveScaleTavrel::narrowest) / OctaveScaleTavrel::span));
            break;

        case modeList:
            // This returns at once, past the final limit. Not a number counts as 0, and the rest
            // is rounded and held to the modes. With five modes, 2.6 rounds to mode 3 and gives
            // 0.75.
            return valueForMode ((int) std::lround (jlimit (0.0, (double) std::max (0, numModes - 1), std::isnan (q) ? 0.0 : q)));

        case ratio:
        {
            const auto a = ! exactlyEqual (displayMin, 0.0f) ? 1.0 / (double) displayMin : 0.0;
            const auto b = ! exactlyEqual (displayMax, 0.0f) ? 1.0 / (double) displayMax : 0.0;
            // A quantity of 0 takes whichever end has the larger reciprocal. The root is squared
            // because toQuantity takes the square root of the value.
            const auto root = ! exactlyEqual (q, 0.0) ? linearPosition (1.0 / q, a, b) : (b > a ? 1.0 : 0.0);
            x = jlimit (0.0, 1.0, root) * jlimit (0.0, 1.0, root);
            break;
        }

        case signedLinear:
        case linear:
        case linearWhole:
        default:
            x = linearPosition (q, (double) displayMin, (double) displayMax);
            break;
    }

    // Not a number would pass jlimit's comparisons unchanged, so it is turned into 0 here.
    if (std::isnan (x))
        return 0.0f;

    return (float) jlimit (0.0, 1.0, x);
}

int QuantityTavrel::modeIndex (float value) const noexcept
{
    if (numModes <= 1)
        return 0;

    // With five modes, value 1 scales to 4.999 and gives mode 4. The stored 0.75 scales to about
    // 3.749 and gives mode 3.
    const auto scaled = value * (float) ((double) numModes - 0.001);

    // Limited to the modes; not a number falls through both limits to 0.
    return (int) std::max (0.0f, std::min (scaled, (float) (numModes - 1)));
}

float QuantityTavrel::valueForMode (int index) const noexcept
{
    // One mode or none maps to 0, so the division never meets zero.
    return numModes > 1 ? (float) index / (float) (numModes - 1) : 0.0f;
}

//==============================================================================
std::optional<double> QuantityTavrel::quantityForText (const String& text) const
{
    if (format == modeList)
        return std::nullopt;

    // The texts that stand for the start of the scale.
    if ((format == cubic || format == gainTo10dB || format == gainTo18dB) && comparable (text) == "off")
        return toQuantity (0.0f);

    const auto utf8 = text.toStdString();
    const auto number = readNumber (utf8);

    if (! number.has_value())
        return std::nullopt;

    // The rest after the number is compared without case or blanks, so "1 kHz" leaves "khz".
    const auto rest = comparable (String::fromUTF8 (number->second.data(), (int) number->second.size()));
    const auto unitText = comparable (unit);

    if (rest.isEmpty() || rest == unitText)
        return number->first;

    // "2.5k" and "2.5 kHz" both give 2500.
    if (format == frequency && (rest == "k" || rest == "k" + unitText))
        return number->first * 1000.0;

    if (format == octaves && (rest == "octave" || rest == "octaves"))
        return number->first;

    return std::nullopt;
}

std::optional<float> QuantityTavrel::valueForText (const String& text) const
{
    if (format == modeList)
    {
        const auto wanted = comparable (text);
        // When numModes is 0 or less, every name is searched.
        const auto count = numModes > 0 ? std::min ((size_t) numModes, modeNames.size()) : modeNames.size();

        // An empty text matches no name, because the loop stops before its first test.
        for (size_t i = 0; i < count && wanted.isNotEmpty(); ++i)
            if (comparable (String::fromUTF8 (modeNames[i].data(), (int) modeNames[i].size())) == wanted)
                return valueForMode ((int) i);

        return std::nullopt;
    }

    // A typed number beyond the scale reaches toValue, which gives the end of the scale.
    if (const auto quantity = quantityForText (text))
        return toValue (*quantity);

    return std::nullopt;
}

//==============================================================================
std::optional<std::pair<double, std::string_view>> QuantityTavrel::readNumber (std::string_view text) noexcept
{
    size_t i = 0;

    while (i < text.size() && isBlank (text[i]))
        ++i;

    auto negative = false;

    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    // Digits, or a point and digits: no words such as "inf" or "nan".
    if (! (isDigit (text, i) || (i < text.size() && text[i] == '.' && isDigit (text, i + 1))))
        return std::nullopt;

    // std::from_chars reads the "C" locale's form whatever the process locale is.
    double magnitude = 0.0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars (text.data() + i, end, magnitude, std::chars_format::general);

    // An overflowing text such as "1e400" makes from_chars report out of range, so nothing is
    // returned.
    if (result.ec != std::errc() || ! std::isfinite (magnitude))
        return std::nullopt;

    // The rest starts where from_chars stopped, so "-3 dB" gives −3 and " dB".
    return std::make_pair (negative ? -magnitude : magnitude, std::string_view (result.ptr, (size_t) (end - result.ptr)));
}

String QuantityTavrel::comparable (const String& text)
{
    String result;

    for (auto c : text.toLowerCase())
        if (! CharacterFunctions::isWhitespace (c) && c != 0xa0)
            result += c;

    return result;
}

} // namespace juce
