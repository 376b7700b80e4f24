// What the settings document records of the host: the part of its program path that names it,
// and the account that runs it.

#if defined(_WIN32)
#    ifndef NOMINMAX
#        define NOMINMAX
#    endif
#    ifndef WIN32_LEAN_AND_MEAN
#        define WIN32_LEAN_AND_MEAN
#    endif
#    include <windows.h>
#endif

#include "framework/AudioProcessorTavrel.h"

#if ! JUCE_WINDOWS
#    include <pwd.h>
#    include <unistd.h>
#endif

namespace juce
{

// Splits at every '/', keeping the empty parts that a leading or doubled slash makes but dropping
// a trailing one, so "/a//b/" gives "", "a", "" and "b".
std::vector<std::string> AudioProcessorTavrel::splitString (const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;

    for (const auto c : text)
    {
        if (c == '/')
        {
            parts.push_back (part);
            part.clear();
        }
        else
        {
            part += c;
        }
    }

    if (! part.empty())
        parts.push_back (part);

    return parts;
}

String AudioProcessorTavrel::dawFromHostPath (const String& fullPath)
{
    const auto parts = splitString (fullPath.replaceCharacter ('\\', '/').toStdString());
    const auto n = (int) parts.size();
    // Keeps the later half of the parts, never part 0. For example, "C:\Programs\Host\host.exe"
    // gives four parts and start = max (1, min (2, 3)) = 2, so the result is "Host/host.exe"; a
    // path of one part gives an empty result.
    const auto start = jmax (1, jmin (n / 2, n - 1));

    std::string joined;

    for (auto i = start; i < n; ++i)
    {
        if (i > start)
            joined += '/';

        joined += parts[(size_t) i];
    }

    return String::fromUTF8 (joined.c_str(), (int) joined.size());
}

String AudioProcessorTavrel::currentUserName()
{
#if JUCE_WINDOWS
    WCHAR buffer[256] = {};
    // One less than the buffer's length, so the zero-initialised last character stays a
    // terminator.
    DWORD size = 255;
    GetUserNameW (buffer, &size);
    return String (buffer);
#else
    auto bufferSize = sysconf (_SC_GETPW_R_SIZE_MAX);

    // sysconf gives -1 when the system sets no limit.
    if (bufferSize <= 0)
        bufferSize = 16384;

    // Each ERANGE quadruples the buffer: 16384, 65536, 262144, then 1048576 bytes; a fourth ERANGE
    // ends the loop with an empty name.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        std::vector<char> buffer ((size_t) bufferSize);
        passwd entry {};
        passwd* result = nullptr;

        const auto error = getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &result);

        if (error == ERANGE)
        {
            bufferSize *= 4;
            continue;
        }

        // No entry for the effective user, or a lookup error, gives an empty name.
        if (error != 0 || result == nullptr || result->pw_name == nullptr)
            return {};

        return String::fromUTF8 (result->pw_name);
    }

    return {};
#endif
}

} // namespace juce
