// The checks, temporary file and final move of a file written in two steps: see
// PendingFile.h.

#include "PendingFile.h"
#include "CommandError.h"

namespace veltrane::cli
{

void PendingFile::checkWritable (const juce::File& target)
{
    const auto path = target.getFullPathName();

    // Tested first, so a folder at the target is reported as a folder rather than as a read-only
    // file.
    if (target.isDirectory())
        throw CommandError ("cannot write " + path + ": it is a folder");

    if (! target.getParentDirectory().isDirectory())
        throw CommandError ("cannot write " + path + ": folder " + target.getParentDirectory().getFullPathName() + " does not exist");

    if (target.existsAsFile() && ! target.hasWriteAccess())
        throw CommandError ("cannot write " + path + ": the existing file is read-only");
}

PendingFile::PendingFile (const juce::File& targetFile)
    : target (targetFile)
{
    checkWritable (target);
    // Hidden and in the target's own folder, so the final move stays within that folder.
    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);

    // Creating the temporary file now proves that the folder can be written.
    juce::FileOutputStream probe (temporary->getFile());

    // The probe closes at the end of the constructor, leaving an empty temporary file behind.
    if (probe.failedToOpen())
        throw CommandError ("cannot write " + target.getFullPathName() + ": " + probe.getStatus().getErrorMessage());
}

PendingFile::~PendingFile() = default;

void PendingFile::write (const void* data, size_t numBytes)
{
    juce::FileOutputStream stream (temporary->getFile());

    if (stream.failedToOpen())
        throw CommandError ("cannot write " + target.getFullPathName() + ": " + stream.getStatus().getErrorMessage());

    // A FileOutputStream opens at the file's end; going back to 0 and truncating makes each
    // write() replace the previous data rather than append to it.
    stream.setPosition (0);
    stream.truncate();

    if (! stream.write (data, numBytes))
        throw CommandError ("cannot write " + target.getFullPathName() + " (is the disk full?)");

    stream.flush();

    if (stream.getStatus().failed())
        throw CommandError ("cannot write " + target.getFullPathName() + ": " + stream.getStatus().getErrorMessage());

    written = true;
}

void PendingFile::commit()
{
    // The assertion catches a commit() with no write() only in debug builds; a release build would
    // move the empty temporary file over the target.
    jassert (written);

    if (! temporary->overwriteTargetFileWithTemporary())
        throw CommandError ("cannot replace " + target.getFullPathName());
}

} // namespace veltrane::cli
