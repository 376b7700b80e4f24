// Replays the committed state corpus (fuzz/corpus/state) through the check the state fuzzer
// runs, so that every normal test run covers the hand-made hostile chunks and whatever the
// fuzzer has turned up.

#include "StateCheck.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{

TEST (SettingsCorpus, EveryCommittedChunkLeavesTheProcessorSound)
{
    const auto folder = veltrane::test::getSourceRoot().getChildFile ("fuzz/corpus/state");
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_GE (files.size(), 10) << folder.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock chunk;
        ASSERT_TRUE (file.loadFileAsData (chunk)) << file.getFullPathName();

        const auto fault = veltrane::fuzz::checkStateLoad (static_cast<const uint8_t*> (chunk.getData()), chunk.getSize());
        EXPECT_EQ (fault, "") << file.getFileName();
    }
}

} // namespace
