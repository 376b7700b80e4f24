// Writes the LV2 bundle's Turtle files from the processor's parameters and the factory
// presets, so that the bundle declares the ports the plug-in has.

#pragma once

#include "shell/FactoryPreset.h"
#include "shell/Lv2ControlPort.h"
#include "shell/Lv2Plugin.h"

#include <vector>

/**
    Writes the Turtle files of the LV2 bundle (manifest.ttl, dsp.ttl, ui.ttl and, with factory
    presets, presets.ttl) from the processor's parameter list, so that the ports the bundle
    declares are always the ports the plug-in has. The build runs it after linking each LV2
    module (see tools/build/Lv2TurtleMain.cpp), for the plug-in that runs the module's edition.
*/
class Lv2TurtleWriter final
{
public:
    /** A writer for the given control ports, whose module file in the bundle is binaryName,
        the factory presets the bundle offers (read against the same ports) and the edition
        of the processor the plug-in runs, which names it.
    */
    Lv2TurtleWriter (std::vector<Lv2ControlPort> controlPorts, const juce::String& binaryName,
                     std::vector<FactoryPreset> factoryPresets = {},
                     Lv2Plugin::Edition edition = Lv2Plugin::Edition::stereo);

    /** The URI of a factory preset: the plug-in's URI with "#preset-" and the preset's key. */
    static juce::String getPresetUri (const FactoryPreset& preset, Lv2Plugin::Edition edition = Lv2Plugin::Edition::stereo);

    /** The maintainer's e-mail address that the bundle names. */
    static const char* getMaintainerEmail() noexcept;

    /** The licence document that the bundle names. */
    static const char* getLicenceUri() noexcept;

    juce::String getManifest() const;
    juce::String getDsp() const;
    juce::String getUi() const;

    /** Every factory preset as a pset:Preset with its label, description and port values;
        empty without presets.
    */
    juce::String getPresets() const;

    /** Writes the files into a folder (which must exist); false, with the reason in
        error, when one cannot be written.
    */
    bool writeInto (const juce::File& folder, juce::String& error) const;

    /** A number as a Turtle decimal ("20.0", "0.63", "5023.77295"), the float's own digits. */
    static juce::String decimal (float value);

private:
    /** A text as a Turtle string literal, quotes and backslashes escaped. */
    static juce::String literal (const juce::String& text);

    std::vector<Lv2ControlPort> controls;
    juce::String binary;
    std::vector<FactoryPreset> presets;
    Lv2Plugin::Edition edition;
};
