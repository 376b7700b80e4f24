// Parameter values and audio through processBlock: the output must stay finite.

#include "ProcessBlockCheck.h"

#include "engine/MainAudioProcessor.h"

#include <cmath>
#include <cstring>

namespace veltrane::fuzz
{

namespace
{
    /** Reads the fuzzer's bytes front to back; past the end everything reads as zero. */
    struct ByteReader
    {
        const uint8_t* data;
        size_t size;
        size_t position = 0;

        uint8_t nextByte() noexcept { return position < size ? data[position++] : 0; }

        float nextFloat() noexcept
        {
            uint8_t bytes[4] = { nextByte(), nextByte(), nextByte(), nextByte() };
            float value;
            std::memcpy (&value, bytes, sizeof (value));
            return value;
        }

        bool exhausted() const noexcept { return position >= size; }
    };

    constexpr double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    constexpr int blockSizes[] = { 1, 7, 32, 64, 256, 512, 1000, 4096 };
} // namespace

std::string checkProcessBlock (const uint8_t* data, size_t size)
{
    ByteReader reader { data, size };
    const auto rate = sampleRates[reader.nextByte() % std::size (sampleRates)];
    const auto blockSize = blockSizes[reader.nextByte() % std::size (blockSizes)];
    const auto numChannels = (reader.nextByte() & 1) != 0 ? 1 : 2;

    MainAudioProcessor processor;

    if (numChannels == 1)
        processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    auto& parameters = processor.getParameters();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    // At least three blocks, so the oversampler chosen by the first one is exercised.
    for (int block = 0; block < 3 || (! reader.exhausted() && block < 64); ++block)
    {
        for (auto* parameter : parameters)
            if ((reader.nextByte() & 3) == 0)
                parameter->setValue ((float) reader.nextByte() / 255.0f);

        const auto audioMode = reader.nextByte();

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (audioMode & 1) != 0 ? reader.nextFloat()
                                                             : (float) (int8_t) reader.nextByte() / 64.0f);

        processor.processBlock (buffer, midi);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return "block " + std::to_string (block) + ", channel " + std::to_string (c)
                           + ", sample " + std::to_string (i) + " is not finite";
    }

    return {};
}

} // namespace veltrane::fuzz
