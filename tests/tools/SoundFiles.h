#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <sndfile.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace veltrane::test
{

/** An audio file as libsndfile reads it back: its format and every sample. */
struct SoundFileContents
{
    int format = 0; // SF_INFO::format
    int sampleRate = 0;
    int numChannels = 0;
    juce::int64 numFrames = 0;

    /** Interleaved, as doubles: every integer and float sample is exact in double precision. */
    std::vector<double> samples;

    std::optional<SF_BROADCAST_INFO> broadcastInfo;
    std::map<int, juce::String> strings;

    int getContainer() const noexcept { return format & SF_FORMAT_TYPEMASK; }
    int getSampleFormat() const noexcept { return format & SF_FORMAT_SUBMASK; }
    double getSample (int channel, juce::int64 frame) const { return samples[(size_t) (frame * numChannels + channel)]; }
};

/** Reads a file with libsndfile; fails the current test if it cannot. */
SoundFileContents readSoundFile (const juce::File& file);

/** Called on a file opened for writing before its first sample, to add metadata. */
using BeforeSamples = std::function<void (SNDFILE*)>;

/** Writes `samples` in a libsndfile format (SF_FORMAT_FLAC | SF_FORMAT_PCM_24 ...). */
void writeSoundFile (const juce::File& file, int format, const juce::AudioBuffer<float>& samples, int sampleRate,
                     const BeforeSamples& beforeSamples = {});

/** Writes the samples of `from` again, unchanged, into `to` in another format: as 32-bit
    integers for an integer `from`, else as doubles.
*/
void copySamples (const juce::File& from, const juce::File& to, int format);

/** Tones across the band with a little noise: content that any offset or change shows in. */
juce::AudioBuffer<float> makeMusicLikeSignal (int numChannels, int sampleRate, double seconds, float peak = 0.5f);

} // namespace veltrane::test
