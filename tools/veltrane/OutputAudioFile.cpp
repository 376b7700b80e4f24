/*
 * Writes a WAV file to a hidden temporary file beside the target and moves it over the target only
 * in commit(). The constructor checks the target, opens the temporary stream and hands it to a WAV
 * writer, keeping a raw pointer to the stream so commit() can flush it and read its status.
 * write() counts out-of-range samples for integer formats, then appends. commit() must come after
 * every write(), since it destroys the writer; the destructor destroys the writer before the
 * temporary file.
 */
#include "OutputAudioFile.h"
#include "CommandError.h"
#include "PendingFile.h"

#if __has_include(<juce_audio_formats/format/juce_AudioFormatWriterOptions.h>)
    // Selects the options-based createWriterFor where the installed JUCE provides it, else the
    // older overload below.
    #define VELTRANE_HAS_WRITER_OPTIONS 1
#else
    #define VELTRANE_HAS_WRITER_OPTIONS 0
#endif

namespace veltrane::cli
{

namespace
{
    std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int numChannels, int bitsPerSample)
    {
        juce::WavAudioFormat wav;

       #if VELTRANE_HAS_WRITER_OPTIONS
        // 32 bits is written as float and any other size as integers, the same test the
        // constructor uses for isFloatingPoint.
        const auto options = juce::AudioFormatWriterOptions()
                                 .withSampleRate (sampleRate)
                                 .withNumChannels (numChannels)
                                 .withBitsPerSample (bitsPerSample)
                                 .withSampleFormat (bitsPerSample == 32 ? juce::AudioFormatWriterOptions::SampleFormat::floatingPoint
                                                                        : juce::AudioFormatWriterOptions::SampleFormat::integral);
        return wav.createWriterFor (stream, options);
       #else
        // JUCE's WAV writer stores 32-bit samples as floating point.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                                              bitsPerSample, {}, 0));

        // Only a writer that was made takes the stream; on failure the unique_ptr still holds it
        // and deletes it on return.
        if (writer != nullptr)
            stream.release(); // now owned by the writer

        return writer;
       #endif
    }
} // namespace

OutputAudioFile::OutputAudioFile (const juce::File& targetFile, double sampleRate, int numChannels, int bitsPerSample)
    : target (targetFile), isFloatingPoint (bitsPerSample == 32)
{
    // Checked before any temporary file exists, so a folder or read-only target fails before a
    // long render starts.
    PendingFile::checkWritable (target);

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary->getFile());

    if (stream->failedToOpen())
        throw CommandError ("cannot write " + target.getFullPathName() + ": " + stream->getStatus().getErrorMessage());

    // Taken before the move, which empties `stream`; the writer owns the stream from here on, so
    // this pointer lives only as long as the writer.
    fileStream = stream.get();
    writer = createWavWriter (std::move (stream), sampleRate, numChannels, bitsPerSample);

    // A bit depth the WAV format cannot write, such as 12, gives no writer.
    if (writer == nullptr)
        throw CommandError ("cannot write a " + juce::String (bitsPerSample) + "-bit WAV file to " + target.getFullPathName());
}

OutputAudioFile::~OutputAudioFile()
{
    // Close the stream before the temporary file deletes itself.
    writer.reset();
    // Deletes the temporary file if commit() has not moved it over the target.
    temporary.reset();
}

void OutputAudioFile::write (const juce::AudioBuffer<float>& source, int numFrames)
{
    // Only integer formats clip: a sample of 1.5 adds one in 16-bit, while 32-bit float stores it
    // as it is.
    if (! isFloatingPoint)
        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            for (int i = 0; i < numFrames; ++i)
                if (std::abs (source.getSample (channel, i)) > 1.0f)
                    ++numClippedSamples;

    // The writer is gone after commit(), so every write() must come before it.
    if (! writer->writeFromAudioSampleBuffer (source, 0, numFrames))
        throw CommandError ("cannot write " + target.getFullPathName() + " (is the disk full?)");
}

void OutputAudioFile::commit()
{
    if (! writer->flush())
        throw CommandError ("cannot write " + target.getFullPathName() + " (is the disk full?)");

    // The writer's flush alone does not show whether the bytes reached the disk; the stream's
    // status does.
    fileStream->flush();

    if (fileStream->getStatus().failed())
        throw CommandError ("cannot write " + target.getFullPathName() + ": " + fileStream->getStatus().getErrorMessage());

    writer.reset(); // writes the final header and closes the file

    // Runs only once the writer and its stream are closed, so the complete file is what replaces
    // the target.
    if (! temporary->overwriteTargetFileWithTemporary())
        throw CommandError ("cannot replace " + target.getFullPathName());
}

} // namespace veltrane::cli
