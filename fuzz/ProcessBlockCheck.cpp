// Parameter values and audio through processBlock: the band chain on every instruction set
// gives the frame-by-frame engine's samples bit for bit, and every output sample is finite and
// within what the input limit and the bands' largest gains allow.

#include "ProcessBlockCheck.h"

#include "engine/MainAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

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

    /** An input ends after this many host frames or blocks, whichever comes first (one block
        always runs): enough for every control path, few enough that a run covers hundreds of
        inputs a second.
    */
    constexpr int framesPerInput = 2048;
    constexpr int blocksPerInput = 64;

    /** The internal scale: the engine runs at ten times the plug-in's level. */
    constexpr double internalScale = 10.0;

    /** The largest input magnitude the frame loop lets through (the left channel's lower limit). */
    constexpr double inputLimit = 30.0;

    /** The sum of the magnitudes of an impulse response, run in double precision until it has
        died away below 1e-12 (or after a million samples).
    */
    template <typename Step>
    double absoluteSum (Step&& step)
    {
        double sum = 0.0, recent = 1.0;

        for (int n = 0; n < 1000000 && (n < 64 || recent > 1.0e-12); ++n)
        {
            const auto h = std::abs (step (n == 0 ? 1.0 : 0.0));
            sum += h;
            recent = std::max (h, recent * 0.999);
        }

        return sum;
    }

    /** The most any band's bell (what its filter adds) can be larger than the band's input:
        the largest sum of magnitudes of the bell's impulse response over the extreme settings
        at full boost and every processing rate.
    */
    double largestBellGain()
    {
        static const double gain = []
        {
            MainAudioProcessor processor;
            double largest = 0.0;

            for (const auto rate : sampleRates)
            {
                processor.setRateAndBufferSizeDetails (rate, 512);

                for (const auto freq : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
                {
                    for (const auto width : { 0.0f, 0.5f, 1.0f })
                    {
                        processor.boostParameters[0]->setValueNotifyingHost (1.0f);
                        processor.frequencyParameters[0]->setValueNotifyingHost (freq);
                        processor.bandwidthParameters[0]->setValueNotifyingHost (width);
                        processor.updateControls();

                        const auto& f = processor.bandFilters[0];
                        const auto k = 1.0f / f.a0;
                        const double b0 = f.b0 * k, b1 = f.b1 * k, b2 = f.b2 * k, a1 = f.a1 * k, a2 = f.a2 * k;
                        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

                        largest = std::max (largest, absoluteSum ([&] (double x)
                                                                  {
                                                                      const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                                                                      x2 = x1;
                                                                      x1 = x;
                                                                      y2 = y1;
                                                                      y1 = y;
                                                                      return y - x; }));
                    }
                }
            }

            return largest;
        }();

        return gain;
    }

    /** The most the half-band down-sampler can make a sample larger than the largest sample it
        is given: the sum of magnitudes of its impulse response. An output sums taps of both
        phases of the upsampled stream, so the two phases' sums add up.
    */
    double downsamplerGain()
    {
        static const double gain = []
        {
            double total = 0.0;

            for (size_t phase = 0; phase < 2; ++phase)
            {
                juce::HalfBandOversamplerTavrel oversampler (1);
                oversampler.prepare (256);

                std::vector<float> host (256, 0.0f);
                auto* channel = host.data();
                double sum = 0.0;

                for (int block = 0; block < 4; ++block)
                {
                    juce::dsp::AudioBlock<float> hostBlock (&channel, 1, host.size());
                    auto upsampled = oversampler.processSamplesUp (hostBlock);
                    upsampled.clear();

                    if (block == 0)
                        upsampled.setSample (0, (int) phase, 1.0f);

                    oversampler.processSamplesDown (hostBlock);

                    for (const auto sample : host)
                        sum += std::abs (sample);
                }

                total += sum;
            }

            return total;
        }();

        return gain;
    }

    /** The lowest and highest drive a band has had. The processor takes a band's changed
        values one per frame, so for a few frames a band may run its mode (read at every frame)
        with a drive it had before: the shapers' scales are largest at the lowest drive, the
        compressors' make-up at the highest.
    */
    struct DriveRange
    {
        double low = 1.0, high = 0.0;

        void include (double drive) noexcept
        {
            low = std::min (low, drive);
            high = std::max (high, drive);
        }
    };

    using DriveRanges = std::array<DriveRange, (size_t) MainAudioProcessor::numBands>;

    /** The largest magnitude a band can add to its input on the internal scale, for its values
        now, any drive it has had and an input of at most inputBound.
    */
    double largestAddition (const MainAudioProcessor& p, size_t band, const DriveRange& drives, double inputBound)
    {
        if (! BandTable::isActive (p.boostParameters[band]->get()))
            return 0.0;

        // The dark low-pass averages inputs held within +-20.
        if (p.darkParameters[band]->get())
            return 20.0;

        const auto d = std::max (0.0, drives.low);
        const auto d3 = d * d * d;
        const auto pi = juce::MathConstants<double>::pi;

        switch (BandTable::modeIndex (p.modeParameters[band]->get()))
        {
            case 0:
                return (2.0 * d3 + 1.0) / (6.0 * d3 + 0.01); // a sine of at most 1, scaled
            case 1:
                return 0.75 * pi * (d3 + 2.2) / (6.5 * d3 + 0.01); // atan - pi/4 within +-3pi/4
            case 2:
                return (d > 0.0 ? 0.5 * pi : 19.0) * (d3 + 1.0) / (2.0 * d3 + 0.01); // 1 / 0.05 - 1 = 19
            default:
                break;
        }

        const auto highest = std::max (0.0, drives.high);

        // A compressor's gain never passes 1, so it adds at most its make-up times the bell. The
        // bell's steady gain is doubled twice for the transients of coefficients that change while
        // the filter still rings with the old ones.
        constexpr double transientMargin = 4.0;
        const auto makeup = 1.0 + 30.0 * highest * highest;
        return makeup * transientMargin * largestBellGain() * inputBound;
    }

    /** The largest magnitude an output sample may have with the values the bands have now and
        the drives they have had.
    */
    double outputBound (const MainAudioProcessor& p, const DriveRanges& drives, double rate)
    {
        auto bound = inputLimit * internalScale;

        for (size_t band = 0; band < (size_t) MainAudioProcessor::numBands; ++band)
            bound += largestAddition (p, band, drives[band], bound);

        const auto oversampled = rate <= 70000.0;
        return (bound / internalScale) * (oversampled ? downsamplerGain() : 1.0) * (1.0 + 1.0e-4);
    }

    std::string where (int block, int channel, int sample)
    {
        return "block " + std::to_string (block) + ", channel " + std::to_string (channel) + ", sample " + std::to_string (sample);
    }

    std::uint32_t bitsOf (float f) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits;
    }
} // namespace

std::string checkProcessBlock (const uint8_t* data, size_t size)
{
    ByteReader reader { data, size };
    const auto rate = sampleRates[reader.nextByte() % std::size (sampleRates)];
    const auto blockSize = blockSizes[reader.nextByte() % std::size (blockSizes)];
    const auto numChannels = (reader.nextByte() & 1) != 0 ? 1 : 2;

    // The reference runs one frame at a time; the band chain on every instruction set this
    // processor has must give the very same samples.
    std::vector<std::unique_ptr<MainAudioProcessor>> processors;
    std::vector<BandChain::InstructionSet> instructionSets;

    for (const auto instructionSet : BandChain::allInstructionSets)
        if (BandChain::has (instructionSet))
            instructionSets.push_back (instructionSet);

    for (size_t i = 0; i <= instructionSets.size(); ++i)
    {
        auto processor = std::make_unique<MainAudioProcessor>();

        if (i == 0)
            processor->setFrameByFrame (true);
        else
            processor->setBandChainInstructionSet (instructionSets[i - 1]);

        if (numChannels == 1)
            processor->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });

        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        processors.push_back (std::move (processor));
    }

    auto& reference = *processors.front();
    const auto numParameters = reference.getParameters().size();
    juce::AudioBuffer<float> input (numChannels, blockSize), expected (numChannels, blockSize), output (numChannels, blockSize);
    juce::MidiBuffer midi;
    double bound = 0.0;
    DriveRanges drives;

    const auto includeDrives = [&]
    {
        for (size_t band = 0; band < drives.size(); ++band)
            drives[band].include ((double) reference.driveParameters[band]->get());
    };

    includeDrives();

    for (int block = 0, frames = 0; block == 0 || (! reader.exhausted() && frames < framesPerInput && block < blocksPerInput); ++block, frames += blockSize)
    {
        for (int index = 0; index < numParameters; ++index)
        {
            if ((reader.nextByte() & 3) == 0)
            {
                const auto value = (float) reader.nextByte() / 255.0f;

                for (auto& processor : processors)
                    processor->getParameters()[index]->setValue (value);
            }
        }

        includeDrives();
        const auto audioMode = reader.nextByte();

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, (audioMode & 1) != 0 ? reader.nextFloat() : (float) (int8_t) reader.nextByte() / 64.0f);

        expected.makeCopyOf (input, true);
        reference.processBlock (expected, midi);

        // The bound takes the values the block ran with, and those of every earlier block: the
        // down-sampler's output still holds what earlier blocks left in it.
        bound = std::max (bound, outputBound (reference, drives, rate));

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = expected.getSample (c, i);

                if (! std::isfinite (sample))
                    return where (block, c, i) + " is not finite";

                if (std::abs ((double) sample) > bound)
                    return where (block, c, i) + " is " + std::to_string (sample) + ", beyond the bound " + std::to_string (bound);
            }
        }

        for (size_t k = 1; k < processors.size(); ++k)
        {
            output.makeCopyOf (input, true);
            processors[k]->processBlock (output, midi);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (bitsOf (output.getSample (c, i)) != bitsOf (expected.getSample (c, i)))
                        return where (block, c, i) + ": the band chain on " + BandChain::nameOf (instructionSets[k - 1]) + " gives " + std::to_string (output.getSample (c, i)) + ", one frame at a time gives " + std::to_string (expected.getSample (c, i));
        }
    }

    return {};
}

} // namespace veltrane::fuzz
