/*
    veltrane_vst3_probe: a small VST3 host that loads one module file the way a host does and
    prints what it finds as JSON on stdout.

        veltrane_vst3_probe <module file> [--set <parameter index>=<normalised value>]...
                                          [--blocks <count>] [--block-size <frames>]
                                          [--editor <folder>] [--editor-widths <w>,<w>...]
                                          [--editor-sessions <count>]
                                          [--editor-content-scale <factor>]
                                          [--editor-content-scale-before-attached]

    What it does with the module: Vst3ModuleProbe.h; the blocks it processes at 48 kHz (the
    given parameters set in the first block): Vst3AudioCheck.h; with --editor (Windows only),
    the view opened as a Windows host opens it while audio plays: Vst3EditorSession.h. Every
    step's result is reported; the exit code is 0 when every step the module must support
    succeeded, 1 otherwise and 2 when the arguments are not usable.

    It is built from the same source for Windows (run under Wine against the Windows modules)
    and natively (against the native module), so both reports can be compared field by field.
    Class IDs are reported both as their 16 raw bytes and in the platform-independent order
    of the four 32-bit words that define them.
*/

#include "CommandLine.h"
#include "ProbeReport.h"
#include "Vst3ModuleProbe.h"
#include "Vst3Options.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#    include <windows.h>
#endif

int main (int argc, char** argv)
{
    using namespace veltrane::probe;

#if defined(_WIN32)
    // Errors from a module being loaded must not open dialogs under an unattended run.
    SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif

    Vst3Options options;
    std::string error;

    if (! parseVst3Options (commandLineArguments (argc, argv), options, error))
    {
        std::fprintf (stderr, "%s\n", error.c_str());
        return 2;
    }

    Report report;
    report.json.beginObject();
    const auto ok = Vst3ModuleProbe (options, report).run();
    report.writeFailures();
    report.json.value ("ok", ok);
    report.json.endObject();

    std::printf ("%s\n", report.json.str().c_str());
    std::fflush (stdout);
    return ok ? 0 : 1;
}
