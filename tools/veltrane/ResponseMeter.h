// Measures a hosted module's magnitude response with stepped sines, the fundamental only, its
// latency removed.

#pragma once

#include "HostedModule.h"

#include <functional>
#include <vector>

namespace veltrane::cli
{

/**
    Measures a hosted module's magnitude response with stepped sines.

    For every frequency a sine at the given level runs through the module (the same signal on
    every channel, the phase continuous from one frequency to the next) until the module has
    settled, then a Hann-windowed stretch of the output's left channel is compared with the
    same stretch of the input at that frequency. The module's latency is removed, so input and
    output stretches are the same frames. Only the fundamental counts: harmonics that a
    saturating band adds are not part of the magnitude.
*/
class ResponseMeter final
{
public:
    /** `numPoints` frequencies from 20 Hz to 20 kHz, evenly spaced on a log scale. */
    static std::vector<double> makeFrequencies (int numPoints);

    /** A meter that measures with sines at `levelDb` dBFS (peak). */
    explicit ResponseMeter (double levelDb);

    /** The gain in dB at every frequency; `progress` is told the fraction done. */
    std::vector<double> measure (HostedModule& module, const std::vector<double>& frequencies,
                                 const std::function<void (double)>& progress = {}) const;

private:
    double amplitude;
};

} // namespace veltrane::cli
