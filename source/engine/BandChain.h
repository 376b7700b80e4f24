// The band chain: the equaliser's four bands side by side on SIMD lanes, skewed so that each
// step works on several frames at once, with the same samples as one band at a time.

#pragma once

#include "engine/BandCompressor.h"
#include "engine/BandDesign.h"
#include "engine/BandFilter.h"
#include "engine/BandTable.h"
#include "engine/DarkFilter.h"
#include "framework/FrameRun.h"

#include <array>
#include <atomic>
#include <cstdint>

/**
    The equaliser's four bands side by side on SIMD lanes.

    Band n + 1 of a frame needs band n of the same frame, but band 1 of the next frame does not,
    so the chain is skewed: at every step band 1 takes a new frame while band 2 works on the
    frame band 1 took two steps earlier, band 3 on the one band 2 took two steps earlier, and
    band 4 likewise (a skew of two steps, so that two consecutive steps never wait for each
    other). The eight lanes hold the four bands of the left channel and the four of the right;
    a step is one pass of vector arithmetic over all of them, and a frame leaves the chain six
    steps after it enters it. A run starts with an empty chain and ends with it drained, so no
    delay is added.

    The signal runs from band to band in double precision, and so do the peaking filters'
    recursions: a low, narrow band has its poles so close to the unit circle that
    single-precision sums would amplify every rounding thousands of times (see BandFilter), and
    a band whose shaping is steep magnifies the rounding of its input. So do the compressors'
    gain steps, whose release factors are far below a float's last bit, and the dark low-pass,
    whose coefficient can be near 1e-3. The saturators shape the bell in single precision.

    Every lane computes what the band would compute alone, in the same order of operations, so
    the filters, the compressors and the dark low-pass give the same samples as one band run one
    frame at a time; only the sine and arctangent are the product's own (see FastMath.h).

    The chain owns what it runs on: its Settings (made from the band records by configure(),
    constant for a run), the band State on its lanes, which stays there from run to run, and
    the Meters of the last run. A run never allocates and takes no lock. The state moves between
    the lanes and the band records only when asked (loadState(), storeState()): when the engine
    changes between the chain and the frame-by-frame engine, and for inspection.

    The instruction set (SSE2, or AVX2 or AVX-512 where the processor has it) is chosen when the
    chain is made; all give the same samples. The eight double lanes take four SSE2 registers,
    two AVX2 registers or one AVX-512 register, so the double-precision work costs AVX-512 about
    what the single-precision work costs AVX2.
*/
class BandChain final
{
public:
    static constexpr int numBands = BandTable::numBands;
    static constexpr int numLanes = 2 * numBands;

    // The lane types hold four bands per channel: a band table with more bands needs them widened.
    static_assert (numBands == 4, "the chain's lanes hold four bands per channel");

    /** The engine runs ten times the plug-in's level between its input and output: the level
        its thresholds and limits are set for.
    */
    static constexpr double internalLevel = 10.0;
    static constexpr double outputLevel = 0.1;

    /** Lane of band b (0-based) of the left channel; the right channel's is b + numBands. */
    static constexpr int laneOf (int band, int channel) noexcept { return band + channel * numBands; }

    /** The shaping modes, in the order of their index (see BandTable). */
    using Mode = BandTable::Mode;
    static constexpr int numModes = BandTable::numModes;

    /** A compressor's settings, lane by lane, as doubles for its double-precision step. */
    struct alignas (64) CompressorSettings
    {
        double threshold[numLanes], attackPerLevel[numLanes], release[numLanes];
        double wet[numLanes], dry[numLanes], makeup[numLanes];
    };

    /** What a run works with. Masks hold all bits set where true and zero where false. */
    struct alignas (64) Settings
    {
        /** The peaking filter's bell recursion (see BandFilter), in double precision. */
        double c0[numLanes], c2[numLanes], a1[numLanes], a2[numLanes];

        double darkCoeff[numLanes], darkComplement[numLanes];
        CompressorSettings fast, slow;

        /** g of the band's saturating mode and the factor its shaped bell is scaled by. */
        float shaperGain[numLanes], shaperScale[numLanes];

        /** What the difference between shaped and plain bell is scaled by for the meters. */
        float meterScale[numLanes];

        /** Lanes of bands that are not bypassed, and of those, the dark ones. */
        float active[numLanes], dark[numLanes];

        /** Lanes whose output the band changes: those of active bands whose channels include
            the lane's signal. An active band runs both of its lanes whatever its channels, so
            that its state follows both signals and a change of channels meets no stale
            history; it passes the input of a lane it does not change.
        */
        float changed[numLanes];

        /** Both lanes of active bands on mid or side: they take mid and side, (L + R) / 2 and
            (L - R) / 2, before the band, and give their sum and difference after it.
        */
        float midSide[numLanes];

        /** Lanes of active "Tubes II" bands whose drive is above 0 (they take the arctangent),
            and of those whose drive is 0 (they add their ratio in double precision).
        */
        float tubesArctangent[numLanes], exactTubesTwo[numLanes];

        /** Per mode: the lanes of active bands that run it. */
        float modeLanes[numModes][numLanes];

        /** Bit m set: some active band runs mode m. */
        unsigned modesInUse = 0;

        bool anyDark = false;
        bool anyMidSide = false;

        /** Some active band passes the input of one of its lanes. */
        bool anyPassed = false;
        bool anyTubesArctangent = false;
        bool anyExactTubesTwo = false;
        bool allActive = false;

        /** Every lane active and dark. */
        bool allDark = false;

        /** Sets or clears a mask lane. */
        static void setFlag (float (&mask)[numLanes], int lane, bool on) noexcept;
    };

    /** The state every band carries from frame to frame, lane by lane. */
    struct alignas (64) State
    {
        /** The filters' input and bell history, the compressors' gains and the dark low-pass
            state, all in double precision (see BandFilter, BandCompressor and DarkFilter).
        */
        double x1[numLanes], x2[numLanes], bell1[numLanes], bell2[numLanes];
        double fastGain[numLanes], slowGain[numLanes];
        double dark[numLanes];
    };

    /** Sums of each lane's shaped-bell energy and shaping-difference energy. */
    struct alignas (32) Meters
    {
        float energy[numLanes], distortion[numLanes];
    };

    /** The test a run makes every checkInterval frames, which may take longer than the inline
        tests of StopConditions.
    */
    class StopCheck
    {
    public:
        /** True ends the run before the frame it is asked about. */
        virtual bool valuesChanged() noexcept = 0;

    protected:
        ~StopCheck() = default;
    };

    /** When a run ends early. A run works with the settings configure() gave it, so it must end
        before the first frame that a moved parameter or an asked-for control update would make
        sound different; the processor's RunWatch says when that is. Before each new frame after
        the first, the run ends when the stop flag is set or the write count differs from
        writesAtStart (both read inline, so that the chain's registers stay where they are),
        and, every checkInterval frames, when the stop check says so. The frames already in
        the chain are finished and written; the frame it stopped before is not.
    */
    struct StopConditions
    {
        const std::atomic<bool>* stopFlag = nullptr;
        const std::atomic<std::uint32_t>* writeCount = nullptr;
        std::uint32_t writesAtStart = 0;

        StopCheck* stopCheck = nullptr;
        int checkInterval = 1;
    };

    /** What one band runs with: its designed records and the values its shaping takes. */
    struct BandSetup
    {
        BandDesign::NormalisedFilter filter;
        const DarkFilter* darkFilter = nullptr;
        const BandCompressor* fastCompressor = nullptr;
        const BandCompressor* slowCompressor = nullptr;

        /** The boost is at or above the bypass threshold. */
        bool active = false;

        /** The drive (a NaN read as 0), the mode index and the dark switch. */
        float drive = 0.0f;
        int mode = 0;
        bool dark = false;

        /** The part of the stereo signal the band works on. */
        BandTable::Channels channels = BandTable::stereo;
    };

    /** Which vector instructions run the chain. */
    enum class InstructionSet
    {
        sse2,
        avx2,
        avx512
    };

    /** Every instruction set, from the oldest. */
    static constexpr InstructionSet allInstructionSets[] { InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 };

    /** The instruction set's name, as "SSE2", "AVX2" or "AVX-512". */
    static const char* nameOf (InstructionSet) noexcept;

    /** Chooses the best instruction set this processor has. */
    BandChain() noexcept;

    /** Uses the given instruction set, or the best one below it that the processor has. */
    explicit BandChain (InstructionSet preferred) noexcept;

    /** Chooses another instruction set (see the constructor); the state stays as it is. */
    void setInstructionSet (InstructionSet preferred) noexcept;

    /** Makes the settings that every run takes from now on. */
    void configure (const std::array<BandSetup, numBands>& bands) noexcept;

    /** Bit m set: some active band runs mode m. 0 when every band is bypassed. */
    unsigned getModesInUse() const noexcept { return settings.modesInUse; }

    /** Runs frames on the plug-in's level through the four bands until the run ends or its stop
        conditions end it, and returns the number of frames processed (at least 1 when the run
        has any). The meters then hold the sums of these frames.
    */
    int process (const juce::FrameRun& run, const StopConditions& stop) noexcept;

    /** The sums of each lane's energies over the last run. */
    const Meters& getMeters() const noexcept { return meters; }

    /** The state on the lanes. */
    const State& getState() const noexcept { return state; }

    /** Puts a band's state (filter history, dark low-pass state, compressor gains) on its lanes. */
    void loadState (int band, const BandFilter& filter, const DarkFilter& dark, const BandCompressor& fast, const BandCompressor& slow) noexcept;

    /** Copies a band's state from its lanes into its records; the coefficients stay as they are. */
    void storeState (int band, BandFilter& filter, DarkFilter& dark, BandCompressor& fast, BandCompressor& slow) const noexcept;

    InstructionSet getInstructionSet() const noexcept { return instructionSet; }

    /** True when this processor can run the AVX2 chain. */
    static bool hasAvx2() noexcept;

    /** True when this processor (and its operating system) can run the AVX-512 chain: F, DQ
        and VL.
    */
    static bool hasAvx512() noexcept;

    /** True when this processor can run the given instruction set. */
    static bool has (InstructionSet) noexcept;

private:
    InstructionSet instructionSet;

    Settings settings {};
    State state {};
    Meters meters {};
};

/** The chain's builds for each instruction set, each in a translation unit of its own compiled
    for its instruction set.
*/
int runBandChainSse2 (const juce::FrameRun&, const BandChain::StopConditions&, const BandChain::Settings&, BandChain::State&, BandChain::Meters&) noexcept;
int runBandChainAvx2 (const juce::FrameRun&, const BandChain::StopConditions&, const BandChain::Settings&, BandChain::State&, BandChain::Meters&) noexcept;
int runBandChainAvx512 (const juce::FrameRun&, const BandChain::StopConditions&, const BandChain::Settings&, BandChain::State&, BandChain::Meters&) noexcept;
