// The standalone app's wait for SIGINT and SIGTERM on a thread of its own, each handed to the
// app as a quit request: see QuitSignalWatcher.h.

#include "shell/QuitSignalWatcher.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>
#include <pthread.h>

namespace
{
/** On the message thread: the quit a window manager asks for when the user closes the window,
    which saves the app's state; without an app, the end the signal would have given. */
void quitApp (int signalNumber)
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
    else
        std::_Exit (128 + signalNumber);
}
} // namespace

QuitSignalWatcher::QuitSignalWatcher()
{
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    waiter = std::thread (&QuitSignalWatcher::waitForSignals, this);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    stopping = true;
    pthread_kill (waiter.native_handle(), SIGTERM);
    waiter.join();
}

void QuitSignalWatcher::waitForSignals()
{
    for (;;)
    {
        int received = 0;

        if (sigwait (&signals, &received) != 0)
            continue;

        if (stopping)
            return;

        if (! juce::MessageManager::callAsync (std::bind (quitApp, received)))
            std::_Exit (128 + received);
    }
}
