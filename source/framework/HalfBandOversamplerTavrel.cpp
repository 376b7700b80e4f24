// The half-band oversampler's filter design, state and polyphase sums, on AVX2 where the
// processor has it: see HalfBandOversamplerTavrel.h.

#include "framework/HalfBandOversamplerTavrel.h"

#include <algorithm>
#include <cstring>

namespace juce
{

//==============================================================================
HalfBandOversamplerTavrel::HalfBandOversamplerTavrel (size_t channels, bool allowAvx2)
    : numChannels (jlimit ((size_t) 1, maxChannels, channels))
    , useAvx2 (allowAvx2 && hasAvx2())
    ,
    // The first (and only) stage of a max-quality 2x equiripple oversampler: half the
    // transition widths 0.10 and 0.12, stop bands -90 dB and -75 dB.
    up (design (upTransitionWidth * firstStageTransitionFactor, upStopbanddB))
    , down (design (downTransitionWidth * firstStageTransitionFactor, downStopbanddB))
    , downCentreDelay (down.centre / 2 + 1)
{
    jassert (channels == numChannels);
}

HalfBandOversamplerTavrel::HalfBandFilter HalfBandOversamplerTavrel::design (float normalisedTransitionWidth,
                                                                             float stopbandAmplitudedB)
{
    auto coefficients = dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (normalisedTransitionWidth,
                                                                                            stopbandAmplitudedB);
    HalfBandFilter filter;
    filter.length = coefficients->getFilterOrder() + 1;

    const auto* raw = coefficients->getRawCoefficients();
    filter.coefficients.assign (raw, raw + filter.length);

    // A half-band design has 4k + 3 taps: every odd tap but the centre one is zero, so the
    // state only ever holds inputs at even positions and the centre tap sits at an odd one.
    jassert (filter.length % 4 == 3);

    filter.centre = filter.length / 2;
    filter.pairs = (filter.centre + 1) / 2;
    filter.history = filter.length / 2;
    return filter;
}

//==============================================================================
void HalfBandOversamplerTavrel::prepare (size_t maxSamplesBeforeOversampling)
{
    maxBlock = jmax ((size_t) 1, maxSamplesBeforeOversampling);

    auto allocate = [this] (std::vector<std::vector<float>>& state, size_t history)
    {
        state.assign (numChannels, std::vector<float> (history + maxBlock, 0.0f));
    };

    allocate (upInputs, up.history);
    allocate (downEven, down.history);
    allocate (downOdd, downCentreDelay);

    upsampled.setSize ((int) numChannels, (int) (maxBlock * 2), false, false, true);
    reset();
}

void HalfBandOversamplerTavrel::reset() noexcept
{
    for (auto* state : { &upInputs, &downEven, &downOdd })
        for (auto& channel : *state)
            std::fill (channel.begin(), channel.end(), 0.0f);

    upsampled.clear();
}

float HalfBandOversamplerTavrel::getLatencyInSamples() const noexcept
{
    // The stage's delay at the oversampled rate is half the sum of both filter orders; a host
    // sample is two of those.
    const auto stageLatency = static_cast<float> ((up.length - 1) + (down.length - 1)) * delayPerOrder;
    return stageLatency / oversamplingFactor;
}

//==============================================================================
namespace
{
    /** Four and eight floats: an SSE2 and an AVX register. */
    typedef float FourFloats __attribute__ ((vector_size (16)));
    typedef float EightFloats __attribute__ ((vector_size (32)));

    /** The pair sums of a half-band filter for a run of outputs, a register of outputs at a
        time. Each output starts from zero and takes the pairs in ascending order, one multiply
        and one add per pair, never fused: the same sum as one output at a time.
    */
    template <typename Vector>
    __attribute__ ((always_inline)) inline void sumPairsInBlocks (const float* coefficients, size_t pairs, size_t history,
                                                                  const float* input, float* sums, size_t count) noexcept
    {
        constexpr size_t width = sizeof (Vector) / sizeof (float);
        size_t i = 0;

        for (; i + width <= count; i += width)
        {
            Vector sum {};

            for (size_t t = 0; t < pairs; ++t)
            {
                // The windows are not aligned: copied in, which compiles to unaligned loads.
                Vector older, newer;
                std::memcpy (&older, input + i + t, sizeof (older));
                std::memcpy (&newer, input + i + history - t, sizeof (newer));
                sum += (older + newer) * coefficients[2 * t];
            }

            std::memcpy (sums + i, &sum, sizeof (sum));
        }

        for (; i < count; ++i)
        {
            auto sum = 0.0f;

            for (size_t t = 0; t < pairs; ++t)
                sum += (input[i + t] + input[i + history - t]) * coefficients[2 * t];

            sums[i] = sum;
        }
    }

    void sumPairsBaseline (const float* coefficients, size_t pairs, size_t history, const float* input, float* sums, size_t count) noexcept
    {
        sumPairsInBlocks<FourFloats> (coefficients, pairs, history, input, sums, count);
    }

#if VELTRANE_OVERSAMPLER_AVX2
    __attribute__ ((target ("avx2"))) void sumPairsAvx2 (const float* coefficients, size_t pairs, size_t history,
                                                         const float* input, float* sums, size_t count) noexcept
    {
        sumPairsInBlocks<EightFloats> (coefficients, pairs, history, input, sums, count);
    }
#endif
} // namespace

bool HalfBandOversamplerTavrel::hasAvx2() noexcept
{
#if VELTRANE_OVERSAMPLER_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

void HalfBandOversamplerTavrel::sumPairs (const HalfBandFilter& filter, const float* input, float* pairSums, size_t count) const noexcept
{
#if VELTRANE_OVERSAMPLER_AVX2
    if (useAvx2)
    {
        sumPairsAvx2 (filter.coefficients.data(), filter.pairs, filter.history, input, pairSums, count);
        return;
    }
#endif

    sumPairsBaseline (filter.coefficients.data(), filter.pairs, filter.history, input, pairSums, count);
}

dsp::AudioBlock<float> HalfBandOversamplerTavrel::processSamplesUp (const dsp::AudioBlock<const float>& inputBlock) noexcept
{
    jassert (maxBlock > 0);
    jassert (inputBlock.getNumChannels() <= numChannels);
    jassert (inputBlock.getNumSamples() <= maxBlock);

    const auto numSamples = jmin (inputBlock.getNumSamples(), maxBlock);
    const auto channels = jmin (inputBlock.getNumChannels(), upInputs.size());
    const auto centreCoefficient = up.coefficients[up.centre];

    for (size_t channel = 0; channel < channels; ++channel)
    {
        const auto* samples = inputBlock.getChannelPointer (channel);
        auto* inputs = upInputs[channel].data();
        auto* output = upsampled.getWritePointer ((int) channel);

        // The half-band filter has a gain of one half at the host rate; doubling the input
        // gives unity gain after zero stuffing.
        for (size_t i = 0; i < numSamples; ++i)
            inputs[up.history + i] = zeroStuffingGain * samples[i];

        for (size_t start = 0; start < numSamples; start += runLength)
        {
            const auto count = jmin (runLength, numSamples - start);
            sumPairs (up, inputs + start, sums.data(), count);

            for (size_t j = 0; j < count; ++j)
            {
                const auto i = start + j;
                output[i << 1] = sums[j];
                output[(i << 1) + 1] = inputs[i + up.pairs] * centreCoefficient;
            }
        }

        std::memmove (inputs, inputs + numSamples, up.history * sizeof (float));
    }

    return dsp::AudioBlock<float> (upsampled).getSubBlock (0, numSamples * 2);
}

void HalfBandOversamplerTavrel::processSamplesDown (dsp::AudioBlock<float>& outputBlock) noexcept
{
    jassert (maxBlock > 0);
    jassert (outputBlock.getNumChannels() <= numChannels);
    jassert (outputBlock.getNumSamples() <= maxBlock);

    const auto numSamples = jmin (outputBlock.getNumSamples(), maxBlock);
    const auto channels = jmin (outputBlock.getNumChannels(), downEven.size());
    const auto centreCoefficient = down.coefficients[down.centre];

    for (size_t channel = 0; channel < channels; ++channel)
    {
        const auto* source = upsampled.getReadPointer ((int) channel);
        auto* even = downEven[channel].data();
        auto* odd = downOdd[channel].data();
        auto* samples = outputBlock.getChannelPointer (channel);

        for (size_t i = 0; i < numSamples; ++i)
        {
            even[down.history + i] = source[i << 1];
            odd[downCentreDelay + i] = source[(i << 1) + 1];
        }

        for (size_t start = 0; start < numSamples; start += runLength)
        {
            const auto count = jmin (runLength, numSamples - start);
            sumPairs (down, even + start, sums.data(), count);

            for (size_t j = 0; j < count; ++j)
                samples[start + j] = sums[j] + odd[start + j] * centreCoefficient;
        }

        std::memmove (even, even + numSamples, down.history * sizeof (float));
        std::memmove (odd, odd + numSamples, downCentreDelay * sizeof (float));
    }
}

} // namespace juce
