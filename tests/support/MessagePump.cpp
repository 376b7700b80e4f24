/*
 * Runs the message loop for the tests: through JUCE's dispatch loop when modal loops are built in,
 * and otherwise by dispatching queued messages one at a time, sleeping a millisecond whenever the
 * queue is empty. pumpMessagesUntil checks its condition before each step and once more at the
 * end. It returns true only if the condition holds when it stops.
 */
#include "support/MessagePump.h"
#include "framework/SystemMessageQueueTavrel.h"

#include <juce_events/juce_events.h>

namespace veltrane::test
{

void pumpMessages (int milliseconds)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
#else
    // The product is built without modal loops, so the tests drive the queue themselves.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
#endif
}

bool pumpMessagesUntil (const std::function<bool()>& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! done() && juce::Time::getMillisecondCounter() < end)
    {
#if JUCE_MODAL_LOOPS_PERMITTED
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
#else
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
#endif
    }

    return done();
}

} // namespace veltrane::test
