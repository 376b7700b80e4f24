/*
 * Counts allocations, frees, lock takes and waits made on one thread while that thread's counting
 * flag is set, by replacing the global operator new and delete and, outside sanitizer builds, the
 * C library's malloc family and its pthread and semaphore waiting calls. Each replacement asks
 * countsNow, which checks the flag and, once module ranges are set, whether a frame of the current
 * backtrace lies inside them, and then forwards to the __libc_ entry points or to the next
 * definition found with dlsym. countOnlyInsideModuleOf fills the ranges from the loaded objects'
 * segments. startCounting and stopCounting reset and return the thread's own tallies.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer runtimes own malloc and the pthread calls, so whole-process counting is switched off
// when GCC's macros or clang's __has_feature show one; in every other build it defaults to on.
#    define VELTRANE_COUNTS_C_LIBRARY 0
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#        define VELTRANE_COUNTS_C_LIBRARY 0
#    endif
#endif

#ifndef VELTRANE_COUNTS_C_LIBRARY
#    define VELTRANE_COUNTS_C_LIBRARY 1
#endif

#if VELTRANE_COUNTS_C_LIBRARY
#    include <dlfcn.h>
#    include <execinfo.h>
#    include <link.h>
#    include <pthread.h>
#    include <semaphore.h>

#    include <array>
#    include <cstdint>
#endif

// Every allocation of this process goes through these, so a test can count what a stretch of
// code allocates on its own thread. The counts live in the counting thread's own storage.
namespace
{
// Both are per thread, so calls made on other threads never touch another thread's flag or
// tallies.
thread_local bool counting = false;
thread_local veltrane::test::CountedCalls counts;

#if VELTRANE_COUNTS_C_LIBRARY
} // namespace

// The C library's own entry points, which the replacements below forward to.
extern "C"
{
    // Declared directly so that forwarding reaches the C library's allocator without going back
    // through the replaced malloc below, which would count the call a second time.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
// operator new counts once in allocate; calling std::malloc here would enter the replaced malloc
// and count the same allocation again.
void* rawAllocate (std::size_t size)
{
    return __libc_malloc (size);
}
void rawFree (void* p)
{
    __libc_free (p);
}
#else
// In sanitizer builds malloc is not replaced, so std::malloc goes straight to the runtime's
// allocator.
void* rawAllocate (std::size_t size)
{
    return std::malloc (size);
}
void rawFree (void* p)
{
    std::free (p);
}
#endif

#if VELTRANE_COUNTS_C_LIBRARY
/** The address ranges of the module whose calls alone are counted; none: every call counts. */
struct AddressRange
{
    // Half-open: an address counts as inside when start <= address < end.
    std::uintptr_t start = 0, end = 0;
};

std::array<AddressRange, 16> moduleRanges;
// Published after moduleRanges is written; zero means no module filter, so every call counts.
std::atomic<int> numModuleRanges { 0 };

/** Whether the module's code is on the current call stack (always, where no module is set). */
bool insideCountedModule() noexcept
{
    // Acquire pairs with the release stores in countOnlyInsideModuleOf, so the ranges written
    // before the count was published are seen.
    const auto numRanges = numModuleRanges.load (std::memory_order_acquire);

    if (numRanges == 0)
        return true;

    // The unwinder may allocate or lock on its first use: not counted.
    std::array<void*, 64> frames;
    // The flag is cleared around backtrace so that a malloc or lock it makes goes uncounted and
    // does not re-enter this function, which would call backtrace again without end.
    counting = false;
    const auto numFrames = backtrace (frames.data(), (int) frames.size());
    counting = true;

    // Only the first 64 frames are searched; a hit in any range of any frame means the call
    // counts.
    for (int f = 0; f < numFrames; ++f)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (frames[(size_t) f]);

        for (int r = 0; r < numRanges; ++r)
            if (address >= moduleRanges[(size_t) r].start && address < moduleRanges[(size_t) r].end)
                return true;
    }

    return false;
}
#else
bool insideCountedModule() noexcept
{
    return true;
}
#endif

/** Whether a call made now on this thread counts. */
bool countsNow() noexcept
{
    // The flag is tested first, so threads that are not counting never pay for a backtrace.
    return counting && insideCountedModule();
}

void countAllocation() noexcept
{
    if (countsNow())
        ++counts.allocations;
}

void countFree (void* p) noexcept
{
    if (p != nullptr && countsNow())
        ++counts.frees;
}

void* allocate (std::size_t size)
{
    countAllocation();

    // A zero-byte request is made one byte, because operator new must return a distinct non-null
    // pointer even for size zero; a null result becomes std::bad_alloc.
    if (auto* p = rawAllocate (size != 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    countFree (p);
    rawFree (p);
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form turns the bad_alloc of allocate into a null return.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
// The size given to sized delete is not needed, since the C library frees by pointer alone.
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}

#if VELTRANE_COUNTS_C_LIBRARY
//==============================================================================
// The C library's allocator and waiting calls, replaced for the whole process: the test binary
// exports these (tests/CMakeLists.txt), so the modules it loads call them too.
namespace
{
// RTLD_NEXT finds the definition that follows this binary's in lookup order, the C library's; the
// address is cached in the atomic, and a race between two threads only stores the address dlsym
// gives for the same name twice.
template <typename Function>
Function nextDefinition (std::atomic<Function>& cache, const char* name) noexcept
{
    auto function = cache.load (std::memory_order_relaxed);

    if (function == nullptr)
    {
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cache.store (function, std::memory_order_relaxed);
    }

    return function;
}

/** Takes a lock with tryLock first, so that a lock that was free counts as taken and one
    that another thread held counts as a wait.
*/
template <typename TryLock, typename Lock, typename Object>
int takeLock (TryLock tryLock, Lock lock, Object* object)
{
    // Calls that do not count lock straight away. Otherwise a tryLock result of 0 is a lock taken
    // at once; any other result (for example a mutex another thread holds) counts one wait and
    // then blocks in lock.
    if (! countsNow())
        return lock (object);

    if (tryLock (object) == 0)
    {
        ++counts.locks;
        return 0;
    }

    ++counts.waits;
    return lock (object);
}

void countWait() noexcept
{
    if (countsNow())
        ++counts.waits;
}

using MutexCall = int (*) (pthread_mutex_t*);
using ReadWriteCall = int (*) (pthread_rwlock_t*);
using WaitCall = int (*) (pthread_cond_t*, pthread_mutex_t*);
using TimedWaitCall = int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
using SemaphoreCall = int (*) (sem_t*);
using TimedSemaphoreCall = int (*) (sem_t*, const timespec*);

std::atomic<MutexCall> realMutexLock {}, realMutexTryLock {};
std::atomic<ReadWriteCall> realReadLock {}, realTryReadLock {}, realWriteLock {}, realTryWriteLock {};
std::atomic<WaitCall> realConditionWait {};
std::atomic<TimedWaitCall> realConditionTimedWait {};
std::atomic<SemaphoreCall> realSemaphoreWait {};
std::atomic<TimedSemaphoreCall> realSemaphoreTimedWait {};

/** Looks the C library's definitions up when the binary starts, so that no lookup (which may
    allocate) happens while a thread is being counted.
*/
[[maybe_unused]] const bool definitionsFound = []
{
    // Runs during static initialisation; the && stops at the first failed lookup, so any later
    // pointers left empty are looked up on their first call instead.
    return nextDefinition (realMutexLock, "pthread_mutex_lock") != nullptr && nextDefinition (realMutexTryLock, "pthread_mutex_trylock") != nullptr && nextDefinition (realReadLock, "pthread_rwlock_rdlock") != nullptr && nextDefinition (realTryReadLock, "pthread_rwlock_tryrdlock") != nullptr && nextDefinition (realWriteLock, "pthread_rwlock_wrlock") != nullptr && nextDefinition (realTryWriteLock, "pthread_rwlock_trywrlock") != nullptr && nextDefinition (realConditionWait, "pthread_cond_wait") != nullptr && nextDefinition (realConditionTimedWait, "pthread_cond_timedwait") != nullptr && nextDefinition (realSemaphoreWait, "sem_wait") != nullptr && nextDefinition (realSemaphoreTimedWait, "sem_timedwait") != nullptr;
}();
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // Counted as one allocation whatever it does, including a null p or a shrinking size.
        countAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    // Forwarded to the same C library routine as memalign.
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        // The call is counted before its arguments are checked, so a rejected request is counted
        // too.
        countAllocation();

        // The alignment must be a power of two no smaller than a pointer: on a 64-bit target 4
        // fails the first test, and 24 fails the second because 24 & 23 is 16.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        *result = __libc_memalign (alignment, size);
        // A zero-size request that yields a null pointer still reports success.
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        countFree (p);
        __libc_free (p);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        return takeLock (nextDefinition (realMutexTryLock, "pthread_mutex_trylock"),
                         nextDefinition (realMutexLock, "pthread_mutex_lock"),
                         mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        const auto result = nextDefinition (realMutexTryLock, "pthread_mutex_trylock") (mutex);

        // Only a successful try counts, as a lock; a failed try is counted neither as a lock nor
        // as a wait.
        if (result == 0 && countsNow())
            ++counts.locks;

        return result;
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        return takeLock (nextDefinition (realTryReadLock, "pthread_rwlock_tryrdlock"),
                         nextDefinition (realReadLock, "pthread_rwlock_rdlock"),
                         lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        return takeLock (nextDefinition (realTryWriteLock, "pthread_rwlock_trywrlock"),
                         nextDefinition (realWriteLock, "pthread_rwlock_wrlock"),
                         lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        // Counted before the call, whether or not the wait ends up blocking.
        countWait();
        return nextDefinition (realConditionWait, "pthread_cond_wait") (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        countWait();
        return nextDefinition (realConditionTimedWait, "pthread_cond_timedwait") (condition, mutex, until);
    }

    int sem_wait (sem_t* semaphore)
    {
        countWait();
        return nextDefinition (realSemaphoreWait, "sem_wait") (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const timespec* until)
    {
        countWait();
        return nextDefinition (realSemaphoreTimedWait, "sem_timedwait") (semaphore, until);
    }
} // extern "C"
#endif

namespace veltrane::test
{

bool countsWholeProcess()
{
    return VELTRANE_COUNTS_C_LIBRARY != 0;
}

bool countOnlyInsideModuleOf (const void* addressInModule)
{
#if VELTRANE_COUNTS_C_LIBRARY
    // Passed to dl_iterate_phdr through its void* argument, because the callback is a captureless
    // lambda that turns into a plain function pointer and cannot capture.
    struct Search
    {
        std::uintptr_t address;
        std::array<AddressRange, 16> ranges;
        int numRanges = 0;
    };

    Search search { reinterpret_cast<std::uintptr_t> (addressInModule), {}, 0 };

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
                     {
                         auto& found = *static_cast<Search*> (data);
                         std::array<AddressRange, 16> ranges;
                         int numRanges = 0;
                         auto holdsAddress = false;

                         // Only PT_LOAD segments, at most 16, are kept; each starts at the
                         // object's load base plus its p_vaddr: base 0x7f0000000000 with p_vaddr
                         // 0x1000 and p_memsz 0x2000 gives the range [0x7f0000001000,
                         // 0x7f0000003000).
                         for (int i = 0; i < info->dlpi_phnum && numRanges < (int) ranges.size(); ++i)
                         {
                             const auto& segment = info->dlpi_phdr[i];

                             if (segment.p_type != PT_LOAD)
                                 continue;

                             const auto start = (std::uintptr_t) (info->dlpi_addr + segment.p_vaddr);
                             const AddressRange range { start, start + segment.p_memsz };
                             holdsAddress = holdsAddress || (found.address >= range.start && found.address < range.end);
                             ranges[(size_t) numRanges++] = range;
                         }

                         // Returning 0 moves on to the next loaded object; 1 stops the walk at the
                         // first object holding the address.
                         if (! holdsAddress)
                             return 0;

                         found.ranges = ranges;
                         found.numRanges = numRanges;
                         return 1; },
                     &search);

    // No object held the address: the current ranges stay as they were.
    if (search.numRanges == 0)
        return false;

    // The count drops to zero before the array is overwritten, so a reader during the copy finds
    // no filter and counts everything; the new count is published last.
    numModuleRanges.store (0, std::memory_order_release);
    moduleRanges = search.ranges;
    numModuleRanges.store (search.numRanges, std::memory_order_release);
    return true;
#else
    (void) addressInModule;
    return false;
#endif
}

void countInsideEveryModule()
{
#if VELTRANE_COUNTS_C_LIBRARY
    // With no ranges, insideCountedModule reports every call as inside.
    numModuleRanges.store (0, std::memory_order_release);
#endif
}

void startCounting()
{
#if VELTRANE_COUNTS_C_LIBRARY
    // The unwinder is set up before anything is counted.
    std::array<void*, 4> frames;
    backtrace (frames.data(), (int) frames.size());
#endif

    // Each start clears the thread's tallies, so a second start without a stop begins again from
    // zero.
    counts = {};
    counting = true;
}

CountedCalls stopCounting()
{
    counting = false;
    // The tallies stay as they are until the next start, so they can be read again.
    return counts;
}

void startCountingAllocations()
{
    // Counts locks and waits as well; stopCountingAllocations simply keeps only the allocation
    // tally.
    startCounting();
}

int stopCountingAllocations()
{
    return stopCounting().allocations;
}

} // namespace veltrane::test
