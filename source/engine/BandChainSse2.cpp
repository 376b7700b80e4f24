// The band chain on SSE2, which every processor the product runs on has.

#include "engine/BandChainKernel.h"
#include "engine/WideLanesSse2.h"

int runBandChainSse2 (const juce::FrameRun& run, const BandChain::StopConditions& stop, const BandChain::Settings& settings, BandChain::State& state, BandChain::Meters& meters) noexcept
{
    BandChainKernel<veltrane::simd::LanesSse2, veltrane::simd::WideLanesSse2> kernel (settings, state, meters);
    return kernel.run (run, stop);
}
