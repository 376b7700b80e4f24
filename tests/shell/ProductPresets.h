#pragma once

#include "engine/MainAudioProcessor.h"
#include "shell/FactoryPreset.h"

#include <vector>

namespace veltrane::test
{

/** The factory presets as the source folder holds them (presets/), read as the build reads
    them, with the product's ports they were read against. A folder that does not read fails
    the current test.
*/
struct ProductPresets
{
    ProductPresets();

    MainAudioProcessor processor;
    std::vector<Lv2ControlPort> ports = Lv2ControlPort::forProcessor (processor);
    std::vector<FactoryPreset> presets;
};

} // namespace veltrane::test
