/*
 * Runs the built tool or any command through the shell and captures its exit status and output,
 * and writes and reads WAV files through JUCE. runCommand quotes each argument, sends stdout and
 * stderr to temporary files and reads them back once the command ends. ScratchFolder gives each
 * test a uniquely named temporary folder, which is deleted with its contents when the object is
 * destroyed.
 */
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

#if __has_include(<juce_audio_formats/format/juce_AudioFormatWriterOptions.h>)
// Picks the writer API by whether JUCE provides the writer options header.
#    define VELTRANE_HAS_WRITER_OPTIONS 1
#else
#    define VELTRANE_HAS_WRITER_OPTIONS 0
#endif

namespace veltrane::test
{

namespace
{
    // Wraps text in single quotes for the shell; each embedded quote closes, escapes and reopens
    // the quoting, so it's becomes 'it'\''s'.
    juce::String shellQuoted (const juce::String& text)
    {
        return "'" + text.replace ("'", "'\\''") + "'";
    }
} // namespace

ToolResult runTool (const juce::StringArray& arguments)
{
    juce::StringArray commandLine { VELTRANE_TOOL_PATH };
    commandLine.addArray (arguments);
    return runCommand (commandLine);
}

ToolResult runCommand (const juce::StringArray& commandLine)
{
    const auto out = juce::File::createTempFile (".out");
    const auto err = juce::File::createTempFile (".err");

    juce::StringArray quoted;

    for (const auto& argument : commandLine)
        quoted.add (shellQuoted (argument));

    auto command = quoted.joinIntoString (" ");
    // Stdin comes from /dev/null, so a command that reads input gets end of file instead of
    // waiting.
    command << " >" << shellQuoted (out.getFullPathName()) << " 2>" << shellQuoted (err.getFullPathName()) << " </dev/null";

    const auto status = std::system (command.toRawUTF8());

    ToolResult result;
    // The status is -1 when the command did not exit normally, as when a signal ended it.
    result.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.standardOutput = out.loadFileAsString();
    result.standardError = err.loadFileAsString();
    out.deleteFile();
    err.deleteFile();
    return result;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitsPerSample)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk()) << file.getFullPathName();

    juce::WavAudioFormat wav;
#if VELTRANE_HAS_WRITER_OPTIONS
    std::unique_ptr<juce::OutputStream> output (std::move (stream));
    auto writer = wav.createWriterFor (output, juce::AudioFormatWriterOptions()
                                                   .withSampleRate (sampleRate)
                                                   .withNumChannels (samples.getNumChannels())
                                                   .withBitsPerSample (bitsPerSample)
                                                   .withSampleFormat (bitsPerSample == 32 ? juce::AudioFormatWriterOptions::SampleFormat::floatingPoint
                                                                                          : juce::AudioFormatWriterOptions::SampleFormat::integral));
#else
    // The stream passes to the writer only when a writer is made, so it is released only then;
    // otherwise the unique_ptr deletes it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(),
                                                                          bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release();
#endif

    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

WavContents readWav (const juce::File& file)
{
    WavContents contents;
    juce::WavAudioFormat wav;
    // The reader is told to delete the stream if it cannot open it, so a failed open leaves
    // nothing behind.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

    EXPECT_NE (reader, nullptr) << file.getFullPathName();

    if (reader == nullptr)
        return contents;

    // The buffer is sized to the whole file and filled in one read.
    contents.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&contents.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = (int) reader->bitsPerSample;
    contents.isFloatingPoint = reader->usesFloatingPointData;
    return contents;
}

// The random UUID keeps the folders of separate tests and runs apart.
ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veltrane-tool-test-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

juce::StringArray ScratchFolder::listFiles() const
{
    juce::StringArray names;

    // Lists files and subfolders at the top level only; the names are then sorted
    // case-sensitively.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

} // namespace veltrane::test
