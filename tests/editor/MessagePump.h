#pragma once

// Runs JUCE's message loop for a while inside a test, so that timers, asynchronous clicks
// and hosted plug-in windows get their events. The project builds with modal loops off, so
// MessageManager::runDispatchLoopUntil() is not available; this drives the same system queue
// that runDispatchLoop() drives, one message at a time.

#include <juce_events/juce_events.h>

#include <functional>

#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace veltrane::test
{

/** Dispatches messages until done() returns true or the time is up; returns done(). */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int milliseconds)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! done() && juce::Time::getMillisecondCounter() < end)
    {
       #if JUCE_MAJOR_VERSION >= 8
        const auto dispatched = juce::detail::dispatchNextMessageOnSystemQueue (true);
       #else
        const auto dispatched = juce::dispatchNextMessageOnSystemQueue (true);
       #endif

        if (! dispatched)
            juce::Thread::sleep (1);
    }

    return done();
}

/** Dispatches messages for the given time. */
inline void pumpMessages (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

} // namespace veltrane::test
