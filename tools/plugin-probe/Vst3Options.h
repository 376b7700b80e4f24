/*
    What the VST3 probe is asked to do, from its command line (see Vst3ProbeMain.cpp).
*/

#pragma once

#include <map>
#include <string>
#include <vector>

namespace veltrane::probe
{

struct Vst3Options
{
    std::string modulePath;
    std::map<int, double> parameterSettings; // parameter index -> normalised value
    int blocks = 64;
    int blockSize = 256;
    double sampleRate = 48000.0;
    std::string editorFolder; // empty: the editor is not opened
    std::vector<int> editorWidths { 250, 720 };
    int editorSessions = 3;
    double editorContentScale = 0.0; // 0: the host does not call setContentScaleFactor
    bool editorContentScaleBeforeAttached = false;
};

/** Reads the arguments (after the program's name); false with the reason in error when they
    are not usable.
*/
bool parseVst3Options (const std::vector<std::string>& args, Vst3Options& options, std::string& error);

} // namespace veltrane::probe
