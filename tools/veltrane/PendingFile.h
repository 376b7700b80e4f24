// A file a veltrane command writes in two steps, to a temporary file and then over the
// target, so that a failed command leaves the target as it was.

#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace veltrane::cli
{

/**
    A file that is written in two steps: write() puts the data in a temporary file beside the
    target, commit() moves it over the target. Until commit() an existing file at the target is
    untouched, and an uncommitted temporary file is removed when this object goes.

    The target is checked when this object is made, so a command can refuse an output it could
    not write before it starts its work. Failures throw a CommandError.
*/
class PendingFile final
{
public:
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    /** Throws if `target` is a folder, a read-only file or in a folder that does not exist. */
    static void checkWritable (const juce::File& target);

    /** Writes the data to the temporary file. */
    void write (const void* data, size_t numBytes);
    void write (const juce::MemoryBlock& data) { write (data.getData(), data.getSize()); }
    void write (const juce::String& text) { write (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    /** Moves the written data over the target. */
    void commit();

    const juce::File& getTarget() const noexcept { return target; }

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    bool written = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

} // namespace veltrane::cli
