#include "framework/AudioParameterFloatTavrel.h"
#include "framework/FixedTextTavrel.h"

#include <cmath>
#include <limits>

namespace juce
{

namespace
{
    using UnitText = FixedTextTavrel<AudioParameterFloatTavrel::maxUnitBytes>;
    using ValueText = FixedTextTavrel<AudioParameterFloatTavrel::maxTextBytes>;

    /** The unit a format shows when its parameter is given none. */
    String defaultUnitFor (int format)
    {
        switch (format)
        {
            case percent:     return "%";
            case gainTo10dB:  return "dB";
            case gainTo18dB:  return "dB";
            case frequency:   return "Hz";
            case octaves:     return "oct";
            case ratio:       return ":1";
            default:          return {};
        }
    }

    String unitFor (const std::string& given, int format)
    {
        if (given.empty())
            return defaultUnitFor (format);

        return String::fromUTF8 (given.data(), (int) given.size());
    }

    /** A rounded float as an int: NaN gives 0, anything beyond the int range its nearest end. */
    int saturatingInt (float rounded) noexcept
    {
        if (std::isnan (rounded))
            return 0;

        if (rounded >= 2147483648.0f)
            return std::numeric_limits<int>::max();

        if (rounded <= -2147483648.0f)
            return std::numeric_limits<int>::min();

        return (int) rounded;
    }

    /** The quantity of the logarithmic formats: displayMin to displayMax along the value. */
    float logarithmicQuantity (float displayMin, float displayMax, float x) noexcept
    {
        const auto logMin = std::log (displayMin);
        return std::exp (logMin + (std::log (displayMax) - logMin) * x);
    }

    float modeListDefault (int defaultModeIndex, int numModes) noexcept
    {
        return numModes > 1 ? (float) defaultModeIndex / (float) (numModes - 1) : 0.0f;
    }

    AudioParameterFloatAttributes textAttributes (const AudioParameterFloatTavrel* parameter)
    {
        return AudioParameterFloatAttributes().withStringFromValueFunction ([parameter] (float value, int)
                                                                            {
                                                                                return String (parameter->formatValue (value));
                                                                            });
    }
} // namespace

//==============================================================================
std::string durationToText (double seconds)
{
    struct Unit
    {
        double seconds;
        const char* singular;
        const char* plural;
    };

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

        if (magnitude == "0 micros")
            return magnitude;

        ValueText text;
        text.append ("-").append (magnitude);
        return text.toString();
    }

    for (const auto& unit : units)
    {
        const auto count = std::floor (seconds / unit.seconds);

        if (count != 0.0 && ! std::isnan (count))
        {
            ValueText text;
            text.format ("%.0f%s", { count, count == 1.0 ? unit.singular : unit.plural });
            return text.toString();
        }
    }

    // Shorter than a microsecond (or not a number): nothing whole is left to show.
    return "0 micros";
}

//==============================================================================
AudioParameterFloatTavrel::AudioParameterFloatTavrel (const String& parameterID,
                                                      const String& parameterName,
                                                      float minimum,
                                                      float maximum,
                                                      float defaultNormalised,
                                                      int formatCode,
                                                      std::string unitText)
    : AudioParameterFloat (ParameterID { parameterID, 0 },
                           parameterName,
                           NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f),
                           defaultNormalised,
                           textAttributes (this)),
      format (formatCode),
      defaultValue (defaultNormalised),
      numModes (0),
      displayMin (minimum),
      displayMax (maximum),
      unit (unitFor (unitText, formatCode))
{
    auto& parameter = static_cast<AudioProcessorParameter&> (*this);
    parameter.setValue (defaultNormalised);
    sendValueChangedMessageToListeners (defaultNormalised);
}

AudioParameterFloatTavrel::AudioParameterFloatTavrel (const String& parameterID,
                                                      const String& parameterName,
                                                      float minimum,
                                                      float maximum,
                                                      int defaultModeIndex,
                                                      std::vector<std::string> names,
                                                      int modeCount)
    : AudioParameterFloat (ParameterID { parameterID, 0 },
                           parameterName,
                           NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f),
                           modeListDefault (defaultModeIndex, modeCount),
                           textAttributes (this)),
      format (modeList),
      defaultValue (modeListDefault (defaultModeIndex, modeCount)),
      numModes (modeCount),
      displayMin (minimum),
      displayMax (maximum),
      modeNames (std::move (names))
{
    auto& parameter = static_cast<AudioProcessorParameter&> (*this);
    parameter.setValue (defaultValue);
    sendValueChangedMessageToListeners (defaultValue);
}

AudioParameterFloatTavrel::~AudioParameterFloatTavrel() = default;

//==============================================================================
std::string AudioParameterFloatTavrel::formatValue (float x) const
{
    UnitText unitText;
    unitText.append (unit.toRawUTF8());
    const auto* u = unitText.c_str();

    ValueText text;

    switch (format)
    {
        case percent:
            text.format ("%d %s", { saturatingInt (std::round (100.0f * x)), u });
            break;

        case cubic:
            if (x > 0.0f)
                text.format ("%+.1f %s", { (double) displayMin + ((double) displayMax - (double) displayMin) * ((double) x * x * x), u });
            else
                text.append ("OFF");
            break;

        case gainTo10dB:
        case gainTo18dB:
            if (x > 0.0f)
            {
                const auto factor = format == gainTo10dB ? 3.162278 : 8.0;
                text.format ("%+.1f %s", { 20.0 * std::log10 (factor * ((double) x * x * x)), u });
            }
            else
            {
                text.append ("OFF");
            }
            break;

        case frequency:
        {
            const auto d = logarithmicQuantity (displayMin, displayMax, x);

            if (d == 0.0f || std::isnan (d))
                text.format ("0 %s", { u });
            else if ((double) d < 0.3)
                text.append (durationToText (1.0 / (double) d)); // a slow rate reads as its period
            else if (d < 3.0f)
                text.format ("%.2f %s", { (double) d, u });
            else if (d < 30.0f)
                text.format ("%.1f %s", { (double) d, u });
            else if (d <= 1000.0f)
                text.format ("%.0f %s", { (double) d, u });
            else if (d <= 19000.0f)
                text.format ("%.1f k%s", { (double) d / 1000.0, u });
            else
                text.format ("%.0f k%s", { (double) d / 1000.0, u });
            break;
        }

        case logarithmic:
        {
            const auto d = logarithmicQuantity (displayMin, displayMax, x);

            if (d == 0.0f || std::isnan (d))
                text.format ("0 %s", { u });
            else if (d < 3.0f)
                text.format ("%.2f %s", { (double) d, u });
            else if (d < 30.0f)
                text.format ("%.1f %s", { (double) d, u });
            else
                text.format ("%.0f %s", { (double) d, u });
            break;
        }

        case signedTo15:
            text.format ("%+.01f %s", { (double) (15.0f * x), u });
            break;

        case octaves:
            text.format ("%.01f %s", { 0.1 + 4.9 * (double) (x * x), u });
            break;

        case modeList:
        {
            if (modeNames.empty())
            {
                text.append ("Modes not set!");
                break;
            }

            const auto index = numModes > 1 ? std::round ((float) (numModes - 1) * x) : 0.0f;

            if (index >= 0.0f && index < (float) modeNames.size())
                text.append (modeNames[(size_t) index]);
            break;
        }

        case signedLinear:
        {
            const auto span = displayMax - displayMin;
            const auto v = displayMin + span * x;

            if (span >= 11.0f)
            {
                const auto n = saturatingInt (std::round (v));

                if (n == 0)
                    text.format ("  0 %s", { u });
                else
                    text.format ("%+d %s", { n, u });
            }
            else if ((double) std::abs (v) >= 0.1)
            {
                text.format ("%+.1f %s", { (double) v, u });
            }
            else
            {
                text.format ("  0.0 %s", { u });
            }
            break;
        }

        case ratio:
        {
            const auto a = displayMin != 0.0f ? 1.0 / (double) displayMin : 0.0;
            const auto b = displayMax != 0.0f ? 1.0 / (double) displayMax : 0.0;
            const auto r = a + (b - a) * (double) std::sqrt (x);
            const auto d = r != 0.0 ? 1.0 / r : 0.0;

            text.format (d < 10.0 ? "%.1f%s" : "%.0f%s", { d, u });
            break;
        }

        case duration:
        {
            const auto d = logarithmicQuantity (displayMin, displayMax, x);

            if (d > 0.0f)
                text.append (durationToText ((double) d));
            else
                text.format ("0 %s", { u });
            break;
        }

        case linear:
        case linearWhole:
        default:
        {
            if (displayMin == 0.0f && displayMax == 1.0f)
            {
                text.format ("%.01f %s", { (double) range.convertFrom0to1 (x), u });
                break;
            }

            const auto v = displayMin + (displayMax - displayMin) * x;
            const auto isSigned = displayMin < 0.0f;

            if (format == linearWhole || displayMax > 29.0f)
                text.format (isSigned ? "%+.0f %s" : "%.0f %s", { (double) v, u });
            else if ((double) displayMax > 2.9)
                text.format (isSigned ? "%+.01f %s" : "%.01f %s", { (double) v, u });
            else
                text.format (isSigned ? "%+.02f %s" : "%.02f %s", { (double) v, u });
            break;
        }
    }

    return text.toString();
}

} // namespace juce
