// Feeds random parameter values and random audio (NaN, infinities and huge values included)
// through the processor at a random rate, block size and layout, and stops on any output
// sample that is not finite, lies beyond the bound the bands allow, or differs between the band
// chain and the frame-by-frame engine.

#include "ProcessBlockCheck.h"

#include <juce_events/juce_events.h>

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto fault = veltrane::fuzz::checkProcessBlock (data, size);

    if (! fault.empty())
    {
        std::fprintf (stderr, "processBlock: %s\n", fault.c_str());
        __builtin_trap();
    }

    return 0;
}
