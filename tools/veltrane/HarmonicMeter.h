// Measures what a hosted module makes of a steady sine at a series of levels: its gain at the
// fundamental and the levels of the harmonics.

#pragma once

#include "HostedModule.h"

#include <functional>
#include <vector>

namespace veltrane::cli
{

/**
    Measures what a hosted module makes of a steady sine at a series of levels: the gain at the
    fundamental and the levels of the harmonics.

    One sine at a fixed frequency runs through the module (the same signal on every channel),
    its phase continuous while its level steps from one given level to the next. At each level
    it runs until the module has settled, then a Hann-windowed stretch of whole periods of the
    output's left channel is analysed at the fundamental and each harmonic below half the sample
    rate, and the fundamental is compared with the same stretch of the input. The module's
    latency is removed, so input and output stretches are the same frames.
*/
class HarmonicMeter final
{
public:
    /** What one level gave. */
    struct Measurement
    {
        /** The input's peak level, dBFS. */
        double levelDb = 0.0;

        /** Output against input at the fundamental, dB. */
        double gainDb = 0.0;

        /** Harmonic k (1 .. numHarmonics) at index k - 1, in dB relative to the fundamental
            (so the first is 0); a harmonic at or above half the sample rate is NaN, one that
            is exactly silent -200 dB.
        */
        std::vector<double> harmonicsDb;

        /** The total harmonic distortion, the harmonics 2 .. numHarmonics against the
            fundamental, in %.
        */
        double thdPercent = 0.0;
    };

    /** A meter for a sine at `frequency` Hz and its harmonics up to `numHarmonics`, which
        settles for `settleSeconds` at each level and then analyses at least `windowSeconds`.
    */
    HarmonicMeter (double frequency, int numHarmonics, double settleSeconds, double windowSeconds);

    /** Runs the levels (dBFS peak) in the order given, continuously, through the module. */
    std::vector<Measurement> measure (HostedModule& module, const std::vector<double>& levelsDb,
                                      const std::function<void (double)>& progress = {}) const;

private:
    double frequency;
    int numHarmonics;
    double settleSeconds, windowSeconds;
};

} // namespace veltrane::cli
