// The texts that hosts show for a parameter's values, in each of the display formats.

#include "framework/ValueTextTavrel.h"
#include "framework/ExactlyEqualTavrel.h"
#include "framework/FixedTextTavrel.h"

#include <cmath>
#include <limits>

namespace juce
{

namespace
{
    using UnitText = FixedTextTavrel<ValueTextTavrel::maxUnitBytes>;
    using ValueText = FixedTextTavrel<ValueTextTavrel::maxTextBytes>;

    /** A rounded float as an int: NaN gives 0, anything beyond the int range its nearest end. */
    int saturatingInt (float rounded) noexcept
    {
        // NaN is checked first because every comparison with it is false and converting it to int
        // is undefined.
        if (std::isnan (rounded))
            return 0;

        // 2147483648.0f is 2^31 exactly, while INT_MAX itself is not a float, so anything from
        // 2^31 up saturates; 3e9f gives INT_MAX.
        if (rounded >= 2147483648.0f)
            return std::numeric_limits<int>::max();

        // -2^31 is INT_MIN exactly, so only values below the range are clamped here; everything
        // between converts directly.
        if (rounded <= -2147483648.0f)
            return std::numeric_limits<int>::min();

        return (int) rounded;
    }
} // namespace

std::string durationToText (double seconds)
{
    struct Unit
    {
        double seconds;
        const char* singular;
        const char* plural;
    };

    // Units run from largest to smallest, a year being 365 days and a month 30; the first unit
    // with a whole count is used.
    static constexpr Unit units[] = {
        { 31536000.0, " year", " years" },
        { 2592000.0, " month", " months" },
        { 86400.0, " day", " days" },
        { 3600.0, " hour", " hours" },
        { 60.0, " minute", " minutes" },
        { 1.0, " sec", " sec" },
        { 0.001, " ms", " ms" },
        { 0.000001, " micros", " micros" },
    };

    // A negative duration reads as its length with a minus sign.
    if (seconds < 0.0)
    {
        const auto magnitude = durationToText (-seconds);

        // A magnitude that shows as nothing keeps no sign, so -1e-9 reads "0 micros" rather than
        // "-0 micros".
        if (magnitude == "0 micros")
            return magnitude;

        ValueText text;
        text.append ("-").append (magnitude);
        return text.toString();
    }

    for (const auto& unit : units)
    {
        // The count is floored, not rounded: 0.5 gives 0 seconds and then 500 ms, and 90 gives "1
        // minute".
        const auto count = std::floor (seconds / unit.seconds);

        if (! exactlyEqual (count, 0.0) && ! std::isnan (count))
        {
            ValueText text;
            // Only a count of exactly 1 takes the singular, so 2.5 hours reads "2 hours".
            text.format ("{:.0f}{}", count, exactlyEqual (count, 1.0) ? unit.singular : unit.plural);
            return text.toString();
        }
    }

    // Shorter than a microsecond (or not a number): nothing whole is left to show.
    return "0 micros";
}

// unit, quantity and modeNames are held by reference, so the objects passed in must outlive this
// one.
ValueTextTavrel::ValueTextTavrel (int formatCode, float minimum, float maximum, const String& unitText, const QuantityTavrel& quantityShown,
                                  const std::vector<std::string>& names)
    : valueFormat (formatCode)
    , displayMin (minimum)
    , displayMax (maximum)
    , unit (unitText)
    , quantity (quantityShown)
    , modeNames (names)
{
}

std::string ValueTextTavrel::format (float x) const
{
    // u points into unitText, which lives until format returns, so every branch can pass it to
    // text.format.
    UnitText unitText;
    unitText.append (unit.toRawUTF8());
    const auto* u = unitText.c_str();

    ValueText text;

    switch (valueFormat)
    {
        case percent:
            // The quantity is rounded before saturating, so 49.6 shows as "50" followed by the
            // unit.
            text.format ("{} {}", saturatingInt ((float) std::round (quantity.toQuantity (x))), u);
            break;

        case cubic:
        case gainTo10dB:
        case gainTo18dB:
            // Only a positive normalised value is turned into a quantity; 0 and below read "OFF".
            if (x > 0.0f)
                text.format ("{:+.1f} {}", quantity.toQuantity (x), u);
            else
                text.append ("OFF");
            break;

        case frequency:
        {
            const auto d = quantity.toQuantity (x);

            // Zero and NaN are caught before 1.0 / d below. For example, 0.25 reads as its
            // 4-second period, "4 sec"; 440 gives "440"; 1500 gives "1.5 k" and the unit; and
            // 20000 gives "20 k".
            if (exactlyEqual (d, 0.0) || std::isnan (d))
                text.format ("0 {}", u);
            else if (d < 0.3)
                text.append (durationToText (1.0 / d)); // a slow rate reads as its period
            else if (d < 3.0)
                text.format ("{:.2f} {}", d, u);
            else if (d < 30.0)
                text.format ("{:.1f} {}", d, u);
            else if (d <= 1000.0)
                text.format ("{:.0f} {}", d, u);
            else if (d <= 19000.0)
                text.format ("{:.1f} k{}", d / 1000.0, u);
            else
                text.format ("{:.0f} k{}", d / 1000.0, u);
            break;
        }

        case logarithmic:
        {
            const auto d = quantity.toQuantity (x);

            // Frequency's bands without the period and the kilo step: 0.5 gives "0.50", 12 gives
            // "12.0" and 250 gives "250", each followed by the unit.
            if (exactlyEqual (d, 0.0) || std::isnan (d))
                text.format ("0 {}", u);
            else if (d < 3.0)
                text.format ("{:.2f} {}", d, u);
            else if (d < 30.0)
                text.format ("{:.1f} {}", d, u);
            else
                text.format ("{:.0f} {}", d, u);
            break;
        }

        case signedTo15:
            text.format ("{:+.1f} {}", quantity.toQuantity (x), u);
            break;

        case octaves:
            text.format ("{:.1f} {}", quantity.toQuantity (x), u);
            break;

        case modeList:
        {
            // An empty name list shows a placeholder text rather than an empty one.
            if (modeNames.empty())
            {
                text.append ("Modes not set!");
                break;
            }

            // The name of the mode the value selects, as the engine selects it. A value beyond
            // 0..1, which the parameter never holds, names no mode.
            if (x < 0.0f || x > 1.0f)
                break;

            const auto index = (size_t) quantity.modeIndex (x);

            // An index at or past the number of names leaves the text empty.
            if (index < modeNames.size())
                text.append (modeNames[index]);
            break;
        }

        case signedLinear:
        {
            const auto span = displayMax - displayMin;
            const auto v = quantity.toQuantity (x);

            // A span of 11 or more shows whole numbers: on -12..12, -3.4 gives "-3". Zero is
            // padded with two spaces instead of a sign.
            if (span >= 11.0f)
            {
                const auto n = saturatingInt ((float) std::round (v));

                if (n == 0)
                    text.format ("  0 {}", u);
                else
                    text.format ("{:+} {}", n, u);
            }
            else if (std::abs (v) >= 0.1)
            {
                text.format ("{:+.1f} {}", v, u);
            }
            else
            {
                text.format ("  0.0 {}", u);
            }
            break;
        }

        case ratio:
        {
            const auto d = quantity.toQuantity (x);
            // No space before the unit: 4 gives "4.0" and 20 gives "20".
            if (d < 10.0)
                text.format ("{:.1f}{}", d, u);
            else
                text.format ("{:.0f}{}", d, u);
            break;
        }

        case duration:
        {
            const auto d = quantity.toQuantity (x);

            // A positive duration ignores the unit and picks its own, so 0.5 reads "500 ms".
            if (d > 0.0)
                text.append (durationToText (d));
            else
                text.format ("0 {}", u);
            break;
        }

        case linear:
        case linearWhole:
        default:
        {
            const auto v = quantity.toQuantity (x);

            // The 0..1 range always shows one decimal, whatever the format code.
            if (exactlyEqual (displayMin, 0.0f) && exactlyEqual (displayMax, 1.0f))
            {
                text.format ("{:.1f} {}", v, u);
                break;
            }

            const auto isSigned = displayMin < 0.0f;

            // linearWhole or a maximum over 29 gives 0 decimals, over 2.9 gives 1, otherwise 2. So
            // a maximum of 10 shows 5 as "5.0". The float 2.9f is slightly above the double 2.9,
            // so it gets 1.
            const auto decimals = valueFormat == linearWhole || displayMax > 29.0f ? 0 : ((double) displayMax > 2.9 ? 1 : 2);

            // Ranges reaching below zero show the sign on positive values too: 3 on -10..10 gives
            // "+3.0".
            if (isSigned)
                text.format ("{:+.{}f} {}", v, decimals, u);
            else
                text.format ("{:.{}f} {}", v, decimals, u);
            break;
        }
    }

    return text.toString();
}

} // namespace juce
