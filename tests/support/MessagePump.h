#pragma once

namespace veltrane::test
{

/** Dispatches the message thread's pending messages (timers, async updates) for a while.
    Call it from the thread that runs the tests, which is JUCE's message thread.
*/
void pumpMessages (int milliseconds);

} // namespace veltrane::test
