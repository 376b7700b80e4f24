// The framework's 2x half-band oversampler against JUCE's own max-quality equiripple
// oversampler: every upsampled and downsampled sample must be the very same float.

#include "framework/ExactlyEqualTavrel.h"
#include "framework/HalfBandOversamplerTavrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Reference = juce::dsp::Oversampling<float>;

constexpr size_t capacity = 32768;

enum class Signal
{
    silence,
    fullScaleNoise,
    impulses,
    dc,
    nyquist,
    subnormals,
    huge,
    nonFinite
};

float sampleOf (Signal signal, size_t index, juce::Random& random)
{
    switch (signal)
    {
        case Signal::silence:
            return 0.0f;
        case Signal::fullScaleNoise:
            return random.nextFloat() * 2.0f - 1.0f;
        case Signal::impulses:
            return index % 997 == 0 ? (index % 2 == 0 ? 1.0f : -1.0f) : 0.0f;
        case Signal::dc:
            return 1.0f;
        case Signal::nyquist:
            return index % 2 == 0 ? 1.0f : -1.0f;
        case Signal::subnormals:
            return (random.nextFloat() * 2.0f - 1.0f) * 1.0e-39f;
        case Signal::huge:
            return (random.nextFloat() * 2.0f - 1.0f) * 1.0e30f;
        case Signal::nonFinite:
        {
            const auto pick = random.nextInt (200);

            if (pick == 0)
                return std::numeric_limits<float>::infinity();
            if (pick == 1)
                return -std::numeric_limits<float>::infinity();
            if (pick == 2)
                return std::numeric_limits<float>::quiet_NaN();

            return random.nextFloat() * 2.0f - 1.0f;
        }
    }

    return 0.0f;
}

/** Index of the first sample whose bits differ, or numSamples when there is none.

    NaN results only have to be NaN in both: which NaN an addition of two NaNs returns depends
    on the order in which the compiler passes the operands of that (commutative) addition, so
    its sign and payload are not part of the result. Every other value must match bit for bit.
*/
size_t firstDifference (const float* samples, const float* expected, size_t numSamples)
{
    for (size_t i = 0; i < numSamples; ++i)
    {
        if (std::isnan (samples[i]) && std::isnan (expected[i]))
            continue;

        if (std::memcmp (samples + i, expected + i, sizeof (float)) != 0)
            return i;
    }

    return numSamples;
}

struct ExactnessCase
{
    std::string name;
    Signal signal;

    /** Channels both oversamplers are built for. */
    size_t oversamplerChannels;

    /** Channels of the host blocks (a mono host on a stereo oversampler gives fewer). */
    size_t blockChannels;

    /** Overwrite the upsampled block with fresh full-scale noise before downsampling, as a
        processing step would, so that the downsampler sees content of its own.
    */
    bool rewriteUpsampled;

    /** Run with denormals flushed to zero, as the processor base does. */
    bool flushDenormals;
};

std::ostream& operator<< (std::ostream& stream, const ExactnessCase& c)
{
    return stream << c.name;
}

/** Host block sizes, from single samples to the prepared maximum, in an order that makes
    every block start at a different phase of the filter state.
*/
const std::vector<size_t> blockSizes { 1, 2, 3, 1, 7, 31, 32, 33, 64, 255, 256, 257, 511, 1000,
                                       4095, 4096, 1, 13, 32768, 5, 300, 2048, 1, 32767, 17 };

class HalfBandOversamplerExactness : public ::testing::TestWithParam<ExactnessCase>
{
};

TEST_P (HalfBandOversamplerExactness, UpAndDownSamplesEqualJuceOversamplingBitForBit)
{
    const auto& c = GetParam();
    std::unique_ptr<juce::ScopedNoDenormals> noDenormals;

    if (c.flushDenormals)
        noDenormals = std::make_unique<juce::ScopedNoDenormals>();

    Reference reference (c.oversamplerChannels, 1, Reference::filterHalfBandFIREquiripple, true, false);
    reference.initProcessing (capacity);

    // Every case runs on SSE2 alone and, where the processor has it, on AVX2 too.
    for (const auto allowAvx2 : { false, true })
    {
        if (allowAvx2 && ! juce::HalfBandOversamplerTavrel::hasAvx2())
            continue;

        SCOPED_TRACE (allowAvx2 ? "AVX2" : "SSE2");
        reference.reset();

        juce::HalfBandOversamplerTavrel oversampler (c.oversamplerChannels, allowAvx2);
        oversampler.prepare (capacity);
        ASSERT_EQ (oversampler.usesAvx2(), allowAvx2);

        ASSERT_EQ (oversampler.getLatencyInSamples(), reference.getLatencyInSamples());

        juce::Random signalRandom (1234);
        juce::Random rewriteRandom (99);
        size_t signalIndex = 0;
        size_t nonZeroOutputs = 0;

        juce::AudioBuffer<float> referenceHost ((int) c.blockChannels, (int) capacity);
        juce::AudioBuffer<float> host ((int) c.blockChannels, (int) capacity);

        for (int pass = 0; pass < 2; ++pass)
        {
            // The second pass starts from reset state after a first pass that left history behind.
            if (pass == 1)
            {
                reference.reset();
                oversampler.reset();
            }

            for (size_t blockIndex = 0; blockIndex < blockSizes.size(); ++blockIndex)
            {
                const auto numSamples = blockSizes[blockIndex];
                SCOPED_TRACE ("pass " + std::to_string (pass) + ", block " + std::to_string (blockIndex) + " of " + std::to_string (numSamples) + " samples");

                for (size_t i = 0; i < numSamples; ++i, ++signalIndex)
                    for (int channel = 0; channel < (int) c.blockChannels; ++channel)
                        referenceHost.setSample (channel, (int) i, sampleOf (c.signal, signalIndex, signalRandom));

                host.makeCopyOf (referenceHost, true);

                juce::dsp::AudioBlock<float> referenceBlock (referenceHost.getArrayOfWritePointers(), c.blockChannels, numSamples);
                juce::dsp::AudioBlock<float> block (host.getArrayOfWritePointers(), c.blockChannels, numSamples);

                auto referenceUp = reference.processSamplesUp (referenceBlock);
                auto up = oversampler.processSamplesUp (block);

                ASSERT_EQ (up.getNumChannels(), referenceUp.getNumChannels());
                ASSERT_EQ (up.getNumSamples(), referenceUp.getNumSamples());
                ASSERT_EQ (up.getNumSamples(), numSamples * 2);

                // Every channel of the returned block, including one the host did not fill.
                for (size_t channel = 0; channel < up.getNumChannels(); ++channel)
                    ASSERT_EQ (firstDifference (up.getChannelPointer (channel), referenceUp.getChannelPointer (channel),
                                                up.getNumSamples()),
                               up.getNumSamples())
                        << "upsampled channel " << channel;

                if (c.rewriteUpsampled)
                {
                    for (size_t channel = 0; channel < up.getNumChannels(); ++channel)
                    {
                        for (size_t i = 0; i < up.getNumSamples(); ++i)
                        {
                            const auto value = rewriteRandom.nextFloat() * 2.0f - 1.0f;
                            referenceUp.setSample ((int) channel, (int) i, value);
                            up.setSample ((int) channel, (int) i, value);
                        }
                    }
                }

                reference.processSamplesDown (referenceBlock);
                oversampler.processSamplesDown (block);

                for (size_t channel = 0; channel < c.blockChannels; ++channel)
                {
                    ASSERT_EQ (firstDifference (block.getChannelPointer (channel), referenceBlock.getChannelPointer (channel),
                                                numSamples),
                               numSamples)
                        << "downsampled channel " << channel;

                    for (size_t i = 0; i < numSamples; ++i)
                        if (! juce::exactlyEqual (block.getSample ((int) channel, (int) i), 0.0f))
                            ++nonZeroOutputs;
                }
            }
        }

        // Only silence, and subnormals read as zero, may come out as silence; anything else must
        // have gone through the filters.
        const auto silentInput = c.signal == Signal::silence || (c.signal == Signal::subnormals && c.flushDenormals);

        if (silentInput && ! c.rewriteUpsampled)
            EXPECT_EQ (nonZeroOutputs, 0u);
        else
            EXPECT_GT (nonZeroOutputs, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (Signals, HalfBandOversamplerExactness,
                          ::testing::Values (
                              ExactnessCase { "silence_stereo", Signal::silence, 2, 2, false, false },
                              ExactnessCase { "silence_stereo_rewritten", Signal::silence, 2, 2, true, false },
                              ExactnessCase { "noise_stereo", Signal::fullScaleNoise, 2, 2, false, false },
                              ExactnessCase { "noise_stereo_rewritten", Signal::fullScaleNoise, 2, 2, true, false },
                              ExactnessCase { "noise_mono", Signal::fullScaleNoise, 1, 1, false, false },
                              ExactnessCase { "noise_mono_block_on_stereo", Signal::fullScaleNoise, 2, 1, false, false },
                              ExactnessCase { "noise_mono_block_on_stereo_rewritten", Signal::fullScaleNoise, 2, 1, true, false },
                              ExactnessCase { "impulses_stereo", Signal::impulses, 2, 2, false, false },
                              ExactnessCase { "impulses_mono", Signal::impulses, 1, 1, false, false },
                              ExactnessCase { "dc_stereo", Signal::dc, 2, 2, false, false },
                              ExactnessCase { "nyquist_stereo", Signal::nyquist, 2, 2, false, false },
                              ExactnessCase { "subnormals_stereo", Signal::subnormals, 2, 2, false, false },
                              ExactnessCase { "subnormals_stereo_flushed", Signal::subnormals, 2, 2, false, true },
                              ExactnessCase { "noise_stereo_flushed", Signal::fullScaleNoise, 2, 2, true, true },
                              ExactnessCase { "huge_stereo", Signal::huge, 2, 2, false, false },
                              ExactnessCase { "non_finite_stereo", Signal::nonFinite, 2, 2, false, false }),
                          [] (const ::testing::TestParamInfo<ExactnessCase>& testInfo)
                          { return testInfo.param.name; });

TEST (HalfBandOversampler, LatencyEqualsJuceOversamplingForMonoAndStereo)
{
    for (size_t channels : { (size_t) 1, (size_t) 2 })
    {
        Reference reference (channels, 1, Reference::filterHalfBandFIREquiripple, true, false);
        reference.initProcessing (512);

        juce::HalfBandOversamplerTavrel oversampler (channels);
        oversampler.prepare (512);

        EXPECT_EQ (oversampler.getLatencyInSamples(), reference.getLatencyInSamples()) << channels << " channels";
        EXPECT_EQ (oversampler.getNumChannels(), channels);
    }
}

} // namespace
