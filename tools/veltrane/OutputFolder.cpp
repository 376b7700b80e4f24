// The folder a command writes its files into (see OutputFolder.h).

#include "OutputFolder.h"
#include "CommandError.h"

namespace veltrane::cli
{

OutputFolder::OutputFolder (const juce::File& folderToUse, const juce::String& what)
    : folder (folderToUse)
{
    if (folder.existsAsFile())
        throw CommandError ("cannot write " + what + " into " + folder.getFullPathName() + ": it is a file");

    if (folder.isDirectory())
        return;

    if (! folder.createDirectory() || ! folder.isDirectory())
        throw CommandError ("cannot create the folder " + folder.getFullPathName());

    created = true;
}

OutputFolder::~OutputFolder()
{
    // The outputs' temporary files are gone by now (see PendingFile); hidden files count too.
    if (created && ! kept && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        folder.deleteFile(); // (an empty folder)
}

} // namespace veltrane::cli
