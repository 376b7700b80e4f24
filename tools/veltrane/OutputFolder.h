// The folder a veltrane command writes its files into, made when needed and removed again
// when the command fails before writing anything there.

#pragma once

#include <juce_core/juce_core.h>

namespace veltrane::cli
{

/**
    The folder a command writes its files into: made when it does not exist yet, and removed
    again when the command fails before it has written anything there, so that a failed run
    leaves no empty folder behind. A folder that existed before is never removed.

    Failures throw a CommandError.
*/
class OutputFolder final
{
public:
    /** Makes the folder if needed; throws when `folder` is a file or cannot be made. `what`
        names the outputs in the message ("the guide").
    */
    OutputFolder (const juce::File& folder, const juce::String& what);

    /** Removes the folder if this object made it, keep() was not called and it holds nothing. */
    ~OutputFolder();

    /** Says that the command has written its files: the folder stays. */
    void keep() noexcept { kept = true; }

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;
    bool created = false, kept = false;

    JUCE_DECLARE_NON_COPYABLE (OutputFolder)
};

} // namespace veltrane::cli
