// An audio file opened for reading through libsndfile and checked for everything a render
// needs.

#pragma once

#include "SoundFileFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <sndfile.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace veltrane::cli
{

/**
    An audio file opened for reading through libsndfile and checked for everything the render
    needs: that it exists and is readable, that it is in a format the render takes (see
    SoundFileFormat), mono or stereo, at a sample rate from 8 kHz to 384 kHz, and of a length
    that can be read. An MP3's length is counted by decoding it, as its header may only estimate
    it. Failures throw a CommandError that names the file.

    Integer samples (PCM, FLAC) are read as 32-bit integers and scaled to floating point as
    JUCE's readers scale them, so that a WAV file gives the samples it gave before the program
    read through libsndfile.

    libsndfile keeps the error of a failed open in one place for the whole process: open files
    from one thread only. A file once opened may be read from any one thread at a time.
*/
class SoundFileReader final
{
public:
    /** What the render carries from the input to the output besides the samples. */
    struct Metadata
    {
        /** The Broadcast WAV (bext) chunk, when the file has one. */
        std::optional<SF_BROADCAST_INFO> broadcastInfo;

        /** The text tags (SF_STR_TITLE ...) with their values. */
        std::vector<std::pair<int, juce::String>> strings;
    };

    explicit SoundFileReader (const juce::File& file);
    ~SoundFileReader();

    const juce::File& getFile() const noexcept { return file; }
    SoundFileFormat getFormat() const noexcept { return SoundFileFormat (info.format); }
    int getSampleRate() const noexcept { return info.samplerate; }
    int getNumChannels() const noexcept { return info.channels; }
    juce::int64 getNumFrames() const noexcept { return numFrames; }
    const Metadata& getMetadata() const noexcept { return metadata; }

    /** A short description such as "FLAC 24-bit, stereo, 48000 Hz". */
    juce::String describeFormat() const;

    /** Reads the next `numFramesToRead` frames into the start of `destination`; throws when the
        file ends before them or cannot be decoded.
    */
    void read (juce::AudioBuffer<float>& destination, int numFramesToRead);

private:
    struct Closer
    {
        void operator() (SNDFILE* handleToClose) const noexcept { sf_close (handleToClose); }
    };

    void open();
    juce::int64 countFramesByDecoding();

    juce::File file;
    std::unique_ptr<SNDFILE, Closer> handle;
    SF_INFO info {};
    juce::int64 numFrames = 0;
    juce::int64 position = 0;
    Metadata metadata;
    std::vector<int> interleavedIntegers;
    std::vector<int> channelIntegers;
    std::vector<float> interleavedFloats;

    JUCE_DECLARE_NON_COPYABLE (SoundFileReader)
};

} // namespace veltrane::cli
