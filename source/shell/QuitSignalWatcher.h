// Makes an interrupt or a termination request quit the standalone app as closing its window
// does, saving its state.

#pragma once

#include <atomic>
#include <csignal>
#include <thread>

/** Makes an interrupt or a termination request (SIGINT, SIGTERM) quit the standalone app the way
    closing its window does: the app saves the equaliser's state and its settings and exits with
    status 0.

    Create it on the main thread before any other thread starts. It blocks both signals for the
    main thread and every thread started after it, and waits for them on a thread of its own,
    which hands each one to the app as a quit request on the message thread. A signal that comes
    when no message loop can take it (before the app has started) ends the process as the signal
    itself would.
*/
class QuitSignalWatcher final
{
public:
    QuitSignalWatcher();

    /** Stops the waiting thread. */
    ~QuitSignalWatcher();

    QuitSignalWatcher (const QuitSignalWatcher&) = delete;
    QuitSignalWatcher& operator= (const QuitSignalWatcher&) = delete;

private:
    void waitForSignals();

    sigset_t signals {};
    std::atomic<bool> stopping { false };
    std::thread waiter;
};
