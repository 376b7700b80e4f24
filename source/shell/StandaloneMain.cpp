// The standalone app's main(): JUCE's standalone app, which an interrupt or a termination
// request quits as closing its window does.

#include "shell/QuitSignalWatcher.h"

#include <juce_events/juce_events.h>

/** JUCE's standalone app, which the framework's standalone wrapper defines. */
juce::JUCEApplicationBase* juce_CreateApplication();

/** The standalone app's entry: JUCE's standalone app, which an interrupt or a termination request
    quits as closing its window does. */
int main (int argc, char* argv[])
{
    const QuitSignalWatcher quitSignalWatcher;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
