// veltrane-vst3-presets: writes the factory presets as the .vstpreset files VST3 hosts list, one
// per preset, named after it. Each is made as a host makes a preset: the built module is loaded
// through JUCE's VST3 hosting, the preset's values are set on its parameters and the module's
// state is saved as a preset file. OUT_FOLDER is emptied of .vstpreset files first. With
// --channels the presets are the second plug-in's (per-band channels), for its module.
//
//   veltrane-vst3-presets [--channels] MODULE PRESETS_FOLDER OUT_FOLDER

#include "CommandError.h"
#include "HostedModule.h"

#include "engine/MainAudioProcessor.h"
#include "shell/FactoryPreset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
using veltrane::cli::CommandError;
using veltrane::cli::HostedModule;

void writePresets (MainAudioProcessor::Edition edition, const juce::File& module, const juce::File& presetsFolder,
                   const juce::File& outFolder)
{
    MainAudioProcessor processor (edition);
    const auto ports = Lv2ControlPort::forProcessor (processor);
    std::vector<FactoryPreset> presets;
    const auto read = FactoryPreset::readFolder (presetsFolder, ports, presets);

    if (read.failed())
        throw CommandError (read.getErrorMessage());

    if (! outFolder.createDirectory())
        throw CommandError ("cannot make the folder " + outFolder.getFullPathName());

    for (const auto& old : outFolder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        if (! old.deleteFile())
            throw CommandError ("cannot remove " + old.getFullPathName());

    // One instance for all: each preset sets every parameter.
    HostedModule hosted (module, 48000.0, 2, 512);

    for (const auto& preset : presets)
    {
        for (size_t i = 0; i < ports.size(); ++i)
        {
            auto* parameter = hosted.findParameter (ports[i].symbol);

            if (parameter == nullptr)
                throw CommandError (module.getFullPathName() + " has no parameter " + ports[i].symbol);

            parameter->setValue (preset.parameterValues[i]);
        }

        const auto file = outFolder.getChildFile (preset.name + ".vstpreset");
        const auto data = hosted.getPresetData();

        if (! file.replaceWithData (data.getData(), data.getSize()))
            throw CommandError ("cannot write " + file.getFullPathName());
    }
}
} // namespace

int main (int argc, char* argv[])
{
    const auto channels = argc > 1 && juce::String (argv[1]) == "--channels";
    const auto edition = channels ? MainAudioProcessor::Edition::channels : MainAudioProcessor::Edition::stereo;

    if (channels)
    {
        --argc;
        ++argv;
    }

    if (argc != 4 || argv[1][0] == '\0' || argv[2][0] == '\0' || argv[3][0] == '\0')
    {
        std::cerr << "usage: veltrane-vst3-presets [--channels] MODULE PRESETS_FOLDER OUT_FOLDER\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    try
    {
        // JUCE's message machinery, on this thread: the VST3 hosting needs it.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        writePresets (edition, cwd.getChildFile (argv[1]), cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]));
        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "veltrane-vst3-presets: " << error.what() << "\n";
        return 1;
    }
}
