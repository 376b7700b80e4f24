// The CLAP plug-in's process() as a host calls it on its audio thread: whatever the block
// length and whatever its parameter events do (the bypass switching on and off among them), the
// code of the .clap file allocates, frees, locks and waits for nothing once the plug-in is
// active. Only what the file's code does is counted (the host's own event lists are made before
// the blocks).

#include "shell/ClapTestHost.h"
#include "support/AllocationCounter.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

using namespace veltrane::test;

namespace
{
class ClapProcess : public ::testing::TestWithParam<double>
{
protected:
    void SetUp() override
    {
        if (! countsWholeProcess())
            GTEST_SKIP() << "a sanitizer's runtime owns the C library's calls in this build";

        ASSERT_TRUE (host.isOpen()) << host.getError();
        ASSERT_TRUE (countOnlyInsideModuleOf (host.getAddressInModule()));
    }

    void TearDown() override { countInsideEveryModule(); }

    /** Processes one block uncounted, then each block with its events under the counter, and
        expects nothing counted.
    */
    static void expectBlocksCountNothing (ClapTestHost::Instance& instance, juce::AudioBuffer<float>& audio,
                                          const std::vector<int>& blockLengths,
                                          const std::vector<std::vector<const clap_event_header*>>& events)
    {
        instance.process (audio, 0, 512, {});

        const auto calls = callsDuring ([&]
                                        {
                                            for (size_t block = 0; block < blockLengths.size(); ++block)
                                                instance.process (audio, 0, blockLengths[block], events[block]); });

        EXPECT_EQ (calls.allocations, 0);
        EXPECT_EQ (calls.frees, 0);
        EXPECT_EQ (calls.locks, 0);
        EXPECT_EQ (calls.waits, 0);
    }

    ClapTestHost host { getBuiltClapFile() };
};
} // namespace

TEST_P (ClapProcess, CounterSeesTheFilesOwnAllocations)
{
    ClapTestHost::Instance instance (host, "com.tavrel.veltrane-eq");
    ASSERT_NE (instance.get(), nullptr);

    // Saving the state builds the document on the heap, inside the file's code.
    const auto calls = callsDuring ([&instance]
                                    { EXPECT_TRUE (instance.saveState().has_value()); });
    EXPECT_GE (calls.allocations, 1);
}

TEST_P (ClapProcess, AllocatesFreesLocksAndWaitsForNothingWhileEverythingMoves)
{
    constexpr int maxFrames = 4100;
    ClapTestHost::Instance instance (host, "com.tavrel.veltrane-eq");
    ASSERT_NE (instance.get(), nullptr);
    ASSERT_TRUE (instance.activate (GetParam(), maxFrames));

    juce::AudioBuffer<float> audio (2, maxFrames);
    juce::Random random (33);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < maxFrames; ++i)
            audio.setSample (channel, i, random.nextFloat() - 0.5f);

    // For each block, every parameter moves at a frame of its own across its range and beyond
    // it (a mode from step to step, the bypass on in some blocks and off in others), and a note
    // the plug-in ignores arrives.
    const std::vector<int> blockLengths { 1, 7, 64, 512, 4096, 4097, 33, maxFrames };
    std::vector<std::vector<clap_event_param_value>> values;
    std::vector<std::vector<const clap_event_header*>> events;
    clap_event_note note {};
    note.header = { sizeof (clap_event_note), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0 };

    for (size_t block = 0; block < blockLengths.size(); ++block)
    {
        auto& blockValues = values.emplace_back();

        for (uint32_t index = 0; index < instance.paramCount(); ++index)
        {
            const auto info = instance.paramInfo (index);
            const auto frame = (uint32_t) ((index * 37 + block * 11) % (size_t) blockLengths[block]);
            const auto share = (double) ((block + index) % 6) / 4.0 - 0.125;
            blockValues.push_back (makeParamValueEvent (frame, info.id, info.min_value + share * (info.max_value - info.min_value)));
        }

        std::sort (blockValues.begin(), blockValues.end(), [] (const auto& a, const auto& b)
                   { return a.header.time < b.header.time; });
        auto& blockEvents = events.emplace_back();
        blockEvents.push_back (&note.header);

        for (const auto& value : blockValues)
            blockEvents.push_back (&value.header);
    }

    expectBlocksCountNothing (instance, audio, blockLengths, events);
}

TEST_P (ClapProcess, SwitchingTheBypassInsideBlocksAllocatesFreesLocksAndWaitsForNothing)
{
    constexpr int maxFrames = 2048;
    ClapTestHost::Instance instance (host, "com.tavrel.veltrane-eq");
    ASSERT_NE (instance.get(), nullptr);
    ASSERT_TRUE (instance.activate (GetParam(), maxFrames));

    // The bypass switch is the last parameter: on and off again at frames inside each block,
    // with a band at work so that the processed and the bypassed sound differ.
    const auto bypass = instance.paramInfo (instance.paramCount() - 1);
    ASSERT_NE (bypass.flags & CLAP_PARAM_IS_BYPASS, 0u);
    const auto boost = instance.paramInfo (0).id;

    juce::AudioBuffer<float> audio (2, maxFrames);
    juce::Random random (34);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < maxFrames; ++i)
            audio.setSample (channel, i, random.nextFloat() - 0.5f);

    const std::vector<int> blockLengths { 64, 1000, 3, 2048, 517 };
    std::vector<std::vector<clap_event_param_value>> values;
    std::vector<std::vector<const clap_event_header*>> events;

    for (const auto length : blockLengths)
    {
        auto& blockValues = values.emplace_back();
        blockValues.push_back (makeParamValueEvent (0, boost, 0.9));
        blockValues.push_back (makeParamValueEvent ((uint32_t) length / 3, bypass.id, 1.0));
        blockValues.push_back (makeParamValueEvent ((uint32_t) (2 * length) / 3, bypass.id, 0.0));
        blockValues.push_back (makeParamValueEvent ((uint32_t) (length - 1), bypass.id, 1.0));
        auto& blockEvents = events.emplace_back();

        for (const auto& value : blockValues)
            blockEvents.push_back (&value.header);
    }

    expectBlocksCountNothing (instance, audio, blockLengths, events);
    EXPECT_EQ (instance.paramValue (bypass.id), 1.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, ClapProcess, ::testing::Values (44100.0, 48000.0, 96000.0));
