// The probes' arguments in UTF-8 and the reading of their --set settings and number lists:
// see CommandLine.h.

#include "CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
// windows.h first: shellapi.h needs its declarations.
#    include <windows.h>

#    include <shellapi.h>
#endif

namespace veltrane::probe
{

// Returns the arguments after the program name as UTF-8. On Windows, argv is ignored and the wide
// command line is split and converted instead, so non-ASCII paths survive.
std::vector<std::string> commandLineArguments (int argc, char** argv)
{
    std::vector<std::string> args;

#if defined(_WIN32)
    (void) argc;
    (void) argv;
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
        {
            const auto length = WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            // length counts the terminator. max keeps at least one byte when conversion fails and
            // returns 0, and the resize then drops the terminator.
            std::string narrow ((size_t) std::max (length, 1), '\0');
            WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, narrow.data(), length, nullptr, nullptr);
            narrow.resize (std::strlen (narrow.c_str()));
            args.push_back (narrow);
        }

        // The array from CommandLineToArgvW is freed with LocalFree.
        LocalFree (wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        args.emplace_back (argv[i]);
#endif

    return args;
}

bool parseParameterSetting (const std::string& text, ParameterSetting& setting, std::string& error)
{
    const auto equals = text.find ('=');

    if (equals == std::string::npos)
    {
        error = "--set expects <index>=<value>, got '" + text + "'";
        return false;
    }

    char* end = nullptr;
    const auto index = std::strtol (text.c_str(), &end, 10);
    const auto value = std::strtod (text.c_str() + equals + 1, nullptr);

    // The index must end exactly at '=': "3=0.5" passes, but "3x=0.5", "-1=0.5" and any value
    // outside 0..1 fail. setting changes only on success.
    if (end != text.c_str() + equals || index < 0 || value < 0.0 || value > 1.0)
    {
        error = "--set expects a parameter index and a value in 0..1, got '" + text + "'";
        return false;
    }

    setting = { (int) index, value };
    return true;
}

bool parseIntegerList (const std::string& text, int minimum, int maximum, std::vector<int>& values)
{
    values.clear();

    // Splits on commas, with the last item ending at the string's end: "3,10" gives 3 and 10. An
    // empty string or empty item reads as 0 and is kept if 0 is in range. Any item out of range
    // fails the whole list.
    for (size_t start = 0; start <= text.size();)
    {
        const auto comma = std::min (text.find (',', start), text.size());
        const auto number = std::atoi (text.substr (start, comma - start).c_str());

        if (number < minimum || number > maximum)
            return false;

        values.push_back (number);
        start = comma + 1;
    }

    return true;
}

} // namespace veltrane::probe
