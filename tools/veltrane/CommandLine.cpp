// The parsing of veltrane's command line, the options each command takes, and the usage text
// of `veltrane help`: see CommandLine.h.

#include "CommandLine.h"
#include "CommandError.h"
#include "framework/ExactlyEqualTavrel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace veltrane::cli
{

namespace
{
    /** The options each command accepts, and how many plain arguments it needs. */
    struct CommandShape
    {
        // Turns the arguments after the program name into a CommandLine in two passes. The first
        // pass sorts each argument into the command, a plain argument or an (option, value) pair,
        // so options may come before the command. The second pass runs once the command is known:
        // it checks the argument count against the command's CommandShape, checks each option
        // against the command's set and fills the matching field. Values go through
        // parseWholeNumber, parseNumberInRange, parseWholeNumberInRange and toFile, and every
        // mistake throws a usage CommandError, so a returned CommandLine has passed every check
        // made here.
        int numArguments;
        std::set<juce::String> options;
    };

    // A command missing from this map is refused as unknown by parse. The count of 2 for render
    // applies only without --out-dir, which parse checks separately.
    const std::map<juce::String, CommandShape>& getCommandShapes()
    {
        static const std::map<juce::String, CommandShape> shapes {
            { "info", { 0, { "--plugin", "--plugin-name", "--rate" } } },
            { "render", { 2, { "--plugin", "--plugin-name", "--set", "--preset", "--save-preset", "--block", "--out-dir", "--jobs", "--overwrite" } } },
            { "response", { 0, { "--plugin", "--plugin-name", "--set", "--preset", "--rate", "--png", "--csv", "--points", "--level" } } },
            { "demo", { 1, { "--plugin" } } },
            { "guide", { 1, { "--plugin" } } },
            { "help", { 0, {} } },
        };

        return shapes;
    }

    const std::set<juce::String>& getOptionsWithValues()
    {
        // An option that takes a value must be listed here to be recognised at all, and also in a
        // command's shape to be accepted for that command.
        static const std::set<juce::String> names { "--plugin", "--plugin-name", "--set", "--preset", "--save-preset", "--block",
                                                    "--rate", "--png", "--csv", "--points", "--level", "--out-dir", "--jobs" };
        return names;
    }

    /** Options that stand alone, without a value. */
    const std::set<juce::String>& getFlags()
    {
        // Flags are looked up before options with values, so --overwrite=x is refused rather than
        // read as a value.
        static const std::set<juce::String> names { "--overwrite" };
        return names;
    }

    /** A decimal number that is the whole text, or nothing. */
    std::optional<double> parseWholeNumber (const juce::String& text)
    {
        // Accepts surrounding spaces, a sign and an exponent: " 12 " gives 12 and "-1.5e1" gives
        // -15. "12abc" gives nothing because strtod stops before the end, and an empty or blank
        // text gives nothing.
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return std::nullopt;

        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        const auto value = std::strtod (utf8.c_str(), &end);

        if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return std::nullopt;

        // strtod also reads hexadecimal and "inf"/"nan"; only plain decimals are meant here.
        if (! trimmed.containsOnly ("0123456789.+-eE"))
            return std::nullopt;

        return value;
    }

    // Both bounds are inclusive, and the message echoes the text as typed: --rate 500 fails with
    // "must be from 8000 to 384000 Hz".
    double parseNumberInRange (const juce::String& option, const juce::String& text, double low, double high, const juce::String& unit)
    {
        const auto value = parseWholeNumber (text);

        if (! value.has_value())
            throw CommandError::usage (option + " needs a number, not \"" + text + "\"");

        if (*value < low || *value > high)
            throw CommandError::usage (option + " must be from " + juce::String (low) + " to " + juce::String (high) + unit + ", not " + text);

        return *value;
    }

    int parseWholeNumberInRange (const juce::String& option, const juce::String& text, int low, int high)
    {
        const auto value = parseWholeNumber (text);

        // The check on the text itself refuses values that are whole but not written as whole
        // numbers: "512.0" and "5e2" both fail, while "+512" passes.
        if (! value.has_value() || ! juce::exactlyEqual (*value, std::floor (*value)) || text.containsAnyOf (".eE"))
            throw CommandError::usage (option + " needs a whole number, not \"" + text + "\"");

        if (*value < low || *value > high)
            throw CommandError::usage (option + " must be from " + juce::String (low) + " to " + juce::String (high) + ", not " + text);

        // The range check above keeps the value within int before this cast.
        return (int) *value;
    }

    juce::File toFile (const juce::String& option, const juce::String& path)
    {
        // Relative paths resolve against the current working directory, so they mean what the user
        // typed in the shell.
        if (path.isEmpty())
            throw CommandError::usage (option + " needs a file name");

        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
} // namespace

CommandLine CommandLine::parse (const juce::StringArray& arguments)
{
    CommandLine result;
    std::vector<std::pair<juce::String, juce::String>> options;

    // Options and their values are only collected here, in order; checking them waits for the
    // command, because an option may come before it.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Help wins wherever it stands, but the arguments before it have already been parsed:
        // "render --help" prints the help, while "--bogus --help" fails on --bogus first.
        if (argument == "--help" || argument == "-h")
        {
            result.command = "help";
            return result;
        }

        if (argument.startsWith ("--"))
        {
            // "--block=256" splits into the name --block and the inline value 256; without '=',
            // the whole argument is the name.
            auto name = argument.upToFirstOccurrenceOf ("=", false, false);
            const auto hasInlineValue = argument.containsChar ('=');

            if (getFlags().count (name) != 0)
            {
                if (hasInlineValue)
                    throw CommandError::usage (name + " takes no value");

                options.emplace_back (name, juce::String());
                continue;
            }

            if (getOptionsWithValues().count (name) == 0)
                throw CommandError::usage ("unknown option " + name + " (see veltrane help)");

            juce::String value;

            // Without '=', the next argument is taken as the value whatever it looks like, so
            // "--plugin --set" takes "--set" as the plug-in path.
            if (hasInlineValue)
                value = argument.fromFirstOccurrenceOf ("=", false, false);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                throw CommandError::usage (name + " needs a value");

            options.emplace_back (name, value);
            continue;
        }

        // A lone "-" and negative numbers such as "-20" pass as plain arguments; any other word
        // starting with a single dash is an unknown option.
        if (argument.startsWith ("-") && argument.length() > 1 && ! parseWholeNumber (argument).has_value())
            throw CommandError::usage ("unknown option " + argument + " (see veltrane help)");

        // The first plain argument is the command, and every later one is an argument of it.
        if (result.command.isEmpty())
            result.command = argument;
        else
            result.arguments.add (argument);
    }

    if (result.command.isEmpty())
        throw CommandError::usage ("no command given (see veltrane help)");

    const auto shape = getCommandShapes().find (result.command);

    if (shape == getCommandShapes().end())
        throw CommandError::usage ("unknown command \"" + result.command + "\" (see veltrane help)");

    // `render IN... --out-dir DIR` takes any number of inputs.
    const auto isBatch = result.command == "render" && std::any_of (options.begin(), options.end(), [] (const auto& option)
                                                                    { return option.first == "--out-dir"; });

    // With --out-dir, render takes one input or more instead of exactly two arguments.
    if (isBatch)
    {
        if (result.arguments.isEmpty())
            throw CommandError::usage ("render --out-dir DIR needs at least one input file (see veltrane help)");
    }
    else if (result.arguments.size() != shape->second.numArguments)
    {
        const auto expected = juce::String (shape->second.numArguments);

        // Names the first surplus argument: "render a b c" reports "c".
        if (result.arguments.size() > shape->second.numArguments)
            throw CommandError::usage (result.command + " takes " + expected + " argument(s); unexpected \"" + result.arguments[shape->second.numArguments] + "\"" + (result.command == "render" ? " (render several files with --out-dir DIR)" : ""));

        throw CommandError::usage (result.command + " needs " + expected + " argument(s) (see veltrane help)");
    }

    // Repeats are refused for every option except --set, --overwrite included.
    std::set<juce::String> seen;

    for (const auto& [name, value] : options)
    {
        if (shape->second.options.count (name) == 0)
            throw CommandError::usage (result.command + " does not take " + name);

        if (name != "--set" && ! seen.insert (name).second)
            throw CommandError::usage (name + " is given more than once");

        if (name == "--plugin")
            result.plugin = toFile (name, value);
        else if (name == "--plugin-name")
        {
            // Compares the trimmed value with the two known names, and the error lists both.
            if (std::none_of (std::begin (pluginNames), std::end (pluginNames), [&] (const char* known)
                              { return value.trim() == known; }))
                throw CommandError::usage ("--plugin-name \"" + value + "\" names no plug-in; the plug-ins are \"" + juce::String (pluginNames[0]) + "\" and \"" + juce::String (pluginNames[1]) + "\"");

            result.pluginName = value.trim();
        }
        else if (name == "--preset")
        {
            // A value ending in .vstpreset or holding a slash or backslash is a file. Anything
            // else names a factory preset, and a blank value is refused.
            if (value.endsWithIgnoreCase (".vstpreset") || value.containsAnyOf ("/\\"))
                result.preset = toFile (name, value);
            else if (value.trim().isNotEmpty())
                result.factoryPreset = value.trim();
            else
                throw CommandError::usage (name + " needs a file or a preset name");
        }
        else if (name == "--save-preset")
            result.savePreset = toFile (name, value);
        else if (name == "--png")
            result.png = toFile (name, value);
        else if (name == "--csv")
            result.csv = toFile (name, value);
        else if (name == "--block")
            result.blockSize = parseWholeNumberInRange (name, value, minBlockSize, maxBlockSize);
        else if (name == "--out-dir")
            result.outDir = toFile (name, value);
        else if (name == "--jobs")
            result.jobs = parseWholeNumberInRange (name, value, 1, maxJobs);
        else if (name == "--overwrite")
            result.overwrite = true;
        else if (name == "--points")
            result.points = parseWholeNumberInRange (name, value, minPoints, maxPoints);
        else if (name == "--rate")
        {
            // Lets later code tell a rate the user gave apart from the 48000 default.
            result.sampleRate = parseNumberInRange (name, value, minSampleRate, maxSampleRate, " Hz");
            result.sampleRateGiven = true;
        }
        else if (name == "--level")
            result.levelDb = parseNumberInRange (name, value, minLevelDb, maxLevelDb, " dBFS");
        else if (name == "--set")
        {
            if (! value.containsChar ('='))
                throw CommandError::usage ("--set needs ID=VALUE, not \"" + value + "\"");

            // Splits at the first '=', so "mode1=a=b" gives identifier mode1 and value "a=b". Both
            // sides are trimmed and must then be non-empty.
            Setting setting { value.upToFirstOccurrenceOf ("=", false, false).trim(),
                              value.fromFirstOccurrenceOf ("=", false, false).trim() };

            if (setting.identifier.isEmpty() || setting.value.isEmpty())
                throw CommandError::usage ("--set needs ID=VALUE, not \"" + value + "\"");

            result.settings.push_back (setting);
        }
    }

    // Checked after the loop through seen, because pluginName always holds a default and so cannot
    // show whether --plugin-name was given.
    if (result.plugin.has_value() && seen.count ("--plugin-name") != 0)
        throw CommandError::usage ("--plugin PATH and --plugin-name NAME both say which module to load; give one");

    // jobs stays 0 unless --jobs was given, since its range starts at 1, so this catches either
    // option outside a batch render.
    if (! isBatch && (result.jobs > 0 || result.overwrite))
        throw CommandError::usage (juce::String (result.overwrite ? "--overwrite" : "--jobs") + " goes with render --out-dir DIR");

    // The shape lists --png as optional, but response cannot run without it, so its absence is
    // checked only here.
    if (result.command == "response" && ! result.png.has_value())
        throw CommandError::usage ("response needs --png OUT.png");

    return result;
}

juce::String CommandLine::getUsage()
{
    // The text is a literal and is not built from getCommandShapes, so an option added there must
    // also be added here.
    return "usage: veltrane [--plugin PATH | --plugin-name NAME] COMMAND ...\n"
           "\n"
           "Hosts the Tavrel Veltrane EQ VST3 module (by default the one installed beside this\n"
           "program: ../vst3 or ../lib/vst3, or ~/.vst3 for ~/.local/bin; else the one this build\n"
           "produced) the way a host does. --plugin-name \"Tavrel Veltrane EQ MS\" looks for the second\n"
           "plug-in there instead, whose bands each work on the stereo signal, the mid, the side or\n"
           "one channel (its channels1 ... channels4: Stereo, Mid, Side, Left, Right); info, render\n"
           "and response take it.\n"
           "\n"
           "commands:\n"
           "  info [--rate R]\n"
           "      what a host sees: name, vendor, version, buses and layouts, latency at rate R\n"
           "      (default 48000), and the parameter table\n"
           "  render IN OUT [--set ID=VALUE]... [--preset FILE] [--save-preset FILE] [--block N]\n"
           "      processes a mono or stereo audio file at its own rate and writes OUT in the same\n"
           "      format, latency compensated and of the same length (block size N, default 512)\n"
           "  render IN... --out-dir DIR [--overwrite] [--jobs N] [--set ID=VALUE]... [--preset FILE]\n"
           "         [--save-preset FILE] [--block N]\n"
           "      renders each IN into DIR under its own file name, N files at a time (default: one\n"
           "      per processor core), each exactly as a render of that file alone; refuses to\n"
           "      replace files in DIR unless --overwrite is given; goes on past a file it cannot\n"
           "      read or write, lists the files that failed at the end and then exits with 1\n"
           "  response --png OUT.png [--csv OUT.csv] [--set ID=VALUE]... [--preset FILE] [--rate R]\n"
           "           [--points N] [--level DB]\n"
           "      measures the magnitude response from 20 Hz to 20 kHz with N log-spaced sines\n"
           "      (default 121) at DB dBFS (default -20) and rate R (default 48000), and plots it; where\n"
           "      bands of the second plug-in work on the mid or the side, the mid's and the side's\n"
           "      responses (each fed alone), where they work on one channel, the left's and the right's\n"
           "  demo DIR\n"
           "      writes DIR/input.wav (a synthetic test signal), DIR/output.wav (it rendered with all\n"
           "      four bands in use) and DIR/response.png\n"
           "  guide DIR\n"
           "      measures each of the five modes on band 1 (gain against level, harmonics, response,\n"
           "      dark) and writes a picture per mode (DIR/transistor.png ...), the numbers as CSV\n"
           "      tables and DIR/summary.md, the README's sentences about the modes\n"
           "  help\n"
           "\n"
           "--set ID=VALUE takes a normalised value from 0 to 1 (boost1=0.6), a quantity with its unit\n"
           "(boost1=9dB, drive1=40%, freq2=1.2kHz or freq2=\"1200 Hz\", width3=2oct), or the value text\n"
           "the module shows a host (mode1=\"Tubes II\", dark2=On). --preset loads a .vstpreset file\n"
           "(written by --save-preset or by a host) before the --set values are applied; a name\n"
           "without .vstpreset loads the installed factory preset of that name (--preset \"Vocal Presence\").\n"
           "\n"
           "Audio files (through libsndfile): WAV (also WAVE_FORMAT_EXTENSIBLE and Broadcast WAV, whose\n"
           "bext chunk is kept), RF64, Wave64 and AIFF with 8 to 32-bit integer or 32/64-bit float\n"
           "samples; FLAC of 8 to 24 bits; Ogg Vorbis; Opus; MP3. The output has the input's format:\n"
           "32-bit integer samples become 32-bit float, the lossy codecs are encoded at their highest\n"
           "quality, and a format the installed libsndfile cannot write becomes 24-bit FLAC (.flac).\n"
           "OUT's extension must suit that format (out.flac for a FLAC input).\n"
           "Exit status: 0 done, 1 bad input or a file that cannot be read or written, 2 bad usage.\n";
}

} // namespace veltrane::cli
