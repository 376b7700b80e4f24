// veltrane-lv2-turtle: writes the LV2 bundle's Turtle files from the processor's parameters.
//
//   veltrane-lv2-turtle BUNDLE_FOLDER BINARY_NAME

#include "shell/Lv2TurtleWriter.h"

#include "engine/MainAudioProcessor.h"

#include <iostream>

// Builds the LV2 bundle's Turtle files in a folder named relative to the working directory, from
// the control ports of a default processor. No factory presets are passed and the writer's default
// edition is used. It exits with 2 on bad arguments, 1 when the folder is missing or a file cannot
// be written, and 0 on success.
int main (int argc, char* argv[])
{
    if (argc != 3 || argv[1][0] == '\0' || argv[2][0] == '\0')
    {
        std::cerr << "usage: veltrane-lv2-turtle BUNDLE_FOLDER BINARY_NAME\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (!folder.isDirectory())
    {
        std::cerr << "veltrane-lv2-turtle: no such folder: " << folder.getFullPathName() << "\n";
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    MainAudioProcessor processor;
    const Lv2TurtleWriter writer (Lv2ControlPort::forProcessor (processor), argv[2]);

    juce::String error;

    if (!writer.writeInto (folder, error))
    {
        std::cerr << "veltrane-lv2-turtle: " << error << "\n";
        return 1;
    }

    return 0;
}
