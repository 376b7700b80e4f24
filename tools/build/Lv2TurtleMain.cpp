// veltrane-lv2-turtle: writes an LV2 bundle's Turtle files from the processor's parameters,
// with the factory presets of PRESETS_FOLDER when it is given. With --channels it writes the
// second plug-in's (per-band channels) bundle.
//
//   veltrane-lv2-turtle [--channels] BUNDLE_FOLDER BINARY_NAME [PRESETS_FOLDER]

#include "shell/Lv2TurtleWriter.h"

#include "engine/MainAudioProcessor.h"

#include <iostream>

int main (int argc, char* argv[])
{
    const auto channels = argc > 1 && juce::String (argv[1]) == "--channels";
    const auto edition = channels ? Lv2Plugin::Edition::channels : Lv2Plugin::Edition::stereo;

    if (channels)
    {
        --argc;
        ++argv;
    }

    if (argc < 3 || argc > 4 || argv[1][0] == '\0' || argv[2][0] == '\0' || (argc == 4 && argv[3][0] == '\0'))
    {
        std::cerr << "usage: veltrane-lv2-turtle [--channels] BUNDLE_FOLDER BINARY_NAME [PRESETS_FOLDER]\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.isDirectory())
    {
        std::cerr << "veltrane-lv2-turtle: no such folder: " << folder.getFullPathName() << "\n";
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    MainAudioProcessor processor (edition);
    auto ports = Lv2ControlPort::forProcessor (processor);
    std::vector<FactoryPreset> presets;

    if (argc == 4)
    {
        const auto read = FactoryPreset::readFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]), ports, presets);

        if (read.failed())
        {
            std::cerr << "veltrane-lv2-turtle: " << read.getErrorMessage() << "\n";
            return 1;
        }
    }

    const Lv2TurtleWriter writer (std::move (ports), argv[2], std::move (presets), edition);

    juce::String error;

    if (! writer.writeInto (folder, error))
    {
        std::cerr << "veltrane-lv2-turtle: " << error << "\n";
        return 1;
    }

    return 0;
}
