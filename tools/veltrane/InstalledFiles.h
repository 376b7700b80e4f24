// Where the veltrane program finds the VST3 module and the factory presets.

#pragma once

#include <juce_core/juce_core.h>

namespace veltrane::cli
{

/** The files the program uses when it is not told where they are. */
struct InstalledFiles final
{
    /** The module of the named plug-in that the program uses when no --plugin is given: the one
        installed beside the program (../vst3 or ../lib/vst3 from its folder, ~/.vst3 for
        ~/.local/bin), else the one this build produced. Throws when there is none.
    */
    static juce::File findDefaultBundle (const juce::String& pluginName);

    /** The named plug-in's factory preset of that name where VST3 hosts look for the vendor's
        presets: the user's (~/.vst3/presets/Tavrel/<plug-in>), beside an installed program
        (../share/vst3/presets/...), the system's (/usr/local/share and /usr/share), else the
        ones this build wrote. Throws, naming the presets there are, when none has that name.
    */
    static juce::File findFactoryPreset (const juce::String& pluginName, const juce::String& name);
};

} // namespace veltrane::cli
