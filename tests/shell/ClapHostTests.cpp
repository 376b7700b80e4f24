// The built CLAP plug-in in a small CLAP host of our own (ClapTestHost), compared with the built
// VST3 module as JUCE's VST3 hosting runs it: factory and descriptor, parameters and their
// texts, rendered audio and latency at three rates, states in both directions, sample-accurate
// automation at any block length, and what it does with bad input.

#include "shell/ClapHostFixture.h"

#include "engine/BandTable.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using namespace veltrane::test;

namespace
{
/** Parameter settings by host index, normalised: every band active, in different modes, two of
    them dark.
*/
const std::map<int, float> activeSettings {
    { hostIndex (1, boost), 0.8f },
    { hostIndex (1, drive), 0.6f },
    { hostIndex (1, mode), 0.0f },
    { hostIndex (2, boost), 0.3f },
    { hostIndex (2, freq), 0.45f },
    { hostIndex (2, mode), 0.25f },
    { hostIndex (2, dark), 1.0f },
    { hostIndex (3, boost), 0.95f },
    { hostIndex (3, width), 0.2f },
    { hostIndex (3, mode), 0.75f },
    { hostIndex (4, boost), 0.6f },
    { hostIndex (4, drive), 0.9f },
    { hostIndex (4, mode), 1.0f },
    { hostIndex (4, dark), 1.0f },
};

/** The built VST3 module's render of the input with the settings made before the first block,
    and its latency.
*/
struct Vst3Render
{
    // The whole input, processed in place block by block.
    juce::AudioBuffer<float> output;
    // Stays -1 when the module fails to load, which can never equal a CLAP latency.
    int latency = -1;
};

// The state is applied before the settings, so any setting overrides that parameter's value from
// the state.
Vst3Render renderVst3 (double sampleRate, int blockSize, const juce::AudioBuffer<float>& input,
                       const std::map<int, float>& settings, const juce::MemoryBlock& state = {})
{
    Vst3Render result;
    auto plugin = loadBuiltPlugin (sampleRate, blockSize);

    if (plugin == nullptr)
        return result;

    if (! state.isEmpty())
        plugin->setStateInformation (state.getData(), (int) state.getSize());

    // JUCE's setValue takes normalised values, and host indices are used directly as positions in
    // getParameters.
    for (const auto& [index, value] : settings)
        plugin->getParameters()[index]->setValue (value);

    result.output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto numFrames = std::min (blockSize, input.getNumSamples() - start);
        // The block points into result.output's channels at offset start and copies nothing; the
        // two channels are fixed, so the input must be stereo. With 1613 frames and blocks of 512,
        // the blocks are 512, 512, 512 and 77.
        juce::AudioBuffer<float> block (result.output.getArrayOfWritePointers(), 2, start, numFrames);
        plugin->processBlock (block, midi);
    }

    // JUCE's hosting takes the module's latency announcement on the message thread.
    pumpMessages (100);
    result.latency = plugin->getLatencySamples();
    return result;
}

/** The built .clap file opened by our host. */
using ClapHost = ClapHostFixture;

} // namespace

//==============================================================================
TEST_F (ClapHost, FactoryMakesTheOnePluginByItsIdOnly)
{
    const auto& factory = host.getFactory();
    ASSERT_EQ (factory.get_plugin_count (&factory), 1u);

    const auto* descriptor = factory.get_plugin_descriptor (&factory, 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_STREQ (descriptor->id, clapPluginId);
    EXPECT_STREQ (descriptor->name, "Tavrel Veltrane EQ");
    EXPECT_STREQ (descriptor->vendor, "Tavrel");
    EXPECT_STREQ (descriptor->version, VELTRANE_TEST_PRODUCT_VERSION);

    // An id other than the plug-in's own gives no plug-in, even though it comes from the same
    // factory.
    EXPECT_EQ (factory.create_plugin (&factory, nullptr, "com.tavrel.another-plugin"), nullptr);
    EXPECT_NE (makeInstance(), nullptr);
}

TEST_F (ClapHost, ParametersAndTheirTextsAreTheVst3Modules)
{
    auto instance = makeInstance();
    auto vst3 = loadBuiltPlugin();
    ASSERT_NE (instance, nullptr);
    ASSERT_NE (vst3, nullptr);
    ASSERT_EQ (instance->paramCount(), (uint32_t) numClapParameters);

    // The VST3 module lists the same parameters, its bypass parameter last.
    const auto& vst3Parameters = vst3->getParameters();
    ASSERT_EQ (vst3Parameters.size(), numClapParameters);
    // The VST3 bypass parameter is at index 24, the same index the CLAP plug-in gives its bypass
    // switch.
    EXPECT_EQ (vst3Parameters.getLast(), vst3->getBypassParameter());

    for (int index = 0; index < numClapParameters; ++index)
    {
        auto& vst3Parameter = *vst3Parameters[index];
        const auto info = instance->paramInfo ((uint32_t) index);
        SCOPED_TRACE (vst3Parameter.getName (100));

        // Bypass, at index 24, gives 0 mod 6, so it is set apart before the kind is read from
        // index % 6.
        const auto isBypass = index == clapBypassIndex;
        const auto isModeList = ! isBypass && index % 6 == mode;
        const auto isSwitch = isBypass || index % 6 == dark;

        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&vst3Parameter);
        ASSERT_NE (hosted, nullptr);
        // The CLAP id, written as a number, must equal the VST3 parameter ID string.
        EXPECT_EQ (juce::String (info.id), hosted->getParameterID());
        EXPECT_EQ (juce::String (info.name), vst3Parameter.getName (100));

        // A mode list's CLAP values are its five steps, 0 to 4; every other parameter runs
        // from 0 to 1, as in the VST3 module.
        const auto steps = isModeList ? 4.0 : 1.0;
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, steps);
        // The CLAP default is the VST3 default scaled by the range, for example 0.5 becomes 2 on a
        // mode list.
        EXPECT_FLOAT_EQ ((float) info.default_value, (float) steps * vst3Parameter.getDefaultValue());
        EXPECT_EQ (instance->paramValue (info.id), info.default_value);

        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, vst3Parameter.isAutomatable());
        // Mode lists, dark switches and bypass are stepped; every other parameter is continuous.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, isModeList || isSwitch);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, isBypass);

        // The texts of values across the range (a mode list's steps), and what those texts read as.
        const auto values = isModeList ? std::vector<double> { 0.0, 0.25, 0.5, 0.75, 1.0 }
                                       : std::vector<double> { 0.0, 0.1, 0.25, 0.5, 0.77, 1.0 };

        for (const auto normalised : values)
        {
            const auto text = instance->paramText (info.id, steps * normalised);
            ASSERT_TRUE (text.has_value()) << normalised;
            EXPECT_EQ (juce::String (*text), vst3Parameter.getText ((float) normalised, 1024)) << normalised;

            const auto read = instance->paramValueForText (info.id, text->c_str());
            ASSERT_TRUE (read.has_value()) << *text;
            // The CLAP reading is in its own range, so the VST3 normalised reading is scaled by
            // the number of steps to compare.
            EXPECT_FLOAT_EQ ((float) *read, (float) steps * vst3Parameter.getValueForText (*text)) << *text;
        }
    }
}

TEST_F (ClapHost, UnknownParameterIdsAreRefused)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto* params = instance->extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);

    const clap_id unknown = 12345;
    double value = 0.0;
    char text[64] {};
    // An id that the plug-in refuses must fail each of the three calls, and refusing it must not
    // change the parameter count.
    EXPECT_FALSE (params->get_value (instance->get(), unknown, &value));
    EXPECT_FALSE (params->value_to_text (instance->get(), unknown, 0.5, text, sizeof (text)));
    EXPECT_FALSE (params->text_to_value (instance->get(), unknown, "1.0", &value));
    EXPECT_EQ (instance->paramCount(), (uint32_t) numClapParameters);
}

//==============================================================================
/** Renders at a host rate: our host's CLAP instance and JUCE's VST3 hosting. */
class ClapRender : public ClapHost, public ::testing::WithParamInterface<double>
{
};

TEST_P (ClapRender, SoundsAsTheVst3ModuleWithTheSameLatency)
{
    const auto rate = GetParam();
    constexpr int blockSize = 512;
    // The extra 77 frames make the last block shorter than the rest.
    const auto input = makeInput (3 * blockSize + 77);

    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->activate (rate, blockSize));
    // Latency is read right after activation and again after rendering; both must equal the
    // module's.
    const auto latencyAtActivation = (int) instance->latency();
    // The CLAP events sit at frame 0 of the first block, matching the module's settings made
    // before its first block.
    const auto clap = instance->render (input, blockSize, eventsFor (*instance, activeSettings));
    const auto vst3 = renderVst3 (rate, blockSize, input, activeSettings);

    ASSERT_EQ (vst3.output.getNumSamples(), input.getNumSamples());
    EXPECT_LE (maxDifference (clap, vst3.output), 1.0e-6f);
    EXPECT_EQ ((int) instance->latency(), vst3.latency);
    EXPECT_EQ (latencyAtActivation, vst3.latency);

    // The settings change the sound, so the comparison is not one of two unchanged inputs.
    EXPECT_GT (maxDifference (clap, input), 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Rates, ClapRender, ::testing::Values (44100.0, 48000.0, 96000.0));

//==============================================================================
TEST_F (ClapHost, StateGoesIntoANewInstanceWithTheSameValuesAndSound)
{
    constexpr int blockSize = 256;
    const auto input = makeInput (4 * blockSize);

    auto first = makeInstance();
    ASSERT_NE (first, nullptr);
    // Flushed while inactive, so the saved state holds the settings.
    first->flushValues (eventsFor (*first, activeSettings));
    const auto state = first->saveState();
    ASSERT_TRUE (state.has_value());

    auto second = makeInstance();
    ASSERT_NE (second, nullptr);
    // The fresh instance differs first, so the equality after the load comes from the load itself.
    EXPECT_NE (valuesOf (*second), valuesOf (*first));

    // Read back in small pieces, as a host's stream may hand it out; the plug-in then asks the
    // host to read the values again.
    const auto rescansBefore = second->getValueRescans();
    ASSERT_TRUE (second->loadState (*state, 7));
    EXPECT_EQ (valuesOf (*second), valuesOf (*first));
    // Exactly one rescan request for a successful load.
    EXPECT_EQ (second->getValueRescans(), rescansBefore + 1);
    // After a save and a load, saving again gives the same state once the save time is removed.
    EXPECT_EQ (withoutSaveTime (second->saveState()), withoutSaveTime (state));

    ASSERT_TRUE (first->activate (48000.0, blockSize));
    ASSERT_TRUE (second->activate (48000.0, blockSize));
    // Same values and same input, so the two renders must be bit-identical, not merely close.
    EXPECT_EQ (maxDifference (first->render (input, blockSize, {}), second->render (input, blockSize, {})), 0.0f);
}

TEST_F (ClapHost, Vst3ModulesStateLoadsAndSoundsTheSame)
{
    constexpr int blockSize = 512;
    const auto input = makeInput (3 * blockSize);

    auto vst3 = loadBuiltPlugin (48000.0, blockSize);
    ASSERT_NE (vst3, nullptr);

    for (const auto& [index, value] : activeSettings)
        vst3->getParameters()[index]->setValue (value);

    juce::MemoryBlock vst3HostState;
    vst3->getStateInformation (vst3HostState);
    // The module's chunk, taken out of JUCE's state, is what the CLAP plug-in is expected to load.
    const auto componentState = vst3ComponentState (*vst3);
    ASSERT_FALSE (componentState.empty());

    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    // The CLAP plug-in loads the VST3 module's chunk directly, with no conversion in the test.
    ASSERT_TRUE (instance->loadState (componentState));

    for (const auto& [index, value] : activeSettings)
        EXPECT_FLOAT_EQ ((float) normalisedValueOf (*instance, index), value) << index;

    ASSERT_TRUE (instance->activate (48000.0, blockSize));
    const auto clap = instance->render (input, blockSize, {});
    // The reference is a fresh module given the same host state and no settings map.
    const auto reference = renderVst3 (48000.0, blockSize, input, {}, vst3HostState);
    EXPECT_LE (maxDifference (clap, reference.output), 1.0e-6f);
    EXPECT_GT (maxDifference (clap, input), 0.01f);
}

TEST_F (ClapHost, CorruptStateIsReportedAndChangesNothing)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    instance->flushValues (eventsFor (*instance, activeSettings));
    const auto valuesBefore = valuesOf (*instance);
    const auto stateBefore = instance->saveState();
    ASSERT_TRUE (stateBefore.has_value());
    // Ensures the saved state does carry a save time, so the comparisons below really strip
    // something.
    ASSERT_NE (withoutSaveTime (stateBefore), stateBefore);

    auto vst3 = loadBuiltPlugin();
    ASSERT_NE (vst3, nullptr);
    // The module's chunk: the bypass header ("VstW", 16 bytes), the bank header (160 bytes, the
    // document's size in its last 4) and the document.
    const auto vst3State = vst3ComponentState (*vst3);
    constexpr size_t vst3DocumentStart = 16 + 160;
    ASSERT_GT (vst3State.size(), vst3DocumentStart + 100);
    // The document is checked to start at the computed offset, so the VST3 cases below cut at the
    // right place.
    ASSERT_EQ (vst3State.substr (vst3DocumentStart, 4), "VC2!");

    // Each case must be refused. "first byte changed" swaps the first byte for 'X'; "VST3 document
    // size too large" replaces the header's last 4 bytes with 7f ff ff ff and keeps the document
    // that follows.
    const std::pair<const char*, std::string> corrupt[] {
        { "empty", {} },
        { "text", "not a state at all" },
        { "cut in half", stateBefore->substr (0, stateBefore->size() / 2) },
        { "first byte changed", "X" + stateBefore->substr (1) },
        { "another document", "<OTHER boost1=\"1\"/>" },
        { "VST3 headers only", vst3State.substr (0, vst3DocumentStart) },
        { "VST3 headers cut", vst3State.substr (0, vst3DocumentStart - 10) },
        { "VST3 document size too large", vst3State.substr (0, vst3DocumentStart - 4) + std::string ("\x7f\xff\xff\xff", 4) + vst3State.substr (vst3DocumentStart) },
        { "VST3 document cut", vst3State.substr (0, vst3State.size() - 20) },
    };

    const auto rescansBefore = instance->getValueRescans();

    for (const auto& [name, state] : corrupt)
    {
        SCOPED_TRACE (name);
        // A refused load must not request a rescan, change any value, or change what the next save
        // writes.
        EXPECT_FALSE (instance->loadState (state));
        EXPECT_EQ (instance->getValueRescans(), rescansBefore);
        EXPECT_EQ (valuesOf (*instance), valuesBefore);
        EXPECT_EQ (withoutSaveTime (instance->saveState()), withoutSaveTime (stateBefore));
    }
}

//==============================================================================
TEST_F (ClapHost, OutOfRangeValuesAreClampedNaNIgnoredAndAModeTakesTheNearestStep)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    // The value sent to a parameter and the value it has then (a NaN leaves the one before).
    struct Case
    {
        int index;
        double sent;
        double expected;
    };

    // Order matters: each NaN case expects the value left by the case before it, 0.4 for boost and
    // 1 for mode. Mode rounds to the nearest step with halves going up (0.5 becomes 1, 2.5 becomes
    // 3), and values beyond the ends clamp, so 9 becomes 4 and -1 becomes 0.
    const Case cases[] {
        { hostIndex (1, boost), 5.0, 1.0 },
        { hostIndex (1, boost), -3.0, 0.0 },
        { hostIndex (1, boost), 0.4, 0.4 },
        { hostIndex (1, boost), nan, 0.4 },
        { hostIndex (1, boost), infinity, 1.0 },
        { hostIndex (1, boost), -infinity, 0.0 },
        // A mode's steps: a value between two is the nearest.
        { hostIndex (2, mode), 3.0, 3.0 },
        { hostIndex (2, mode), 0.4, 0.0 },
        { hostIndex (2, mode), 0.5, 1.0 },
        { hostIndex (2, mode), 2.49, 2.0 },
        { hostIndex (2, mode), 2.5, 3.0 },
        { hostIndex (2, mode), 3.7, 4.0 },
        { hostIndex (2, mode), 9.0, 4.0 },
        { hostIndex (2, mode), -1.0, 0.0 },
        { hostIndex (2, mode), 1.0, 1.0 },
        { hostIndex (2, mode), nan, 1.0 },
        { hostIndex (2, mode), infinity, 4.0 },
    };

    // Through params.flush() while inactive, then through process() while active.
    for (const auto activeNow : { false, true })
    {
        if (activeNow)
        {
            ASSERT_TRUE (instance->activate (48000.0, 64));
        }

        for (const auto& [index, sent, expected] : cases)
        {
            SCOPED_TRACE (juce::String (index) + ": " + juce::String (sent) + (activeNow ? " in process" : " in flush"));
            const auto id = instance->paramInfo ((uint32_t) index).id;

            if (activeNow)
                instance->render (makeInput (64), 64, { { 10, id, sent } });
            else
                instance->flushValues ({ { 0, id, sent } });

            // A missing value reads as -1, so it fails the comparison.
            EXPECT_FLOAT_EQ ((float) instance->paramValue (id).value_or (-1.0), (float) expected);

            // A mode's text of the value sent is its step's.
            if (index % 6 == mode && ! std::isnan (sent))
            {
                EXPECT_EQ (instance->paramText (id, sent), std::optional<std::string> (BandTable::modeNames[(size_t) expected]));
            }
        }
    }
}

TEST_F (ClapHost, UnknownEventsAreIgnored)
{
    constexpr int blockSize = 128;
    const auto input = makeInput (blockSize);

    auto reference = makeInstance();
    auto instance = makeInstance();
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (reference->activate (48000.0, blockSize));
    ASSERT_TRUE (instance->activate (48000.0, blockSize));

    const auto boostId = instance->paramInfo ((uint32_t) hostIndex (1, boost)).id;
    // Only this change has an effect. Placed at frame 20, it comes after every unknown event, at
    // frames 5 to 10, so the list stays in frame order.
    const auto change = makeParamValueEvent (20, boostId, 0.9);

    // A core event type that does not exist, a parameter event of another event space, a value
    // for an unknown parameter, a note and MIDI for a plug-in without note ports.
    auto unknownType = makeParamValueEvent (5, boostId, 0.1);
    unknownType.header.type = 999;
    auto otherSpace = makeParamValueEvent (6, boostId, 0.2);
    otherSpace.header.space_id = 77;
    const auto unknownParameter = makeParamValueEvent (7, 12345, 0.3);

    clap_event_note note {};
    note.header = { sizeof (clap_event_note), 8, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0 };
    note.key = 60;
    note.velocity = 1.0;

    clap_event_midi midi {};
    midi.header = { sizeof (clap_event_midi), 9, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
    midi.data[0] = 0x90;
    midi.data[1] = 60;
    midi.data[2] = 100;

    // A sysex event of 100000 bytes.
    std::vector<uint8_t> sysexData (100000, 0x11);
    clap_event_midi_sysex sysex {};
    sysex.header = { sizeof (clap_event_midi_sysex), 10, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI_SYSEX, 0 };
    sysex.buffer = sysexData.data();
    sysex.size = (uint32_t) sysexData.size();

    auto expected = input;
    auto audio = input;
    // The reference is given only the real change; the instance below gets the same change after
    // six events it must skip.
    EXPECT_EQ (reference->process (expected, 0, blockSize, { &change.header }), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (instance->process (audio, 0, blockSize,
                                  { &unknownType.header, &otherSpace.header, &unknownParameter.header,
                                    &note.header, &midi.header, &sysex.header, &change.header }),
               CLAP_PROCESS_CONTINUE);

    // Exact equality: the skipped events changed neither the audio nor any value.
    EXPECT_EQ (maxDifference (audio, expected), 0.0f);
    EXPECT_EQ (valuesOf (*instance), valuesOf (*reference));
}

//==============================================================================
TEST_F (ClapHost, AutomationSoundsTheSameAtAnyBlockLength)
{
    const auto input = makeInput (3 * 4096);

    // A ramp of one band's boost and frequency, switches of another band's mode and dark, at
    // frames that fall inside blocks of every length.
    const auto makeEvents = [] (const ClapTestHost::Instance& instance)
    {
        std::vector<ClapTestHost::ParamEvent> events;
        const auto idOf = [&instance] (int index)
        { return instance.paramInfo ((uint32_t) index).id; };

        for (int step = 0; step < 40; ++step)
        {
            // Step 39 falls at frame 11588, within the 12288 frames of input. A spacing of 297
            // puts events at changing offsets in blocks of 32, 512 and 4096.
            const auto frame = 5 + step * 297;
            // Boost rises from 0.5 to 0.968 and frequency from 0.3 to 0.69 in 40 steps.
            events.push_back ({ frame, idOf (hostIndex (1, boost)), 0.5 + 0.012 * step });
            events.push_back ({ frame, idOf (hostIndex (1, freq)), 0.3 + 0.01 * step });

            // Steps 3, 10, 17, 24, 31 and 38 send mode steps 3, 0, 2, 4, 1 and 3 as CLAP values.
            if (step % 7 == 3)
                events.push_back ({ frame + 11, idOf (hostIndex (3, mode)), (double) (step % 5) });

            // Steps 4, 13, 22 and 31 set dark to 0, 1, 0 and 1.
            if (step % 9 == 4)
                events.push_back ({ frame + 13, idOf (hostIndex (3, dark)), (double) (step % 2) });
        }

        return events;
    };

    std::map<int, juce::AudioBuffer<float>> renders;

    for (const auto blockSize : { 32, 512, 4096 })
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        // Every instance is activated for blocks of up to 4096 frames, whatever block length it
        // then renders with.
        ASSERT_TRUE (instance->activate (48000.0, 4096));
        // The band 3 boost at frame 0 comes first; each step's events fall within 13 frames of its
        // start, before the next step 297 frames later, so the list stays in frame order.
        auto events = eventsFor (*instance, { { hostIndex (3, boost), 0.7f } });
        const auto ramp = makeEvents (*instance);
        events.insert (events.end(), ramp.begin(), ramp.end());
        renders[blockSize] = instance->render (input, blockSize, events);
    }

    // Bit-identical across block lengths, so where block edges fall has no effect.
    EXPECT_EQ (maxDifference (renders[32], renders[512]), 0.0f);
    EXPECT_EQ (maxDifference (renders[32], renders[4096]), 0.0f);
    EXPECT_GT (maxDifference (renders[32], input), 0.01f);
}

TEST_F (ClapHost, AValueTakesEffectAtItsFrame)
{
    constexpr int blockSize = 1024;
    const auto input = makeInput (blockSize);
    std::map<int, juce::AudioBuffer<float>> renders;

    for (const auto frame : { 400, 401 })
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->activate (96000.0, blockSize));
        const auto boostId = instance->paramInfo ((uint32_t) hostIndex (2, boost)).id;
        renders[frame] = instance->render (input, blockSize, { { frame, boostId, 1.0 } });
    }

    // Up to frame 400 (less the latency) both are the same; from there they part.
    const auto latency = [this]
    {
        auto instance = makeInstance();
        return instance != nullptr && instance->activate (96000.0, blockSize) ? (int) instance->latency() : 0;
    }();

    for (int channel = 0; channel < 2; ++channel)
    {
        // Before frame 400 plus the latency, the two renders are byte-identical.
        EXPECT_EQ (std::memcmp (renders[400].getReadPointer (channel), renders[401].getReadPointer (channel), (size_t) (400 + latency) * sizeof (float)), 0);
        // At frame 401 plus the latency, both have taken the change, one a frame earlier, and they
        // must still differ.
        EXPECT_NE (renders[400].getSample (channel, 401 + latency), renders[401].getSample (channel, 401 + latency));
    }
}

//==============================================================================
TEST_F (ClapHost, MonoConfigurationSoundsAsTheStereoLeftChannel)
{
    constexpr int blockSize = 512;
    auto stereoInput = makeInput (2 * blockSize);
    // Right is copied from left, so the stereo input is the mono input on both channels.
    stereoInput.copyFrom (1, 0, stereoInput, 0, 0, stereoInput.getNumSamples());
    juce::AudioBuffer<float> monoInput (1, stereoInput.getNumSamples());
    monoInput.copyFrom (0, 0, stereoInput, 0, 0, stereoInput.getNumSamples());

    auto stereo = makeInstance();
    auto mono = makeInstance();
    ASSERT_NE (stereo, nullptr);
    ASSERT_NE (mono, nullptr);

    const auto* configs = mono->extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto* ports = mono->extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (configs, nullptr);
    ASSERT_NE (ports, nullptr);
    // Port configuration 1 must be the one-channel mono port, and configuration 3 must be refused.
    ASSERT_TRUE (configs->select (mono->get(), 1));

    clap_audio_port_info info {};
    ASSERT_TRUE (ports->get (mono->get(), 0, false, &info));
    EXPECT_EQ (info.channel_count, 1u);
    EXPECT_STREQ (info.port_type, CLAP_PORT_MONO);
    EXPECT_FALSE (configs->select (mono->get(), 3));

    ASSERT_TRUE (stereo->activate (48000.0, blockSize));
    ASSERT_TRUE (mono->activate (48000.0, blockSize));
    // The configuration cannot be changed once the instance is active.
    EXPECT_FALSE (configs->select (mono->get(), 2)) << "chosen while active";

    const auto stereoOut = stereo->render (stereoInput, blockSize, eventsFor (*stereo, activeSettings));
    const auto monoOut = mono->render (monoInput, blockSize, eventsFor (*mono, activeSettings));
    juce::AudioBuffer<float> left (1, stereoOut.getNumSamples());
    left.copyFrom (0, 0, stereoOut, 0, 0, stereoOut.getNumSamples());

    // The mono render must match the left channel of the stereo render within 1e-6.
    EXPECT_LE (maxDifference (monoOut, left), 1.0e-6f);
    EXPECT_GT (maxDifference (monoOut, monoInput), 0.01f);
}
