// The band chain's inner loop, written once over a pair of lane types: single-precision lanes
// for the shaping and double-precision lanes for the filters (SSE2, AVX or AVX-512 ones). Each
// instruction-set translation unit (SSE2, AVX2, AVX-512) includes this file and instantiates it
// for its lane types; everything here has internal linkage, so the three builds never meet at
// link time.

#pragma once

#include "engine/BandChain.h"
#include "engine/BandShaper.h"

namespace
{

#define VELTRANE_ALWAYS_INLINE inline __attribute__ ((always_inline))

/** One run of the skewed chain over a lane type L, whose filters run on the double-precision
    lane type W.
*/
template <typename L, typename W>
class BandChainKernel final
{
public:
    BandChainKernel (const BandChain::Settings& s, BandChain::State& st, BandChain::Meters& m) noexcept
        : settings (s)
        , state (st)
        , meters (m)
        , x1 (W::load (st.x1))
        , x2 (W::load (st.x2))
        , bell1 (W::load (st.bell1))
        , bell2 (W::load (st.bell2))
        , energy (L::load (m.energy))
        , distortion (L::load (m.distortion))
    {
    }

    int run (const juce::FrameRun& run, const BandChain::StopConditions& stop) noexcept
    {
        // A loop of its own for each kind of routing, so that the loop of bands on the whole
        // stereo signal carries no test of it, and the loop of bands on one channel none of the
        // mid and side.
        if (settings.anyMidSide)
            return runSteps<Routing::midSide> (run, stop);

        if (settings.anyPassed)
            return runSteps<Routing::oneChannel> (run, stop);

        return runSteps<Routing::stereo> (run, stop);
    }

private:
    /** What the bands of a run work on: every band on the stereo signal; some band on one
        channel (none on mid and side); some band on mid and side, which passes one of them.
    */
    enum class Routing
    {
        stereo,
        oneChannel,
        midSide
    };

    /** The run, with the bands working on what Routing says. */
    template <Routing Routed>
    int runSteps (const juce::FrameRun& run, const BandChain::StopConditions& stop) noexcept
    {
        auto numFrames = run.numFrames;

        // Band n + 1 takes what band n gave 'skew' steps earlier, so that many consecutive steps
        // are always independent of each other. recent[k] holds the outputs of k + 1 steps ago.
        W recent[skew];

        for (auto& outputs : recent)
            outputs = W (0.0);

        int step = 0;
        int framesUntilStopCheck = stop.checkInterval;

        const auto advance = [&] (W bandOutputs)
        {
            for (int k = skew - 1; k > 0; --k)
                recent[k] = recent[k - 1];

            recent[0] = bandOutputs;

            if (step >= depth)
                write (run, step - depth, bandOutputs);
        };

        // Band 1 takes a new frame at every step until the run ends or the stop check ends it.
        for (; step < numFrames; ++step)
        {
            if (step > 0 && mustStop (stop, framesUntilStopCheck))
            {
                numFrames = step;
                break;
            }

            const auto inputs = W::shiftBands (recent[skew - 1], (double) run.inLeft[step] * BandChain::internalLevel, (double) run.inRight[step] * BandChain::internalLevel);

            if (step >= depth && settings.allActive)
                advance (process<false, Routed> (inputs, L::load (settings.active)));
            else if (step >= depth)
                advance (process<true, Routed> (inputs, L::load (settings.active)));
            else
                advance (process<true, Routed> (inputs, bitAnd (liveLanes (step, numFrames), L::load (settings.active))));
        }

        // Then the later bands finish the frames already in the chain.
        for (; step < numFrames + depth; ++step)
            advance (process<true, Routed> (W::shiftBands (recent[skew - 1], 0.0, 0.0), bitAnd (liveLanes (step, numFrames), L::load (settings.active))));

        store();
        return numFrames;
    }

    /** Steps between a band and the next: band b works on frame step - skew * b. */
    static constexpr int skew = 2;

    /** Steps from a frame entering band 1 to it leaving band 4. */
    static constexpr int depth = skew * (BandChain::numBands - 1);

    /** The run's stop tests before a new frame: the flag and the write count at every frame,
        the stop check (a call, which costs the chain its registers) at its interval.
    */
    static VELTRANE_ALWAYS_INLINE bool mustStop (const BandChain::StopConditions& stop, int& framesUntilStopCheck) noexcept
    {
        if (stop.stopFlag != nullptr && stop.stopFlag->load (std::memory_order_relaxed))
            return true;

        if (stop.writeCount != nullptr && stop.writeCount->load (std::memory_order_acquire) != stop.writesAtStart)
            return true;

        if (stop.stopCheck == nullptr || --framesUntilStopCheck > 0)
            return false;

        framesUntilStopCheck = stop.checkInterval;
        return stop.stopCheck->valuesChanged();
    }

    /** The lanes whose band has a frame of the run at this step. */
    static VELTRANE_ALWAYS_INLINE L liveLanes (int step, int numFrames) noexcept
    {
        constexpr auto lag = (float) skew;
        alignas (32) static const float bandOfLane[BandChain::numLanes] { 0.0f, lag, 2.0f * lag, 3.0f * lag, 0.0f, lag, 2.0f * lag, 3.0f * lag };
        const auto frame = L ((float) step) - L::load (bandOfLane);
        return bitAnd (greaterOrEqual (frame, L (0.0f)), lessThan (frame, L ((float) numFrames)));
    }

    static VELTRANE_ALWAYS_INLINE void write (const juce::FrameRun& run, int frame, W bandOutputs) noexcept
    {
        run.outLeft[frame] = (float) (bandOutputs.lastBandLeft() * BandChain::outputLevel);

        if (run.outRight != nullptr)
            run.outRight[frame] = (float) (bandOutputs.lastBandRight() * BandChain::outputLevel);
    }

    /** One step of every band. With Masked, only the lanes in 'moving' change their state and
        meters; without, every lane is live and active. Routed on mid and side, those bands take
        them and give left and right back; routed at all, a lane a band does not change passes
        its input.
    */
    template <bool Masked, Routing Routed>
    VELTRANE_ALWAYS_INLINE W process (W x, L moving) noexcept
    {
        if (Routed == Routing::midSide)
            return toLeftRight (processLanes<Masked, Routed> (toMidSide (x), moving));

        return processLanes<Masked, Routed> (x, moving);
    }

    /** The lanes of bands on mid or side as mid, (R + L) / 2, and side, (L + -R) / 2: each lane
        adds its own signal, negated on the right channel, to the other channel's. The halving
        is exact, so a mono frame gives its own samples as the mid and exactly 0 as the side.
    */
    VELTRANE_ALWAYS_INLINE W toMidSide (W x) const noexcept
    {
        return select (L::load (settings.midSide), (x.swapChannels() + x.rightNegated()) * W (0.5), x);
    }

    /** Those lanes back as left, S + M, and right, M + -S. */
    VELTRANE_ALWAYS_INLINE W toLeftRight (W x) const noexcept
    {
        return select (L::load (settings.midSide), x.swapChannels() + x.rightNegated(), x);
    }

    /** One step of every band on the signals its lanes take. */
    template <bool Masked, Routing Routed>
    VELTRANE_ALWAYS_INLINE W processLanes (W x, L moving) noexcept
    {
        // The peaking filter's bell (its output less its input) straight from its own recursion,
        // in double precision: see BandFilter. Summed in the order processFrame() sums it.
        // Coefficients are read from the settings where they are used: held in registers, they
        // would crowd out the state.
        const auto feed = W::load (settings.c0) * x + W::load (settings.c2) * x2;
        const auto wideBell = feed - W::load (settings.a1) * bell1 - W::load (settings.a2) * bell2;
        const auto bell = wideBell.narrow();

        // The bell is shaped in single precision; what the band adds goes back in double.
        auto exactTubesTwo = W (0.0);
        auto shaped = shape<Masked> (bell, wideBell, moving, exactTubesTwo);
        auto wideShaped = W::widen (shaped);

        if (settings.anyExactTubesTwo)
            wideShaped = select (L::load (settings.exactTubesTwo), exactTubesTwo, wideShaped);

        if (settings.anyDark)
        {
            const auto darkLanes = L::load (settings.dark);
            const auto limited = BandShaper::darkInput (wideShaped);
            const auto darkState = W::load (state.dark);
            const auto smoothed = limited * W::load (settings.darkCoeff) + W::load (settings.darkComplement) * darkState;

            if (! Masked && settings.allDark)
            {
                wideShaped = smoothed;
                smoothed.store (state.dark);
            }
            else
            {
                wideShaped = select (darkLanes, smoothed, wideShaped);
                select (bitAnd (darkLanes, moving), smoothed, darkState).store (state.dark);
            }

            shaped = wideShaped.narrow();
        }

        const auto difference = (shaped - bell) * L::load (settings.meterScale);

        if (Masked)
        {
            // Lanes that do not move keep their state; bypassed bands pass their input on.
            x2 = select (moving, x1, x2);
            x1 = select (moving, x, x1);
            bell2 = select (moving, bell1, bell2);
            bell1 = select (moving, wideBell, bell1);
            energy = energy + select (moving, shaped * shaped, L (0.0f));
            distortion = distortion + select (moving, difference * difference, L (0.0f));
            return select (L::load (Routed == Routing::stereo ? settings.active : settings.changed), x + wideShaped, x);
        }

        x2 = x1;
        x1 = x;
        bell2 = bell1;
        bell1 = wideBell;
        energy = energy + shaped * shaped;
        distortion = distortion + difference * difference;

        if (Routed != Routing::stereo)
            return select (L::load (settings.changed), x + wideShaped, x);

        return x + wideShaped;
    }

    /** The shaped bell of every lane in its band's mode. */
    template <bool Masked>
    VELTRANE_ALWAYS_INLINE L shape (L bell, W wideBell, L moving, W& exactTubesTwo) noexcept
    {
        const auto modes = settings.modesInUse;
        const auto single = (modes & (modes - 1)) == 0;
        auto shaped = L (0.0f);

        const auto blend = [&] (int mode, L modeResult)
        {
            shaped = single ? modeResult : select (L::load (settings.modeLanes[mode]), modeResult, shaped);
        };

        if ((modes & (1u << BandTable::transistor)) != 0)
            blend (BandTable::transistor, BandShaper::transistor (bell, L::load (settings.shaperGain), L::load (settings.shaperScale)));

        if ((modes & (1u << BandTable::tubesOne)) != 0)
            blend (BandTable::tubesOne, BandShaper::tubesOne (bell, L::load (settings.shaperGain), L::load (settings.shaperScale)));

        if ((modes & (1u << BandTable::tubesTwo)) != 0)
        {
            // The ratio in double precision: at low drive its knee is steep and its scale large.
            // Without the arctangent the band adds it in double precision as well.
            const auto scale = L::load (settings.shaperScale);
            const auto ratio = BandShaper::tubesTwoRatio (wideBell, W::widen (L::load (settings.shaperGain)));
            exactTubesTwo = ratio * W::widen (scale);
            auto u = exactTubesTwo.narrow();

            if (settings.anyTubesArctangent)
                u = select (L::load (settings.tubesArctangent), veltrane::fastmath::arctangent (ratio.narrow()) * scale, u);

            blend (BandTable::tubesTwo, u);
        }

        if ((modes & (1u << BandTable::compressorFast)) != 0)
            blend (BandTable::compressorFast, compress<Masked> (settings.fast, state.fastGain, bell, moving, single, BandTable::compressorFast));

        if ((modes & (1u << BandTable::compressorSlow)) != 0)
            blend (BandTable::compressorSlow, compress<Masked> (settings.slow, state.slowGain, bell, moving, single, BandTable::compressorSlow));

        return shaped;
    }

    /** One compressor step, in double precision: above the threshold the gain is pulled down
        in proportion to the level, below it recovers towards 1; the output uses the gain after
        the step. Only the lanes that run this compressor and move keep their new gain.
    */
    template <bool Masked>
    VELTRANE_ALWAYS_INLINE L compress (const BandChain::CompressorSettings& c, double* gains, L bell, L moving, bool single, int mode) noexcept
    {
        const auto gain = W::load (gains);
        const auto s = W::widen (bell);
        const auto threshold = W::load (c.threshold);
        const auto above = greaterThan (absolute (s * gain), threshold);
        const auto down = gain / (absolute (s) * W::load (c.attackPerLevel) + W (BandCompressor::attackDivisorAtSilence));

        auto up = gain + (W (BandCompressor::fullGain) - gain) * W::load (c.release);
        up = veltrane::fastmath::minimum (up, W (BandCompressor::fullGain));

        const auto next = select (above, down, up);

        if (Masked || ! single)
            select (bitAnd (L::load (settings.modeLanes[mode]), moving), next, gain).store (gains);
        else
            next.store (gains);

        return ((W::load (c.wet) * next + W::load (c.dry)) * s * W::load (c.makeup)).narrow();
    }

    void store() noexcept
    {
        x1.store (state.x1);
        x2.store (state.x2);
        bell1.store (state.bell1);
        bell2.store (state.bell2);
        energy.store (meters.energy);
        distortion.store (meters.distortion);
    }

    const BandChain::Settings& settings;
    BandChain::State& state;
    BandChain::Meters& meters;

    W x1, x2, bell1, bell2;
    L energy, distortion;
};

#undef VELTRANE_ALWAYS_INLINE

} // namespace
