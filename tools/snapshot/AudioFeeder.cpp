// The test signal, a few swelling sines, played block by block through the plug-in: see
// AudioFeeder.h.

#include "AudioFeeder.h"

#include <cmath>

namespace veltrane::snapshot
{

// The buffer is fixed at two channels and blockSize frames, and every block reuses it.
AudioFeeder::AudioFeeder (juce::AudioProcessor& processorToFeed, double sampleRate, int blockSize)
    : juce::Thread ("veltrane audio")
    , processor (processorToFeed)
    , rate (sampleRate)
    , buffer (2, blockSize)
{
}

AudioFeeder::~AudioFeeder()
{
    // Stops the thread before the members it reads (buffer, midi, phase) are destroyed.
    stop();
}

void AudioFeeder::start()
{
    startThread();
}

void AudioFeeder::stop()
{
    // Waits up to 5000 ms for run to notice threadShouldExit.
    stopThread (5000);
}

void AudioFeeder::run()
{
    constexpr double frequencies[] { 70.0, 310.0, 1250.0, 4900.0 };
    const auto twoPi = juce::MathConstants<double>::twoPi;
    // For example, 512 frames at 48000 Hz is about 10.67 ms per block.
    const auto blockMilliseconds = 1000.0 * buffer.getNumSamples() / rate;

    while (! threadShouldExit())
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // phase counts samples since start, so t is in seconds. swell moves between 0.2 and
            // 1.0 at 0.7 Hz.
            const auto t = phase / rate;
            const auto swell = 0.6 + 0.4 * std::sin (twoPi * 0.7 * t);
            auto left = 0.0;
            auto right = 0.0;

            for (size_t k = 0; k < std::size (frequencies); ++k)
            {
                const auto tone = std::sin (twoPi * frequencies[k] * t);
                // The 70 and 1250 Hz tones lean left and the 310 and 4900 Hz tones lean right. The
                // gains on each side add up to 0.3, so the signal peaks at 0.3 before the swell.
                left += tone * (k % 2 == 0 ? 0.09 : 0.06);
                right += tone * (k % 2 == 0 ? 0.06 : 0.09);
            }

            buffer.setSample (0, i, (float) (left * swell));
            buffer.setSample (1, i, (float) (right * swell));
            phase += 1.0;
        }

        midi.clear();
        processor.processBlock (buffer, midi);

        // Starting from the stored peak makes it a running maximum. A non-finite sample clears
        // outputsFinite and is left out of the peak.
        auto peak = peakOutput.load();

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto sample = buffer.getSample (channel, i);

                if (! std::isfinite (sample))
                    outputsFinite = false;
                else
                    peak = std::max (peak, std::abs (sample));
            }
        }

        peakOutput = peak;
        ++blocksProcessed;

        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
        // Sleeps for what is left of the block's time, at least 1 ms, so a block slower than real
        // time never makes the loop spin.
        wait (juce::jmax (1, (int) (blockMilliseconds - elapsed)));
    }
}

} // namespace veltrane::snapshot
