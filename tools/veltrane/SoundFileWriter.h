// An audio file written through libsndfile to a temporary file, which replaces the target
// only once it has been read back whole.

#pragma once

#include "SoundFileFormat.h"
#include "SoundFileReader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <sndfile.h>

#include <memory>
#include <vector>

namespace veltrane::cli
{

/**
    An audio file written safely through libsndfile: the samples go to a temporary file beside
    the target, which replaces the target only in commit(), once the finished file has been read
    back and found whole. Until then, and if anything fails, an existing file at the target is
    left as it was, and the temporary file is removed when this object goes.

    The target is checked when this object is made (a folder, a read-only file, a missing or
    read-only folder), so that a long render does not run only to fail at the end. Failures
    throw a CommandError.

    Integer formats (PCM, FLAC) get their samples as JUCE's writers make them: clipped to full
    scale and rounded to 32-bit integers, from which libsndfile keeps the top bits. Lossy
    formats are encoded at the codec's highest quality, so that a render adds as little coding
    loss as it can.

    Make and commit writers on one thread (libsndfile keeps the error of a failed open in one
    place for the whole process); write() may run on any one thread at a time.
*/
class SoundFileWriter final
{
public:
    /** Opens the temporary file for `numChannels` at `sampleRate` in `format`, with the metadata
        of the input (the bext chunk where the container has one, and the text tags).
    */
    SoundFileWriter (const juce::File& target, SoundFileFormat format, int sampleRate, int numChannels,
                     const SoundFileReader::Metadata& metadata = {});
    ~SoundFileWriter();

    /** Appends the first `numFrames` frames of `source`. */
    void write (const juce::AudioBuffer<float>& source, int numFrames);

    /** Finishes the file, reads it back and moves it over the target. */
    void commit();

    const juce::File& getTarget() const noexcept { return target; }
    SoundFileFormat getFormat() const noexcept { return format; }

    /** The number of samples written so far that were clipped to the integer format's range. */
    juce::int64 getNumClippedSamples() const noexcept { return numClippedSamples; }

private:
    struct Closer
    {
        void operator() (SNDFILE* handleToClose) const noexcept { sf_close (handleToClose); }
    };

    void applyMetadata (const SoundFileReader::Metadata& metadata);
    void checkWrittenFile() const;

    juce::File target;
    SoundFileFormat format;
    int sampleRate;
    int numChannels;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<SNDFILE, Closer> handle;
    juce::int64 numFramesWritten = 0;
    juce::int64 numClippedSamples = 0;
    std::vector<int> interleavedIntegers;
    std::vector<float> interleavedFloats;

    JUCE_DECLARE_NON_COPYABLE (SoundFileWriter)
};

} // namespace veltrane::cli
