#pragma once

#include <juce_core/juce_core.h>

namespace veltrane::test
{

/**
    Switches the whole process (LC_ALL) to a German locale, whose decimal separator is a comma,
    built from the system's locale sources into a scratch folder; back to "C" when it goes.
    For tests that texts and numbers read the same whatever the locale of a host's process.
*/
class ScopedCommaLocale final
{
public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();

    /** Whether the process runs in the comma locale now; why not when it does not. */
    bool isActive() const noexcept { return active; }
    const juce::String& getProblem() const noexcept { return problem; }

private:
    juce::File folder;
    bool active = false;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (ScopedCommaLocale)
};

} // namespace veltrane::test
