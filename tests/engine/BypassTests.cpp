#include "EngineTestSupport.h"
#include "engine/BandTable.h"
#include "engine/ParameterQuantities.h"
#include "framework/BypassCrossfadeTavrel.h"
#include "support/BypassSignals.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{

using namespace veltrane::test;

/** A processor prepared as a host prepares it, with the given channel count on both buses. */
std::unique_ptr<MainAudioProcessor> makePrepared (double rate, int channels = 2, int blockSize = 512)
{
    auto processor = std::make_unique<MainAudioProcessor>();
    processor->setPlayConfigDetails (channels, channels, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/** Renders through the processor, bypassed where bypassedAt (blockStart) says. */
juce::AudioBuffer<float> render (MainAudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize, const std::function<bool (int)>& bypassedAt)
{
    juce::MidiBuffer midi;
    return renderBlocks (input, blockSize, bypassedAt, [&] (juce::AudioBuffer<float>& block, bool bypassed)
                         {
                             if (bypassed)
                                 processor.processBlockBypassed (block, midi);
                             else
                                 processor.processBlock (block, midi); });
}

float frequencyValueOf (double hz)
{
    return ParameterQuantities::frequency().toValue (hz);
}

int fadeFramesAt (double rate)
{
    return (int) std::lround (juce::BypassCrossfadeTavrel::fadeSeconds * rate);
}

//==============================================================================
struct TimingCase
{
    double rate;
    int channels;
};

class BypassTiming : public ::testing::TestWithParam<TimingCase>
{
};

// An impulse leaves at the same frame bypassed and processed: the bypassed output is the input
// delayed by exactly the latency the processor reports, and that latency stays as it was.
TEST_P (BypassTiming, AnImpulseLeavesAtTheSameFrameBypassedAndProcessed)
{
    const auto [rate, channels] = GetParam();
    constexpr int impulseAt = 1000;
    auto input = makeImpulse (4096, impulseAt);
    input.setSize (channels, 4096, true);

    auto processed = makePrepared (rate, channels);
    const auto latency = processed->getLatencySamples();
    const auto processedOutput = render (*processed, input, 512, [] (int)
                                         { return false; });

    auto bypassed = makePrepared (rate, channels);
    const auto bypassedOutput = render (*bypassed, input, 512, [] (int)
                                        { return true; });

    EXPECT_EQ (bypassed->getLatencySamples(), latency);
    EXPECT_EQ (latency, rate <= 70000.0 ? 49 : 0);

    for (int c = 0; c < channels; ++c)
    {
        EXPECT_EQ (peakFrame (processedOutput, c), impulseAt + latency) << "channel " << c;
        EXPECT_EQ (peakFrame (bypassedOutput, c), impulseAt + latency) << "channel " << c;

        for (int n = 0; n < 4096; ++n)
            ASSERT_EQ (bypassedOutput.getSample (c, n), n == impulseAt + latency ? 1.0f : 0.0f) << "channel " << c << " frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts,
                          BypassTiming,
                          ::testing::Values (TimingCase { 44100.0, 2 },
                                             TimingCase { 48000.0, 2 },
                                             TimingCase { 96000.0, 2 },
                                             TimingCase { 48000.0, 1 }));

//==============================================================================
class BypassSwitch : public ::testing::TestWithParam<double>
{
};

// A 1 kHz sine through a band boosting it by 15 dB, bypass switched on and off while it plays
// (once more during a fade): the switches leave no step above the sine's own curvature, where a
// hard switch would jump by several times that.
TEST_P (BypassSwitch, ASineThroughTheSwitchShowsNoStep)
{
    const auto rate = GetParam();
    const auto fadeFrames = fadeFramesAt (rate);
    const auto numFrames = (int) rate;
    const auto input = makeSine (rate, 1000.0, 0.1f, numFrames);
    constexpr int blockSize = 256;

    const std::vector<int> switchFrames { 40 * blockSize, 80 * blockSize, 120 * blockSize, 120 * blockSize + 2 * blockSize };
    const auto bypassedAt = [&] (int frame)
    {
        auto bypassed = false;

        for (const auto at : switchFrames)
            if (frame >= at)
                bypassed = ! bypassed;

        return bypassed;
    };

    const auto renderWith = [&] (const std::function<bool (int)>& schedule)
    {
        auto processor = makePrepared (rate, 2, blockSize);
        setBand (*processor, 0, { 1.0f, 0.25f, frequencyValueOf (1000.0), 0.63f, 0.0f, false });
        return render (*processor, input, blockSize, schedule);
    };

    const auto processed = renderWith ([] (int)
                                       { return false; });
    const auto bypassed = renderWith ([] (int)
                                      { return true; });
    const auto switched = renderWith (bypassedAt);

    const auto figures = measureSwitches (switched, processed, bypassed, switchFrames, fadeFrames, 4 * blockSize);

    std::cout << "rate " << rate << ": largest second difference at the switches " << figures.atSwitches
              << ", elsewhere " << figures.steady << "; a hard switch would jump by " << figures.hardSwitch << std::endl;

    EXPECT_LE (figures.atSwitches, 1.1f * figures.steady);
    EXPECT_GT (figures.hardSwitch, 10.0f * figures.steady) << "the two signals differ enough for a hard switch to show";
}

INSTANTIATE_TEST_SUITE_P (Rates, BypassSwitch, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
// The bands keep processing underneath the bypass, so once the fade back is over the output is,
// bit for bit, what a processor that was never bypassed gives: no burst of stale filter or
// compressor state, at any block length.
TEST (Bypass, TheBandsAreReadyWhenBypassEnds)
{
    constexpr double rate = 48000.0;
    const auto fadeFrames = fadeFramesAt (rate);
    auto input = makeNoise (48000, 0.3f, 5);
    input.addFrom (0, 0, makeSine (rate, 80.0, 0.5f, 48000), 0, 0, 48000);

    for (const auto blockSize : { 1, 100, 512, 1000 })
    {
        SCOPED_TRACE (blockSize);
        const auto switchOn = 10000 / blockSize * blockSize;
        const auto switchOff = 30000 / blockSize * blockSize;

        const auto renderWith = [&] (const std::function<bool (int)>& schedule)
        {
            auto processor = makePrepared (rate, 2, blockSize);
            setBand (*processor, 0, { 0.8f, 0.6f, frequencyValueOf (3000.0), 0.5f, BandTable::valueOfMode (BandTable::compressorFast), true });
            setBand (*processor, 3, { 0.9f, 0.7f, frequencyValueOf (90.0), 0.7f, BandTable::valueOfMode (BandTable::compressorSlow), false });
            return render (*processor, input, blockSize, schedule);
        };

        const auto never = renderWith ([] (int)
                                       { return false; });
        const auto switched = renderWith ([&] (int frame)
                                          { return frame >= switchOn && frame < switchOff; });

        for (int c = 0; c < 2; ++c)
        {
            for (int n = 0; n < switchOn; ++n)
                ASSERT_EQ (switched.getSample (c, n), never.getSample (c, n)) << "channel " << c << " frame " << n;

            for (int n = switchOff + fadeFrames + 1; n < input.getNumSamples(); ++n)
                ASSERT_EQ (switched.getSample (c, n), never.getSample (c, n)) << "channel " << c << " frame " << n;
        }
    }
}

} // namespace
