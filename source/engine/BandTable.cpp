// The band controls' names, default values and mappings to frequency and mode: see
// BandTable.h.

#include "engine/BandTable.h"

#include <algorithm>
#include <cmath>

static_assert (BandTable::modeScale == 4.999f, "five modes are read as floor (value * 4.999)");
static_assert (BandTable::narrowestOctaves == 0.1f && BandTable::octaveSpan == 4.9f, "the bands are 0.1 to 5 octaves wide");

std::string BandTable::identifierOf (Control control, int band)
{
    return naming[(size_t) control].identifier + std::to_string (band + 1);
}

std::string BandTable::nameOf (Control control, int band)
{
    return naming[(size_t) control].name + std::string (" ") + std::to_string (band + 1);
}

float BandTable::centreFrequency (float frequencyValue) noexcept
{
    return std::exp (frequencyValue * logFrequencyRatio + logLowestFrequency);
}

double BandTable::centreFrequencyHz (double frequencyValue) noexcept
{
    return (double) lowestFrequency * std::pow ((double) frequencyRatio, frequencyValue);
}

std::vector<std::string> BandTable::modeNameList()
{
    return { modeNames.begin(), modeNames.end() };
}

int BandTable::listIndex (float value, int numItems) noexcept
{
    const auto scale = (float) numItems - 0.001f;
    return (int) std::max (0.0f, std::min (value * scale, (float) (numItems - 1)));
}

int BandTable::modeIndex (float modeValue) noexcept
{
    return listIndex (modeValue, numModes);
}

std::string BandTable::channelsIdentifierOf (int band)
{
    return channelsNaming.identifier + std::to_string (band + 1);
}

std::string BandTable::channelsNameOf (int band)
{
    return channelsNaming.name + std::string (" ") + std::to_string (band + 1);
}

std::vector<std::string> BandTable::channelsNameList()
{
    return { channelsNames.begin(), channelsNames.end() };
}

BandTable::Channels BandTable::channelsIndex (float channelsValue) noexcept
{
    return (Channels) listIndex (channelsValue, numChannelChoices);
}

float BandTable::defaultFrequency (int band) noexcept
{
    return 0.2f * (float) (numBands - band);
}

BandTable::Mode BandTable::defaultMode (int band) noexcept
{
    const auto f = defaultFrequency (band);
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
        case dark:
        case numControls:
            break;
    }

    return 0.0f;
}
