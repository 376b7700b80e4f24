// The band controls' names, default values and mappings to frequency and mode: see
// BandTable.h.

#include "engine/BandTable.h"
#include "framework/ValueFormatTavrel.h"

#include <algorithm>
#include <cmath>

static_assert (BandTable::modeScale == 4.999f, "five modes are read as floor (value * 4.999)");
static_assert (BandTable::narrowestOctaves == 0.1f && BandTable::octaveSpan == 4.9f, "the bands are 0.1 to 5 octaves wide");

// Each entry's index is its Control value. Dark gives only a name and the toggle shape, so every
// other field keeps its default. The mode and channels lists step by valueOfMode (1) and
// valueOfChannels (1), both 0.25: one choice per step.
const BandTable::Description& BandTable::describe (Control control)
{
    using juce::ValueFormat;

    // Boost: 0 to 15 dB to a person, its plain value to hosts. Drive: a percentage. Frequency:
    // 20 Hz to 20 kHz to both. Bandwidth: octaves. Mode and channels: lists that step from one
    // choice to the next.
    static const Description descriptions[numKinds] {
        { { "boost", "Boost" }, Shape::scale, ValueFormat::linear, 0.0f, maxBoostDecibels, "dB", 0.0f, 1.0f, nullptr, 0, 0.001 },
        { { "drive", "Drive" }, Shape::scale, ValueFormat::percent, 0.0f, 1.0f, "", 0.0f, 1.0f, nullptr, 0, 0.01 },
        { { "freq", "Frequency" }, Shape::scale, ValueFormat::frequency, lowestFrequency, highestFrequency, "", lowestFrequency, highestFrequency, nullptr, 0, 0.001 },
        { { "width", "Bandwidth" }, Shape::scale, ValueFormat::octaves, 0.0f, 1.0f, "", 0.0f, 1.0f, nullptr, 0, 0.01 },
        { { "mode", "Mode" }, Shape::list, ValueFormat::modeList, 0.0f, 1.0f, "", 0.0f, 1.0f, modeNames.data(), numModes, (double) valueOfMode (1) },
        { { "dark", "Dark" }, Shape::toggle },
        { { "channels", "Channels" }, Shape::list, ValueFormat::modeList, 0.0f, 1.0f, "", 0.0f, 1.0f, channelsNames.data(), numChannelChoices, (double) valueOfChannels (1) },
    };

    // The clamp keeps any out-of-range control inside the table. numKinds, for example, reads the
    // last entry, channels.
    return descriptions[(size_t) std::clamp ((int) control, 0, numKinds - 1)];
}

std::string BandTable::identifierOf (Control control, int band)
{
    // Band numbers are shown from 1, so band index 2 gives "freq3".
    return describe (control).naming.identifier + std::to_string (band + 1);
}

std::string BandTable::nameOf (Control control, int band)
{
    return describe (control).naming.name + std::string (" ") + std::to_string (band + 1);
}

std::vector<std::string> BandTable::choiceNameList (Control control)
{
    const auto& description = describe (control);
    // Scale and toggle descriptions have no choices and a count of 0, so they give an empty list.
    return { description.choices, description.choices + description.numChoices };
}

BandTable::Control BandTable::controlOf (const std::string& parameterID)
{
    // Trailing digits are dropped: for "freq3" the last non-digit is at index 3, leaving "freq".
    // An identifier that is all digits or empty finds no such character and leaves an empty word,
    // which matches no kind.
    const auto end = parameterID.find_last_not_of ("0123456789");
    const auto word = parameterID.substr (0, end == std::string::npos ? 0 : end + 1);

    for (int kind = 0; kind < numKinds; ++kind)
        if (word == describe ((Control) kind).naming.identifier)
            return (Control) kind;

    return numKinds;
}

float BandTable::centreFrequency (float frequencyValue) noexcept
{
    // v = 0 gives exp (ln 20), about 20 Hz, and v = 1 gives about 20 kHz, each within the float
    // roundings of the two logarithms.
    return std::exp (frequencyValue * logFrequencyRatio + logLowestFrequency);
}

double BandTable::centreFrequencyHz (double frequencyValue) noexcept
{
    // v = 0.5 gives 20 * 1000^0.5, about 632.5 Hz.
    return (double) lowestFrequency * std::pow ((double) frequencyRatio, frequencyValue);
}

std::vector<std::string> BandTable::modeNameList()
{
    return choiceNameList (mode);
}

int BandTable::listIndex (float value, int numItems) noexcept
{
    const auto scale = (float) numItems - 0.001f;
    // With five items the scale is 4.999: 1 gives 4, 0.75 gives 3.749 and so 3, and 2 is held to
    // 4. A NaN passes through std::min but std::max returns its first argument, so it reads as 0.
    return (int) std::max (0.0f, std::min (value * scale, (float) (numItems - 1)));
}

int BandTable::modeIndex (float modeValue) noexcept
{
    return listIndex (modeValue, numModes);
}

BandTable::Channels BandTable::channelsIndex (float channelsValue) noexcept
{
    return (Channels) listIndex (channelsValue, numChannelChoices);
}

float BandTable::defaultFrequency (int band) noexcept
{
    // Band index 0 gives 0.8 and index 3 gives 0.2.
    return 0.2f * (float) (numBands - band);
}

BandTable::Mode BandTable::defaultMode (int band) noexcept
{
    const auto f = defaultFrequency (band);
    // Band 1 (0.8) gets "Transistor", bands 2 and 3 (0.6, 0.4) get "Tubes I", and band 4 (0.2)
    // gets "Tubes II".
    return f > 0.75f ? transistor : (f > 0.25f ? tubesOne : tubesTwo);
}

float BandTable::defaultValue (Control control, int band) noexcept
{
    switch (control)
    {
        case boost:
            return defaultBoost;
        case drive:
            return defaultDrive;
        case frequency:
            return defaultFrequency (band);
        case bandwidth:
            return defaultBandwidth;
        case mode:
            return valueOfMode (defaultMode (band));
        // These cases fall through to the default of 0: dark off, channels "Stereo".
        case dark:
        case channels:
        case numKinds:
            break;
    }

    return 0.0f;
}
