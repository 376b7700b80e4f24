// The LV2 module's two entry points; everything else is in Lv2Plugin and Lv2Ui.

#include "shell/Lv2Ui.h"

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
    {
        return index == 0 ? &Lv2Plugin::getDescriptor() : nullptr;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
    {
        return index == 0 ? &Lv2Ui::getDescriptor() : nullptr;
    }
}
