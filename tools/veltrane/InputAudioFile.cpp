/*
 * Opens a WAV file for the render and checks it entirely in the constructor: it must be an
 * existing readable file that JUCE's WAV reader accepts, with one or two channels, a sample rate
 * inside CommandLine's bounds and a non-negative length. Every failure throws a CommandError
 * naming the path. After that, read() hands out consecutive frames from a running position, so
 * successive calls stream the file from its start in order.
 */
#include "InputAudioFile.h"
#include "CommandError.h"
#include "CommandLine.h"

namespace veltrane::cli
{

InputAudioFile::InputAudioFile (const juce::File& fileToRead)
    : file (fileToRead)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        throw CommandError ("cannot read " + path + ": it is a folder");

    if (! file.existsAsFile())
        throw CommandError ("cannot read " + path + ": no such file");

    // The stream is opened on its own so that the system's reason for a failed open can go into
    // the message.
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (stream->failedToOpen())
        throw CommandError ("cannot read " + path + ": " + stream->getStatus().getErrorMessage());

    formats.registerFormat (new juce::WavAudioFormat(), true);
    // The reader takes over the stream, so it is released here; with the flag set, the stream is
    // deleted even when the reader cannot be created.
    reader.reset (formats.getDefaultFormat()->createReaderFor (stream.release(), true));

    if (reader == nullptr)
        throw CommandError (path + " is not a WAV file this program can read (FLAC and Ogg are not built in)");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw CommandError (path + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo files can be rendered");

    // The negated form also rejects a rate that is NaN.
    if (! (reader->sampleRate >= CommandLine::minSampleRate && reader->sampleRate <= CommandLine::maxSampleRate))
        throw CommandError (path + " has a sample rate of " + juce::String (reader->sampleRate) + " Hz; rates from 8000 to 384000 Hz can be rendered");

    if (reader->lengthInSamples < 0)
        throw CommandError (path + " has no readable length");
}

InputAudioFile::~InputAudioFile() = default;

juce::String InputAudioFile::describeFormat() const
{
    return juce::String (getNumChannels() == 1 ? "mono" : "stereo") + ", " + juce::String (getSampleRate(), 0) + " Hz, "
         + juce::String (getBitsPerSample()) + "-bit" + (isFloatingPoint() ? " float" : "");
}

void InputAudioFile::read (juce::AudioBuffer<float>& destination, int numFrames)
{
    // The position advances only after a read succeeds, so the message names the frame where the
    // failed read began.
    if (! reader->read (&destination, 0, numFrames, position, true, true))
        throw CommandError ("cannot read " + file.getFullPathName() + " at frame " + juce::String (position));

    position += numFrames;
}

} // namespace veltrane::cli
