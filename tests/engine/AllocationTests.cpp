#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every allocation of this process goes through these, so a test can count what a stretch of
// code allocates on its own thread.
namespace
{
thread_local bool counting = false;
std::atomic<int> allocations { 0 };

void* allocate (std::size_t size)
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);

    if (auto* p = std::malloc (size != 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace veltrane::test;

namespace
{
/** Counts the allocations made on this thread while a function runs. */
template <typename Function>
int allocationsDuring (Function&& function)
{
    allocations = 0;
    counting = true;
    function();
    counting = false;
    return allocations.load();
}

TEST (Allocation, CounterSeesAnAllocation)
{
    const auto count = allocationsDuring ([] { std::make_unique<std::vector<float>> (100).reset(); });
    EXPECT_GE (count, 2);
}

TEST (Allocation, ProcessBlockAllocatesNothingOnceItsFactorIsSetUp)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto processor = makeProcessor (rate, 512);
        auto& p = *processor;
        auto buffer = makeNoise (512, 0.5f, 1);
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
                // switches all happen on the way.
                for (auto* parameter : p.getParameters())
                    if (random.nextInt (8) == 0)
                        parameter->setValue (random.nextFloat());

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.8f);

                // Blocks of any size up to the prepared one.
                juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, 0, 1 + random.nextInt (512));
                p.processBlock (part, midi);
            }
        });

        EXPECT_EQ (count, 0) << "at " << rate << " Hz";
    }
}

} // namespace
