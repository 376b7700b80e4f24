// The LV2 module's two entry points; everything else is in Lv2Plugin and Lv2Ui. Each plug-in's
// module compiles it: the second plug-in's with VELTRANE_PLUGIN_EDITION_CHANNELS, so that it
// publishes the plug-in that runs the processor's channels edition.

#include "shell/Lv2Ui.h"

namespace
{
#if VELTRANE_PLUGIN_EDITION_CHANNELS
constexpr auto moduleEdition = Lv2Plugin::Edition::channels;
#else
constexpr auto moduleEdition = Lv2Plugin::Edition::stereo;
#endif
} // namespace

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
    {
        return index == 0 ? &Lv2Plugin::getDescriptor (moduleEdition) : nullptr;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
    {
        return index == 0 ? &Lv2Ui::getDescriptor (moduleEdition) : nullptr;
    }
}
