/*
 * Runs the built plug-in in two formats at 44.1, 48 and 96 kHz and compares its bypassed output
 * with its processed output: the VST3 module through JUCE's hosting and the LV2 bundle through a
 * lilv host. BypassScene holds the rate and the signals the checks share: an impulse at frame
 * 1000, one second of a 1 kHz sine, and a schedule of four bypass switches. Each format's render
 * function builds its own plug-in or host, runs the whole input in 256-frame blocks and, when
 * asked, sets band 1 up. The tests pass the renders to checkImpulses or checkSwitches.
 */
#include "Lv2TestHost.h"
#include "engine/BandTable.h"
#include "engine/ParameterQuantities.h"
#include "framework/BypassCrossfadeTavrel.h"
#include "support/BypassSignals.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{

using namespace veltrane::test;

/** The signals the bypass checks run in each format. */
struct BypassScene
{
    explicit BypassScene (double rateIn)
        : rate (rateIn)
    {
    }

    double rate;
    // Every switch frame is a multiple of this, so each switch lands on a block start. For
    // example, 40 * 256 = 10240. The last switch, 122 * 256 = 31232, still falls inside the
    // one-second sine at 44.1 kHz.
    static constexpr int blockSize = 256;
    // The bypassed check needs frames 0 up to 999 + latency to be silent, so this also sets how
    // many leading frames must be zero.
    static constexpr int impulseAt = 1000;

    /** Band 1 boosts 1 kHz by 15 dB for the switch check; otherwise every band is off. */
    static float frequencyValueOf1kHz()
    {
        // The VST3 parameter takes this normalised value, while the LV2 port takes the plain 1000
        // Hz.
        return ParameterQuantities::frequency().toValue (1000.0);
    }

    // This is rounded to the nearest frame and scales with the rate, so 96 kHz gives twice the
    // frames of 48 kHz.
    int fadeFrames() const { return (int) std::lround (juce::BypassCrossfadeTavrel::fadeSeconds * rate); }

    juce::AudioBuffer<float> sine() const
    {
        // One second, so rate frames: at 48 kHz that is 48000 frames, with 48 samples per 1 kHz
        // cycle. Both channels carry the same sine at 0.1 amplitude.
        juce::AudioBuffer<float> buffer (2, (int) rate);

        for (int n = 0; n < buffer.getNumSamples(); ++n)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, n, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / rate));

        return buffer;
    }

    /** Bypass switched on, off, on, and off again during that fade. */
    std::vector<int> switchFrames() const { return { 40 * blockSize, 80 * blockSize, 120 * blockSize, 122 * blockSize }; }

    // Playback starts processed, and each switch already reached toggles the state. Frame 30800
    // has passed three switches (10240, 20480, 30720), so it is bypassed. From frame 31232 it has
    // passed four, so it is processed again.
    bool bypassedAt (int frame) const
    {
        auto bypassed = false;

        for (const auto at : switchFrames())
            if (frame >= at)
                bypassed = ! bypassed;

        return bypassed;
    }

    /** Checks the impulse renders, processed and bypassed, against the reported latency. */
    static void checkImpulses (const juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& bypassed, int latency, double rate)
    {
        // The latency is 49 frames at 44.1 and 48 kHz and 0 at 96 kHz. A latency left at -1
        // because it was never read fails here.
        EXPECT_EQ (latency, rate <= 70000.0 ? 49 : 0);

        for (int c = 0; c < 2; ++c)
        {
            // Both renders must peak at the same delayed frame, so the bypass path delays by the
            // same latency that processing adds.
            EXPECT_EQ (peakFrame (processed, c), impulseAt + latency) << "processed, channel " << c;
            EXPECT_EQ (peakFrame (bypassed, c), impulseAt + latency) << "bypassed, channel " << c;
            // With no band on, the bypassed impulse must come out exactly at full value, and every
            // frame before it must be exactly zero.
            EXPECT_EQ (bypassed.getSample (c, impulseAt + latency), 1.0f) << "the bypassed impulse passes unchanged";
            EXPECT_EQ (bypassed.getMagnitude (c, 0, impulseAt + latency), 0.0f);
        }
    }

    void checkSwitches (const juce::AudioBuffer<float>& switched, const juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& bypassed, const char* format) const
    {
        // The switched render is measured against the processed and bypassed renders of the same
        // input.
        const auto figures = measureSwitches (switched, processed, bypassed, switchFrames(), fadeFrames(), 4 * blockSize);

        std::cout << format << " at " << rate << " Hz: largest second difference at the switches " << figures.atSwitches
                  << ", elsewhere " << figures.steady << "; a hard switch would jump by " << figures.hardSwitch << std::endl;

        // Around the switches, the largest second difference may exceed the steady figure by at
        // most 10%.
        EXPECT_LE (figures.atSwitches, 1.1f * figures.steady);
        EXPECT_GT (figures.hardSwitch, 10.0f * figures.steady);
    }
};

class FormatBypass : public ::testing::TestWithParam<double>
{
};

//==============================================================================
// The VST3 module through JUCE's VST3 hosting, which bypasses it through the module's bypass
// parameter, as hosts do.
juce::AudioBuffer<float> renderVst3 (const BypassScene& scene, const juce::AudioBuffer<float>& input, bool boost, const std::function<bool (int)>& bypassedAt, int* latency = nullptr)
{
    // Each call loads a fresh instance. If the module can't be loaded, the function returns an
    // empty buffer, and the callers' sample-count asserts fail on it.
    auto plugin = loadBuiltPlugin (scene.rate, BypassScene::blockSize);

    if (plugin == nullptr)
        return {};

    if (boost)
    {
        auto& parameters = plugin->getParameters();
        // Boost is set to the top of its normalised range.
        parameters[hostIndex (1, BandParameterKind::boost)]->setValue (1.0f);
        parameters[hostIndex (1, BandParameterKind::freq)]->setValue (BypassScene::frequencyValueOf1kHz());
    }

    juce::MidiBuffer midi;
    // renderBlocks asks bypassedAt for each block's state and hands every block to the lambda,
    // which processes it in place.
    auto output = renderBlocks (input, BypassScene::blockSize, bypassedAt, [&] (juce::AudioBuffer<float>& block, bool bypassed)
                                {
                                    if (bypassed)
                                        plugin->processBlockBypassed (block, midi);
                                    else
                                        plugin->processBlock (block, midi); });

    // The module reports a changed latency to the host, which JUCE's hosting takes on the
    // message thread.
    if (latency != nullptr)
    {
        // Without pumping, getLatencySamples could still hold the value from before the module's
        // report.
        pumpMessages (100);
        *latency = plugin->getLatencySamples();
    }

    // Resources are released while the instance is still alive, before it goes out of scope.
    plugin->releaseResources();
    return output;
}

TEST_P (FormatBypass, Vst3ImpulseLeavesAtTheSameFrameBypassedAndProcessed)
{
    const BypassScene scene (GetParam());
    const auto input = makeImpulse (4096, BypassScene::impulseAt);
    // Starts at -1 so a latency that never gets read fails the check.
    int latency = -1;
    const auto processed = renderVst3 (
        scene, input, false, [] (int)
        { return false; },
        &latency);
    const auto bypassed = renderVst3 (scene, input, false, [] (int)
                                      { return true; });
    // Both renders must be full length, which also catches a failed load that returned an empty
    // buffer.
    ASSERT_EQ (processed.getNumSamples(), 4096);
    ASSERT_EQ (bypassed.getNumSamples(), 4096);

    BypassScene::checkImpulses (processed, bypassed, latency, scene.rate);
}

TEST_P (FormatBypass, Vst3SineThroughTheSwitchShowsNoStep)
{
    const BypassScene scene (GetParam());
    const auto input = scene.sine();
    const auto processed = renderVst3 (scene, input, true, [] (int)
                                       { return false; });
    const auto bypassed = renderVst3 (scene, input, true, [] (int)
                                      { return true; });
    // This is the only render that changes bypass during the run, at each frame in switchFrames.
    const auto switched = renderVst3 (scene, input, true, [&] (int frame)
                                      { return scene.bypassedAt (frame); });
    ASSERT_EQ (switched.getNumSamples(), input.getNumSamples());

    scene.checkSwitches (switched, processed, bypassed, "VST3");
}

//==============================================================================
// The LV2 bundle through lilv, bypassed through its `enabled` port as LV2 hosts do.
Lv2TestHost::Result renderLv2 (const BypassScene& scene, const juce::AudioBuffer<float>& input, bool boost, const std::vector<Lv2TestHost::Run::ControlChange>& changes)
{
    // A new host is made for every render, so runs share no state.
    Lv2TestHost host;
    Lv2TestHost::Run run;
    run.input = input;
    run.sampleRate = scene.rate;
    run.blockSize = BypassScene::blockSize;
    run.changes = changes;

    if (boost)
        run.controls = { { "boost1", BandTable::maxBoostDecibels }, { "freq1", 1000.0f } };

    return host.run (run);
}

std::vector<Lv2TestHost::Run::ControlChange> enabledChanges (const BypassScene& scene)
{
    std::vector<Lv2TestHost::Run::ControlChange> changes;

    for (const auto frame : scene.switchFrames())
        changes.push_back ({ frame, "enabled", scene.bypassedAt (frame) ? 0.0f : 1.0f });

    return changes;
}

TEST_P (FormatBypass, Lv2ImpulseLeavesAtTheSameFrameBypassedAndProcessed)
{
    const BypassScene scene (GetParam());
    const auto input = makeImpulse (4096, BypassScene::impulseAt);
    const auto processed = renderLv2 (scene, input, false, {});
    // A single change at frame 0 bypasses the whole run.
    const auto bypassed = renderLv2 (scene, input, false, { { 0, "enabled", 0.0f } });
    ASSERT_TRUE (processed.instantiated && bypassed.instantiated);
    // Bypass must not change the latency the bundle reports.
    EXPECT_EQ (bypassed.latency, processed.latency);

    BypassScene::checkImpulses (processed.output, bypassed.output, processed.latency, scene.rate);
}

TEST_P (FormatBypass, Lv2SineThroughTheSwitchShowsNoStep)
{
    const BypassScene scene (GetParam());
    const auto input = scene.sine();
    const auto processed = renderLv2 (scene, input, true, {});
    const auto bypassed = renderLv2 (scene, input, true, { { 0, "enabled", 0.0f } });
    const auto switched = renderLv2 (scene, input, true, enabledChanges (scene));
    ASSERT_TRUE (switched.instantiated);

    scene.checkSwitches (switched.output, processed.output, bypassed.output, "LV2");
}

// 96 kHz is above the 70 kHz threshold in checkImpulses, so it expects zero latency.
INSTANTIATE_TEST_SUITE_P (Rates, FormatBypass, ::testing::Values (44100.0, 48000.0, 96000.0));

} // namespace
