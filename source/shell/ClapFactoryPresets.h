// The factory presets compiled into the CLAP plug-in, so that the .clap file carries them
// wherever it goes.

#pragma once

#include "shell/FactoryPreset.h"

#include <vector>

/**
    The factory presets inside the CLAP plug-in: the text of every preset file of presets/,
    compiled into the module by the build (cmake/EmbedPresets.cmake writes getFiles()), so that
    the .clap file carries its presets wherever it goes (the build folder, `make install`, the
    Debian package, the Windows installer) with nothing to find beside it.

    Hosts list the presets through the preset-discovery factory (ClapPresetDiscovery) and load
    them by their key through the preset-load extension (ClapProductCapabilities). Both read the
    text with FactoryPreset, as the build reads the files for the VST3 and LV2 presets, so that
    a preset sets the same values in every format.
*/
class ClapFactoryPresets final
{
public:
    /** One preset file as the build found it. */
    struct File
    {
        /** The file's name without ".xml" ("vocal-presence"): the key a host loads it by. */
        const char* key;

        /** The file's text (UTF-8). */
        const char* text;
    };

    /** Every preset file, in the order of their names. */
    static const std::vector<File>& getFiles();

    /** The name, description and key of every preset, in the order of the files. A file that
        cannot be read is left out, with its error added to `errors`.
    */
    static std::vector<FactoryPreset> readListings (juce::StringArray& errors);

    /** Reads the preset of the given key, with a value for each of the ports (see
        FactoryPreset::read()). Fails with the reason when no preset has that key or its file
        cannot be read.
    */
    static juce::Result read (const juce::String& key, const std::vector<Lv2ControlPort>& ports, FactoryPreset& preset);
};
