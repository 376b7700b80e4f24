// The declaration of JUCE's Linux message loop step, for running JUCE's messages from a loop
// the product does not own.

#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
/** JUCE's Linux message loop step, which the framework defines but does not declare in a public
    header: dispatches one message from the system queue, or returns false when none is waiting
    and returnIfNoPendingMessages is true. Used where the product runs JUCE's messages from a
    loop it does not own (an LV2 host's idle call, a test waiting for the editor).
*/
#if JUCE_MAJOR_VERSION >= 8
namespace detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
using detail::dispatchNextMessageOnSystemQueue;
#else
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#endif
} // namespace juce
