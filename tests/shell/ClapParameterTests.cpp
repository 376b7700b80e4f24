// The CLAP plug-in's host bypass and its mode lists in our CLAP host: the "Bypass" switch the
// wrapper adds as JUCE's VST3 wrapper does (its id, flags and texts against the VST3 module's,
// processBlockBypassed() while it is on, its place in the state), and each band's mode as a
// stepped parameter of five named steps that selects the mode the settings document always did.

#include "shell/ClapHostFixture.h"

#include "engine/BandTable.h"
#include "engine/MainAudioProcessor.h"
#include "engine/ParameterQuantities.h"
#include "framework/BypassCrossfadeTavrel.h"
#include "support/BypassSignals.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>

using namespace veltrane::test;

namespace
{
/** The product's processor run directly, as the plug-in's wrapper runs it: the settings made
    before the first block, then blocks of the given length split at the frames where the
    bypass switches, each part through processBlock() or, while bypassed, processBlockBypassed().
*/
juce::AudioBuffer<float> renderProcessor (double sampleRate, int blockSize, const juce::AudioBuffer<float>& input,
                                          const std::map<int, float>& settings, const std::vector<std::pair<int, bool>>& bypassSwitches)
{
    MainAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    for (const auto& [index, value] : settings)
        processor.getParameters()[index]->setValue (value);

    auto output = input;
    juce::MidiBuffer midi;
    auto bypassed = false;
    size_t nextSwitch = 0;

    for (int start = 0; start < input.getNumSamples();)
    {
        while (nextSwitch < bypassSwitches.size() && bypassSwitches[nextSwitch].first <= start)
            bypassed = bypassSwitches[nextSwitch++].second;

        const auto blockEnd = std::min (input.getNumSamples(), (start / blockSize + 1) * blockSize);
        const auto end = nextSwitch < bypassSwitches.size() ? std::min (blockEnd, bypassSwitches[nextSwitch].first) : blockEnd;
        juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, start, end - start);

        if (bypassed)
            processor.processBlockBypassed (part, midi);
        else
            processor.processBlock (part, midi);

        start = end;
    }

    return output;
}

using ClapBypass = ClapHostFixture;
using ClapModeList = ClapHostFixture;

/** The text of an attribute of the settings document in a state, empty when it has none. */
std::string attributeOf (const std::string& state, const std::string& name)
{
    const auto start = state.find (" " + name + "=\"");

    if (start == std::string::npos)
        return {};

    const auto valueStart = start + name.size() + 3;
    return state.substr (valueStart, state.find ('"', valueStart) - valueStart);
}
} // namespace

//==============================================================================
TEST_F (ClapBypass, IsTheVst3ModulesBypassSwitchFlaggedAsTheHostsBypass)
{
    auto instance = makeInstance();
    auto vst3 = loadBuiltPlugin();
    ASSERT_NE (instance, nullptr);
    ASSERT_NE (vst3, nullptr);
    auto* vst3Bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (vst3->getBypassParameter());
    ASSERT_NE (vst3Bypass, nullptr);

    // Last, after the product's parameters, as in the VST3 module, with its id ('byps').
    const auto info = instance->paramInfo ((uint32_t) clapBypassIndex);
    EXPECT_EQ (info.id, 0x62797073u);
    EXPECT_EQ (juce::String (info.id), vst3Bypass->getParameterID());
    EXPECT_STREQ (info.name, "Bypass");
    EXPECT_EQ (juce::String (info.name), vst3Bypass->getName (100));
    EXPECT_EQ (info.flags, (clap_param_info_flags) (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE));
    EXPECT_EQ (info.min_value, 0.0);
    EXPECT_EQ (info.max_value, 1.0);
    EXPECT_EQ (info.default_value, 0.0);
    EXPECT_EQ (instance->paramValue (info.id), 0.0);

    // Its texts, both ways, as the VST3 module's.
    const std::pair<double, const char*> texts[] { { 0.0, "Off" }, { 1.0, "On" } };

    for (const auto& [value, text] : texts)
    {
        EXPECT_EQ (instance->paramText (info.id, value), std::optional<std::string> (text));
        EXPECT_EQ (juce::String (text), vst3Bypass->getText ((float) value, 100));
        EXPECT_EQ (instance->paramValueForText (info.id, text), std::optional<double> (value));
        EXPECT_EQ (vst3Bypass->getValueForText (text), (float) value);
    }

    // No other parameter is the host's bypass.
    for (int index = 0; index < numProductParameters; ++index)
        EXPECT_EQ (instance->paramInfo ((uint32_t) index).flags & CLAP_PARAM_IS_BYPASS, 0u) << index;
}

TEST_F (ClapBypass, ProcessesBypassedFromTheFrameItIsSwitchedOnToTheFrameItIsSwitchedOff)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto input = makeInput (6 * blockSize);

    // Switched on inside the second block and off inside the fifth; the run without a switch
    // shows that bypassing changes the sound.
    const std::vector<std::pair<int, bool>> switches { { blockSize + 100, true }, { 4 * blockSize + 300, false } };

    auto instance = makeActiveInstance (rate, blockSize);
    ASSERT_NE (instance, nullptr);
    auto events = eventsFor (*instance, bandsAtWork());

    for (const auto& [frame, on] : switches)
        events.push_back ({ frame, bypassIdOf (*instance), on ? 1.0 : 0.0 });

    const auto clap = instance->render (input, blockSize, events);
    EXPECT_EQ (instance->paramValue (bypassIdOf (*instance)), 0.0);

    const auto expected = renderProcessor (rate, blockSize, input, bandsAtWork(), switches);
    const auto neverBypassed = renderProcessor (rate, blockSize, input, bandsAtWork(), {});

    EXPECT_LE (maxDifference (clap, expected), 1.0e-6f);
    EXPECT_GT (maxDifference (expected, neverBypassed), 0.01f) << "bypassing changed nothing";
}

TEST_F (ClapBypass, BypassedOutputIsTheInputDelayedByTheLatency)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    const auto input = makeInput (16 * blockSize);
    auto instance = makeActiveInstance (rate, blockSize);
    ASSERT_NE (instance, nullptr);
    auto events = eventsFor (*instance, bandsAtWork());
    events.push_back ({ 0, bypassIdOf (*instance), 1.0 });

    const auto output = instance->render (input, blockSize, events);
    const auto latency = (int) instance->latency();
    ASSERT_GT (latency, 0);

    // From the eighth block on, past any crossfade into the bypass.
    auto largest = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 8 * blockSize; i < input.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (output.getSample (channel, i) - input.getSample (channel, i - latency)));

    EXPECT_LE (largest, 1.0e-6f);
}

/** The bypass as a CLAP host switches it: events of the bypass switch at their frames. */
class ClapBypassTiming : public ClapHostFixture,
                         public ::testing::WithParamInterface<double>
{
protected:
    static constexpr int blockSize = 256;

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const std::map<int, float>& settings, const std::vector<std::pair<int, bool>>& switches, int* latency = nullptr) const
    {
        auto instance = makeActiveInstance (GetParam(), blockSize);

        if (instance == nullptr)
            return {};

        auto events = eventsFor (*instance, settings);

        for (const auto& [frame, on] : switches)
            events.push_back ({ frame, bypassIdOf (*instance), on ? 1.0 : 0.0 });

        auto output = instance->render (input, blockSize, events);

        if (latency != nullptr)
            *latency = (int) instance->latency();

        return output;
    }
};

// An impulse leaves at the same frame bypassed and processed, the frame the reported latency
// says; the bypassed one unchanged.
TEST_P (ClapBypassTiming, AnImpulseLeavesAtTheSameFrameBypassedAndProcessed)
{
    constexpr int impulseAt = 1000;
    const auto input = makeImpulse (4096, impulseAt);
    int latency = -1;
    const auto processed = render (input, {}, {}, &latency);
    const auto bypassed = render (input, {}, { { 0, true } });
    ASSERT_EQ (processed.getNumSamples(), 4096);
    ASSERT_EQ (bypassed.getNumSamples(), 4096);
    EXPECT_EQ (latency, GetParam() <= 70000.0 ? 49 : 0);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (peakFrame (processed, c), impulseAt + latency) << "channel " << c;
        EXPECT_EQ (peakFrame (bypassed, c), impulseAt + latency) << "channel " << c;
        EXPECT_EQ (bypassed.getSample (c, impulseAt + latency), 1.0f);
        EXPECT_EQ (bypassed.getMagnitude (c, 0, impulseAt + latency), 0.0f);
    }
}

// A 1 kHz sine boosted by 15 dB, bypass switched on, off, on and off again during that fade,
// at frames inside blocks: no step above the sine's own curvature.
TEST_P (ClapBypassTiming, ASineThroughTheSwitchShowsNoStep)
{
    const auto rate = GetParam();
    juce::AudioBuffer<float> input (2, (int) rate);

    for (int n = 0; n < input.getNumSamples(); ++n)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, n, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / rate));

    const auto oneKilohertz = ParameterQuantities::frequency().toValue (1000.0);
    const std::map<int, float> settings { { hostIndex (1, BandParameterKind::boost), 1.0f }, { hostIndex (1, BandParameterKind::freq), oneKilohertz } };
    const std::vector<std::pair<int, bool>> switches { { 10000, true }, { 20100, false }, { 30050, true }, { 30600, false } };
    std::vector<int> switchFrames;

    for (const auto& entry : switches)
        switchFrames.push_back (entry.first);

    const auto processed = render (input, settings, {});
    const auto bypassed = render (input, settings, { { 0, true } });
    const auto switched = render (input, settings, switches);
    ASSERT_EQ (switched.getNumSamples(), input.getNumSamples());

    const auto fadeFrames = (int) std::lround (juce::BypassCrossfadeTavrel::fadeSeconds * rate);
    const auto figures = measureSwitches (switched, processed, bypassed, switchFrames, fadeFrames, 4 * blockSize);

    std::cout << "CLAP at " << rate << " Hz: largest second difference at the switches " << figures.atSwitches
              << ", elsewhere " << figures.steady << "; a hard switch would jump by " << figures.hardSwitch << std::endl;

    EXPECT_LE (figures.atSwitches, 1.1f * figures.steady);
    EXPECT_GT (figures.hardSwitch, 10.0f * figures.steady);
}

INSTANTIATE_TEST_SUITE_P (Rates, ClapBypassTiming, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST_F (ClapBypass, ProjectStatesCarryItInTheVst3ModulesWayAndTurnedDownStatesChangeNothing)
{
    // On in one instance: its state switches it on in another, and the VST3 module's state
    // with its bypass on does the same.
    auto bypassed = makeInstance();
    ASSERT_NE (bypassed, nullptr);
    bypassed->flushValues ({ { 0, bypassIdOf (*bypassed), 1.0 } });
    const auto state = bypassed->saveState();
    ASSERT_TRUE (state.has_value());

    auto vst3 = loadBuiltPlugin();
    ASSERT_NE (vst3, nullptr);
    vst3->getBypassParameter()->setValue (1.0f);
    const auto vst3State = vst3ComponentState (*vst3);
    ASSERT_FALSE (vst3State.empty());

    // A chunk the processor turns down, though the wrapper's block at its end says "on".
    const auto corrupt = "X" + state->substr (1);

    struct Case
    {
        const char* what;
        std::string chunk;
        bool loads;
        double bypassAfter;
    };

    const Case cases[] {
        { "the CLAP plug-in's state", *state, true, 1.0 },
        { "the VST3 module's state", vst3State, true, 1.0 },
        { "a state the processor turns down", corrupt, false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->loadState (c.chunk), c.loads);
        EXPECT_EQ (instance->paramValue (bypassIdOf (*instance)), c.bypassAfter);
    }

    // Switched off again, the state says so.
    bypassed->flushValues ({ { 0, bypassIdOf (*bypassed), 0.0 } });
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    instance->flushValues ({ { 0, bypassIdOf (*instance), 1.0 } });
    const auto offState = bypassed->saveState();
    ASSERT_TRUE (offState.has_value());
    ASSERT_TRUE (instance->loadState (*offState));
    EXPECT_EQ (instance->paramValue (bypassIdOf (*instance)), 0.0);
}

TEST_F (ClapBypass, StatesEndWithTheBlockTheVst3ModuleWritesForIt)
{
    // Both formats' states end with the framework's block for the bypass ("JUCEPrivateData"
    // after the tree and its size), byte for byte, so each reads the other's.
    for (const auto on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        instance->flushValues ({ { 0, bypassIdOf (*instance), on ? 1.0 : 0.0 } });
        const auto state = instance->saveState().value_or ("");

        auto vst3 = loadBuiltPlugin();
        ASSERT_NE (vst3, nullptr);
        vst3->getBypassParameter()->setValue (on ? 1.0f : 0.0f);
        const auto vst3State = vst3ComponentState (*vst3);

        const std::string identifier = "JUCEPrivateData";
        ASSERT_GT (state.size(), identifier.size() + 16);
        ASSERT_EQ (state.substr (state.size() - identifier.size()), identifier);
        juce::uint64 treeSize = 0;
        std::memcpy (&treeSize, state.data() + state.size() - identifier.size() - 8, 8);
        const auto blockSize = (size_t) juce::ByteOrder::swapIfBigEndian (treeSize) + 16 + identifier.size();
        ASSERT_LT (blockSize, state.size());
        ASSERT_GT (vst3State.size(), blockSize);

        EXPECT_EQ (state.substr (state.size() - blockSize), vst3State.substr (vst3State.size() - blockSize));
        EXPECT_EQ (state.substr (state.size() - blockSize, 8), std::string (8, '\0'));
    }
}

//==============================================================================
TEST_F (ClapModeList, EachModeIsAStepOfFiveNamedSteps)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);

    for (int band = 1; band <= BandTable::numBands; ++band)
    {
        SCOPED_TRACE (band);
        const auto info = instance->paramInfo ((uint32_t) hostIndex (band, mode));
        EXPECT_EQ (juce::String (info.name), "Mode " + juce::String (band));
        EXPECT_EQ (info.flags, (clap_param_info_flags) (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE));
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, 4.0);
        EXPECT_EQ (info.default_value, (double) BandTable::defaultMode (band - 1));

        for (int step = 0; step < BandTable::numModes; ++step)
        {
            const auto* name = BandTable::modeNames[(size_t) step];
            EXPECT_EQ (instance->paramText (info.id, step), std::optional<std::string> (name));
            EXPECT_EQ (instance->paramValueForText (info.id, name), std::optional<double> (step));
        }
    }
}

TEST_F (ClapModeList, AStoredValueShowsTheModeTheEngineRuns)
{
    // Values a settings document may hold (from the editor, older automation or another
    // format), each loaded through the VST3 module's state: the CLAP value is the mode the
    // band table selects for it, and its text the VST3 module's text of that value.
    auto vst3 = loadBuiltPlugin();
    ASSERT_NE (vst3, nullptr);
    auto* vst3Mode = vst3->getParameters()[hostIndex (3, mode)];

    for (const auto stored : { 0.0f, 0.1f, 0.125f, 0.19f, 0.2f, 0.2001f, 0.25f, 0.399f, 0.4f, 0.45f, 0.5f, 0.6f, 0.62f,
                               0.75f, 0.79f, 0.8f, 0.85f, 0.99f, 1.0f })
    {
        SCOPED_TRACE (stored);
        vst3Mode->setValue (stored);
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->loadState (vst3ComponentState (*vst3)));

        const auto id = instance->paramInfo ((uint32_t) hostIndex (3, mode)).id;
        const auto step = BandTable::modeIndex (vst3Mode->getValue());
        EXPECT_EQ (instance->paramValue (id), std::optional<double> (step));
        EXPECT_EQ (juce::String (instance->paramText (id, step).value_or ("")), vst3Mode->getText (vst3Mode->getValue(), 100));

        // The document keeps the stored value as it was: the CLAP plug-in saves it again.
        EXPECT_EQ (attributeOf (instance->saveState().value_or (""), "mode3"), attributeOf (vst3ComponentState (*vst3), "mode3"));
    }
}

TEST_F (ClapModeList, StepsSoundAsTheVst3ModulesModesOfTheSameNormalisedValue)
{
    constexpr int blockSize = 512;
    const auto input = makeInput (3 * blockSize);

    for (int step = 0; step < BandTable::numModes; ++step)
    {
        SCOPED_TRACE (step);
        const auto normalised = BandTable::valueOfMode (step);
        auto settings = bandsAtWork();
        settings[hostIndex (1, mode)] = normalised;
        settings[hostIndex (3, mode)] = normalised;

        auto instance = makeActiveInstance (48000.0, blockSize);
        ASSERT_NE (instance, nullptr);
        const auto clap = instance->render (input, blockSize, eventsFor (*instance, settings));
        EXPECT_EQ (instance->paramValue (instance->paramInfo ((uint32_t) hostIndex (1, mode)).id), (double) step);

        auto vst3 = loadBuiltPlugin (48000.0, blockSize);
        ASSERT_NE (vst3, nullptr);

        for (const auto& [index, value] : settings)
            vst3->getParameters()[index]->setValue (value);

        auto reference = input;
        juce::MidiBuffer midi;

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (reference.getArrayOfWritePointers(), 2, start, blockSize);
            vst3->processBlock (block, midi);
        }

        EXPECT_LE (maxDifference (clap, reference), 1.0e-6f);
    }
}
