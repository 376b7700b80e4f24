// What a host's validation suite does to a plug-in, done to the built VST3 module: every common
// rate and block size under random automation, odd lifecycles, state traffic from another
// thread while the editor is open, and the reported latency against the measured one.

#include "engine/MainAudioProcessor.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{

using Plugin = std::unique_ptr<juce::AudioPluginInstance>;

/** Counts samples that are NaN, infinite or denormal. */
int countBadSamples (const juce::AudioBuffer<float>& buffer)
{
    int bad = 0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto kind = std::fpclassify (buffer.getSample (c, i));

            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
                ++bad;
        }

    return bad;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * level);
}

void automateRandomly (juce::AudioPluginInstance& plugin, juce::Random& random, int count)
{
    auto& parameters = plugin.getParameters();

    for (int n = 0; n < count && ! parameters.isEmpty(); ++n)
    {
        auto* parameter = parameters[random.nextInt (parameters.size())];

        if (parameter != plugin.getBypassParameter())
            parameter->setValueNotifyingHost (random.nextFloat());
    }
}

juce::String stateWithoutDate (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    auto text = state.toString();

    // The time stamp is the one thing that may differ between two saves.
    const auto start = text.indexOf ("date_modified=\"");

    if (start >= 0)
    {
        const auto end = text.indexOf (start + 15, "\"");
        text = text.substring (0, start) + text.substring (end + 1);
    }

    return text;
}

//==============================================================================
TEST (HostValidationTest, EveryRateAndBlockSizeUnderRandomAutomationGivesCleanOutput)
{
    constexpr int preparedBlock = 512;
    juce::Random random (20261212);

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto plugin = veltrane::test::loadBuiltPlugin (rate, preparedBlock);
        ASSERT_NE (plugin, nullptr);

        for (const auto blockSize : { 1, 32, 64, 512, 1024, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (blockSize));

            // A VST3 host never sends more than it prepared for: it prepares again first.
            if (blockSize > preparedBlock)
                plugin->prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto totalSamples = juce::jmax (blockSize * 4, (int) (rate * 0.05));

            for (int done = 0; done < totalSamples; done += blockSize)
            {
                // Automation at least every 32 samples: blocks of 32 or fewer see a change
                // every block, longer blocks several changes before each block.
                automateRandomly (*plugin, random, juce::jmax (1, blockSize / 32));
                fillNoise (buffer, random, 0.9f);
                plugin->processBlock (buffer, midi);
                ASSERT_EQ (countBadSamples (buffer), 0);
            }
        }

        plugin->releaseResources();
    }
}

/** Blocks larger than the host announced reach the processor whole when a host ignores its own
    announcement; the framework's VST3 wrappers cannot take them, so this drives the processor
    directly.
*/
TEST (HostValidationTest, ProcessorTakesBlocksTwiceThePreparedSize)
{
    constexpr int preparedBlock = 512;
    juce::Random random (99);

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        MainAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, preparedBlock);
        processor.prepareToPlay (rate, preparedBlock);

        juce::AudioBuffer<float> buffer (2, 2 * preparedBlock);
        juce::MidiBuffer midi;

        for (int block = 0; block < 20; ++block)
        {
            for (auto* parameter : processor.getParameters())
                if (random.nextInt (4) == 0)
                    parameter->setValueNotifyingHost (random.nextFloat());

            fillNoise (buffer, random, 0.9f);
            processor.processBlock (buffer, midi);
            ASSERT_EQ (countBadSamples (buffer), 0) << "block " << block;
        }

        processor.releaseResources();
    }
}

TEST (HostValidationTest, SurvivesPrepareWithoutReleaseAndReleaseWithoutPrepare)
{
    auto plugin = veltrane::test::loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (7);

    for (const auto rate : { 44100.0, 96000.0, 48000.0 })
    {
        plugin->prepareToPlay (rate, 256); // prepared again without a release in between
        fillNoise (buffer, random, 0.5f);
        plugin->processBlock (buffer, midi);
        EXPECT_EQ (countBadSamples (buffer), 0);
    }

    plugin->releaseResources();
    plugin->releaseResources(); // released again without a prepare in between

    plugin->prepareToPlay (48000.0, 256);
    fillNoise (buffer, random, 0.5f);
    plugin->processBlock (buffer, midi);
    EXPECT_EQ (countBadSamples (buffer), 0);
    plugin->releaseResources();
}

TEST (HostValidationTest, StateIsUnchangedButForItsTimeStampWhenNothingChanged)
{
    auto plugin = veltrane::test::loadBuiltPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    juce::Random random (3);
    automateRandomly (*plugin, random, 12);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    fillNoise (buffer, random, 0.5f);
    plugin->processBlock (buffer, midi);

    const auto first = stateWithoutDate (*plugin);
    fillNoise (buffer, random, 0.5f);
    plugin->processBlock (buffer, midi);
    const auto second = stateWithoutDate (*plugin);

    EXPECT_FALSE (first.isEmpty());
    EXPECT_EQ (first, second);
    plugin->releaseResources();
}

TEST (HostValidationTest, StateTrafficFromAnotherThreadWhileTheEditorIsOpen)
{
    auto plugin = veltrane::test::loadBuiltPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    juce::Random random (11);
    automateRandomly (*plugin, random, 24);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto expected = stateWithoutDate (*plugin);

    std::atomic<bool> finished { false };
    std::thread worker ([&]
                        {
        for (int i = 0; i < 20; ++i)
        {
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        }

        finished = true; });

    while (! finished)
        veltrane::test::pumpMessages (20);

    worker.join();
    veltrane::test::pumpMessages (100);

    EXPECT_EQ (stateWithoutDate (*plugin), expected);

    editor.reset();
    plugin->releaseResources();
}

TEST (HostValidationTest, ReportedLatencyMatchesTheMeasuredDelayWhenOversampling)
{
    constexpr int blockSize = 256;
    auto plugin = veltrane::test::loadBuiltPlugin (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // The first block picks the factor; the oversampler is built from the next one on.
    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
    }

    veltrane::test::pumpMessages (200);
    const auto reported = plugin->getLatencySamples();
    EXPECT_GT (reported, 0);

    // An impulse through the module; the delay is the centre of gravity of the response's
    // energy around its peak, which finds the fractional delay of the linear-phase filters.
    std::vector<float> response;

    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();

        if (block == 0)
        {
            buffer.setSample (0, 0, 0.5f);
            buffer.setSample (1, 0, 0.5f);
        }

        plugin->processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
            response.push_back (buffer.getSample (0, i));
    }

    double weighted = 0.0, total = 0.0;

    for (size_t i = 0; i < response.size(); ++i)
    {
        const auto energy = (double) response[i] * (double) response[i];
        weighted += energy * (double) i;
        total += energy;
    }

    ASSERT_GT (total, 0.0);
    const auto measured = weighted / total;

    EXPECT_NEAR ((double) reported, measured, 1.0) << "measured delay " << measured;
    EXPECT_LE ((double) reported, measured) << "the report truncates the fractional delay";
    plugin->releaseResources();
}

//==============================================================================
/** A stereo sine of the given amplitude, its channels a quarter turn apart. */
void fillSine (juce::AudioBuffer<float>& buffer, double rate, double frequency, float amplitude, int startFrame)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * frequency * (startFrame + i) / rate;
        buffer.setSample (0, i, amplitude * (float) std::sin (phase));
        buffer.setSample (1, i, amplitude * (float) std::cos (phase));
    }
}

/** Boosts every band, so that the oversampler and all four filters are in the path. */
void boostEveryBand (juce::AudioPluginInstance& plugin)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (32).startsWith ("Boost"))
            parameter->setValueNotifyingHost (0.5f);
}

/** The latency as the module's audio processor reports it when a host asks it directly, as
    hosts do right after activating it for their delay compensation.
*/
int latencyAskedDirectly (juce::AudioPluginInstance& plugin)
{
    auto* component = veltrane::test::vst3ComponentOf (plugin);

    if (component == nullptr)
        return -1;

    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    if (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk || processor == nullptr)
        return -1;

    const auto latency = (int) processor->getLatencySamples();
    processor->release();
    return latency;
}

TEST (HostExpectationsTest, LatencyIsKnownRightAfterPrepare)
{
    struct Case
    {
        double rate;
        int expectedLatency;
    };

    // Twice the rate up to 70 kHz: the half-band pair's delay in host samples; none above.
    for (const auto& c : { Case { 44100.0, 49 }, Case { 48000.0, 49 }, Case { 96000.0, 0 }, Case { 192000.0, 0 } })
    {
        SCOPED_TRACE ("rate " + juce::String (c.rate).toStdString());
        auto plugin = veltrane::test::loadBuiltPlugin (c.rate, 512);
        ASSERT_NE (plugin, nullptr);

        EXPECT_EQ (latencyAskedDirectly (*plugin), c.expectedLatency) << "asked right after prepare";

        // JUCE's hosting takes the announcement on the message thread.
        veltrane::test::pumpMessages (100);
        EXPECT_EQ (plugin->getLatencySamples(), c.expectedLatency) << "before the first block";

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < 4; ++i)
        {
            fillSine (buffer, c.rate, 1000.0, 0.25f, i * 512);
            plugin->processBlock (buffer, midi);
        }

        veltrane::test::pumpMessages (100);
        EXPECT_EQ (plugin->getLatencySamples(), c.expectedLatency) << "after processing";
        plugin->releaseResources();
    }
}

TEST (HostExpectationsTest, LatencyIsKnownAfterSetupProcessingBeforeActivation)
{
    // Hosts that read the latency between setupProcessing and setActive (true), as JUCE's own
    // hosting does, get the latency of the half-band pair at the rates that run at twice the
    // rate; after a change to a rate that does not, it is right once the host activates.
    const auto oversampled = (int) juce::HalfBandOversamplerTavrel (2).getLatencyInSamples();
    ASSERT_GT (oversampled, 0);

    // Before activation at a rate above 70 kHz, where the processor runs at the host rate, the
    // latency of the default rate is not checked: the module reports the right one, and that it
    // changed, when the host activates it.
    constexpr int notChecked = -1;

    struct Step
    {
        double rate;
        int beforeActivation, afterActivation;
    };

    const std::vector<std::vector<Step>> sessions {
        { { 44100.0, oversampled, oversampled } },
        { { 48000.0, oversampled, oversampled } },
        { { 48000.0, oversampled, oversampled }, { 96000.0, notChecked, 0 }, { 44100.0, 0, oversampled } },
    };

    for (const auto& session : sessions)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        const auto firstRate = session.front().rate;
        auto plugin = format.createInstanceFromDescription (veltrane::test::describeBuiltPlugin(), firstRate, 512, error);
        ASSERT_NE (plugin, nullptr) << error;

        auto* component = veltrane::test::vst3ComponentOf (*plugin);
        ASSERT_NE (component, nullptr);
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor), Steinberg::kResultOk);

        for (const auto& step : session)
        {
            SCOPED_TRACE ("rate " + juce::String (step.rate).toStdString());
            Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, step.rate };
            ASSERT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
            if (step.beforeActivation != notChecked)
            {
                EXPECT_EQ ((int) processor->getLatencySamples(), step.beforeActivation) << "after setupProcessing";
            }

            ASSERT_EQ (component->setActive (true), Steinberg::kResultOk);
            EXPECT_EQ ((int) processor->getLatencySamples(), step.afterActivation) << "after setActive (true)";
            ASSERT_EQ (component->setActive (false), Steinberg::kResultOk);
        }

        processor->release();
    }
}

TEST (HostExpectationsTest, TheFirstBlockRunsAsEveryLaterOne)
{
    constexpr int blockSize = 512;

    for (const auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE ("rate " + juce::String (rate).toStdString());

        // One instance processes the block first thing; the other after silent blocks, which
        // leave every filter and oversampler state at zero, as a fresh instance has it.
        auto fresh = veltrane::test::loadBuiltPlugin (rate, blockSize);
        auto warmed = veltrane::test::loadBuiltPlugin (rate, blockSize);
        ASSERT_NE (fresh, nullptr);
        ASSERT_NE (warmed, nullptr);
        boostEveryBand (*fresh);
        boostEveryBand (*warmed);

        juce::AudioBuffer<float> first (2, blockSize), later (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < 8; ++i)
        {
            later.clear();
            warmed->processBlock (later, midi);
        }

        fillSine (first, rate, 440.0, 0.3f, 0);
        later.makeCopyOf (first);
        fresh->processBlock (first, midi);
        warmed->processBlock (later, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (first.getSample (c, i), later.getSample (c, i)) << "channel " << c << ", sample " << i;

        fresh->releaseResources();
        warmed->releaseResources();
    }
}

TEST (HostExpectationsTest, ARateChangeTakesEffectInTheNextBlock)
{
    constexpr int blockSize = 256;
    auto plugin = veltrane::test::loadBuiltPlugin (96000.0, blockSize);
    auto reference = veltrane::test::loadBuiltPlugin (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reference, nullptr);
    boostEveryBand (*plugin);
    boostEveryBand (*reference);

    juce::AudioBuffer<float> buffer (2, blockSize), expected (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
    }

    // The module tells JUCE's hosting that its latency changed from the one it reports before
    // activation; the hosting takes that on the message thread.
    EXPECT_EQ (latencyAskedDirectly (*plugin), 0);
    veltrane::test::pumpMessages (100);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    // The host stops, prepares at the new rate and goes on.
    plugin->releaseResources();
    plugin->setPlayConfigDetails (2, 2, 48000.0, blockSize);
    plugin->prepareToPlay (48000.0, blockSize);
    EXPECT_EQ (latencyAskedDirectly (*plugin), 49);

    fillSine (buffer, 48000.0, 1000.0, 0.3f, 0);
    expected.makeCopyOf (buffer);
    plugin->processBlock (buffer, midi);
    reference->processBlock (expected, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;

    plugin->releaseResources();
    reference->releaseResources();
}

TEST (HostExpectationsTest, BrokenInputSamplesAreSilenceNotAClick)
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    auto clean = veltrane::test::loadBuiltPlugin (rate, blockSize);
    auto broken = veltrane::test::loadBuiltPlugin (rate, blockSize);
    ASSERT_NE (clean, nullptr);
    ASSERT_NE (broken, nullptr);
    boostEveryBand (*clean);
    boostEveryBand (*broken);

    const float nonFinite[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (11);
    auto cleanPeak = 0.0f, brokenPeak = 0.0f;
    auto badOutputs = 0;

    for (int block = 0; block < 40; ++block)
    {
        fillSine (a, rate, 440.0, 0.2f, block * blockSize);
        b.makeCopyOf (a);

        // Bursts of NaN and infinities, on one channel or both, as a broken source sends them.
        if (block % 3 == 1)
        {
            const auto start = random.nextInt (blockSize - 16);

            for (int i = start; i < start + 1 + random.nextInt (15); ++i)
                for (int c = 0; c < 2; ++c)
                    if (c == 0 || block % 2 == 0)
                        b.setSample (c, i, nonFinite[(size_t) random.nextInt (3)]);
        }

        clean->processBlock (a, midi);
        broken->processBlock (b, midi);

        cleanPeak = std::max (cleanPeak, a.getMagnitude (0, blockSize));
        brokenPeak = std::max (brokenPeak, b.getMagnitude (0, blockSize));
        badOutputs += countBadSamples (b);
    }

    EXPECT_EQ (badOutputs, 0);
    EXPECT_GT (cleanPeak, 0.2f) << "the boosted bands raise the level";

    // A burst is a short dropout: its ringing through the filters stays within twice the
    // level of the surrounding signal (before, a NaN became a +29.5 dBFS click).
    EXPECT_LE (brokenPeak, 2.0f * cleanPeak);

    clean->releaseResources();
    broken->releaseResources();
}

} // namespace
