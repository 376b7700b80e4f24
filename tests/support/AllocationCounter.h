#pragma once

// Counts allocations: a test binary that compiles AllocationCounter.cpp replaces the global
// operator new, so that a test can see what a stretch of code allocates on its own thread.

namespace veltrane::test
{

/** Starts counting the allocations made on this thread. */
void startCountingAllocations();

/** Stops counting, and returns how many allocations this thread made since the start. */
int stopCountingAllocations();

/** Counts the allocations made on this thread while a function runs. */
template <typename Function>
int allocationsDuring (Function&& function)
{
    startCountingAllocations();
    function();
    return stopCountingAllocations();
}

} // namespace veltrane::test
