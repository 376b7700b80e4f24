// The veltrane program's command line, parsed and checked as far as it can be without the
// module.

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace veltrane::cli
{

/**
    The parsed command line of the veltrane program.

    Syntax: `veltrane [--plugin PATH | --plugin-name NAME] COMMAND [ARGUMENTS] [OPTIONS]`. Options may come before or
    after the command, as `--name VALUE` or `--name=VALUE`, flags (`--overwrite`) alone; `--set`
    may be given many times.
    Every value is checked here as far as it can be without the module: numbers and their ranges,
    which options a command takes and how many arguments it needs. Mistakes throw a usage
    CommandError.
*/
class CommandLine final
{
public:
    /** One `--set ID=VALUE`, split at the first '='. */
    struct Setting
    {
        juce::String identifier;
        juce::String value;
    };

    /** Parses the arguments after the program name. */
    static CommandLine parse (const juce::StringArray& arguments);

    /** The usage text that `veltrane help` prints. */
    static juce::String getUsage();

    juce::String command;
    juce::StringArray arguments;

    std::optional<juce::File> plugin;

    /** `--plugin-name NAME`: which plug-in's installed or built module to load. */
    juce::String pluginName = pluginNames[0];

    /** The plug-ins' names: the first plug-in's, then the second's (per-band channels). */
    static constexpr const char* pluginNames[] { "Tavrel Veltrane EQ", "Tavrel Veltrane EQ MS" };
    std::vector<Setting> settings;
    /** `--preset FILE`: a value that ends in .vstpreset or names a folder is a file. */
    std::optional<juce::File> preset;

    /** `--preset NAME`: any other value, a factory preset by its name ("Vocal Presence"). */
    juce::String factoryPreset;
    std::optional<juce::File> savePreset;
    std::optional<juce::File> png;
    std::optional<juce::File> csv;

    /** `render IN... --out-dir DIR`: the folder, the number of files rendered at once (0: one
        per processor core) and whether files in the folder may be replaced.
    */
    std::optional<juce::File> outDir;
    int jobs = 0;
    bool overwrite = false;

    int blockSize = 512;
    double sampleRate = 48000.0;
    bool sampleRateGiven = false;
    int points = 121;
    double levelDb = -20.0;

    static constexpr int minBlockSize = 1;
    static constexpr int maxBlockSize = 32768;
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;
    static constexpr int maxJobs = 256;
    static constexpr int minPoints = 2;
    static constexpr int maxPoints = 2000;
    static constexpr double minLevelDb = -60.0;
    static constexpr double maxLevelDb = 0.0;
};

} // namespace veltrane::cli
