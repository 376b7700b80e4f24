/*
    Everything the VST3 probe does with one module file: it calls the module's entry function
    (InitDll on Windows, ModuleEntry elsewhere), reads the factory and its classes, creates and
    initialises the audio component and its controller, connects them, hands the component's
    state to the controller, lists the buses and parameters, runs the audio check (and on
    Windows, when asked, the editor session), asks the compatibility class for its JSON, then
    tears everything down and calls the exit function. Every step appends to the report; a
    step that fails is added to the report's failures.
*/

#pragma once

#include "ProbeReport.h"
#include "SharedLibrary.h"
#include "Vst3HostObjects.h"
#include "Vst3Options.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <string>
#include <vector>

namespace veltrane::probe
{

class Vst3ModuleProbe final
{
public:
    Vst3ModuleProbe (Vst3Options options, Report& report);

    /** True when every step the module must support succeeded. */
    bool run();

private:
    void runFactory (Steinberg::IPluginFactory& factory);
    void runCompatibility (Steinberg::IPluginFactory& factory, const Steinberg::TUID cid);
    void runComponent (Steinberg::IPluginFactory& factory, const Steinberg::TUID cid);

    struct ClassEntry
    {
        std::string category;
        Steinberg::TUID cid;
    };

    Vst3Options options;
    Report& report;
    Json& json;
    SharedLibrary module;
    HostApplication hostApplication;
    ComponentHandler componentHandler;
    std::vector<ClassEntry> classes;
    std::vector<Steinberg::Vst::ParamID> parameterIds;
};

} // namespace veltrane::probe
