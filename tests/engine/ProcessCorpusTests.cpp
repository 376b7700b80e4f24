// Replays the committed processBlock corpus (fuzz/corpus/process) through the check the
// processBlock fuzzer runs (finite, bounded output; the band chain equal to the frame-by-frame
// engine), so that every normal test run covers its hostile audio and settings.

#include "ProcessBlockCheck.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{

TEST (ProcessCorpus, EveryCommittedInputPassesTheFuzzerCheck)
{
    const auto folder = veltrane::test::getSourceRoot().getChildFile ("fuzz/corpus/process");
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_GE (files.size(), 4) << folder.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input)) << file.getFullPathName();

        const auto fault = veltrane::fuzz::checkProcessBlock (static_cast<const uint8_t*> (input.getData()), input.getSize());
        EXPECT_EQ (fault, "") << file.getFileName();
    }
}

} // namespace
