#include "engine/EngineTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace veltrane::test;

namespace
{
TEST (Allocation, CounterSeesAnAllocation)
{
    const auto count = allocationsDuring ([]
                                          { std::make_unique<std::vector<float>> (100).reset(); });
    EXPECT_GE (count, 1);
}

/** The block size a host announces in prepareToPlay (0: none, the processor is only
    configured) and the largest block it then sends.
*/
struct AnnouncedBlocks
{
    int announced;
    int largest;
};

TEST (Allocation, ProcessBlockAllocatesNothingOnceItsFactorIsSetUp)
{
    // Blocks up to the announced size, and blocks larger than announced, which are processed in
    // chunks of the announced size.
    for (const auto blocks : { AnnouncedBlocks { 0, 512 }, AnnouncedBlocks { 512, 512 }, AnnouncedBlocks { 64, 1000 }, AnnouncedBlocks { 7, 1000 } })
    {
        for (const auto& [rate, edition] : { std::pair { 44100.0, MainAudioProcessor::Edition::stereo }, std::pair { 48000.0, MainAudioProcessor::Edition::stereo },
                                             std::pair { 96000.0, MainAudioProcessor::Edition::stereo }, std::pair { 48000.0, MainAudioProcessor::Edition::channels },
                                             std::pair { 96000.0, MainAudioProcessor::Edition::channels } })
        {
            auto processor = makeProcessor (rate, blocks.announced > 0 ? blocks.announced : 512, edition);
            auto& p = *processor;

            if (blocks.announced > 0)
                p.prepareToPlay (rate, blocks.announced);

            auto buffer = makeNoise (blocks.largest, 0.5f, 1);
            juce::MidiBuffer midi;

            // The first block picks the factor for the rate; the second is the first at that factor.
            p.processBlock (buffer, midi);
            p.processBlock (buffer, midi);

            juce::Random random (2);

            const auto count = allocationsDuring ([&]
                                                  {
                for (int block = 0; block < 200; ++block)
                {
                    // Every parameter moves now and then, so control updates, mode and dark
                    // switches and, in the second edition, changes of channels all happen on
                    // the way.
                    for (auto* parameter : p.getParameters())
                        if (random.nextInt (8) == 0)
                            parameter->setValue (random.nextFloat());

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.8f);

                    juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, 0, 1 + random.nextInt (blocks.largest));
                    p.processBlock (part, midi);
                } });

            EXPECT_EQ (count, 0) << "at " << rate << " Hz, announced " << blocks.announced << ", blocks up to " << blocks.largest
                                 << (edition == MainAudioProcessor::Edition::channels ? ", second edition" : "");
        }
    }
}

} // namespace
