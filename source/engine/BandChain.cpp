// The band chain's settings made from the band records, its state moved to and from them, and
// the choice of the instruction set that runs it.

#include "engine/BandChain.h"
#include "engine/BandShaper.h"

#include <cstdint>
#include <cstring>

// The masks are floats that the runs use bitwise, so a true lane needs every bit set; the pattern
// is copied in with memcpy because no float value converts to all ones.
void BandChain::Settings::setFlag (float (&mask)[numLanes], int lane, bool on) noexcept
{
    const std::uint32_t bits = on ? 0xffffffffu : 0u;
    std::memcpy (&mask[lane], &bits, sizeof (bits));
}

bool BandChain::hasAvx2() noexcept
{
#if VELTRANE_BAND_CHAIN_AVX2
    // __builtin_cpu_init fills the data that __builtin_cpu_supports reads, so it comes first;
    // calling it again does no harm.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    // Without the AVX2 build the processor is never asked, so the chain stays on SSE2.
    return false;
#endif
}

bool BandChain::hasAvx512() noexcept
{
#if VELTRANE_BAND_CHAIN_AVX2
    // The library's check includes the operating system's support for the 512-bit state.
    __builtin_cpu_init();
    // All three features must be present; a processor with F but without DQ or VL gets false and
    // falls back to AVX2 at best.
    return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512dq") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
#else
    return false;
#endif
}

bool BandChain::has (InstructionSet set) noexcept
{
    // Only AVX-512 and AVX2 are tested; SSE2 falls through to true because its build is the
    // fallback every choice can end at.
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
    // sse2 and any other value fall through to the SSE2 name, so the function always returns a
    // name.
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
// Steps down from the preferred set and never up: avx512 on an AVX2-only processor gives avx2, a
// preferred avx2 never gives avx512 even where it exists, and sse2 always stays sse2.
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

// Asking for the highest set makes bestAvailable step down to the best one this processor has.
BandChain::BandChain() noexcept
    : BandChain (InstructionSet::avx512)
{
}

BandChain::BandChain (InstructionSet preferred) noexcept
    : instructionSet (bestAvailable (preferred))
{
}

void BandChain::setInstructionSet (InstructionSet preferred) noexcept
{
    // Only the choice of run changes; settings and state stay on the lanes, and every set gives
    // the same samples.
    instructionSet = bestAvailable (preferred);
}

void BandChain::configure (const std::array<BandSetup, numBands>& bands) noexcept
{
    auto& s = settings;

    // The summaries are rebuilt from scratch each time; allActive and allDark start true and are
    // only ANDed, the others start false and are only ORed.
    s.modesInUse = 0;
    s.anyDark = false;
    s.anyMidSide = false;
    s.anyPassed = false;
    s.anyTubesArctangent = false;
    s.anyExactTubesTwo = false;
    s.allActive = true;
    s.allDark = true;

    for (int band = 0; band < numBands; ++band)
    {
        const auto& setup = bands[(size_t) band];

        // The same tests and values the frame-by-frame engine takes at every frame.
        const auto bandActive = setup.active;
        const auto d = setup.drive;
        const auto d3 = d * d * d;
        const auto mode = setup.mode;
        // Mid/side lanes are flagged only for active bands, so a bypassed band never converts its
        // input.
        const auto midSide = bandActive && BandTable::isMidSide (setup.channels);

        // Only the three saturating modes fill this in; other modes keep the default-constructed
        // values.
        BandShaper::Saturation saturation;

        if (mode == BandTable::transistor)
            saturation = BandShaper::transistorSaturation (d3);
        else if (mode == BandTable::tubesOne)
            saturation = BandShaper::tubesOneSaturation (d3);
        else if (mode == BandTable::tubesTwo)
            saturation = BandShaper::tubesTwoSaturation (d3);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto lane = laneOf (band, channel);

            // A band on one channel, the mid or the side runs both of its lanes and passes the
            // other lane's input on (see BandTable::Channels).
            const auto changes = channel == 0 ? BandTable::changesFirst (setup.channels) : BandTable::changesSecond (setup.channels);
            const auto active = bandActive;
            const auto dark = active && setup.dark;
            // The two flags never hold together: a drive of 0, or a NaN drive, fails d > 0.0f and
            // takes the exact path.
            const auto tubesArctangent = active && mode == BandTable::tubesTwo && d > 0.0f;
            const auto exactTubesTwo = active && mode == BandTable::tubesTwo && ! (d > 0.0f);

            s.c0[lane] = setup.filter.c0;
            s.c2[lane] = setup.filter.c2;
            s.a1[lane] = setup.filter.a1;
            s.a2[lane] = setup.filter.a2;
            // A band without a dark filter gets zero coefficients; its dark mask is what keeps
            // them unused.
            s.darkCoeff[lane] = setup.darkFilter != nullptr ? setup.darkFilter->coeff : 0.0f;
            s.darkComplement[lane] = setup.darkFilter != nullptr ? setup.darkFilter->complement : 0.0f;

            const auto copyCompressor = [lane] (CompressorSettings& to, const BandCompressor* from)
            {
                // A null compressor reads a default-constructed one, so every lane gets defined
                // settings.
                const auto& c = from != nullptr ? *from : BandCompressor();
                to.threshold[lane] = c.threshold;
                to.attackPerLevel[lane] = c.attackPerLevel();
                to.release[lane] = c.release;
                to.wet[lane] = c.wet;
                to.dry[lane] = c.dry;
                to.makeup[lane] = c.makeup;
            };

            copyCompressor (s.fast, setup.fastCompressor);
            copyCompressor (s.slow, setup.slowCompressor);

            s.shaperGain[lane] = saturation.gain;
            s.shaperScale[lane] = saturation.scale;
            // Compressor modes, those at or above compressorFast, scale the meter difference by
            // the drive; the others use 1.
            s.meterScale[lane] = mode >= BandTable::compressorFast ? d : 1.0f;

            Settings::setFlag (s.active, lane, active);
            Settings::setFlag (s.changed, lane, active && changes);
            Settings::setFlag (s.dark, lane, dark);
            Settings::setFlag (s.tubesArctangent, lane, tubesArctangent);
            Settings::setFlag (s.exactTubesTwo, lane, exactTubesTwo);
            Settings::setFlag (s.midSide, lane, midSide);

            for (int m = 0; m < numModes; ++m)
                Settings::setFlag (s.modeLanes[m], lane, active && m == mode);

            s.anyDark = s.anyDark || dark;
            s.anyTubesArctangent = s.anyTubesArctangent || tubesArctangent;
            s.anyExactTubesTwo = s.anyExactTubesTwo || exactTubesTwo;
            s.allActive = s.allActive && active;
            // True as soon as one active band leaves a lane's input unchanged, as a left-only band
            // does on its right lane.
            s.anyPassed = s.anyPassed || (active && ! changes);
            s.allDark = s.allDark && dark;
        }

        if (bandActive)
            s.modesInUse |= 1u << mode;

        s.anyMidSide = s.anyMidSide || midSide;
    }
}

void BandChain::loadState (int band, const BandFilter& filter, const DarkFilter& dark, const BandCompressor& fast, const BandCompressor& slow) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        // Channel 0 is the left signal and channel 1 the right; band 2 (index 1) uses lanes 1 and
        // 5.
        const auto lane = laneOf (band, channel);
        const auto& history = channel == 0 ? filter.left : filter.right;

        state.x1[lane] = history.x1;
        state.x2[lane] = history.x2;
        state.bell1[lane] = history.bell1;
        state.bell2[lane] = history.bell2;
        state.dark[lane] = dark.state[channel];
        state.fastGain[lane] = fast.gain[channel];
        state.slowGain[lane] = slow.gain[channel];
    }
}

void BandChain::storeState (int band, BandFilter& filter, DarkFilter& dark, BandCompressor& fast, BandCompressor& slow) const noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto lane = laneOf (band, channel);
        auto& history = channel == 0 ? filter.left : filter.right;

        // The reverse of loadState, lane for lane; a loadState then storeState with no run between
        // gives back the same values.
        history.x1 = state.x1[lane];
        history.x2 = state.x2[lane];
        history.bell1 = state.bell1[lane];
        history.bell2 = state.bell2[lane];
        dark.state[channel] = state.dark[lane];
        fast.gain[channel] = state.fastGain[lane];
        slow.gain[channel] = state.slowGain[lane];
    }
}

int BandChain::process (const juce::FrameRun& run, const StopConditions& stop) noexcept
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        // The meters are cleared before the frame check, so a run without frames leaves zero sums
        // and returns 0.
        meters.energy[lane] = 0.0f;
        meters.distortion[lane] = 0.0f;
    }

    if (run.numFrames <= 0)
        return 0;

#if VELTRANE_BAND_CHAIN_AVX2
    // Each build gets the same settings, state and meters; when AVX2 is not built, bestAvailable
    // has already settled on SSE2.
    if (instructionSet == InstructionSet::avx512)
        return runBandChainAvx512 (run, stop, settings, state, meters);

    if (instructionSet == InstructionSet::avx2)
        return runBandChainAvx2 (run, stop, settings, state, meters);
#endif

    return runBandChainSse2 (run, stop, settings, state, meters);
}
