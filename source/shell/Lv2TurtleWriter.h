#pragma once

#include "shell/Lv2ControlPort.h"

#include <vector>

/**
    Writes the Turtle files of the LV2 bundle (manifest.ttl, dsp.ttl, ui.ttl) from the
    processor's parameter list, so that the ports the bundle declares are always the ports the
    plug-in has. The build runs it after linking the LV2 module (see Lv2TurtleMain.cpp).
*/
class Lv2TurtleWriter final
{
public:
    /** A writer for the given control ports, whose module file in the bundle is binaryName. */
    Lv2TurtleWriter (std::vector<Lv2ControlPort> controlPorts, const juce::String& binaryName);

    /** The maintainer's e-mail address that the bundle names. */
    static const char* getMaintainerEmail() noexcept;

    /** The licence document that the bundle names. */
    static const char* getLicenceUri() noexcept;

    juce::String getManifest() const;
    juce::String getDsp() const;
    juce::String getUi() const;

    /** Writes the three files into a folder (which must exist); false, with the reason in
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
};
