// The opening, checking and reading of an input audio file through libsndfile: see
// SoundFileReader.h.

#include "SoundFileReader.h"
#include "CommandError.h"
#include "CommandLine.h"

namespace veltrane::cli
{

namespace
{
    /** How far an MP3's decoded length may fall short of the length its header gives before the
        file counts as cut short: two MPEG frames, the most a header without an exact count (no
        Xing or LAME tag) misjudges a whole file by.
    */
    constexpr juce::int64 mpegLengthSlack = 2 * 1152;
} // namespace

SoundFileReader::SoundFileReader (const juce::File& fileToRead)
    : file (fileToRead)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        throw CommandError ("cannot read " + path + ": it is a folder");

    if (! file.existsAsFile())
        throw CommandError ("cannot read " + path + ": no such file");

    {
        juce::FileInputStream probe (file);

        if (probe.failedToOpen())
            throw CommandError ("cannot read " + path + ": " + probe.getStatus().getErrorMessage());
    }

    open();

    const auto why = getFormat().whyNotRendered();

    if (why.isNotEmpty())
        throw CommandError (path + " " + why);

    if (info.channels < 1 || info.channels > 2)
        throw CommandError (path + " has " + juce::String (info.channels) + " channels; only mono and stereo files can be rendered");

    if (! (info.samplerate >= CommandLine::minSampleRate && info.samplerate <= CommandLine::maxSampleRate))
        throw CommandError (path + " has a sample rate of " + juce::String (info.samplerate) + " Hz; rates from 8000 to 384000 Hz can be rendered");

    if (info.frames < 0 || info.frames == SF_COUNT_MAX)
        throw CommandError (path + " has no readable length (is it cut short?)");

    numFrames = info.frames;

    if (getFormat().getContainer() == SF_FORMAT_MPEG)
    {
        const auto counted = countFramesByDecoding();

        if (counted + mpegLengthSlack < numFrames)
            throw CommandError (path + " ends after " + juce::String (counted) + " of the " + juce::String (numFrames) + " frames its header announces: it is cut short or damaged");

        numFrames = counted;
    }

    SF_BROADCAST_INFO broadcastInfo {};

    if (sf_command (handle.get(), SFC_GET_BROADCAST_INFO, &broadcastInfo, sizeof (broadcastInfo)) == SF_TRUE)
        metadata.broadcastInfo = broadcastInfo;

    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
    {
        // The program that wrote the input is not the one that writes the output.
        if (type == SF_STR_SOFTWARE)
            continue;

        if (const auto* text = sf_get_string (handle.get(), type); text != nullptr && *text != 0)
            metadata.strings.emplace_back (type, juce::String::fromUTF8 (text));
    }
}

SoundFileReader::~SoundFileReader() = default;

void SoundFileReader::open()
{
    handle.reset();
    info = {};
    handle.reset (sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info));

    if (handle == nullptr)
    {
        auto reason = juce::String (sf_strerror (nullptr)).trim();

        // libsndfile says so when its MPEG decoder finds no audio in a file it took for MPEG by
        // its name; the file does exist, as was checked before.
        if (reason.startsWith ("File does not exist"))
            reason = "no audio in a format libsndfile knows";

        throw CommandError (file.getFullPathName() + " is not an audio file veltrane can read (" + reason + ")");
    }
}

juce::int64 SoundFileReader::countFramesByDecoding()
{
    constexpr int chunk = 8192;
    std::vector<float> samples ((size_t) (chunk * info.channels));
    juce::int64 counted = 0;

    for (;;)
    {
        const auto got = sf_readf_float (handle.get(), samples.data(), chunk);

        if (got <= 0)
            break;

        counted += got;
    }

    if (sf_error (handle.get()) != SF_ERR_NO_ERROR)
        throw CommandError ("cannot read " + file.getFullPathName() + " at frame " + juce::String (counted) + ": " + juce::String (sf_strerror (handle.get())).trim());

    // Back to the start: a new decoder, rather than a seek, which MPEG decoders may only come near.
    open();
    return counted;
}

juce::String SoundFileReader::describeFormat() const
{
    return getFormat().describe() + ", " + (getNumChannels() == 1 ? "mono" : "stereo") + ", " + juce::String (getSampleRate()) + " Hz";
}

void SoundFileReader::read (juce::AudioBuffer<float>& destination, int numFramesToRead)
{
    jassert (destination.getNumChannels() == info.channels && numFramesToRead <= destination.getNumSamples());

    const auto numChannels = info.channels;
    const auto numSamples = (size_t) numFramesToRead * (size_t) numChannels;
    sf_count_t got = 0;

    if (getFormat().isInteger())
    {
        interleavedIntegers.resize (numSamples);
        channelIntegers.resize ((size_t) numFramesToRead);
        got = sf_readf_int (handle.get(), interleavedIntegers.data(), numFramesToRead);

        if (got == numFramesToRead)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                for (int i = 0; i < numFramesToRead; ++i)
                    channelIntegers[(size_t) i] = interleavedIntegers[(size_t) (i * numChannels + channel)];

                // The scale and rounding of JUCE's readers: full scale is 2^31.
                juce::FloatVectorOperations::convertFixedToFloat (destination.getWritePointer (channel), channelIntegers.data(),
                                                                  1.0f / (float) 0x7fffffff, numFramesToRead);
            }
        }
    }
    else
    {
        interleavedFloats.resize (numSamples);
        got = sf_readf_float (handle.get(), interleavedFloats.data(), numFramesToRead);

        if (got == numFramesToRead)
            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < numFramesToRead; ++i)
                    destination.setSample (channel, i, interleavedFloats[(size_t) (i * numChannels + channel)]);
    }

    if (got != numFramesToRead)
    {
        const auto at = position + std::max<sf_count_t> (got, 0);

        if (sf_error (handle.get()) != SF_ERR_NO_ERROR)
            throw CommandError ("cannot read " + file.getFullPathName() + " at frame " + juce::String (at) + ": " + juce::String (sf_strerror (handle.get())).trim());

        throw CommandError (file.getFullPathName() + " ends after " + juce::String (at) + " of the " + juce::String (numFrames) + " frames its header announces: it is cut short or damaged");
    }

    position += numFramesToRead;
}

} // namespace veltrane::cli
