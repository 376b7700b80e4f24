#pragma once

// The band chain's inner loop, written once over a lane type (LanesSse2 or LanesAvx). Each
// instruction-set translation unit includes this file and instantiates it for its lane type;
// everything here has internal linkage, so the two builds never meet at link time.

#include "engine/BandChain.h"
#include "engine/BandShaper.h"

namespace
{

#define VELTRANE_ALWAYS_INLINE inline __attribute__ ((always_inline))

/** One run of the skewed chain over a lane type L. */
template <typename L>
class BandChainKernel final
{
public:
    BandChainKernel (const BandChain::Settings& s, BandChain::State& st, BandChain::Meters& m) noexcept
        : settings (s)
        , state (st)
        , meters (m)
        , x1 (L::load (st.x1))
        , x2 (L::load (st.x2))
        , y1 (L::load (st.y1))
        , y2 (L::load (st.y2))
        , darkState (L::load (st.dark))
        , fastGain (L::load (st.fastGain))
        , slowGain (L::load (st.slowGain))
        , energy (L::load (m.energy))
        , distortion (L::load (m.distortion))
    {
    }

    int run (const BandChain::Run& run) noexcept
    {
        auto numFrames = run.numFrames;

        // Band n + 1 takes what band n gave two steps earlier, so two steps are always
        // independent of each other.
        auto older = L (0.0f);
        auto newer = L (0.0f);
        int step = 0;

        const auto advance = [&] (L bandOutputs)
        {
            older = newer;
            newer = bandOutputs;

            if (step >= depth)
                write (run, step - depth, bandOutputs);
        };

        // Band 1 takes a new frame at every step until the run ends or the stop check ends it.
        for (; step < numFrames; ++step)
        {
            if (step > 0 && run.stopCheck != nullptr && run.stopCheck (run.stopContext))
            {
                numFrames = step;
                break;
            }

            const auto inputs = L::shiftBands (older, run.inLeft[step] * 10.0f, run.inRight[step] * 10.0f);

            if (step >= depth && settings.allActive)
                advance (process<false> (inputs, L::load (settings.active)));
            else if (step >= depth)
                advance (process<true> (inputs, L::load (settings.active)));
            else
                advance (process<true> (inputs, bitAnd (liveLanes (step, numFrames), L::load (settings.active))));
        }

        // Then the later bands finish the frames already in the chain.
        for (; step < numFrames + depth; ++step)
            advance (process<true> (L::shiftBands (older, 0.0f, 0.0f), bitAnd (liveLanes (step, numFrames), L::load (settings.active))));

        store();
        return numFrames;
    }

private:
    /** Steps between a band and the next: band b works on frame step - skew * b. */
    static constexpr int skew = 2;

    /** Steps from a frame entering band 1 to it leaving band 4. */
    static constexpr int depth = skew * (BandChain::numBands - 1);

    /** The lanes whose band has a frame of the run at this step. */
    static VELTRANE_ALWAYS_INLINE L liveLanes (int step, int numFrames) noexcept
    {
        alignas (32) static const float bandOfLane[BandChain::numLanes] {0, skew, 2 * skew, 3 * skew, 0, skew, 2 * skew, 3 * skew};
        const auto frame = L ((float) step) - L::load (bandOfLane);
        return bitAnd (greaterOrEqual (frame, L (0.0f)), lessThan (frame, L ((float) numFrames)));
    }

    static VELTRANE_ALWAYS_INLINE void write (const BandChain::Run& run, int frame, L bandOutputs) noexcept
    {
        run.outLeft[frame] = bandOutputs.lastBandLeft() * 0.1f;

        if (run.outRight != nullptr)
            run.outRight[frame] = bandOutputs.lastBandRight() * 0.1f;
    }

    /** One step of every band. With Masked, only the lanes in 'moving' change their state and
        meters; without, every lane is live and active.
    */
    template <bool Masked>
    VELTRANE_ALWAYS_INLINE L process (L x, L moving) noexcept
    {
        // Direct form I with the coefficients divided by a0, summed in the order processFrame()
        // sums them.
        // Coefficients are read from the settings where they are used: held in registers, they
        // would crowd out the state.
        const auto y = L::load (settings.b0) * x + L::load (settings.b1) * x1 + L::load (settings.b2) * x2 - L::load (settings.a1) * y1 - L::load (settings.a2) * y2;
        const auto bell = y - x;

        auto shaped = shape<Masked> (bell, moving);

        if (settings.anyDark)
        {
            const auto darkLanes = L::load (settings.dark);
            const auto limited = BandShaper::darkInput (shaped);
            const auto smoothed = limited * L::load (settings.darkCoeff) + L::load (settings.darkComplement) * darkState;

            if (!Masked && settings.allDark)
            {
                shaped = smoothed;
                darkState = smoothed;
            }
            else
            {
                shaped = select (darkLanes, smoothed, shaped);
                darkState = select (bitAnd (darkLanes, moving), smoothed, darkState);
            }
        }

        const auto difference = (shaped - bell) * L::load (settings.meterScale);

        if (Masked)
        {
            // Lanes that do not move keep their state; bypassed bands pass their input on.
            x2 = select (moving, x1, x2);
            x1 = select (moving, x, x1);
            y2 = select (moving, y1, y2);
            y1 = select (moving, y, y1);
            energy = energy + select (moving, shaped * shaped, L (0.0f));
            distortion = distortion + select (moving, difference * difference, L (0.0f));
            return select (L::load (settings.active), x + shaped, x);
        }

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        energy = energy + shaped * shaped;
        distortion = distortion + difference * difference;
        return x + shaped;
    }

    /** The shaped bell of every lane in its band's mode. */
    template <bool Masked>
    VELTRANE_ALWAYS_INLINE L shape (L bell, L moving) noexcept
    {
        const auto modes = settings.modesInUse;
        const auto single = (modes & (modes - 1)) == 0;
        auto shaped = L (0.0f);

        const auto blend = [&] (int mode, L modeResult)
        {
            shaped = single ? modeResult : select (L::load (settings.modeLanes[mode]), modeResult, shaped);
        };

        if ((modes & (1u << BandChain::transistor)) != 0)
            blend (BandChain::transistor, BandShaper::transistor (bell, L::load (settings.shaperGain), L::load (settings.shaperScale)));

        if ((modes & (1u << BandChain::tubesOne)) != 0)
            blend (BandChain::tubesOne, BandShaper::tubesOne (bell, L::load (settings.shaperGain), L::load (settings.shaperScale)));

        if ((modes & (1u << BandChain::tubesTwo)) != 0)
        {
            auto u = BandShaper::tubesTwoRatio (bell, L::load (settings.shaperGain));

            if (settings.anyTubesArctangent)
                u = select (L::load (settings.tubesArctangent), fastmath::arctangent (u), u);

            blend (BandChain::tubesTwo, u * L::load (settings.shaperScale));
        }

        if ((modes & (1u << BandChain::compressorFast)) != 0)
            blend (BandChain::compressorFast, compress<Masked> (settings.fast, fastGain, bell, moving, single, BandChain::compressorFast));

        if ((modes & (1u << BandChain::compressorSlow)) != 0)
            blend (BandChain::compressorSlow, compress<Masked> (settings.slow, slowGain, bell, moving, single, BandChain::compressorSlow));

        return shaped;
    }

    /** One compressor step: above the threshold the gain is pulled down in proportion to the
        level, below it recovers towards 1; the output uses the gain after the step. Only the
        lanes that run this compressor and move keep their new gain.
    */
    template <bool Masked>
    VELTRANE_ALWAYS_INLINE L compress (const BandChain::CompressorSettings& c, L& gain, L s, L moving, bool single, int mode) noexcept
    {
        const auto threshold = L::load (c.threshold);
        const auto above = greaterThan (absolute (s * gain), threshold);
        const auto down = gain / (absolute (s / threshold) * L::load (c.attack) + L (1.0f));

        auto up = gain + (L (1.0f) - gain) * L::load (c.release);
        up = fastmath::minimum (up, L (1.0f));

        const auto next = select (above, down, up);

        if (Masked || !single)
            gain = select (bitAnd (L::load (settings.modeLanes[mode]), moving), next, gain);
        else
            gain = next;

        return (L::load (c.wet) * next + L::load (c.dry)) * s * L::load (c.makeup);
    }

    void store() noexcept
    {
        x1.store (state.x1);
        x2.store (state.x2);
        y1.store (state.y1);
        y2.store (state.y2);
        darkState.store (state.dark);
        fastGain.store (state.fastGain);
        slowGain.store (state.slowGain);
        energy.store (meters.energy);
        distortion.store (meters.distortion);
    }

    const BandChain::Settings& settings;
    BandChain::State& state;
    BandChain::Meters& meters;

    L x1, x2, y1, y2, darkState, fastGain, slowGain;
    L energy, distortion;
};

#undef VELTRANE_ALWAYS_INLINE

} // namespace
