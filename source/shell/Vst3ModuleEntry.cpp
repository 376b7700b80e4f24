/*
    The module's exported GetPluginFactory.

    The framework's VST3 wrapper is compiled with its own GetPluginFactory renamed to
    juceGetPluginFactory (see shell/CMakeLists.txt). JUCE 8 publishes the compatibility class
    itself, so its factory is returned as it is; with JUCE 7 the factory is wrapped so that
    hosts also find the "Plugin Compatibility Class".
*/

#undef GetPluginFactory

#include <juce_core/juce_core.h>

#include "shell/Vst3CompatibilityFactory.h"

extern "C" Steinberg::IPluginFactory* PLUGIN_API juceGetPluginFactory();

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
   #if JUCE_MAJOR_VERSION >= 8
    return juceGetPluginFactory();
   #else
    return veltrane::Vst3CompatibilityFactory::getInstance (juceGetPluginFactory);
   #endif
}
