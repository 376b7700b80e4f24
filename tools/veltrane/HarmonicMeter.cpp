// Gain and harmonics of a hosted module at a series of sine levels (see HarmonicMeter.h).

#include "HarmonicMeter.h"

#include <cmath>
#include <complex>
#include <limits>

namespace veltrane::cli
{

namespace
{
    /** One level's stretch of the stimulus: settling frames, then the analysed window. */
    struct Step
    {
        double amplitude = 0.0;
        juce::int64 windowStart = 0;
        int windowLength = 0;
        // This is the Hann-weighted correlation of the stimulus with the fundamental, the
        // reference for the gain.
        std::complex<double> input;
        // It holds one correlation sum of the output's channel 0 per analysed harmonic, with index
        // k-1 for harmonic k.
        std::vector<std::complex<double>> output;
    };

    double toDb (double ratio)
    {
        // A ratio of zero or below maps to a -200 dB floor instead of minus infinity.
        return ratio > 0.0 ? 20.0 * std::log10 (ratio) : -200.0;
    }
} // namespace

HarmonicMeter::HarmonicMeter (double frequencyToUse, int numHarmonicsToUse, double settleSecondsToUse, double windowSecondsToUse)
    : frequency (frequencyToUse)
    , numHarmonics (numHarmonicsToUse)
    , settleSeconds (settleSecondsToUse)
    , windowSeconds (windowSecondsToUse)
{
    jassert (frequency > 0.0 && numHarmonics >= 1);
}

std::vector<HarmonicMeter::Measurement> HarmonicMeter::measure (HostedModule& module, const std::vector<double>& levelsDb,
                                                                const std::function<void (double)>& progress) const
{
    const auto rate = module.getSampleRate();
    const auto phaseIncrement = juce::MathConstants<double>::twoPi * frequency / rate;

    // The window spans whole periods (to the nearest frame), so that each harmonic completes
    // whole cycles in it too.
    const auto settleFrames = (juce::int64) std::ceil (settleSeconds * rate);
    const auto periods = std::ceil (windowSeconds * frequency);
    // At 48 kHz and 1 kHz with 0.1 s requested, periods = 100 and windowLength = 4800 frames.
    const auto windowLength = (int) std::lround (periods * rate / frequency);
    // Only harmonics below Nyquist are analysed. At 48 kHz and 10 kHz, ceil(2.4) - 1 = 2 keeps
    // harmonics 1 and 2. At 1 kHz, ceil(24) - 1 = 23 leaves out the 24th, which lies exactly at
    // Nyquist.
    const auto analysed = std::min (numHarmonics, (int) std::ceil (0.5 * rate / frequency) - 1);

    std::vector<Step> steps;
    juce::int64 totalFrames = 0;

    // Each level gets settleFrames of sine followed by its window, and the levels are laid back to
    // back. totalFrames ends at the last window's end.
    for (const auto levelDb : levelsDb)
    {
        Step step;
        step.amplitude = juce::Decibels::decibelsToGain (levelDb, -1000.0);
        step.windowStart = totalFrames + settleFrames;
        step.windowLength = windowLength;
        step.output.resize ((size_t) analysed);
        totalFrames = step.windowStart + windowLength;
        steps.push_back (std::move (step));
    }

    // The Hann window is zero at both ends of the window, which keeps the edges of a level change
    // out of the sums.
    const auto hann = [windowLength] (juce::int64 n)
    { return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) n / (double) (windowLength - 1)); };

    // The cursor only moves forward, so each frame costs amortised constant time. Frames past the
    // last window stay with the last step. The source and the sink each keep their own cursor
    // because they advance separately.
    const auto stepAt = [&steps] (size_t& index, juce::int64 frame) -> Step&
    {
        while (index + 1 < steps.size() && frame >= steps[index].windowStart + steps[index].windowLength)
            ++index;

        return steps[index];
    };

    // The phase is worked out from the frame number, so it runs on from level to level.
    size_t sourceStep = 0;
    juce::int64 sourceFrame = 0;

    const auto source = [&] (juce::AudioBuffer<float>& block, int numFrames)
    {
        for (int i = 0; i < numFrames; ++i, ++sourceFrame)
        {
            auto& step = stepAt (sourceStep, sourceFrame);
            // fmod brings the angle back into [0, 2π), so sin and polar never see large arguments.
            const auto phase = std::fmod ((double) sourceFrame * phaseIncrement, juce::MathConstants<double>::twoPi);
            const auto sample = (float) (step.amplitude * std::sin (phase));

            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                block.setSample (channel, i, sample);

            // The float sample is correlated, the very value the module receives, so rounding
            // affects input and output alike.
            if (sourceFrame >= step.windowStart)
                step.input += hann (sourceFrame - step.windowStart) * (double) sample * std::polar (1.0, -phase);
        }
    };

    size_t sinkStep = 0;
    juce::int64 sinkFrame = 0;

    const auto sink = [&] (const juce::AudioBuffer<float>& block, int numFrames)
    {
        for (int i = 0; i < numFrames; ++i, ++sinkFrame)
        {
            auto& step = stepAt (sinkStep, sinkFrame);

            // Settling frames are skipped so that the module's transient after a level change is
            // not measured.
            if (sinkFrame < step.windowStart)
                continue;

            const auto phase = std::fmod ((double) sinkFrame * phaseIncrement, juce::MathConstants<double>::twoPi);
            const auto rotation = std::polar (1.0, -phase);
            const auto weighted = hann (sinkFrame - step.windowStart) * (double) block.getSample (0, i);
            // turn runs through rotation^k for k = 1 to analysed, which makes output[k-1] the
            // correlation at k times the fundamental.
            auto turn = rotation;

            for (auto& sum : step.output)
            {
                sum += weighted * turn;
                turn *= rotation;
            }
        }
    };

    module.render (totalFrames, source, sink, [&] (juce::int64 done)
                   {
                       if (progress)
                           progress ((double) done / (double) totalFrames); });

    std::vector<Measurement> measurements;

    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& step = steps[i];
        const auto fundamental = std::abs (step.output.front());

        Measurement measurement;
        measurement.levelDb = levelsDb[i];
        // Input and output share the window, so its scaling cancels. An output fundamental at half
        // the input's gives -6.02 dB.
        measurement.gainDb = toDb (fundamental / std::abs (step.input));

        auto distortionPower = 0.0;

        // harmonicsDb always gets numHarmonics entries. Harmonics at or above Nyquist are NaN, and
        // entry 1 is 0 dB by construction.
        for (int k = 1; k <= numHarmonics; ++k)
        {
            if (k > analysed)
            {
                measurement.harmonicsDb.push_back (std::numeric_limits<double>::quiet_NaN());
                continue;
            }

            const auto magnitude = std::abs (step.output[(size_t) k - 1]);
            measurement.harmonicsDb.push_back (toDb (magnitude / fundamental));

            if (k > 1)
                distortionPower += magnitude * magnitude;
        }

        // If the only distortion is a second harmonic at 1% of the fundamental, this gives 1.0.
        measurement.thdPercent = 100.0 * std::sqrt (distortionPower) / fundamental;
        measurements.push_back (std::move (measurement));
    }

    return measurements;
}

} // namespace veltrane::cli
