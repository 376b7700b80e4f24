/*
    Plays a test signal (two tones over a little noise) through the component in real time on
    a thread of its own, as a host's audio thread does while the editor is open.
*/

#pragma once

#include "Vst3HostObjects.h"
#include "Vst3Options.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <thread>

namespace veltrane::probe
{

class Vst3AudioPlayer final
{
public:
    /** Sets up and activates the component and starts playing; started tells whether it did. */
    Vst3AudioPlayer (Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processor,
                     const Vst3Options& options);

    /** Stops playing and deactivates the component. */
    ~Vst3AudioPlayer();

    Vst3AudioPlayer (const Vst3AudioPlayer&) = delete;
    Vst3AudioPlayer& operator= (const Vst3AudioPlayer&) = delete;

    bool started = false;
    std::atomic<long long> blocksPlayed { 0 };
    std::atomic<long long> blocksFailed { 0 };

private:
    void play();

    Steinberg::Vst::IComponent& component;
    Steinberg::Vst::IAudioProcessor& processor;
    const Vst3Options& options;
    std::atomic<bool> keepPlaying { true };
    std::thread thread;
};

} // namespace veltrane::probe
