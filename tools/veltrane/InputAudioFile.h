#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace veltrane::cli
{

/**
    A WAV file opened for reading, checked for everything the render needs: that it exists and
    is readable, that it is audio JUCE's WAV reader understands (FLAC and Ogg are not built in),
    mono or stereo, and at a sample rate from 8 kHz to 384 kHz. Failures throw a CommandError.
*/
class InputAudioFile final
{
public:
    explicit InputAudioFile (const juce::File& file);
    ~InputAudioFile();

    const juce::File& getFile() const noexcept { return file; }
    double getSampleRate() const noexcept { return reader->sampleRate; }
    int getNumChannels() const noexcept { return (int) reader->numChannels; }
    juce::int64 getNumFrames() const noexcept { return reader->lengthInSamples; }
    int getBitsPerSample() const noexcept { return (int) reader->bitsPerSample; }
    bool isFloatingPoint() const noexcept { return reader->usesFloatingPointData; }

    /** A short description such as "stereo, 48000 Hz, 24-bit". */
    juce::String describeFormat() const;

    /** Reads the next `numFrames` frames into the start of `destination`. */
    void read (juce::AudioBuffer<float>& destination, int numFrames);

private:
    juce::File file;
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (InputAudioFile)
};

} // namespace veltrane::cli
