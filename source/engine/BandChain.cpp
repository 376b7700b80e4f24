#include "engine/BandChain.h"

#include <cstdint>
#include <cstring>

// The two builds of the chain, each in a translation unit of its own compiled for its
// instruction set.
int runBandChainSse2 (const BandChain::Run&, const BandChain::Settings&, BandChain::State&, BandChain::Meters&) noexcept;

#if VELTRANE_BAND_CHAIN_AVX2
int runBandChainAvx2 (const BandChain::Run&, const BandChain::Settings&, BandChain::State&, BandChain::Meters&) noexcept;
#endif

void BandChain::Settings::setFlag (float (&mask)[numLanes], int lane, bool on) noexcept
{
    const std::uint32_t bits = on ? 0xffffffffu : 0u;
    std::memcpy (&mask[lane], &bits, sizeof (bits));
}

bool BandChain::hasAvx2() noexcept
{
#if VELTRANE_BAND_CHAIN_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

BandChain::BandChain() noexcept
    : BandChain (InstructionSet::avx2)
{
}

BandChain::BandChain (InstructionSet preferred) noexcept
    : instructionSet (preferred == InstructionSet::avx2 && hasAvx2() ? InstructionSet::avx2 : InstructionSet::sse2)
{
}

int BandChain::process (const Run& run, const Settings& settings, State& state, Meters& meters) const noexcept
{
    if (run.numFrames <= 0)
        return 0;

#if VELTRANE_BAND_CHAIN_AVX2
    if (instructionSet == InstructionSet::avx2)
        return runBandChainAvx2 (run, settings, state, meters);
#endif

    return runBandChainSse2 (run, settings, state, meters);
}
