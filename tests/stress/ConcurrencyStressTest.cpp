// Real threads against one processor for a few seconds: the audio thread processes blocks,
// another thread automates parameters, another saves and loads state, and the editor's timer
// runs on the message thread. Nothing may crash, hang or produce a non-finite sample; under
// ThreadSanitizer nothing may race.

#include "engine/MainAudioProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{

TEST (ConcurrencyStressTest, AudioAutomationStateAndEditorTogether)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int runMilliseconds = 3000;

    MainAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<int> badSamples { 0 };
    std::atomic<int> stateRoundTrips { 0 };
    std::atomic<int> automationChanges { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.8f);

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        badSamples.fetch_add (1);

            blocksProcessed.fetch_add (1);
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (2);
        auto& parameters = processor.getParameters();

        while (! stop.load())
        {
            if (! parameters.isEmpty())
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

            automationChanges.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread state ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
            stateRoundTrips.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) runMilliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        veltrane::test::pumpMessages (50);

    stop = true;
    audio.join();
    automation.join();
    state.join();

    editor.reset();
    processor.releaseResources();

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_GT (blocksProcessed.load(), 10);
    EXPECT_GT (stateRoundTrips.load(), 10);
    EXPECT_GT (automationChanges.load(), 100);
}

} // namespace
