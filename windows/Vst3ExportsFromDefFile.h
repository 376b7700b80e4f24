/*
    Force-included into every source of the Windows VST3 module.

    The VST3 interface headers mark the module's entry functions for export. On Windows the
    module's exports are named by windows/vst3-exports.def instead, so that only the three
    VST3 entry points are exported: the framework's factory function, which the module's own
    GetPluginFactory wraps under another name, must stay internal. The headers define the
    export macro once, behind an include guard, so including them here first and clearing
    the macro keeps it cleared for the whole translation unit.
*/

#pragma once

#include <pluginterfaces/base/fplatform.h>

#undef SMTG_EXPORT_SYMBOL
#define SMTG_EXPORT_SYMBOL
