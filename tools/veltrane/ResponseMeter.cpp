// The stepped-sine measurement of a hosted module's magnitude response: see ResponseMeter.h.

#include "ResponseMeter.h"
#include "engine/BandTable.h"

#include <cmath>
#include <complex>

namespace veltrane::cli
{

namespace
{
    /** One frequency's stretch of the stimulus: settling frames, then the measured window. */
    struct Step
    {
        double frequency = 0.0;
        double phaseIncrement = 0.0;
        juce::int64 windowStart = 0; // first frame of the window
        int windowLength = 0;
        double windowPhase = 0.0; // the stimulus phase at the window's first frame
        std::complex<double> input, output;
    };

    /** Accumulates frame `frame` of a signal into the step whose window holds it. */
    void accumulate (Step& step, juce::int64 frame, double sample, std::complex<double>& sum)
    {
        const auto n = (double) (frame - step.windowStart);
        const auto hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / (double) (step.windowLength - 1));
        const auto phase = step.windowPhase + n * step.phaseIncrement;
        sum += hann * sample * std::complex<double> (std::cos (phase), -std::sin (phase));
    }
} // namespace

std::vector<double> ResponseMeter::makeFrequencies (int numPoints)
{
    std::vector<double> frequencies;

    for (int i = 0; i < numPoints; ++i)
        frequencies.push_back (BandTable::centreFrequencyHz ((double) i / (double) (numPoints - 1)));

    return frequencies;
}

ResponseMeter::ResponseMeter (double levelDb, Part partToMeasure)
    : amplitude (juce::Decibels::decibelsToGain (levelDb, -1000.0))
    , part (partToMeasure)
{
}

std::vector<double> ResponseMeter::measure (HostedModule& module, const std::vector<double>& frequencies,
                                            const std::function<void (double)>& progress) const
{
    const auto rate = module.getSampleRate();

    // How the sine goes into the left and right channels, and how the two come out as the
    // measured part; a mono module has its one channel fed and measured.
    struct Weights
    {
        float inLeft, inRight;
        double outLeft, outRight;
    };

    const Weights weightsByPart[] { { 1.0f, 1.0f, 1.0, 0.0 },
                                    { 1.0f, 1.0f, 0.5, 0.5 },
                                    { 1.0f, -1.0f, 0.5, -0.5 },
                                    { 1.0f, 0.0f, 1.0, 0.0 },
                                    { 0.0f, 1.0f, 0.0, 1.0 } };
    const auto weights = weightsByPart[(int) part];
    std::vector<Step> steps;
    juce::int64 totalFrames = 0;
    auto phase = 0.0;

    // Settle for 50 ms and at least 20 periods, then measure 100 ms and at least 8 periods.
    for (const auto frequency : frequencies)
    {
        Step step;
        step.frequency = frequency;
        step.phaseIncrement = juce::MathConstants<double>::twoPi * frequency / rate;

        const auto settleFrames = (juce::int64) std::ceil (std::max (0.05 * rate, 20.0 * rate / frequency));
        step.windowLength = (int) std::ceil (std::max (0.1 * rate, 8.0 * rate / frequency));
        step.windowStart = totalFrames + settleFrames;
        step.windowPhase = std::fmod (phase + (double) settleFrames * step.phaseIncrement, juce::MathConstants<double>::twoPi);

        totalFrames = step.windowStart + step.windowLength;
        phase = std::fmod (phase + (double) (settleFrames + step.windowLength) * step.phaseIncrement, juce::MathConstants<double>::twoPi);
        steps.push_back (step);
    }

    // The stimulus, made block by block: each step's phase runs on from the one before.
    size_t sourceStep = 0;
    juce::int64 sourceFrame = 0;
    auto sourcePhase = 0.0;

    const auto source = [&] (juce::AudioBuffer<float>& block, int numFrames)
    {
        for (int i = 0; i < numFrames; ++i, ++sourceFrame)
        {
            while (sourceStep + 1 < steps.size() && sourceFrame >= steps[sourceStep].windowStart + steps[sourceStep].windowLength)
                ++sourceStep;

            auto& step = steps[sourceStep];
            const auto sample = amplitude * std::sin (sourcePhase);

            block.setSample (0, i, weights.inLeft * (float) sample);

            for (int channel = 1; channel < block.getNumChannels(); ++channel)
                block.setSample (channel, i, weights.inRight * (float) sample);

            if (sourceFrame >= step.windowStart)
                accumulate (step, sourceFrame, (double) (float) sample, step.input);

            sourcePhase = std::fmod (sourcePhase + step.phaseIncrement, juce::MathConstants<double>::twoPi);
        }
    };

    size_t sinkStep = 0;
    juce::int64 sinkFrame = 0;

    const auto sink = [&] (const juce::AudioBuffer<float>& block, int numFrames)
    {
        for (int i = 0; i < numFrames; ++i, ++sinkFrame)
        {
            while (sinkStep + 1 < steps.size() && sinkFrame >= steps[sinkStep].windowStart + steps[sinkStep].windowLength)
                ++sinkStep;

            auto& step = steps[sinkStep];

            if (sinkFrame >= step.windowStart)
            {
                const auto right = block.getNumChannels() > 1 ? (double) block.getSample (1, i) : 0.0;
                accumulate (step, sinkFrame, weights.outLeft * (double) block.getSample (0, i) + weights.outRight * right, step.output);
            }
        }
    };

    module.render (totalFrames, source, sink, [&] (juce::int64 done)
                   {
                       if (progress)
                           progress ((double) done / (double) totalFrames); });

    std::vector<double> gains;

    for (const auto& step : steps)
        gains.push_back (juce::Decibels::gainToDecibels (std::abs (step.output) / std::abs (step.input), -200.0));

    return gains;
}

} // namespace veltrane::cli
