/*
 * Tests the four-band processor's audio path end to end: when a band is bypassed, its gain at the
 * centre frequency in each mode, the order of the bands in series, restarts, how parameters are
 * taken one per frame, the meters' energy sums and their halving at the count limit, and survival
 * of non-finite samples and parameter values. Each test builds a processor with makeProcessor,
 * sets bands with setBand and runs audio through processInBlocks or processFrame. It then checks
 * the output or the records that copyChainStateToRecords refreshes. The field order of
 * BandSettings used throughout is boost, drive, frequency, width, then optional mode and dark
 * switch.
 */
#include "engine/EngineTestSupport.h"
#include "framework/ExactlyEqualTavrel.h"

#include <gtest/gtest.h>

#include <limits>

using namespace veltrane::test;

namespace
{
// NaN and infinity serve as hostile audio samples and as a hostile parameter value below.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Gives the largest absolute sample difference over a's channels and samples, so b needs at least
// as many of each; the tests read 0 as bit-exact equality.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Starting at 0 keeps the result non-negative and makes two empty buffers compare as 0.
    auto result = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            result = std::max (result, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return result;
}

/** The fields that only the audio path changes: filter history, dark state, compressor gains. */
std::vector<double> bandState (MainAudioProcessor& p)
{
    // The records are refreshed before they are read, as every test does before reading filter
    // history.
    p.copyChainStateToRecords();
    std::vector<double> state;

    // Each band adds 14 values (four history fields per channel, two dark states, two fast and two
    // slow gains), 56 in all; comparing vectors checks every value exactly and in order.
    for (size_t b = 0; b < 4; ++b)
    {
        for (const auto* h : { &p.bandFilters[b].left, &p.bandFilters[b].right })
            state.insert (state.end(), { h->x1, h->x2, h->bell1, h->bell2 });

        state.insert (state.end(), { p.darkFilters[b].state[0], p.darkFilters[b].state[1],
                                     p.fastCompressors[b].gain[0], p.fastCompressors[b].gain[1],
                                     p.slowCompressors[b].gain[0], p.slowCompressors[b].gain[1] });
    }

    return state;
}

/** Processes one frame (a one-sample block). */
void processFrame (MainAudioProcessor& processor, float left, float right)
{
    // A two-channel, one-sample buffer, so the per-frame intake of parameters can be watched one
    // frame at a time.
    juce::AudioBuffer<float> frame (2, 1);
    frame.setSample (0, 0, left);
    frame.setSample (1, 0, right);
    process (processor, frame);
}

//==============================================================================
TEST (Processing, EveryBandBypassedPassesTheInputAndChangesNoState)
{
    // At 96 kHz the processor runs at factor 1, so no oversampling filter touches the signal.
    auto processor = makeProcessor (96000.0);
    const auto input = makeNoise (4096, 0.9f, 1);
    const auto stateBefore = bandState (*processor);

    // 4096 samples in blocks of 256 give 16 calls.
    const auto output = processInBlocks (*processor, input, 256);

    EXPECT_EQ (processor->getOversamplingFactor(), 1);

    // The tolerance scales with the input, so a zero input sample must come out exactly zero.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i), 1.0e-6f * std::abs (input.getSample (c, i)))
                << "channel " << c << " sample " << i;

    // All 56 state values must be untouched when every band is bypassed.
    EXPECT_EQ (bandState (*processor), stateBefore);

    // A bypassed band reports a level of 0 while its count grows.
    for (size_t b = 0; b < 4; ++b)
    {
        // Two channels of 4096 samples give a count of 8192 per band.
        EXPECT_EQ (processor->meters.meterSampleCount[b].load(), 2 * 4096);
        EXPECT_EQ (processor->meters.bandEnergySum[b].load(), 0.0f);
        EXPECT_EQ (processor->meters.distortionEnergySum[b].load(), 0.0f);
    }
}

// 0.002 is the smallest boost that makes a band active: the float just below it, and 0, leave it
// bypassed, while 0.0025 is active.
TEST (Processing, ABandIsBypassedBelowABoostOf0002)
{
    struct Case
    {
        float boost;
        bool active;
    };

    for (const auto& c : { Case { 0.002f, true }, Case { std::nextafter (0.002f, 0.0f), false }, Case { 0.0f, false }, Case { 0.0025f, true } })
    {
        auto processor = makeProcessor (96000.0);
        setBand (*processor, 0, { c.boost, 0.5f, 0.5f, 0.63f });
        processInBlocks (*processor, makeNoise (1024, 0.5f, 8), 256);
        processor->copyChainStateToRecords();

        // A band that ran on the noise has a non-zero input history; a bypassed band keeps its
        // fresh value of 0.
        EXPECT_EQ (! juce::exactlyEqual (processor->bandFilters[0].left.x1, 0.0), c.active) << "boost " << c.boost;
        EXPECT_EQ (processor->meters.bandEnergySum[0].load() > 0.0f, c.active) << "boost " << c.boost;
        // The count grows by 2 per frame whether or not the band is active.
        EXPECT_EQ (processor->meters.meterSampleCount[0].load(), 2 * 1024);
    }
}

//==============================================================================
struct GainCase
{
    // Used only to label failures.
    const char* mode;
    float modeValue;
    double slope; // the mode's small-signal slope at drive 0.5 (d^3 = 0.125)
};

TEST (Processing, GainAtTheCentreFrequencyFollowsTheDesignAt48kHz)
{
    constexpr double rate = 48000.0;
    // The centre frequency the test expects for a frequency value of 0.5: 20 * sqrt(1000) ≈ 632.5
    // Hz.
    const auto f0 = 20.0 * std::pow (1000.0, 0.5);
    // a = 10^0.1875 ≈ 1.540, so a * a - 1 ≈ 1.371; with "Transistor"'s slope 1.25 the expected
    // gain is about 1 + 1.25 * 1.371 ≈ 2.714.
    const auto a = std::pow (10.0, 0.5 * 15.0 * 0.025);

    for (const auto& c : { GainCase { "Transistor", 0.0f, 1.0 + 2.0 * 0.125 },
                           GainCase { "Tubes I", 0.25f, (0.125 + 2.2) / 2.0 },
                           GainCase { "Tubes II", 0.5f, 1.0 + 0.125 } })
    {
        auto processor = makeProcessor (rate);
        setBand (*processor, 0, { 0.5f, 0.5f, 0.5f, 0.63f, c.modeValue });

        // A level of 1e-4 keeps the shaping on its small-signal slope for the whole two seconds.
        const auto input = makeSine (rate, f0, 1.0e-4f, (int) rate * 2);
        const auto output = processInBlocks (*processor, input, 512);

        // At 48 kHz the processor oversamples by 2, unlike at 96 kHz.
        EXPECT_EQ (processor->getOversamplingFactor(), 2);
        EXPECT_GT (processor->getLatencySamples(), 0) << "the oversampler's latency is reported";

        // Well after the latency and the filter's settling.
        const auto start = (int) rate, end = (int) rate * 2;

        for (int channel = 0; channel < 2; ++channel)
        {
            // The gain is the ratio of output to input amplitude at f0, measured over the second
            // half second by second.
            const auto gain = amplitudeAt (output, channel, rate, f0, start, end) / amplitudeAt (input, channel, rate, f0, start, end);
            EXPECT_NEAR (gain, 1.0 + c.slope * (a * a - 1.0), 1.0e-3) << c.mode << ", channel " << channel;
        }
    }
}

//==============================================================================
TEST (Processing, BandsRunInSeriesBandOneFirst)
{
    constexpr double rate = 96000.0;
    // The two settings differ in every field, mode included, so swapping their order gives a
    // clearly different sound.
    const BandSettings x { 0.8f, 0.9f, 0.45f, 0.4f, 0.5f };
    const BandSettings y { 0.7f, 0.8f, 0.55f, 0.6f, 0.25f };
    const auto input = makeNoise (8192, 0.3f, 2);

    // Each call builds a fresh processor, so chaining calls runs the audio through separate
    // processors with one band each.
    auto run = [&] (std::initializer_list<std::pair<int, BandSettings>> bands, const juce::AudioBuffer<float>& signal)
    {
        auto processor = makeProcessor (rate);

        for (const auto& [band, settings] : bands)
            setBand (*processor, band, settings);

        return processInBlocks (*processor, signal, 512);
    };

    const auto both = run ({ { 0, x }, { 1, y } }, input);
    // Band x alone, its output then through band y alone: what the two bands together should give
    // if band 1 runs first.
    const auto xThenY = run ({ { 0, y } }, run ({ { 0, x } }, input));
    const auto yThenX = run ({ { 0, x } }, run ({ { 0, y } }, input));

    EXPECT_LT (maxDifference (both, xThenY), 1.0e-4f) << "band 2 filters the output of band 1";
    // This check keeps the first one meaningful: the two orders really differ.
    EXPECT_GT (maxDifference (both, yThenX), 1.0e-2f) << "the other order sounds different";

    // Where a band sits in the chain does not change what it does.
    EXPECT_EQ (maxDifference (run ({ { 0, x } }, input), run ({ { 3, x } }, input)), 0.0f);
}

TEST (Processing, ResetAndANewActivationSoundAsAFreshProcessor)
{
    // reset() and prepareToPlay() clear the band state (filter histories, dark low-passes,
    // compressor gains) and the oversampler's filters, at a rate that oversamples and at one
    // that does not: the same input then gives what it gave right after the first activation.
    struct Restart
    {
        const char* name;
        bool byReset; // false: by a new prepareToPlay()
    };

    // Both ways of restarting are checked at both rates.
    const Restart restarts[] { { "reset()", true }, { "prepareToPlay()", false } };
    const auto input = makeNoise (2048, 0.9f, 3);
    const auto other = makeNoise (2048, 0.9f, 4);

    for (const auto rate : { 48000.0, 96000.0 })
    {
        for (const auto& restart : restarts)
        {
            SCOPED_TRACE (juce::String (restart.name) + " at " + juce::String (rate) + " Hz");
            auto processor = makeProcessor (rate);

            // Every band is active with a different frequency and mode, and bands 1 and 3
            // (zero-based) have dark on.
            for (int band = 0; band < 4; ++band)
                setBand (*processor, band, { 0.8f, 0.6f, 0.2f + 0.2f * (float) band, 0.4f, 0.25f * (float) band, band % 2 == 1 });

            // A new activation before the reference run, so the reference starts from the same
            // point as the restart.
            processor->prepareToPlay (rate, 512);
            const auto fresh = processInBlocks (*processor, input, 512);
            // Different noise leaves different state behind, which the restart must then clear.
            processInBlocks (*processor, other, 512);

            if (restart.byReset)
                processor->reset();
            else
                processor->prepareToPlay (rate, 512);

            // Exact equality: any leftover history would change at least one sample.
            EXPECT_EQ (maxDifference (processInBlocks (*processor, input, 512), fresh), 0.0f);
            // Without this, a processor passing audio straight through would meet the check above
            // trivially.
            EXPECT_GT (maxDifference (fresh, input), 0.01f) << "the bands work on the audio";
        }
    }
}

//==============================================================================
TEST (Processing, AFreshProcessorTakesOneParameterPerBandAndFrame)
{
    auto processor = makeProcessor (96000.0);
    auto& p = *processor;

    for (size_t b = 0; b < 4; ++b)
    {
        setBand (p, (int) b, { 0.3f + 0.1f * (float) b, 0.4f, 0.5f, 0.6f });
        // Before any frame, every parameter holds the -1e20 the test treats as never taken.
        EXPECT_EQ (p.boostParameters[b]->lastSeenValue, -1.0e20f);
    }

    // Frame 1 takes every band's boost, frame 2 its freq, frame 3 its width, frame 4 its drive.
    const std::array<std::array<juce::AudioParameterFloatTavrel*, 4>*, 4> takenInOrder {
        &p.boostParameters, &p.frequencyParameters, &p.bandwidthParameters, &p.driveParameters
    };

    // Frame k takes parameter k of every band, so after frame f the parameters with k <= f hold
    // their values.
    for (size_t frame = 0; frame < 4; ++frame)
    {
        processFrame (p, 0.0f, 0.0f);
        // An update stays pending through frame 4, since a parameter was taken in each of them.
        EXPECT_TRUE (p.isControlUpdatePending()) << "after frame " << frame + 1;

        for (size_t b = 0; b < 4; ++b)
            for (size_t k = 0; k < 4; ++k)
            {
                const auto* parameter = (*takenInOrder[k])[b];
                // After frame 2 (frame = 1), boost and frequency hold their values while width and
                // drive still hold -1e20.
                const auto expected = k <= frame ? parameter->get() : -1.0e20f;
                EXPECT_EQ (parameter->lastSeenValue, expected) << "frame " << frame + 1 << ", band " << b + 1 << ", parameter " << k;
            }
    }

    processFrame (p, 0.0f, 0.0f);
    // The fifth frame takes nothing new, so no update is pending.
    EXPECT_FALSE (p.isControlUpdatePending()) << "nothing changed in frame 5";
}

TEST (Processing, TwoParametersChangedTogetherAreTakenOnConsecutiveFrames)
{
    auto processor = makeProcessor (96000.0);
    auto& p = *processor;
    setBand (p, 1, { 0.3f, 0.4f, 0.5f, 0.6f });

    // Eight frames take all four parameters and let the intake settle; the assertion below
    // confirms it.
    for (int i = 0; i < 8; ++i)
        processFrame (p, 0.1f, -0.1f);

    ASSERT_FALSE (p.isControlUpdatePending());
    // A copy of band 2's records before the changes, to see when the coefficients move.
    const auto oldFilter = p.bandFilters[1];

    // What the band's records should hold once both new values have been taken.
    auto reference = makeProcessor (96000.0);
    // A second processor with the target settings, whose updateControls gives the coefficients
    // expected once both changes are in.
    setBand (*reference, 1, { 0.8f, 0.4f, 0.5f, 0.2f });
    reference->updateControls();
    const auto& newFilter = reference->bandFilters[1];
    // Guards against target settings that would leave b0 unchanged and make the checks below pass
    // trivially.
    ASSERT_NE (newFilter.b0, oldFilter.b0);

    setValue (p.boostParameters[1], 0.8f);
    setValue (p.bandwidthParameters[1], 0.2f);

    // The first frame after both changes takes only the boost.
    processFrame (p, 0.1f, -0.1f);
    EXPECT_EQ (p.boostParameters[1]->lastSeenValue, 0.8f);
    EXPECT_EQ (p.bandwidthParameters[1]->lastSeenValue, 0.6f) << "the width waits for the next frame";
    EXPECT_TRUE (p.isControlUpdatePending());
    EXPECT_EQ (p.bandFilters[1].b0, oldFilter.b0) << "no control update ran before this frame";

    // The second frame takes the width; an update stays pending because a value was taken in it.
    processFrame (p, 0.1f, -0.1f);
    EXPECT_EQ (p.bandwidthParameters[1]->lastSeenValue, 0.2f);
    EXPECT_TRUE (p.isControlUpdatePending());

    // The update before this frame already saw both values.
    for (const auto& [actual, expected] : { std::pair { p.bandFilters[1].b0, newFilter.b0 }, std::pair { p.bandFilters[1].b2, newFilter.b2 },
                                            std::pair { p.bandFilters[1].a0, newFilter.a0 }, std::pair { p.bandFilters[1].a2, newFilter.a2 } })
        EXPECT_EQ (actual, expected);

    // The third frame takes nothing new, so nothing is pending.
    processFrame (p, 0.1f, -0.1f);
    EXPECT_FALSE (p.isControlUpdatePending());
}

//==============================================================================
TEST (Processing, OnlyTheSelectedCompressorAndAnActiveDarkSwitchChangeState)
{
    struct Case
    {
        float mode;
        bool dark, fastMoves, slowMoves;
    };

    // Mode 0 and mode 0.5 move no compressor, 0.75 moves only the fast one and 1.0 only the slow
    // one; dark is on in the second and fourth cases.
    for (const auto& c : { Case { 0.0f, false, false, false }, Case { 0.5f, true, false, false },
                           Case { 0.75f, false, true, false }, Case { 1.0f, true, false, true } })
    {
        auto processor = makeProcessor (96000.0);
        setBand (*processor, 2, { 0.6f, 0.5f, 0.4f, 0.63f, c.mode, c.dark });
        processInBlocks (*processor, makeNoise (2048, 0.5f, 3), 256);
        processor->copyChainStateToRecords();

        const auto& p = *processor;
        EXPECT_NE (p.bandFilters[2].left.bell1, 0.0) << "the filter runs in every mode";
        // A compressor gain still at 0.5 counts as unmoved.
        EXPECT_EQ (! juce::exactlyEqual (p.fastCompressors[2].gain[0], 0.5), c.fastMoves) << "mode " << c.mode;
        EXPECT_EQ (! juce::exactlyEqual (p.slowCompressors[2].gain[1], 0.5), c.slowMoves) << "mode " << c.mode;
        EXPECT_EQ (! juce::exactlyEqual (p.darkFilters[2].state[0], 0.0), c.dark) << "mode " << c.mode;
        // Band 1 (zero-based 0) was never set, so its history stays at 0.
        EXPECT_EQ (p.bandFilters[0].left.bell1, 0.0) << "a bypassed band stays frozen";
    }
}

TEST (Processing, DarkWithCoefficientOneOnlyLimitsTheBell)
{
    // The top frequency gives a dark coefficient of 1 (at 96 kHz, so that no oversampling
    // filter blurs the bound below).
    auto run = [] (bool dark, float level)
    {
        auto processor = makeProcessor (96000.0);
        // Boost 1, drive 0, frequency 1, width 0.63, mode 0.5 ("Tubes II" per the comment below).
        setBand (*processor, 0, { 1.0f, 0.0f, 1.0f, 0.63f, 0.5f, dark });
        auto output = processInBlocks (*processor, makeNoise (4096, level, 4), 512);
        // At the top frequency the dark coefficient is exactly 1.
        EXPECT_EQ (processor->darkFilters[0].coeff, 1.0f);
        return output;
    };

    // At level 0.01 the bell stays below the dark bound, so both runs match bit for bit.
    EXPECT_EQ (maxDifference (run (false, 0.01f), run (true, 0.01f)), 0.0f) << "a small bell passes unchanged";

    // "Tubes II" at drive 0 adds up to 1900 inside the band; with dark on it is held at 20.
    const auto loud = run (false, 1.0f);
    const auto loudDark = run (true, 1.0f);
    // getMagnitude gives the peak absolute value over all channels of the 4096 samples.
    EXPECT_GT (loud.getMagnitude (0, 4096), 5.0f);
    EXPECT_LE (loudDark.getMagnitude (0, 4096), 3.0f) << "input up to 1, plus at most 2 from the band";
}

//==============================================================================
TEST (Meters, SumTheBandsEnergyOnTheInternalScale)
{
    auto processor = makeProcessor (96000.0);
    auto& p = *processor;

    // A quiet signal keeps "Transistor" on its slope k = 1 + 2 d^3, so what the shaping changed
    // is (k - 1) / k of what the band adds.
    constexpr float drive = 0.5f;
    // k = 1 + 2 * 0.125 = 1.25, so (k - 1) / k = 0.2 and the distortion sum should be 0.04 of the
    // band sum.
    const auto k = 1.0 + 2.0 * drive * drive * drive;
    setBand (p, 0, { 0.7f, drive, 0.5f, 0.63f, 0.0f });

    // A level of 0.001 keeps the shaping on its small-signal slope.
    const auto input = makeNoise (20000, 0.001f, 5);
    const auto output = processInBlocks (p, input, 500);

    double added = 0.0;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            added += juce::square (10.0 * ((double) output.getSample (c, i) - (double) input.getSample (c, i)));

    EXPECT_EQ (p.meters.meterSampleCount[0].load(), 2 * 20000);
    // Both sums must match within 0.2 percent.
    EXPECT_NEAR (p.meters.bandEnergySum[0].load(), added, added * 2.0e-3);
    EXPECT_NEAR (p.meters.distortionEnergySum[0].load(), added * juce::square ((k - 1.0) / k), added * juce::square ((k - 1.0) / k) * 2.0e-3);

    for (size_t b = 1; b < 4; ++b)
    {
        // The bypassed bands count every frame but add no energy.
        EXPECT_EQ (p.meters.meterSampleCount[b].load(), 2 * 20000);
        EXPECT_EQ (p.meters.bandEnergySum[b].load(), 0.0f);
    }
}

TEST (Meters, CompressorModesWeighTheChangeByTheDrive)
{
    for (const auto mode : { 0.75f, 1.0f })
    {
        auto processor = makeProcessor (96000.0);
        setBand (*processor, 0, { 0.7f, 0.0f, 0.5f, 0.63f, mode });
        processInBlocks (*processor, makeNoise (4096, 0.5f, 6), 512);

        EXPECT_GT (processor->meters.bandEnergySum[0].load(), 0.0f);
        // Compressor modes at drive 0 give a band sum above zero but no distortion sum.
        EXPECT_EQ (processor->meters.distortionEnergySum[0].load(), 0.0f) << "drive 0 weighs the change by 0";
    }
}

TEST (Meters, CountStaysBelowItsLimitAndKeepsTheMeans)
{
    constexpr auto limit = BandMeters::meterCountLimit;
    // The limit leaves room for one more frame's 2 without overflowing int32.
    static_assert (limit > 0 && limit < std::numeric_limits<juce::int32>::max() / 2);

    auto processor = makeProcessor (96000.0);
    auto& p = *processor;
    setBand (p, 0, { 0.5f, 0.5f, 0.5f, 0.63f });
    // One frame takes every band's boost, so band 1 (zero-based 0) counts as active.
    processFrame (p, 0.0f, 0.0f);

    // An active band whose count passes the limit: count and sums are halved together.
    p.meters.meterSampleCount[0] = limit;
    p.meters.bandEnergySum[0] = 1000.0f;
    p.meters.distortionEnergySum[0] = 500.0f;
    // Band 2 (zero-based 1), bypassed, at limit - 1 reaches limit + 1 and halves to (limit + 1) /
    // 2 by integer division.
    p.meters.meterSampleCount[1] = limit - 1;

    processFrame (p, 0.0f, 0.0f); // silence: the band adds nothing

    EXPECT_EQ (p.meters.meterSampleCount[0].load(), (limit + 2) / 2);
    EXPECT_EQ (p.meters.bandEnergySum[0].load(), 500.0f);
    EXPECT_EQ (p.meters.distortionEnergySum[0].load(), 250.0f);
    EXPECT_EQ (p.meters.meterSampleCount[1].load(), (limit + 1) / 2) << "a bypassed band's count too";

    // Left alone for a long time, no count ever passes the limit.
    for (size_t b = 0; b < 4; ++b)
        p.meters.meterSampleCount[b] = limit - 5;

    // The same single-sample noise is fed on every frame.
    const auto noise = makeNoise (1, 0.1f, 7);

    for (int i = 0; i < 2000; ++i)
    {
        processFrame (p, noise.getSample (0, 0), noise.getSample (1, 0));

        for (size_t b = 0; b < 4; ++b)
        {
            ASSERT_LE (p.meters.meterSampleCount[b].load(), limit);
            // After halving, a count lies between limit / 2 and the limit.
            ASSERT_GE (p.meters.meterSampleCount[b].load(), limit / 2);
        }
    }
}

//==============================================================================
TEST (Robustness, NoNaNOrInfinityEverLeavesTheProcessor)
{
    // Every sample of the test signal's blocks alternates hostile values with ordinary audio.
    const float hostile[] = { nan, inf, -inf, 1.0e30f, -1.0e30f, 0.5f, -0.9f, 0.0f };
    // Channel 0 steps through the eight values every sample and channel 1 every eight samples, so
    // each 64 samples hold all 64 pairs; 256 samples repeat them four times.
    juce::AudioBuffer<float> block (2, 256);

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        block.setSample (0, i, hostile[(size_t) i % 8]);
        block.setSample (1, i, hostile[(size_t) (i / 8) % 8]);
    }

    // 3 rates, 5 modes and 2 dark settings give 30 processors.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto mode : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            for (const auto dark : { false, true })
            {
                auto processor = makeProcessor (rate, 256);

                // Boost 0 bypasses the band, so the smallest active boost joins 0 and 1.
                for (int extremes = 0; extremes < 24; ++extremes)
                {
                    // extremes % 3 picks the boost and the three bits of extremes / 3 set drive,
                    // frequency and width to 0 or 1; for example 17 gives boost 1.0 and bits 101,
                    // so drive 1, frequency 0 and width 1.
                    const auto pick = [extremes] (int bit)
                    { return ((extremes / 3) >> bit) & 1 ? 1.0f : 0.0f; };
                    const float boosts[] = { 0.0f, 0.002f, 1.0f };
                    const BandSettings settings { boosts[extremes % 3], pick (0), pick (1), pick (2), mode, dark };

                    for (int band = 0; band < 4; ++band)
                        setBand (*processor, band, settings);

                    // The block is fed again so that state left by hostile input carries into
                    // later blocks.
                    for (int repeat = 0; repeat < 3; ++repeat)
                    {
                        auto buffer = block;
                        process (*processor, buffer);

                        for (int c = 0; c < 2; ++c)
                            for (int i = 0; i < buffer.getNumSamples(); ++i)
                                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)))
                                    << "rate " << rate << ", mode " << mode << ", dark " << dark << ", extremes " << extremes
                                    << ", channel " << c << ", sample " << i;
                    }
                }
            }
}

TEST (Robustness, ANaNParameterValueIsReadAsZero)
{
    // The framework passes a NaN from a host through to the parameter's value.
    for (int which = 0; which < 5; ++which)
    {
        auto processor = makeProcessor (48000.0);
        auto& p = *processor;
        setBand (p, 0, { 0.7f, 0.6f, 0.5f, 0.5f, 0.0f });

        // Index 0 is the boost, the only parameter whose NaN should bypass the band.
        juce::AudioProcessorParameter* parameters[] = { p.boostParameters[0], p.driveParameters[0], p.frequencyParameters[0],
                                                        p.bandwidthParameters[0], p.modeParameters[0] };
        parameters[which]->setValue (nan);
        // Confirms the NaN reaches the parameter's value, so the processor really reads one.
        ASSERT_TRUE (std::isnan (parameters[which]->getValue()));

        const auto output = processInBlocks (p, makeNoise (4096, 0.5f, 9), 512);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (c, i))) << "parameter " << which << ", sample " << i;

        // All 56 band-state values must stay finite.
        for (const auto value : bandState (p))
            ASSERT_TRUE (std::isfinite (value)) << "parameter " << which;

        EXPECT_TRUE (std::isfinite (p.meters.bandEnergySum[0].load())) << "parameter " << which;
        // A NaN boost read as 0 is below 0.002, so only then does the band stay bypassed with its
        // history at 0.
        EXPECT_EQ (! juce::exactlyEqual (p.bandFilters[0].left.x1, 0.0), which != 0) << "a NaN boost bypasses the band";
    }
}

} // namespace
