// The veltrane commands: the dispatch of a parsed command line, each command's entry point and
// the module they load.

#pragma once

#include "CommandLine.h"

#include <ostream>

namespace veltrane::cli
{

/** The module of --plugin, or without it the one of --plugin-name (the first plug-in's unless
    told) installed or built beside the program.
*/
juce::File resolveBundle (const CommandLine& commandLine);

/** Runs a parsed command line, writing its report to `out`; throws CommandError on failure. */
void runCommand (const CommandLine& commandLine, std::ostream& out);

/** `veltrane info`: what a host sees of the module (InfoCommand.cpp). */
void runInfo (const CommandLine& commandLine, std::ostream& out);

/** `veltrane render IN OUT` or `veltrane render IN... --out-dir DIR`: audio files through the module. */
void runRender (const CommandLine& commandLine, std::ostream& out);

/** `veltrane response --png OUT`: the measured magnitude response, plotted. */
void runResponse (const CommandLine& commandLine, std::ostream& out);

/** `veltrane demo DIR`: the demo input, its rendering and the response plot. */
void runDemo (const CommandLine& commandLine, std::ostream& out);

/** `veltrane guide DIR`: the guide to the modes, measured (GuideCommand.cpp). */
void runGuide (const CommandLine& commandLine, std::ostream& out);

} // namespace veltrane::cli
