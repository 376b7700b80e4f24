// An audio file's format as libsndfile codes it, and what `veltrane render` makes of it: which
// formats it reads, which it writes for each, and their names.

#pragma once

#include <juce_core/juce_core.h>

namespace veltrane::cli
{

/**
    An audio file's format as libsndfile codes it (container, sample format and byte order), and
    what `veltrane render` makes of it: which formats it reads, which format it writes for each,
    and the names the user reads.

    The render reads WAV (also WAVE_FORMAT_EXTENSIBLE), RF64, Wave64 and AIFF holding 8 to
    32-bit integer or 32/64-bit float samples, FLAC of 8 to 24 bits, Ogg Vorbis, Opus and MP3.
    It writes the input's container and sample format, with two exceptions: 32-bit integer
    samples are written as 32-bit float (the processing runs in single precision), and a format
    that the libsndfile the program runs with cannot write becomes 24-bit FLAC.
*/
class SoundFileFormat final
{
public:
    SoundFileFormat() = default;

    /** A libsndfile format code (SF_INFO::format). */
    explicit SoundFileFormat (int libsndfileFormat) noexcept
        : code (libsndfileFormat)
    {
    }

    int getCode() const noexcept { return code; }
    int getContainer() const noexcept;
    int getSampleFormat() const noexcept;

    bool operator== (const SoundFileFormat& other) const noexcept { return code == other.code; }
    bool operator!= (const SoundFileFormat& other) const noexcept { return code != other.code; }

    /** Why the render does not take a file in this format, as the end of a sentence that starts
        with the file's name ("holds IMA ADPCM samples, which ..."), or empty when it does.
    */
    juce::String whyNotRendered() const;

    /** Whether the samples are stored as whole numbers without loss (PCM and FLAC): such files
        are read and written as 32-bit integers, converted to and from floating point as JUCE's
        audio readers and writers do, and samples beyond full scale are clipped on the way out.
    */
    bool isInteger() const noexcept;

    /** Whether the samples go through a lossy codec (Vorbis, Opus, MP3). */
    bool isLossy() const noexcept;

    /** Whether the container can carry a Broadcast WAV (bext) chunk. */
    bool canCarryBroadcastInfo() const noexcept;

    /** The format the render writes for an input in this format, and why it is another one
        when it is (empty otherwise).
    */
    struct Output;
    Output chooseOutput (int sampleRate, int numChannels) const;

    /** "WAV", "RF64", "FLAC", "Ogg Vorbis", "Opus", "MP3" ... */
    juce::String getContainerName() const;

    /** "24-bit", "32-bit float" for PCM and FLAC; empty for the lossy codecs. */
    juce::String getSampleFormatName() const;

    /** The container and its sample format: "FLAC 24-bit", "WAV 32-bit float", "MP3". */
    juce::String describe() const;

    /** The usual file name extension of the container, without the dot: "wav", "flac". */
    juce::String getUsualExtension() const;

    /** Whether a file of this name may hold this format: its extension names this container, or
        none that the render knows (out.flac suits FLAC, out.wav does not, out.tmp suits any).
    */
    bool suitsFileName (const juce::File& file) const;

private:
    juce::StringArray getExtensions() const;

    int code = 0;
};

struct SoundFileFormat::Output
{
    SoundFileFormat format;
    juce::String reason;
};

} // namespace veltrane::cli
