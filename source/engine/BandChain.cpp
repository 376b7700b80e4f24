#include "engine/BandChain.h"

#include <cstdint>
#include <cstring>

// The two builds of the chain, each in a translation unit of its own compiled for its
// instruction set.
int runBandChainSse2 (const BandChain::Run&, const BandChain::Settings&, BandChain::State&, BandChain::Meters&) noexcept;

#if VELTRANE_BAND_CHAIN_AVX2
int runBandChainAvx2 (const BandChain::Run&, const BandChain::Settings&, BandChain::State&, BandChain::Meters&) noexcept;
int runBandChainAvx512 (const BandChain::Run&, const BandChain::Settings&, BandChain::State&, BandChain::Meters&) noexcept;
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

bool BandChain::hasAvx512() noexcept
{
#if VELTRANE_BAND_CHAIN_AVX2
    // The library's check includes the operating system's support for the 512-bit state.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512dq") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
#else
    return false;
#endif
}

bool BandChain::has (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx512:
            return hasAvx512();
        case InstructionSet::avx2:
            return hasAvx2();
        case InstructionSet::sse2:
            break;
    }

    return true;
}

const char* BandChain::nameOf (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx512:
            return "AVX-512";
        case InstructionSet::avx2:
            return "AVX2";
        case InstructionSet::sse2:
            break;
    }

    return "SSE2";
}

namespace
{
BandChain::InstructionSet bestAvailable (BandChain::InstructionSet preferred) noexcept
{
    using Set = BandChain::InstructionSet;

    if (preferred == Set::avx512 && BandChain::hasAvx512())
        return Set::avx512;

    if (preferred != Set::sse2 && BandChain::hasAvx2())
        return Set::avx2;

    return Set::sse2;
}
} // namespace

BandChain::BandChain() noexcept
    : BandChain (InstructionSet::avx512)
{
}

BandChain::BandChain (InstructionSet preferred) noexcept
    : instructionSet (bestAvailable (preferred))
{
}

int BandChain::process (const Run& run, const Settings& settings, State& state, Meters& meters) const noexcept
{
    if (run.numFrames <= 0)
        return 0;

#if VELTRANE_BAND_CHAIN_AVX2
    if (instructionSet == InstructionSet::avx512)
        return runBandChainAvx512 (run, settings, state, meters);

    if (instructionSet == InstructionSet::avx2)
        return runBandChainAvx2 (run, settings, state, meters);
#endif

    return runBandChainSse2 (run, settings, state, meters);
}
