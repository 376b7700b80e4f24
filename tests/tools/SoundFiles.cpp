/*
 * Test helpers around libsndfile: writing a JUCE buffer in any libsndfile format, reading a file
 * back as interleaved doubles with its format, length, broadcast chunk and strings, and copying
 * one file's samples into another format. Each open file sits in a handle that closes it when the
 * handle goes out of scope. Failures are reported through GoogleTest, so these calls belong inside
 * a test.
 */
#include "SoundFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace veltrane::test
{

namespace
{
    struct Closer
    {
        void operator() (SNDFILE* handle) const noexcept { sf_close (handle); }
    };

    using Handle = std::unique_ptr<SNDFILE, Closer>;

    // True only for the PCM integer sub-formats; the container bits are masked off first.
    bool isInteger (int format)
    {
        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
            case SF_FORMAT_PCM_16:
            case SF_FORMAT_PCM_24:
            case SF_FORMAT_PCM_32:
                return true;
            default:
                return false;
        }
    }
} // namespace

SoundFileContents readSoundFile (const juce::File& file)
{
    SoundFileContents contents;
    SF_INFO info {};
    Handle handle (sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info));
    // EXPECT rather than ASSERT lets the function still return empty contents; sf_strerror with
    // null gives the reason the open failed.
    EXPECT_NE (handle, nullptr) << file.getFullPathName() << ": " << sf_strerror (nullptr);

    if (handle == nullptr)
        return contents;

    contents.format = info.format;
    contents.sampleRate = info.samplerate;
    contents.numChannels = info.channels;

    // The frames there are, whatever the header says.
    std::vector<double> block ((size_t) (4096 * info.channels));

    // Reads 4096 frames at a time until libsndfile returns 0 or less, keeping only got × channels
    // values: a stereo file of 10000 frames reads 4096, 4096 and 1808 frames and ends with 20000
    // samples.
    for (;;)
    {
        const auto got = sf_readf_double (handle.get(), block.data(), 4096);

        if (got <= 0)
            break;

        contents.samples.insert (contents.samples.end(), block.begin(), block.begin() + got * info.channels);
        contents.numFrames += got;
    }

    EXPECT_EQ (sf_error (handle.get()), SF_ERR_NO_ERROR) << file.getFullPathName() << ": " << sf_strerror (handle.get());
    EXPECT_EQ (contents.numFrames, info.frames) << file.getFullPathName() << ": the header gives another length";

    SF_BROADCAST_INFO broadcastInfo {};

    // Set only when the file has a broadcast chunk; otherwise the optional stays empty.
    if (sf_command (handle.get(), SFC_GET_BROADCAST_INFO, &broadcastInfo, sizeof (broadcastInfo)) == SF_TRUE)
        contents.broadcastInfo = broadcastInfo;

    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const auto* text = sf_get_string (handle.get(), type))
            contents.strings[type] = juce::String::fromUTF8 (text);

    return contents;
}

void writeSoundFile (const juce::File& file, int format, const juce::AudioBuffer<float>& samples, int sampleRate, const BeforeSamples& beforeSamples)
{
    file.deleteFile();

    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = samples.getNumChannels();
    info.format = format;
    Handle handle (sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info));
    ASSERT_NE (handle, nullptr) << file.getFullPathName() << ": " << sf_strerror (nullptr);

    // Runs before any sample is written, so metadata can still be set.
    if (beforeSamples)
        beforeSamples (handle.get());

    std::vector<float> interleaved ((size_t) (samples.getNumSamples() * samples.getNumChannels()));

    // Channel c of frame i goes to i × channels + c: with two channels, frame 3 of channel 1 lands
    // at index 7.
    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            interleaved[(size_t) (i * samples.getNumChannels() + channel)] = samples.getSample (channel, i);

    ASSERT_EQ (sf_writef_float (handle.get(), interleaved.data(), samples.getNumSamples()), samples.getNumSamples()) << sf_strerror (handle.get());
    // release() makes this the only sf_close, so its result can be checked.
    ASSERT_EQ (sf_close (handle.release()), SF_ERR_NO_ERROR) << file.getFullPathName();
}

void copySamples (const juce::File& from, const juce::File& to, int format)
{
    to.deleteFile();

    SF_INFO in {};
    Handle source (sf_open (from.getFullPathName().toRawUTF8(), SFM_READ, &in));
    ASSERT_NE (source, nullptr) << from.getFullPathName() << ": " << sf_strerror (nullptr);

    SF_INFO out {};
    out.samplerate = in.samplerate;
    out.channels = in.channels;
    out.format = format;
    Handle destination (sf_open (to.getFullPathName().toRawUTF8(), SFM_WRITE, &out));
    ASSERT_NE (destination, nullptr) << to.getFullPathName() << ": " << sf_strerror (nullptr);

    // Chosen once from the source's sub-format; the loop then writes exactly the frames that each
    // read returned.
    const auto asIntegers = isInteger (in.format);
    std::vector<int> integers ((size_t) (4096 * in.channels));
    std::vector<double> doubles ((size_t) (4096 * in.channels));

    for (;;)
    {
        const auto got = asIntegers ? sf_readf_int (source.get(), integers.data(), 4096) : sf_readf_double (source.get(), doubles.data(), 4096);

        if (got <= 0)
            break;

        const auto put = asIntegers ? sf_writef_int (destination.get(), integers.data(), got) : sf_writef_double (destination.get(), doubles.data(), got);
        ASSERT_EQ (put, got) << sf_strerror (destination.get());
    }

    ASSERT_EQ (sf_close (destination.release()), SF_ERR_NO_ERROR) << to.getFullPathName();
}

juce::AudioBuffer<float> makeMusicLikeSignal (int numChannels, int sampleRate, double seconds, float peak)
{
    const auto numFrames = (int) std::lround (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    // A fixed seed makes every call give the same buffer.
    juce::Random random (20240611);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const auto t = (double) i / sampleRate;
            // A linear ramp over the first and last 10 ms: at t = 5 ms the fade is 0.5.
            const auto fade = std::min (1.0, std::min (t, seconds - t) / 0.01);
            auto sample = 0.0;

            // Each tone is scaled by 1/5 so their sum stays within ±1; the frequencies rise 11 Hz
            // per channel index, so the channels differ.
            for (const auto frequency : { 110.0, 440.0, 1250.0, 3100.0, 7000.0 })
                sample += std::sin (juce::MathConstants<double>::twoPi * (frequency + 11.0 * channel) * t) / 5.0;

            sample += 0.1 * (random.nextDouble() * 2.0 - 1.0);
            buffer.setSample (channel, i, (float) (fade * sample));
        }
    }

    const auto magnitude = buffer.getMagnitude (0, numFrames);

    // Scales the largest absolute sample to peak: a maximum of 1.04 with peak 0.5 gives a gain of
    // about 0.48. A silent buffer is left alone.
    if (magnitude > 0.0f)
        buffer.applyGain (peak / magnitude);

    return buffer;
}

} // namespace veltrane::test
