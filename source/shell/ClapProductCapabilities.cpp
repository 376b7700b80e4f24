// The CLAP plug-in's remote controls pages, one per band, and its loading of a factory preset
// by key: see ClapProductCapabilities.h.

#include "shell/ClapProductCapabilities.h"

#include "shell/ClapFactoryPresets.h"

#include <clap/factory/preset-discovery.h>

#include <algorithm>

// The build stops here if a band ever has more controls than a page has slots, because
// remoteControlsPageFill copies a band's whole row of controls onto one page without checking its
// length.
static_assert ((int) BandTable::numControls <= (int) CLAP_REMOTE_CONTROLS_COUNT, "a band's controls fit on one remote controls page");

// The constructor builds the port list first, because each band control is found by matching its
// BandTable identifier against a port's symbol. For each band and control, it scans the whole
// list. A control that matches no port stays null, since bandControls is value-initialised.
ClapProductCapabilities::ClapProductCapabilities (juce::AudioProcessor& processor)
    : ports (Lv2ControlPort::forProcessor (processor))
{
    for (int band = 0; band < BandTable::numBands; ++band)
    {
        for (int control = 0; control < BandTable::numControls; ++control)
        {
            const juce::String identifier (BandTable::identifierOf ((BandTable::Control) control, band));

            for (const auto& port : ports)
                if (port.symbol == identifier)
                    bandControls[(size_t) band][(size_t) control] = port.parameter;
        }
    }
}

// There is one page per band, so valid page indices run from 0 to numBands - 1, the same bound
// remoteControlsPageFill checks.
uint32_t ClapProductCapabilities::remoteControlsPageCount() noexcept
{
    return (uint32_t) BandTable::numBands;
}

bool ClapProductCapabilities::remoteControlsPageFill (uint32_t pageIndex, juce::String& sectionName, uint32_t& pageID,
                                                      juce::String& pageName,
                                                      std::array<juce::AudioProcessorParameter*, CLAP_REMOTE_CONTROLS_COUNT>& params) noexcept
{
    // An index past the last band fills nothing and returns false, leaving every output as it was.
    if (pageIndex >= (uint32_t) BandTable::numBands)
        return false;

    const auto& controls = bandControls[pageIndex];
    sectionName = bandSection;
    // Page ids and names count from 1, so pageIndex 0 gives id 1 and the name "Band 1".
    pageID = pageIndex + 1;
    pageName = "Band " + juce::String (pageIndex + 1);
    // The page is cleared before the copy, so slots past the band's controls stay null. With six
    // controls on an eight-slot page, slots 6 and 7 are empty.
    params.fill (nullptr);
    std::copy (controls.begin(), controls.end(), params.begin());
    return true;
}

bool ClapProductCapabilities::presetLoadFromLocation (uint32_t locationKind, const char* location, const char* loadKey) noexcept
{
    const auto fail = [&] (const juce::String& reason)
    {
        reportPresetLoadError (locationKind, location, loadKey, 0, reason);
        return false;
    };

    // Only the plug-in location kind with no location path is accepted. A file location, or any
    // location string, is refused, and the reason names that location.
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr)
        return fail ("only the factory presets inside the plug-in load here, not a preset at " + juce::String (location != nullptr ? location : "(no location)"));

    if (loadKey == nullptr)
        return fail ("no preset key");

    // The preset is read against this object's own port list, so parameterValues lines up index by
    // index with ports in the loop below. A failed read returns before any parameter is touched.
    FactoryPreset preset;
    const auto read = ClapFactoryPresets::read (juce::String::fromUTF8 (loadKey), ports, preset);

    if (read.failed())
        return fail (read.getErrorMessage());

    // Set without notifying, as a state load sets the values: the processor finds the changed
    // values when it next processes, and the wrapper asks the host to read them again.
    for (size_t i = 0; i < ports.size(); ++i)
        ports[i].parameter->setValue (preset.parameterValues[i]);

    return true;
}
