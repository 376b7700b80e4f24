// What a host's audio thread meets in the plug-in's process call, in each built format: while the
// host automates every parameter, switches bypass on and off and sends blocks of odd lengths,
// and its message thread loads states and opens and closes the editor, the process call
// allocates nothing, frees nothing and never waits for another thread. The counter sees the C
// library's calls of the whole process (support/AllocationCounter.h), so the modules' own code
// and the framework code inside them are counted; only calls on the audio thread inside the
// process call count.

#include "XWindowGrab.h"
#include "shell/Lv2TestHost.h"
#include "shell/PluginEntry.h"
#include "support/AllocationCounter.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>
#include <lv2/state/state.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using namespace veltrane::test;

// Xlib has to know about threads before anything in the process talks to the X server, and a
// bare X server needs the window-manager atoms before the first editor window looks them up.
const bool xlibPrepared = []
{
    veltrane::snapshot::prepareXlib();
    veltrane::snapshot::addWindowManagerAtoms();
    return true;
}();

/** The host's block lengths, in turn: odd ones and ordinary ones. */
constexpr int blockLengths[] = { 1, 7, 1000, 512, 64, 333 };
constexpr int maxBlockLength = 1000;
constexpr int blocksPerRun = 600;

/** The block size a VST3 host or an audio device announces before processing. Neither ever
    exceeds it: JUCE's VST3 wrapper and its audio player size their own buffers from it. (The LV2
    plug-in takes blocks of any length.)
*/
constexpr int announcedToVst3AndDevices = maxBlockLength;

/** The automation value of a parameter in a block: every parameter moves in every block, over
    its whole range.
*/
float automationValue (int block, int parameter)
{
    return (float) ((block * 7 + parameter * 3) % 11) / 10.0f;
}

/** Bypass on for two blocks in every seven. */
bool bypassedIn (int block)
{
    return block % 7 >= 5;
}

void addCalls (CountedCalls& total, const CountedCalls& calls)
{
    total.allocations += calls.allocations;
    total.frees += calls.frees;
    total.locks += calls.locks;
    total.waits += calls.waits;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);
}

/** Rounds of the message thread's work while audio runs. */
constexpr int messageRounds = 4;

/** The audio thread's side: processes blocks of the lengths in turn, each prepared by a call
    that is not counted (the host's automation), until it has done blocksPerRun and the message
    thread has finished; returns what the counted calls did.
*/
struct AudioThreadRun
{
    CountedCalls calls;
    int blocks = 0;
};

AudioThreadRun runAudioBlocks (const std::atomic<bool>& messageThreadDone,
                               const std::function<void (int block)>& prepareBlock,
                               const std::function<void (int block, int length)>& processBlock)
{
    AudioThreadRun run;

    for (int block = 0; block < blocksPerRun || ! messageThreadDone; ++block)
    {
        const auto length = blockLengths[(size_t) block % std::size (blockLengths)];
        prepareBlock (block);
        addCalls (run.calls, callsDuring ([&]
                                          { processBlock (block, length); }));
        ++run.blocks;
    }

    return run;
}

/** The message thread's side: loads the states in turn and opens and closes the editor, round
    after round, while audio runs; returns how many editors it opened.
*/
int loadStatesAndOpenEditors (juce::AudioProcessor& processor, const std::vector<juce::MemoryBlock>& states)
{
    int editorsOpened = 0;

    for (int round = 0; round < messageRounds; ++round)
    {
        const auto& state = states[(size_t) round % states.size()];
        processor.setStateInformation (state.getData(), (int) state.getSize());

        if (auto* editor = processor.createEditorIfNeeded())
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            pumpMessages (30);
            delete editor;
            ++editorsOpened;
        }

        pumpMessages (10);
    }

    return editorsOpened;
}

//==============================================================================
TEST (AudioThreadCounter, SeesEachKindOfCall)
{
    if (! countsWholeProcess())
        GTEST_SKIP() << "a sanitizer's runtime owns the C library's calls in this build";

    // Through pointers the compiler cannot see through, so that no call is left out.
    void* (*volatile allocate) (size_t) = std::malloc;
    void (*volatile release) (void*) = std::free;
    void* (*volatile allocateObject) (size_t) = ::operator new;
    void (*volatile releaseObject) (void*) = ::operator delete;
    std::mutex mutex;

    const auto own = callsDuring ([&]
                                  {
                                      release (allocate (100));
                                      releaseObject (allocateObject (100));
                                      mutex.lock();
                                      mutex.unlock(); });

    EXPECT_EQ (own.allocations, 2);
    EXPECT_EQ (own.frees, 2);
    EXPECT_EQ (own.locks, 1);
    EXPECT_EQ (own.waits, 0);

    // A mutex another thread holds is a wait.
    std::atomic<bool> held { false }, release2 { false };
    std::thread holder ([&]
                        {
                            mutex.lock();
                            held = true;

                            while (! release2)
                                std::this_thread::yield();

                            mutex.unlock(); });

    while (! held)
        std::this_thread::yield();

    const auto waited = callsDuring ([&]
                                     {
                                         std::thread releaser ([&]
                                                               {
                                                                   std::this_thread::sleep_for (std::chrono::milliseconds (20));
                                                                   release2 = true; });
                                         mutex.lock();
                                         mutex.unlock();
                                         releaser.join(); });
    holder.join();
    EXPECT_GE (waited.waits, 1);
}

//==============================================================================
/** The built VST3 module through JUCE's VST3 hosting, as a host meets it. Only what the module
    does is counted: JUCE's hosting code around the module's process call is the host's own.
*/
class Vst3AudioThread : public ::testing::TestWithParam<double>
{
protected:
    /** Loads the module and counts from then on only the calls made inside it. */
    std::unique_ptr<juce::AudioPluginInstance> loadAndCountInside()
    {
        auto plugin = loadBuiltPlugin (GetParam(), announcedToVst3AndDevices);

        if (plugin == nullptr)
            return nullptr;

        // The component's table of virtual functions lies in the module.
        auto* component = vst3ComponentOf (*plugin);
        EXPECT_NE (component, nullptr);

        if (component == nullptr || ! countOnlyInsideModuleOf (*reinterpret_cast<void* const*> (component)))
        {
            ADD_FAILURE() << "cannot find the loaded module";
            return nullptr;
        }

        return plugin;
    }

    void SetUp() override
    {
        if (! countsWholeProcess())
            GTEST_SKIP() << "a sanitizer's runtime owns the C library's calls in this build";
    }

    void TearDown() override { countInsideEveryModule(); }
};

/** What a host session did to the module: the audio thread's counted calls and blocks, and
    how many editors the message thread opened meanwhile.
*/
struct HostSession
{
    AudioThreadRun run;
    int editorsOpened = 0;
};

/** A session on the built module: the audio thread sends blocks of odd lengths, switches bypass
    on and off and, when `automate` is set, moves every parameter in every block; the message
    thread meanwhile loads states and opens and closes the editor.
*/
HostSession runHostSession (juce::AudioPluginInstance& plugin, bool automate)
{
    auto& parameters = plugin.getParameters();
    auto* bypass = plugin.getBypassParameter();
    EXPECT_NE (bypass, nullptr);

    // Two states for the message thread to load in turn: every band boosted, and the defaults.
    juce::MemoryBlock defaults, boosted;
    plugin.getStateInformation (defaults);

    for (auto* parameter : parameters)
        if (parameter->getName (32).startsWith ("Boost"))
            parameter->setValue (0.7f);

    plugin.getStateInformation (boosted);

    std::atomic<bool> messageThreadDone { false };
    HostSession session;

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, maxBlockLength);
                           juce::MidiBuffer midi;
                           juce::Random random (22);

                           session.run = runAudioBlocks (
                               messageThreadDone,
                               [&] (int block)
                               {
                                   // The host's automation reaches the module with the block.
                                   if (automate)
                                       for (int p = 0; p < parameters.size(); ++p)
                                           if (parameters[p] != bypass)
                                               parameters[p]->setValue (automationValue (block, p));
                               },
                               [&] (int block, int length)
                               {
                                   juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, 0, length);
                                   fillNoise (part, random);

                                   if (bypassedIn (block))
                                       plugin.processBlockBypassed (part, midi);
                                   else
                                       plugin.processBlock (part, midi);
                               }); });

    session.editorsOpened = loadStatesAndOpenEditors (plugin, { boosted, defaults });
    messageThreadDone = true;
    audio.join();
    plugin.releaseResources();
    return session;
}

// Automation of every parameter reaching the module while the message thread loads states and
// opens and closes the editor. The wrapper sets automated values without notifying the
// parameters' listeners, whose locks the message thread holds while it notifies them (see
// cmake/patches), so the audio thread never waits for a state load or an edit.
TEST_P (Vst3AudioThread, ProcessCallAllocatesFreesAndWaitsForNothingWhileEverythingMoves)
{
    ASSERT_TRUE (xlibPrepared);
    auto plugin = loadAndCountInside();
    ASSERT_NE (plugin, nullptr);

    const auto session = runHostSession (*plugin, true);
    RecordProperty ("blocks", session.run.blocks);
    RecordProperty ("locks", session.run.calls.locks);
    RecordProperty ("waits", session.run.calls.waits);
    EXPECT_GE (session.run.blocks, blocksPerRun);
    EXPECT_EQ (session.editorsOpened, messageRounds);

    EXPECT_EQ (session.run.calls.allocations, 0);
    EXPECT_EQ (session.run.calls.frees, 0);
    EXPECT_EQ (session.run.calls.waits, 0);

    // The counter sees into the module: the wrapper takes the processor's callback lock in every
    // block.
    EXPECT_GE (session.run.calls.locks, session.run.blocks);
}

TEST_P (Vst3AudioThread, ProcessCallNeverWaitsForStateLoadsOrTheEditor)
{
    ASSERT_TRUE (xlibPrepared);
    auto plugin = loadAndCountInside();
    ASSERT_NE (plugin, nullptr);

    // The wrapper's callback lock is taken in every block and by nothing else, so the audio
    // thread never waits for it, whatever the message thread does.
    const auto session = runHostSession (*plugin, false);
    EXPECT_EQ (session.editorsOpened, messageRounds);
    EXPECT_EQ (session.run.calls.allocations, 0);
    EXPECT_EQ (session.run.calls.frees, 0);
    EXPECT_EQ (session.run.calls.waits, 0);
    EXPECT_GE (session.run.calls.locks, session.run.blocks);
}

TEST_P (Vst3AudioThread, CounterSeesTheModulesOwnAllocations)
{
    auto plugin = loadAndCountInside();
    ASSERT_NE (plugin, nullptr);
    auto* component = vst3ComponentOf (*plugin);

    // Activating prepares the processor: the counter sees what the module allocates there.
    ASSERT_EQ (component->setActive (false), Steinberg::kResultOk);
    const auto calls = callsDuring ([&]
                                    { component->setActive (true); });
    EXPECT_GT (calls.allocations, 0);

    // And it leaves out what code outside the module allocates.
    void* (*volatile allocate) (size_t) = std::malloc;
    void (*volatile release) (void*) = std::free;
    const auto outside = callsDuring ([&]
                                      { release (allocate (100)); });
    EXPECT_EQ (outside.allocations, 0);
    EXPECT_EQ (outside.frees, 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, Vst3AudioThread, ::testing::Values (48000.0, 96000.0));

//==============================================================================
/** An audio device that only answers what JUCE's player asks before the first callback. */
class FixedAudioDevice final : public juce::AudioIODevice
{
public:
    FixedAudioDevice (double rateToUse, int blockSizeToUse)
        : AudioIODevice ("fixed", "test")
        , rate (rateToUse)
        , blockSize (blockSizeToUse)
    {
    }

    juce::StringArray getOutputChannelNames() override { return { "left", "right" }; }
    juce::StringArray getInputChannelNames() override { return { "left", "right" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
    int blockSize;
};

/** The standalone app's audio callback: JUCE's AudioProcessorPlayer, which the app's window
    drives from the audio device, around the product's processor.
*/
TEST (StandaloneAudioThread, DeviceCallbackAllocatesFreesAndWaitsOnNothing)
{
    if (! countsWholeProcess())
        GTEST_SKIP() << "a sanitizer's runtime owns the C library's calls in this build";

    ASSERT_TRUE (xlibPrepared);

    // The processor the app's createPluginFilter() makes.
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessorPlayer player;
    FixedAudioDevice device (48000.0, announcedToVst3AndDevices);
    player.setProcessor (processor.get());
    player.audioDeviceAboutToStart (&device);

    juce::MemoryBlock defaults;
    processor->getStateInformation (defaults);
    auto& parameters = processor->getParameters();

    std::atomic<bool> messageThreadDone { false };
    AudioThreadRun run;

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> inputs (2, maxBlockLength), outputs (2, maxBlockLength);
                           juce::Random random (22);

                           run = runAudioBlocks (
                               messageThreadDone,
                               [&] (int block)
                               {
                                   fillNoise (inputs, random);

                                   for (int p = 0; p < parameters.size(); ++p)
                                       parameters[p]->setValue (automationValue (block, p));
                               },
                               [&] (int, int length)
                               {
                                   player.audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), 2,
                                                                            outputs.getArrayOfWritePointers(), 2, length, {});
                               }); });

    const auto editorsOpened = loadStatesAndOpenEditors (*processor, { defaults });
    messageThreadDone = true;
    audio.join();
    player.audioDeviceStopped();
    player.setProcessor (nullptr);

    RecordProperty ("blocks", run.blocks);
    RecordProperty ("locks", run.calls.locks);
    EXPECT_EQ (editorsOpened, messageRounds);
    EXPECT_EQ (run.calls.allocations, 0);
    EXPECT_EQ (run.calls.frees, 0);
    EXPECT_EQ (run.calls.waits, 0);
}

//==============================================================================
/** The built LV2 bundle through lilv, as LV2 hosts meet it. */
class Lv2AudioThread : public ::testing::TestWithParam<double>
{
};

TEST_P (Lv2AudioThread, RunAllocatesFreesAndWaitsOnNothing)
{
    if (! countsWholeProcess())
        GTEST_SKIP() << "a sanitizer's runtime owns the C library's calls in this build";

    const auto rate = GetParam();
    Lv2TestHost host;
    ASSERT_NE (host.getPlugin(), nullptr);
    auto* world = host.getWorld();
    const auto* plugin = host.getPlugin();

    Lv2UridMap urids;
    const LV2_Feature* features[] { urids.getMapFeature(), urids.getUnmapFeature(), nullptr };
    auto* instance = lilv_plugin_instantiate (plugin, rate, features);
    ASSERT_NE (instance, nullptr);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    auto* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    auto* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);

    struct Control
    {
        uint32_t index;
        float minimum, maximum;
    };

    std::vector<float> values (numPorts, 0.0f);
    std::vector<Control> automated;
    auto enabledPort = numPorts;

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);

        if (! lilv_port_is_a (plugin, port, controlClass))
            continue;

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        values[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
        const juce::String symbol (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));

        if (symbol == "enabled")
            enabledPort = index;
        else if (lilv_port_is_a (plugin, port, inputClass) && minimum != nullptr && maximum != nullptr)
            automated.push_back ({ index, lilv_node_as_float (minimum), lilv_node_as_float (maximum) });

        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);
        lilv_instance_connect_port (instance, index, &values[index]);
    }

    lilv_node_free (controlClass);
    lilv_node_free (inputClass);
    ASSERT_LT (enabledPort, numPorts);
    ASSERT_EQ (automated.size(), 24u);

    juce::AudioBuffer<float> inputs (2, maxBlockLength), outputs (2, maxBlockLength);

    for (uint32_t port = 0; port < 2; ++port)
    {
        lilv_instance_connect_port (instance, port, inputs.getWritePointer ((int) port));
        lilv_instance_connect_port (instance, port + 2, outputs.getWritePointer ((int) port));
    }

    lilv_instance_activate (instance);

    // A state to restore between runs, as lilv saves it: every control at its maximum.
    for (const auto& control : automated)
        values[control.index] = control.maximum;

    lilv_instance_run (instance, 512);

    const auto stateFolder = juce::File::createTempFile ("lv2-state");
    stateFolder.createDirectory();
    auto* state = lilv_state_new_from_instance (plugin, instance, urids.getMap(), nullptr, nullptr, nullptr,
                                                stateFolder.getFullPathName().toRawUTF8(), nullptr, nullptr,
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    ASSERT_NE (state, nullptr);

    CountedCalls total;
    int block = 0, restores = 0;
    juce::Random random (22);

    // The host restores the state between runs of blocks; restoring is not on the audio thread.
    for (int run = 0; run < 6; ++run)
    {
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
        ++restores;

        std::thread audio ([&]
                           {
                               for (int i = 0; i < blocksPerRun / 6; ++i, ++block)
                               {
                                   const auto length = blockLengths[(size_t) block % std::size (blockLengths)];
                                   fillNoise (inputs, random);

                                   for (size_t p = 0; p < automated.size(); ++p)
                                   {
                                       const auto& control = automated[p];
                                       values[control.index] = control.minimum + automationValue (block, (int) p) * (control.maximum - control.minimum);
                                   }

                                   values[enabledPort] = bypassedIn (block) ? 0.0f : 1.0f;
                                   addCalls (total, callsDuring ([&] { lilv_instance_run (instance, (uint32_t) length); }));
                               } });
        audio.join();
    }

    lilv_state_free (state);
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    stateFolder.deleteRecursively();

    RecordProperty ("locks", total.locks);
    EXPECT_EQ (block, blocksPerRun);
    EXPECT_EQ (restores, 6);
    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.frees, 0);
    EXPECT_EQ (total.waits, 0);
    EXPECT_EQ (total.locks, 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, Lv2AudioThread, ::testing::Values (48000.0, 96000.0));

} // namespace
