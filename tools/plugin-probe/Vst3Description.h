// What the VST3 probe reports of a component's buses and a controller's parameters.

#pragma once

#include "ProbeReport.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <vector>

namespace veltrane::probe
{

/** The descriptions of a module's component and controller, as hosts read them. */
struct Vst3Description final
{
    /** Writes the "buses" object: each audio bus's name, channels, type and flags, and the
        number of event buses.
    */
    static void writeBuses (Json& json, Steinberg::Vst::IComponent& component);

    /** Writes "parameterCount" and the "parameters" array: each parameter's info, its default's
        text and, for a stepped parameter, the text of each step. A parameter without info is
        a failure of the report. Returns the parameters' ids in their order.
    */
    static std::vector<Steinberg::Vst::ParamID> writeParameters (Json& json, Report& report, Steinberg::Vst::IEditController& controller);
};

} // namespace veltrane::probe
