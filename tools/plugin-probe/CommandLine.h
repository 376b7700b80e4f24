/*
    The probes' command line: the arguments in UTF-8 (on Windows from the wide command line,
    so that paths outside the ANSI code page stay intact) and the parameter settings they take.
*/

#pragma once

#include <string>
#include <vector>

namespace veltrane::probe
{

/** The arguments after the program's name, in UTF-8. */
std::vector<std::string> commandLineArguments (int argc, char** argv);

/** One --set argument, "<parameter index>=<normalised value>". */
struct ParameterSetting
{
    int index = 0;
    double value = 0.0;
};

/** Reads "<index>=<value>" with a value in 0..1; false with the reason in error otherwise. */
bool parseParameterSetting (const std::string& text, ParameterSetting& setting, std::string& error);

/** "<w>,<w>,..." with each number in [minimum, maximum]; false when one is outside. */
bool parseIntegerList (const std::string& text, int minimum, int maximum, std::vector<int>& values);

} // namespace veltrane::probe
