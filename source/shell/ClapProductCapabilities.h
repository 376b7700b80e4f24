// What the CLAP plug-in offers hosts beyond JUCE's model of a plug-in: a remote controls page
// per band, and the loading of its factory presets.

#pragma once

#include "engine/BandTable.h"
#include "shell/Lv2ControlPort.h"

#include <clap-juce-extensions/clap-juce-extensions.h>

#include <array>
#include <vector>

/**
    What the CLAP plug-in offers hosts beyond JUCE's model of a plug-in, for a processor that is
    built without the CLAP headers: the wrapper asks the product for it
    (clapJuceExtensionCapabilities() in ClapModuleEntry.cpp) and keeps it beside the processor.

    - Remote controls: one page per band ("Band 1" to "Band 4"), holding the band's six
      controls in the band table's order (boost, drive, frequency, bandwidth, mode, dark) and
      two empty slots.
    - Preset loading: a factory preset the plug-in carries (ClapFactoryPresets), by the key the
      preset-discovery factory lists it with. The preset sets every one of the processor's
      parameters as its file says; the bypass switch, which belongs to the host, stays as it
      is. A preset that cannot be loaded is reported to the host with the reason and changes
      nothing.
*/
class ClapProductCapabilities final : public clap_juce_extensions::clap_juce_audio_processor_capabilities
{
public:
    explicit ClapProductCapabilities (juce::AudioProcessor& processor);

    bool supportsRemoteControls() const noexcept override { return true; }
    uint32_t remoteControlsPageCount() noexcept override;
    bool remoteControlsPageFill (uint32_t pageIndex, juce::String& sectionName, uint32_t& pageID, juce::String& pageName,
                                 std::array<juce::AudioProcessorParameter*, CLAP_REMOTE_CONTROLS_COUNT>& params) noexcept override;

    bool supportsPresetLoad() const noexcept override { return true; }
    bool presetLoadFromLocation (uint32_t locationKind, const char* location, const char* loadKey) noexcept override;

    /** The section the band pages are listed under. */
    static constexpr const char* bandSection = "Bands";

private:
    /** The processor's parameters as the preset files name them. */
    std::vector<Lv2ControlPort> ports;

    /** Each band's controls, in the band table's order; null where the processor has none. */
    std::array<std::array<juce::AudioProcessorParameter*, BandTable::numControls>, BandTable::numBands> bandControls {};
};
