#pragma once

// Counts allocations, frees, locks and waits: a test binary that compiles AllocationCounter.cpp
// (veltrane_add_test's COUNTS_CALLS) replaces the global operator new and delete and, outside
// sanitizer builds, the C library's malloc family and its mutex, condition and semaphore calls
// for the whole process, the plug-in modules it loads included. A test can then see what a
// stretch of code does on its own thread, whichever module's code does it.

namespace veltrane::test
{

/** What the counted thread did while it was being counted. */
struct CountedCalls
{
    /** malloc, calloc, realloc, the aligned allocations and operator new. */
    int allocations = 0;

    /** free and operator delete of memory (a null pointer is not counted). */
    int frees = 0;

    /** Mutexes and read-write locks taken at once, without waiting. */
    int locks = 0;

    /** Mutexes and read-write locks another thread held, so that taking them waited, and
        every wait on a condition variable or a semaphore.
    */
    int waits = 0;
};

/** True where the counter sees the C library's calls of the whole process (the loaded modules
    included); false in sanitizer builds, whose runtime owns those calls, where only the
    operator new and delete calls of the test binary itself are counted.
*/
bool countsWholeProcess();

/** From now on, counts only the calls made while code of the loaded module (shared library)
    that holds `addressInModule` is on the call stack: in a host's process call, what the
    module does and not what the host's own code around it does. Returns false, and changes
    nothing, where no loaded module holds the address or the counter cannot see the C
    library's calls.
*/
bool countOnlyInsideModuleOf (const void* addressInModule);

/** Counts every call of the counted thread again, whoever makes it. */
void countInsideEveryModule();

/** Starts counting what this thread does. */
void startCounting();

/** Stops counting, and returns what this thread did since the start. */
CountedCalls stopCounting();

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

/** Counts everything this thread does while a function runs. */
template <typename Function>
CountedCalls callsDuring (Function&& function)
{
    startCounting();
    function();
    return stopCounting();
}

} // namespace veltrane::test
