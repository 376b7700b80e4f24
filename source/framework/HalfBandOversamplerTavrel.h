// The twice-the-rate oversampler for one or two channels: JUCE's maximum-quality half-band
// filter pair, with the same samples computed faster.

#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace juce
{

/**
    Twice-the-rate up- and downsampler for one or two channels, built on the max-quality
    half-band equiripple FIR pair that dsp::Oversampling<float> designs for a single 2x stage
    (transition widths 0.05 up and 0.06 down, stop bands -90 dB up and -75 dB down).

    Every output sample is the very same floating-point value that dsp::Oversampling<float>
    (one stage, filterHalfBandFIREquiripple, maximum quality, no integer latency) computes: the
    same products, added in the same order, with the same scaling. The difference is how the
    filter state is kept and how the sums are formed. Each channel keeps the inputs of the
    current block behind the last few inputs of the previous one in one contiguous array, so
    every output reads a contiguous window and nothing is shifted per sample; the window moves
    once per block. Only the even phase of each filter has taps besides the centre one, so each
    output is a sum of symmetric pairs (polyphase); four or eight outputs are summed side by
    side in vector registers (SSE2, or AVX2 where the processor has it) without changing any output's
    order of summation.

    prepare() allocates; reset() and the process calls never do.
*/
class HalfBandOversamplerTavrel final
{
public:
    /** Designs the filters for up to two channels; call prepare() before processing. The
        convolution runs on AVX2 where the processor has it, unless allowAvx2 is false; both
        give the same samples.
    */
    explicit HalfBandOversamplerTavrel (size_t numChannels, bool allowAvx2 = true);

    /** Allocates the state for blocks of up to maxSamplesBeforeOversampling host frames,
        then resets.
    */
    void prepare (size_t maxSamplesBeforeOversampling);

    /** Clears the filter state and the upsampled buffer. */
    void reset() noexcept;

    /** Upsamples the block's channels into the internal buffer and returns that buffer's first
        2 * numSamples samples of every prepared channel, for processing in place.
    */
    dsp::AudioBlock<float> processSamplesUp (const dsp::AudioBlock<const float>& inputBlock) noexcept;

    /** Downsamples the internal buffer into the block's channels. */
    void processSamplesDown (dsp::AudioBlock<float>& outputBlock) noexcept;

    /** The delay of an up and down pass, in host samples. */
    float getLatencyInSamples() const noexcept;

    /** Number of channels the oversampler was built for. */
    size_t getNumChannels() const noexcept { return numChannels; }

    /** Largest host block the oversampler was prepared for. */
    size_t getMaxBlockSize() const noexcept { return maxBlock; }

    /** True when the convolution runs on AVX2. */
    bool usesAvx2() const noexcept { return useAvx2; }

    /** True when this processor can run the AVX2 convolution. */
    static bool hasAvx2() noexcept;

private:
    //==============================================================================
    /** Outputs computed per run of the tap-by-tap convolution. */
    static constexpr size_t runLength = 256;

    /** The most channels an oversampler takes (a stereo bus). */
    static constexpr size_t maxChannels = 2;

    /** The normalised transition widths dsp::Oversampling<float> gives a maximum-quality
        equiripple filter pair, up and down, before the factor for the first stage.
    */
    static constexpr float upTransitionWidth = 0.10f;
    static constexpr float downTransitionWidth = 0.12f;

    /** dsp::Oversampling<float>'s factor on the transition widths of its first stage (our only
        one): half, 0.05 up and 0.06 down.
    */
    static constexpr float firstStageTransitionFactor = 0.5f;

    /** The stop-band attenuations dsp::Oversampling<float> gives a maximum-quality first stage,
        up and down (each later stage would take 10 dB less).
    */
    static constexpr float upStopbanddB = -90.0f;
    static constexpr float downStopbanddB = -75.0f;

    /** What the upsampler multiplies its input by: zero stuffing leaves half the level in the
        pass band, so doubling gives unity gain. An int, as in dsp::Oversampling's own 2 * sample.
    */
    static constexpr int zeroStuffingGain = 2;

    /** A linear-phase filter delays by half its order: the stage's delay, at the oversampled
        rate, is this times the sum of the up and down filters' orders.
    */
    static constexpr float delayPerOrder = 0.5f;

    /** Oversampled samples per host sample, as the latency divides by it. */
    static constexpr float oversamplingFactor = 2.0f;

    struct HalfBandFilter
    {
        std::vector<float> coefficients;

        /** Filter length (order + 1): 4 * pairs - 1 for a half-band design. */
        size_t length = 0;

        /** Index of the centre tap. */
        size_t centre = 0;

        /** Number of symmetric tap pairs that are summed. */
        size_t pairs = 0;

        /** Earlier inputs an output needs besides the current one. */
        size_t history = 0;
    };

    static HalfBandFilter design (float normalisedTransitionWidth, float stopbandAmplitudedB);

    /** Adds the symmetric pairs of the filter over a window that starts at input[i] into
        sums[i], for i in [0, count). Every sums[i] starts from zero and receives the pairs in
        ascending order.
    */
    void sumPairs (const HalfBandFilter& filter, const float* input, float* pairSums, size_t count) const noexcept;

    size_t numChannels;
    bool useAvx2;
    size_t maxBlock = 0;

    HalfBandFilter up, down;

    /** Delay of the odd (centre-tap) branch of the downsampler, in host samples. */
    size_t downCentreDelay = 0;

    /** Per channel: the last inputs of the previous block followed by room for a whole block. */
    std::vector<std::vector<float>> upInputs, downEven, downOdd;

    AudioBuffer<float> upsampled;
    std::array<float, runLength> sums {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfBandOversamplerTavrel)
};

} // namespace juce
