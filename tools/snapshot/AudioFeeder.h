// Plays a test signal through a plug-in instance on a thread of its own at about the pace of
// real time, as a host's audio thread does while the editor is open.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace veltrane::snapshot
{

/**
    Plays a fixed test signal through a plug-in instance on its own thread, block after block at
    about the pace of real time, as a host's audio thread does. The instance must already be
    prepared for stereo processing at the given rate and block size.

    The signal is a few sines spread over the spectrum, slowly swelling, so that every band of
    an equaliser has something to work on.
*/
class AudioFeeder final : private juce::Thread
{
public:
    AudioFeeder (juce::AudioProcessor& processorToFeed, double sampleRate, int blockSize);

    /** Stops the thread. */
    ~AudioFeeder() override;

    void start();
    void stop();

    /** How many blocks have been processed so far. */
    int getNumBlocksProcessed() const noexcept { return blocksProcessed.load(); }

    /** Whether every output sample so far was a finite number. */
    bool allOutputsFinite() const noexcept { return outputsFinite.load(); }

    /** The largest output magnitude so far. */
    float getPeakOutput() const noexcept { return peakOutput.load(); }

private:
    void run() override;

    juce::AudioProcessor& processor;
    const double rate;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double phase = 0.0;

    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> outputsFinite { true };
    std::atomic<float> peakOutput { 0.0f };
};

} // namespace veltrane::snapshot
