// The band chain on AVX-512, compiled for AVX-512 alone and run only where the processor has
// it. The eight float lanes stay in a 256-bit register and the eight double lanes fill one
// 512-bit register, so every double-precision step is one instruction. Nothing here is shared
// with other translation units: no library template or inline function is compiled with these
// instructions for anyone else.

#include "engine/BandChainKernel.h"
#include "engine/WideLanesAvx512.h"

int runBandChainAvx512 (const juce::FrameRun& run, const BandChain::StopConditions& stop, const BandChain::Settings& settings, BandChain::State& state, BandChain::Meters& meters) noexcept
{
    BandChainKernel<veltrane::simd::LanesAvx, veltrane::simd::WideLanesAvx512> kernel (settings, state, meters);
    return kernel.run (run, stop);
}
