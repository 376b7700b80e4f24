/*
 * Builds a de_DE.UTF-8 locale with localedef into a uniquely named temporary folder, points
 * LOCPATH at it and selects it for LC_ALL, then checks that snprintf writes 2.5 as "2,5". Each
 * step that fails records why in problem and returns, leaving active false. The destructor
 * restores the "C" locale, unsets LOCPATH and deletes the folder, however far the constructor got.
 */
#include "support/CommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace veltrane::test
{

ScopedCommaLocale::ScopedCommaLocale()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veltrane-locale-" + juce::Uuid().toString()))
{
    if (! folder.createDirectory())
    {
        problem = "cannot create " + folder.getFullPathName();
        return;
    }

    juce::ChildProcess localedef;

    if (! localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", folder.getChildFile ("de_DE.UTF-8").getFullPathName() }))
    {
        problem = "localedef (package libc-bin) is needed";
        return;
    }

    const auto output = localedef.readAllProcessOutput();
    // The output is read first and the wait is bounded at 60 seconds.
    localedef.waitForProcessToFinish (60000);

    // Success is judged by whether the locale folder exists, not by the tool's exit status.
    if (! folder.getChildFile ("de_DE.UTF-8").isDirectory())
    {
        problem = "localedef (locale sources of package locales): " + output;
        return;
    }

    ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);

    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
    {
        problem = "the built locale could not be selected";
        return;
    }

    char probe[16];
    // A one-decimal print of 2.5 shows the decimal separator the selected locale actually uses.
    std::snprintf (probe, sizeof (probe), "%.1f", 2.5);
    active = std::string (probe) == "2,5";

    if (! active)
        problem = juce::String ("the locale writes 2.5 as ") + juce::String (probe);
}

ScopedCommaLocale::~ScopedCommaLocale()
{
    std::setlocale (LC_ALL, "C");
    ::unsetenv ("LOCPATH");
    folder.deleteRecursively();
}

} // namespace veltrane::test
