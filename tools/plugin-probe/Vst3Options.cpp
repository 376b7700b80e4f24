// The VST3 probe's command line read into its options, with a reason for any argument it
// cannot use: see Vst3Options.h.

#include "Vst3Options.h"

#include "CommandLine.h"

#include <cstdlib>

namespace veltrane::probe
{

// Walks the arguments once, each option taking the next argument as its value. The first argument
// it cannot use stops the walk with false and a reason in error, and anything read before that
// stays in options. The ranges are checked only after the whole line has been read.
bool parseVst3Options (const std::vector<std::string>& args, Vst3Options& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // An option whose value would be past the end, such as a lone "--blocks" as the last
        // argument, fails this test and ends up in the "unexpected argument" branch.
        const auto hasValue = i + 1 < args.size();

        if (arg == "--set" && hasValue)
        {
            ParameterSetting setting;

            if (! parseParameterSetting (args[++i], setting, error))
                return false;

            // Settings are keyed by parameter index, so a repeated --set for the same index keeps
            // the last value.
            options.parameterSettings[setting.index] = setting.value;
        }
        else if (arg == "--blocks" && hasValue)
        {
            // atoi gives 0 for text that is not a number, and the range check after the loop then
            // rejects it as below 1. The same holds for --block-size and --editor-sessions.
            options.blocks = std::atoi (args[++i].c_str());
        }
        else if (arg == "--block-size" && hasValue)
        {
            options.blockSize = std::atoi (args[++i].c_str());
        }
        else if (arg == "--editor" && hasValue)
        {
            options.editorFolder = args[++i];
        }
        else if (arg == "--editor-widths" && hasValue)
        {
            const auto& list = args[++i];

            if (! parseIntegerList (list, 1, 4096, options.editorWidths))
            {
                error = "--editor-widths expects widths between 1 and 4096 separated by commas, got '" + list + "'";
                return false;
            }
        }
        else if (arg == "--editor-sessions" && hasValue)
        {
            options.editorSessions = std::atoi (args[++i].c_str());
        }
        else if (arg == "--editor-content-scale" && hasValue)
        {
            options.editorContentScale = std::strtod (args[++i].c_str(), nullptr);

            // The test is a negated range, so a NaN from strtod is rejected as well, since NaN
            // compares false with everything. Text that is not a number gives 0 and fails the same
            // test.
            if (! (options.editorContentScale >= 0.25 && options.editorContentScale <= 8.0))
            {
                error = "--editor-content-scale expects a factor between 0.25 and 8, got '" + args[i] + "'";
                return false;
            }
        }
        else if (arg == "--editor-content-scale-before-attached")
        {
            options.editorContentScaleBeforeAttached = true;
        }
        else if (options.modulePath.empty() && arg.rfind ("--", 0) != 0)
        {
            options.modulePath = arg;
        }
        else
        {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
    }

    // Only the first failing check sets error. A value given twice is checked in its last form, so
    // "--blocks 0 --blocks 8" passes.
    if (options.modulePath.empty())
        error = "usage: veltrane_vst3_probe <module file> [--set <index>=<value>]... [--blocks N] [--block-size N]";
    else if (options.blocks < 1 || options.blockSize < 1 || options.blockSize > 8192)
        error = "--blocks must be at least 1 and --block-size between 1 and 8192";
    else if (options.editorSessions < 1 || options.editorSessions > 100)
        error = "--editor-sessions must be between 1 and 100";
#if ! defined(_WIN32)
    else if (! options.editorFolder.empty())
        error = "--editor opens the view in a Win32 window: only the Windows build has it";
#endif

    return error.empty();
}

} // namespace veltrane::probe
