// The formats `veltrane render` reads and writes, their names and file name extensions: see
// SoundFileFormat.h.

#include "SoundFileFormat.h"

#include <sndfile.h>

namespace veltrane::cli
{

namespace
{
    bool isPcmContainer (int container)
    {
        return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64 || container == SF_FORMAT_W64 || container == SF_FORMAT_AIFF;
    }

    bool isPcmSampleFormat (int sampleFormat)
    {
        switch (sampleFormat)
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

    /** libsndfile's own name of a container or sample format ("IMA ADPCM", "CAF (Apple Core Audio File)"). */
    juce::String getLibraryName (int format)
    {
        SF_FORMAT_INFO info {};
        info.format = format;

        if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name != nullptr)
            return juce::String::fromUTF8 (info.name);

        return "format 0x" + juce::String::toHexString (format);
    }

    bool canWrite (int format, int sampleRate, int numChannels)
    {
        SF_INFO info {};
        info.samplerate = sampleRate;
        info.channels = numChannels;
        info.format = format;
        return sf_format_check (&info) != 0;
    }

    constexpr auto renderedFormats = "WAV, RF64, Wave64 and AIFF with 8 to 32-bit integer or 32/64-bit float samples, "
                                     "FLAC, Ogg Vorbis, Opus and MP3 (MPEG layer III)";
} // namespace

int SoundFileFormat::getContainer() const noexcept
{
    return code & SF_FORMAT_TYPEMASK;
}

int SoundFileFormat::getSampleFormat() const noexcept
{
    return code & SF_FORMAT_SUBMASK;
}

juce::String SoundFileFormat::whyNotRendered() const
{
    const auto container = getContainer();
    const auto sampleFormat = getSampleFormat();

    if (isPcmContainer (container))
    {
        if (isPcmSampleFormat (sampleFormat) || sampleFormat == SF_FORMAT_FLOAT || sampleFormat == SF_FORMAT_DOUBLE)
            return {};

        return "holds " + getLibraryName (sampleFormat) + " samples, which veltrane does not render (it renders " + renderedFormats + ")";
    }

    if (container == SF_FORMAT_FLAC && (sampleFormat == SF_FORMAT_PCM_S8 || sampleFormat == SF_FORMAT_PCM_16 || sampleFormat == SF_FORMAT_PCM_24))
        return {};

    if (container == SF_FORMAT_OGG && (sampleFormat == SF_FORMAT_VORBIS || sampleFormat == SF_FORMAT_OPUS))
        return {};

    if (container == SF_FORMAT_MPEG)
    {
        if (sampleFormat == SF_FORMAT_MPEG_LAYER_III)
            return {};

        return "is " + getLibraryName (sampleFormat) + " audio, which veltrane does not render (it renders " + renderedFormats + ")";
    }

    return "is in " + getLibraryName (container) + " format, which veltrane does not render (it renders " + renderedFormats + ")";
}

bool SoundFileFormat::isInteger() const noexcept
{
    return isPcmSampleFormat (getSampleFormat());
}

bool SoundFileFormat::isLossy() const noexcept
{
    const auto sampleFormat = getSampleFormat();
    return sampleFormat == SF_FORMAT_VORBIS || sampleFormat == SF_FORMAT_OPUS || sampleFormat == SF_FORMAT_MPEG_LAYER_I || sampleFormat == SF_FORMAT_MPEG_LAYER_II || sampleFormat == SF_FORMAT_MPEG_LAYER_III;
}

bool SoundFileFormat::canCarryBroadcastInfo() const noexcept
{
    const auto container = getContainer();
    return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64;
}

SoundFileFormat::Output SoundFileFormat::chooseOutput (int sampleRate, int numChannels) const
{
    auto format = code & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK | SF_FORMAT_ENDMASK);
    juce::String reason;

    if (getSampleFormat() == SF_FORMAT_PCM_32)
    {
        format = (format & ~SF_FORMAT_SUBMASK) | SF_FORMAT_FLOAT;
        reason = "32-bit integer samples are written as 32-bit float";
    }

    if (! canWrite (format, sampleRate, numChannels))
    {
        const auto fallback = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
        reason = "the libsndfile this program runs with cannot write " + SoundFileFormat (format).describe() + " at " + juce::String (sampleRate) + " Hz, so the output is " + SoundFileFormat (fallback).describe();
        format = fallback;
    }

    return { SoundFileFormat (format), reason };
}

juce::String SoundFileFormat::getContainerName() const
{
    switch (getContainer())
    {
        case SF_FORMAT_WAV:
            return "WAV";
        case SF_FORMAT_WAVEX:
            return "WAV (extensible)";
        case SF_FORMAT_RF64:
            return "RF64";
        case SF_FORMAT_W64:
            return "Wave64";
        case SF_FORMAT_AIFF:
            return getSampleFormat() == SF_FORMAT_FLOAT || getSampleFormat() == SF_FORMAT_DOUBLE ? "AIFF-C" : "AIFF";
        case SF_FORMAT_FLAC:
            return "FLAC";
        case SF_FORMAT_OGG:
            return getSampleFormat() == SF_FORMAT_OPUS ? "Opus" : getSampleFormat() == SF_FORMAT_VORBIS ? "Ogg Vorbis"
                                                                                                        : "Ogg";
        case SF_FORMAT_MPEG:
            return getSampleFormat() == SF_FORMAT_MPEG_LAYER_III ? "MP3" : "MPEG audio";
        default:
            return getLibraryName (getContainer());
    }
}

juce::String SoundFileFormat::getSampleFormatName() const
{
    switch (getSampleFormat())
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return "8-bit";
        case SF_FORMAT_PCM_16:
            return "16-bit";
        case SF_FORMAT_PCM_24:
            return "24-bit";
        case SF_FORMAT_PCM_32:
            return "32-bit";
        case SF_FORMAT_FLOAT:
            return "32-bit float";
        case SF_FORMAT_DOUBLE:
            return "64-bit float";
        default:
            return isLossy() ? juce::String() : getLibraryName (getSampleFormat());
    }
}

juce::String SoundFileFormat::describe() const
{
    const auto sampleFormat = getSampleFormatName();
    return getContainerName() + (sampleFormat.isEmpty() ? juce::String() : " " + sampleFormat);
}

juce::StringArray SoundFileFormat::getExtensions() const
{
    switch (getContainer())
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
            return { "wav", "wave", "bwf", "rf64" };
        case SF_FORMAT_W64:
            return { "w64" };
        case SF_FORMAT_AIFF:
            return { "aiff", "aif", "aifc" };
        case SF_FORMAT_FLAC:
            return { "flac" };
        case SF_FORMAT_OGG:
            return getSampleFormat() == SF_FORMAT_OPUS ? juce::StringArray { "opus", "ogg", "oga" } : juce::StringArray { "ogg", "oga" };
        case SF_FORMAT_MPEG:
            return { "mp3" };
        default:
            return {};
    }
}

juce::String SoundFileFormat::getUsualExtension() const
{
    const auto extensions = getExtensions();
    return extensions.isEmpty() ? juce::String() : extensions[0];
}

bool SoundFileFormat::suitsFileName (const juce::File& file) const
{
    const auto extension = file.getFileExtension().fromFirstOccurrenceOf (".", false, false).toLowerCase();

    if (extension.isEmpty())
        return true;

    static const juce::StringArray known { "wav", "wave", "bwf", "rf64", "w64", "aiff", "aif", "aifc", "flac", "ogg", "oga", "opus", "mp3" };

    return ! known.contains (extension) || getExtensions().contains (extension);
}

} // namespace veltrane::cli
