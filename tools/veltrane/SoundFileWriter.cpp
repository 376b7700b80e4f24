// The writing, metadata, reading back and committing of an output audio file: see
// SoundFileWriter.h.

#include "SoundFileWriter.h"
#include "CommandError.h"
#include "PendingFile.h"

#include <limits>

namespace veltrane::cli
{

namespace
{
    /** A sample as JUCE's audio writers hand it to an integer format: clipped to full scale and
        rounded to a 32-bit integer; the format keeps its top bits.
    */
    int toInteger (float sample) noexcept
    {
        const auto value = (double) sample;

        if (value <= -1.0)
            return std::numeric_limits<int>::min();

        if (value >= 1.0)
            return std::numeric_limits<int>::max();

        return juce::roundToInt (std::numeric_limits<int>::max() * value);
    }

    /** The loudness fields of a bext chunk (version 2 on) when they are not known. */
    constexpr int16_t loudnessNotMeasured = 0x7fff;
} // namespace

SoundFileWriter::SoundFileWriter (const juce::File& targetFile, SoundFileFormat formatToWrite, int rate, int channels,
                                  const SoundFileReader::Metadata& metadata)
    : target (targetFile)
    , format (formatToWrite)
    , sampleRate (rate)
    , numChannels (channels)
{
    PendingFile::checkWritable (target);

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);

    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = numChannels;
    info.format = format.getCode();
    handle.reset (sf_open (temporary->getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info));

    if (handle == nullptr)
        throw CommandError ("cannot write " + format.describe() + " to " + target.getFullPathName() + ": " + juce::String (sf_strerror (nullptr)).trim());

    if (format.isLossy())
    {
        double highestQuality = 0.0;

        if (sf_command (handle.get(), SFC_SET_COMPRESSION_LEVEL, &highestQuality, sizeof (highestQuality)) != SF_TRUE)
            throw CommandError ("cannot set the quality of " + format.describe() + " for " + target.getFullPathName() + ": " + juce::String (sf_strerror (handle.get())).trim());
    }

    applyMetadata (metadata);
}

SoundFileWriter::~SoundFileWriter()
{
    // Close the file before the temporary file deletes itself.
    handle.reset();
    temporary.reset();
}

void SoundFileWriter::applyMetadata (const SoundFileReader::Metadata& metadata)
{
    if (metadata.broadcastInfo.has_value() && format.canCarryBroadcastInfo())
    {
        auto broadcastInfo = *metadata.broadcastInfo;

        // The loudness of the input says nothing about the rendered audio. libsndfile writes
        // version 2 of the chunk, which has these fields, whatever version the input had; it also
        // adds a line for the new file to the coding history.
        broadcastInfo.loudness_value = loudnessNotMeasured;
        broadcastInfo.loudness_range = loudnessNotMeasured;
        broadcastInfo.max_true_peak_level = loudnessNotMeasured;
        broadcastInfo.max_momentary_loudness = loudnessNotMeasured;
        broadcastInfo.max_shortterm_loudness = loudnessNotMeasured;

        if (sf_command (handle.get(), SFC_SET_BROADCAST_INFO, &broadcastInfo, sizeof (broadcastInfo)) != SF_TRUE)
            throw CommandError ("cannot write the broadcast (bext) chunk of " + target.getFullPathName() + ": " + juce::String (sf_strerror (handle.get())).trim());
    }

    // Not every container has a place for every tag; those without are left out.
    for (const auto& [type, text] : metadata.strings)
        sf_set_string (handle.get(), type, text.toRawUTF8());
}

void SoundFileWriter::write (const juce::AudioBuffer<float>& source, int numFrames)
{
    jassert (source.getNumChannels() == numChannels && numFrames <= source.getNumSamples());

    const auto numSamples = (size_t) numFrames * (size_t) numChannels;
    sf_count_t written = 0;

    if (format.isInteger())
    {
        interleavedIntegers.resize (numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = source.getReadPointer (channel);

            for (int i = 0; i < numFrames; ++i)
            {
                if (std::abs (samples[i]) > 1.0f)
                    ++numClippedSamples;

                interleavedIntegers[(size_t) (i * numChannels + channel)] = toInteger (samples[i]);
            }
        }

        written = sf_writef_int (handle.get(), interleavedIntegers.data(), numFrames);
    }
    else
    {
        interleavedFloats.resize (numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = source.getReadPointer (channel);

            for (int i = 0; i < numFrames; ++i)
                interleavedFloats[(size_t) (i * numChannels + channel)] = samples[i];
        }

        written = sf_writef_float (handle.get(), interleavedFloats.data(), numFrames);
    }

    if (written != numFrames)
        throw CommandError ("cannot write " + target.getFullPathName() + ": " + juce::String (sf_strerror (handle.get())).trim() + " (is the disk full?)");

    numFramesWritten += numFrames;
}

void SoundFileWriter::commit()
{
    // Closing writes the final header and, for the codecs, the last packets.
    const auto status = sf_close (handle.release());

    if (status != SF_ERR_NO_ERROR)
        throw CommandError ("cannot write " + target.getFullPathName() + ": " + juce::String (sf_error_number (status)).trim());

    checkWrittenFile();

    if (! temporary->overwriteTargetFileWithTemporary())
        throw CommandError ("cannot replace " + target.getFullPathName());
}

void SoundFileWriter::checkWrittenFile() const
{
    SF_INFO info {};
    std::unique_ptr<SNDFILE, Closer> written (sf_open (temporary->getFile().getFullPathName().toRawUTF8(), SFM_READ, &info));

    const auto failure = [this] (const juce::String& what)
    { return CommandError ("cannot write " + target.getFullPathName() + ": the " + format.describe() + " file written " + what); };

    if (written == nullptr)
        throw failure ("cannot be read back");

    if (info.channels != numChannels || info.samplerate != sampleRate || (info.format & SF_FORMAT_TYPEMASK) != format.getContainer())
        throw failure ("reads back as " + SoundFileFormat (info.format).describe() + ", " + juce::String (info.channels) + " channels at " + juce::String (info.samplerate) + " Hz");

    if (info.frames != numFramesWritten)
        throw failure ("reads back with " + juce::String (info.frames) + " of the " + juce::String (numFramesWritten) + " frames written");
}

} // namespace veltrane::cli
