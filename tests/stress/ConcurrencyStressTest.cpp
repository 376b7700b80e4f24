// Real threads against one processor for a few seconds: the audio thread processes blocks,
// another thread automates parameters, another saves and loads state, and the editor's timer
// runs on the message thread. And host threads that take and release the module's factory at
// once. Nothing may crash, hang or produce a non-finite sample; under ThreadSanitizer nothing
// may race.

#include "engine/MainAudioProcessor.h"
#include "shell/Vst3CompatibilityFactory.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

/** A stand-in for the framework's factory with two classes, counting the live ones. */
class CountedFactory final : public Steinberg::IPluginFactory
{
public:
    // live goes up once per construction and down once per deletion, so it returns to zero only
    // when every factory made here has been deleted by its last release.
    CountedFactory() { ++live; }
    virtual ~CountedFactory() { --live; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override
    {
        // Either accepted iid hands out this object with a new reference that the caller must
        // release; any other iid yields null.
        if (Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::IPluginFactory::iid) || Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    // The count after the decrement is kept in a local, because the object, and its member, are
    // gone once delete runs.
    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto remaining = --references;

        if (remaining == 0)
            delete this;

        return remaining;
    }

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo*) override { return Steinberg::kResultOk; }
    // Two classes of its own; the test expects the compatibility factory to report one more.
    Steinberg::int32 PLUGIN_API countClasses() override { return 2; }
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32, Steinberg::PClassInfo*) override { return Steinberg::kResultOk; }

    // No instance is ever created; the test only counts classes and references.
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString, Steinberg::FIDString, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }

    static inline std::atomic<int> live { 0 };

private:
    // Starts at 1: whoever calls createCountedFactory owns that first reference.
    std::atomic<Steinberg::uint32> references { 1 };
};

// Handed to getInstance as the function that makes the framework's factory; each call builds a
// fresh one.
Steinberg::IPluginFactory* PLUGIN_API createCountedFactory()
{
    return new CountedFactory();
}

TEST (ConcurrencyStressTest, HostThreadsTakeAndReleaseTheModuleFactoryAtOnce)
{
    // Each round takes the factory and gives it back, so that the last reference keeps going
    // while other threads take the published factory.
    constexpr int numThreads = 4;
    constexpr int rounds = 100000;

    std::atomic<int> wrongClassCounts { 0 };
    std::atomic<int> ready { 0 };
    std::vector<std::thread> hosts;

    for (int t = 0; t < numThreads; ++t)
    {
        // The lambda captures the locals by reference, which is sound because every thread is
        // joined before they go out of scope.
        hosts.emplace_back ([&]
                            {
            // All threads start together.
            ready.fetch_add (1);

            // Each thread spins until all four have arrived, so the rounds of the threads overlap
            // from the start.
            while (ready.load() < numThreads)
                std::this_thread::yield();

            for (int round = 0; round < rounds; ++round)
            {
                auto* factory = veltrane::Vst3CompatibilityFactory::getInstance (createCountedFactory);

                if (factory->countClasses() != 3) // the framework's two and the compatibility class
                    wrongClassCounts.fetch_add (1);

                // Each round gives back the one reference that getInstance handed it.
                factory->release();
            } });
    }

    for (auto& host : hosts)
        host.join();

    EXPECT_EQ (wrongClassCounts.load(), 0);
    // A nonzero count here means a framework factory outlived the last reference to the module's
    // factory.
    EXPECT_EQ (CountedFactory::live.load(), 0) << "every framework factory is released with the last reference to the module's";
}

/** Each edition: the second's channels parameters move and load with the rest. */
class ConcurrencyStressEditions : public testing::TestWithParam<MainAudioProcessor::Edition>
{
};

TEST_P (ConcurrencyStressEditions, AudioAutomationStateAndEditorTogether)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int runMilliseconds = 3000;

    MainAudioProcessor processor (GetParam());
    // The rate and block size are set before prepareToPlay, and both use the same figures as the
    // buffers below.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Created on this thread, the test's message thread, so that its timer runs while messages are
    // pumped below.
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
        // A fixed seed gives the same noise each run; nextFloat in [0, 1) scaled this way gives
        // input in [-0.8, 0.8), for example 0.5 becomes 0.
        juce::Random random (1);

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.8f);

            processor.processBlock (buffer, midi);

            // Every output sample of both channels is checked, so badSamples counts samples, not
            // blocks.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        badSamples.fetch_add (1);

            blocksProcessed.fetch_add (1);
        } });

    std::thread automation ([&]
                            {
        juce::Random random (2);
        auto& parameters = processor.getParameters();

        while (! stop.load())
        {
            // Each change picks a parameter at random and a normalised value in [0, 1); the change
            // counter goes up even when the list is empty.
            if (! parameters.isEmpty())
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

            automationChanges.fetch_add (1);
            // One change every 200 microseconds gives at most about 15000 in three seconds, far
            // above the 100 required.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        } });

    std::thread state ([&]
                       {
        while (! stop.load())
        {
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            // The state just saved is loaded back at once, while the audio and automation threads
            // keep going.
            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
            stateRoundTrips.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        } });

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) runMilliseconds;

    // The message thread pumps messages in slices until the deadline, which lets the editor's
    // timer and any messages posted to this thread run.
    while (juce::Time::getMillisecondCounter() < end)
        veltrane::test::pumpMessages (50);

    // Every thread is joined before the editor and the processor's resources go, so no thread
    // touches them afterwards.
    stop = true;
    audio.join();
    automation.join();
    state.join();

    editor.reset();
    processor.releaseResources();

    EXPECT_EQ (badSamples.load(), 0);
    // The lower bounds show that each thread made progress, not merely that nothing went wrong.
    EXPECT_GT (blocksProcessed.load(), 10);
    EXPECT_GT (stateRoundTrips.load(), 10);
    EXPECT_GT (automationChanges.load(), 100);
}

// Runs the whole test once for each of the two editions.
INSTANTIATE_TEST_SUITE_P (Editions, ConcurrencyStressEditions, testing::Values (MainAudioProcessor::Edition::stereo, MainAudioProcessor::Edition::channels));

} // namespace
