// The test signal played through the component in real time on a thread of its own: see
// Vst3AudioPlayer.h.

#include "Vst3AudioPlayer.h"

#include <chrono>
#include <cmath>

using namespace Steinberg;

namespace veltrane::probe
{

Vst3AudioPlayer::Vst3AudioPlayer (Vst::IComponent& c, Vst::IAudioProcessor& p, const Vst3Options& o)
    : component (c)
    , processor (p)
    , options (o)
{
    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = options.blockSize;
    setup.sampleRate = options.sampleRate;

    // The && chain stops at the first call that is not kResultOk, so later steps are not attempted
    // and no thread starts. The destructor still makes all four shutdown calls.
    started = processor.setupProcessing (setup) == kResultOk && component.activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk && component.activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk && component.setActive (true) == kResultOk && processor.setProcessing (true) == kResultOk;

    if (started)
        thread = std::thread ([this]
                              { play(); });
}

Vst3AudioPlayer::~Vst3AudioPlayer()
{
    // play() checks the flag once per block, so stopping takes at most one block's processing and
    // sleep.
    keepPlaying = false;

    if (thread.joinable())
        thread.join();

    // Deactivation comes after the join, so no process() call is running when the component is
    // switched off.
    processor.setProcessing (false);
    component.setActive (false);
    component.activateBus (Vst::kAudio, Vst::kInput, 0, false);
    component.activateBus (Vst::kAudio, Vst::kOutput, 0, false);
}

void Vst3AudioPlayer::play()
{
    const auto blockSize = (size_t) options.blockSize;
    StereoBuffers buffers (blockSize);
    auto& [inLeft, inRight, outLeft, outRight] = buffers.channels;

    ParameterChanges noChanges;
    const double pi = 3.14159265358979323846;
    // For example, 512 frames at 48000 Hz give about 10.7 ms per block.
    const auto blockTime = std::chrono::duration<double> ((double) blockSize / options.sampleRate);
    auto due = std::chrono::steady_clock::now();
    // The fixed seed gives the same noise sequence on every run.
    uint32 noise = 12345;
    long long frame = 0;

    while (keepPlaying)
    {
        for (size_t i = 0; i < blockSize; ++i, ++frame)
        {
            const auto t = (double) frame / options.sampleRate;
            // This is a linear congruential step. Unsigned overflow makes it wrap modulo 2^32.
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits scaled to [0, 1), minus 0.5, times 0.1, give noise in [-0.05, 0.05).
            // The same noise value is added to both channels.
            const auto n = 0.1 * ((double) (noise >> 8) / (double) (1u << 24) - 0.5);
            inLeft[i] = (float) (0.3 * std::sin (2.0 * pi * 1000.0 * t) + n);
            inRight[i] = (float) (0.3 * std::sin (2.0 * pi * 250.0 * t) + n);
        }

        auto data = buffers.block (options.blockSize, &noChanges);

        if (processor.process (data) != kResultOk)
            ++blocksFailed;

        ++blocksPlayed;
        // Deadlines advance from the fixed start, so sleep inaccuracy does not build up. When a
        // block runs late, sleep_until returns at once and the loop catches up.
        due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
        std::this_thread::sleep_until (due);
    }
}

} // namespace veltrane::probe
