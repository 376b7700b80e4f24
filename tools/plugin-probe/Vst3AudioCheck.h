/*
    The audio check: stereo buses set up and activated, blocks of two tones (1 kHz left at
    -6 dBFS, 250 Hz right at -12 dBFS) processed at the options' rate and block size with the
    options' parameter settings in the first block, the latency read before and after, and the
    output's levels and last samples reported ("processing").
*/

#pragma once

#include "ProbeReport.h"
#include "Vst3HostObjects.h"
#include "Vst3Options.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <vector>

namespace veltrane::probe
{

class Vst3AudioCheck final
{
public:
    Vst3AudioCheck (const Vst3Options& options, Report& report, ComponentHandler& componentHandler);

    /** The parameter IDs in the controller's order, which the settings' indices refer to. */
    void run (Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processor,
              const std::vector<Steinberg::Vst::ParamID>& parameterIds);

private:
    /** The settings as changes at the first frame, each one reported. */
    void addSettings (ParameterChanges& changes, const std::vector<Steinberg::Vst::ParamID>& parameterIds);

    const Vst3Options& options;
    Report& report;
    Json& json;
    ComponentHandler& componentHandler;
};

} // namespace veltrane::probe
