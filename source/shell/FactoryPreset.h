// A factory preset as presets/ keeps it: its name, description and a value for every
// parameter, read from its XML file for every format's presets.

#pragma once

#include "shell/Lv2ControlPort.h"

#include <vector>

/**
    A factory preset as the source folder `presets/` keeps it: a name, one line of description
    and a value for every parameter, read from a file such as

        <preset name="Vocal Presence" description="...">
            <settings boost2="5 dB" freq2="3500 Hz" mode2="Tubes I"/>
        </preset>

    The values are written as the editor and the LV2 ports show them (dB, %, Hz, oct, a mode's
    name, "Off"/"On"); every parameter the file does not name takes its default. They are kept
    as the normalised values the settings document stores (four decimals), so that the VST3
    preset, which carries that document, and the LV2 preset, which carries port values, set
    the plug-in alike.

    The build writes every format's presets from these (the LV2 bundle's Turtle files and the
    VST3 .vstpreset files), so a file that cannot be read stops the build with its reason. The
    CLAP plug-in carries the files' text and reads them with this class when a host lists or
    loads its presets (ClapFactoryPresets).
*/
class FactoryPreset final
{
public:
    /** Reads one preset file against the ports of a processor (Lv2ControlPort::forProcessor).
        On failure returns an error naming the file and what is wrong in it.
    */
    static juce::Result read (const juce::File& file, const std::vector<Lv2ControlPort>& ports, FactoryPreset& preset);

    /** Reads a preset from the text of its file, as read() reads the file: `key` is the file's
        name without its extension, and errors name the file as `source`.
    */
    static juce::Result read (const juce::String& text, const juce::String& key, const juce::String& source,
                              const std::vector<Lv2ControlPort>& ports, FactoryPreset& preset);

    /** Reads what a preset browser lists (the name, description and key) from the text of a
        preset file, with the checks read() makes of them, but no values: for listing presets
        where there is no processor to read the values against.
    */
    static juce::Result readListing (const juce::String& text, const juce::String& key, const juce::String& source,
                                     FactoryPreset& preset);

    /** Reads every `*.xml` file of a folder, in the order of their file names. A folder with no
        preset, or any file that cannot be read, is an error.
    */
    static juce::Result readFolder (const juce::File& folder, const std::vector<Lv2ControlPort>& ports,
                                    std::vector<FactoryPreset>& presets);

    /** The number of decimals of a normalised value in the settings document. */
    static constexpr int storedDecimals = 4;

    /** What hosts list, and the .vstpreset file's name. */
    juce::String name;

    /** One line that says what the preset is for. */
    juce::String description;

    /** The source file's name without its extension ("vocal-presence"): the last part of the
        LV2 preset's URI.
    */
    juce::String key;

    /** The normalised value of every port's parameter, in the ports' order. */
    std::vector<float> parameterValues;
};
