#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace veltrane::cli
{

/**
    A WAV file written safely: the samples go to a temporary file beside the target, which
    replaces the target only in commit(). Until then, and if anything fails, an existing file
    at the target is left as it was, and the temporary file is removed when this object goes.

    The target is checked when this object is made (a folder, a read-only file, a missing or
    read-only folder), so that a long render does not run only to fail at the end. Failures
    throw a CommandError.
*/
class OutputAudioFile final
{
public:
    /** Opens the temporary file for `numChannels` at `sampleRate`, in the given sample format:
        8, 16 or 24-bit integer, or 32-bit float.
    */
    OutputAudioFile (const juce::File& target, double sampleRate, int numChannels, int bitsPerSample);
    ~OutputAudioFile();

    /** Appends the first `numFrames` frames of `source`. */
    void write (const juce::AudioBuffer<float>& source, int numFrames);

    /** Finishes the file and moves it over the target. */
    void commit();

    /** The number of samples written so far that were clipped to the integer format's range. */
    juce::int64 getNumClippedSamples() const noexcept { return numClippedSamples; }

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* fileStream = nullptr; // owned by the writer
    bool isFloatingPoint;
    juce::int64 numClippedSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (OutputAudioFile)
};

} // namespace veltrane::cli
