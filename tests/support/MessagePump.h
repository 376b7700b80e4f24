#pragma once

#include <functional>

namespace veltrane::test
{

/** Dispatches the message thread's pending messages (timers, async updates) for a while.
    Call it from the thread that runs the tests, which is JUCE's message thread.
*/
void pumpMessages (int milliseconds);

/** Dispatches messages until done() returns true or the time is up, and returns done(). For
    waiting on something that timers or asynchronous updates bring about.
*/
bool pumpMessagesUntil (const std::function<bool()>& done, int milliseconds);

} // namespace veltrane::test
