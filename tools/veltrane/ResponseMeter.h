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
    same stretch of the input at that frequency. A meter of one part of a stereo signal feeds
    the sine to that part alone and measures that part of the output: the mid (the sine on
    both channels, (L + R) / 2 measured), the side (opposite signs, (L - R) / 2), the left or
    the right channel (the other one silent). The module's latency is removed, so input and
    output stretches are the same frames. Only the fundamental counts: harmonics that a
    saturating band adds are not part of the magnitude.
*/
class ResponseMeter final
{
public:
    /** `numPoints` frequencies from 20 Hz to 20 kHz, evenly spaced on a log scale. */
    static std::vector<double> makeFrequencies (int numPoints);

    /** What is fed and measured: every channel alike, or one part of a stereo signal. */
    enum class Part
    {
        allChannels,
        mid,
        side,
        left,
        right
    };

    /** A meter that measures with sines at `levelDb` dBFS (peak), fed to and measured on a part. */
    explicit ResponseMeter (double levelDb, Part part = Part::allChannels);

    /** The gain in dB at every frequency; `progress` is told the fraction done. */
    std::vector<double> measure (HostedModule& module, const std::vector<double>& frequencies,
                                 const std::function<void (double)>& progress = {}) const;

private:
    double amplitude;
    Part part;
};

} // namespace veltrane::cli
