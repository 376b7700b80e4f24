// The band chain on AVX2, compiled for AVX2 alone and run only where the processor has it.
// Nothing here is shared with other translation units: no library template or inline function
// is compiled with these instructions for anyone else.

#include "engine/BandChainKernel.h"
#include "engine/WideLanesAvx.h"

int runBandChainAvx2 (const juce::FrameRun& run, const BandChain::StopConditions& stop, const BandChain::Settings& settings, BandChain::State& state, BandChain::Meters& meters) noexcept
{
    BandChainKernel<veltrane::simd::LanesAvx, veltrane::simd::WideLanesAvx> kernel (settings, state, meters);
    return kernel.run (run, stop);
}
