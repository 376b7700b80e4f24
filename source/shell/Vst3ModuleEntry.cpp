/*
    The module's exported GetPluginFactory.

    The framework's VST3 wrapper is compiled with its own GetPluginFactory renamed to
    juceGetPluginFactory (see shell/CMakeLists.txt) and wrapped: with JUCE 7 so that hosts also
    find the "Plugin Compatibility Class", with JUCE 8 (which publishes that class itself where
    the module replaces a VST2 plug-in) so
    that a host asking for a class that does not exist, or passing no place for the answer,
    gets an error instead of a read past the framework's class table.
*/

#undef GetPluginFactory

#include <juce_core/juce_core.h>

#include "shell/Vst3CompatibilityFactory.h"

extern "C" Steinberg::IPluginFactory* PLUGIN_API juceGetPluginFactory();

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // JUCE 8 publishes the compatibility class itself for a module that can replace a VST2
    // plug-in; every other module gets it here.
#if JUCE_MAJOR_VERSION >= 8 && JUCE_VST3_CAN_REPLACE_VST2
    return veltrane::Vst3CompatibilityFactory::getInstance (juceGetPluginFactory, false);
#else
    return veltrane::Vst3CompatibilityFactory::getInstance (juceGetPluginFactory, true);
#endif
}
