// When a run of frames must end: how the engine notices a moved parameter or an asked-for
// control update while it works on several frames with the values it read at their start.

#pragma once

#include "engine/BandChain.h"
#include "engine/BandTable.h"
#include "framework/AudioParameterFloatTavrel.h"

#include <array>
#include <atomic>
#include <cstdint>

/**
    The processor's watch over a run of frames.

    The band chain (and the path for runs in which every band is bypassed) processes many frames
    with the band values read when the run began. processFrame() takes each parameter's changes
    one frame at a time through its hasChanged(); a run cannot, so it ends before the next frame
    as soon as any of these holds:

    - another thread asked for a control update (the processor base's flag: a state load, a new
      rate, the periodic tick), read at every frame;
    - a parameter announced a write since the run began, counted by a listener and read at
      every frame. The editor announces its writes. Host automation (the VST3 and CLAP
      wrappers) and the LV2 ports set values without announcing them, so that the audio thread
      never waits on the listeners' lock; they set them on the audio thread before the block
      that the run belongs to (the CLAP wrapper splits the block at each event), so a run
      starts after them;
    - every checkInterval frames, a value differs bit for bit from the one the run was made
      with: the one test that also finds a write nobody announced while the run was under way.
      Of a bypassed band only the boost counts, since nothing else of it changes what the run
      computes.

    The next run then starts from the new values, so a change reaches the sound at the same
    frame as in processFrame(). The per-frame tests are two loads that the chain makes inline;
    only the comparison is a call (see BandChain::StopConditions).
*/
class RunWatch final : private BandChain::StopCheck
{
public:
    static constexpr int numBands = BandTable::numBands;

    /** Frames between two comparisons of every value. */
    static constexpr int checkInterval = 64;

    /** The parameters of one band. */
    struct BandParameters
    {
        const juce::AudioParameterFloatTavrel* boost = nullptr;
        const juce::AudioParameterFloatTavrel* drive = nullptr;
        const juce::AudioParameterFloatTavrel* frequency = nullptr;
        const juce::AudioParameterFloatTavrel* bandwidth = nullptr;
        const juce::AudioParameterFloatTavrel* mode = nullptr;
        const juce::AudioParameterBool* dark = nullptr;

        /** The band's channels, in the edition that has them. */
        const juce::AudioParameterFloatTavrel* channels = nullptr;
    };

    /** The values of a band's parameters that a run works with. */
    struct BandValues
    {
        float boost = 0.0f, drive = 0.0f, freq = 0.0f, width = 0.0f, mode = 0.0f;
        bool dark = false;

        /** The channels value: 0 ("Stereo") for a band without the parameter. */
        float channels = 0.0f;

        /** Equal bit for bit: a value that stays NaN counts as unchanged. */
        bool operator== (const BandValues& other) const noexcept;
        bool operator!= (const BandValues& other) const noexcept { return ! operator== (other); }
    };

    using Values = std::array<BandValues, numBands>;

    /** Watches the given update flag; bands are added with watchBand(). */
    explicit RunWatch (const std::atomic<bool>& controlUpdateAsked) noexcept;
    ~RunWatch();

    /** Watches a band's parameters: listens to their writes and compares their values. */
    void watchBand (int band, juce::AudioProcessorParameter& boost, juce::AudioProcessorParameter& drive,
                    juce::AudioProcessorParameter& frequency, juce::AudioProcessorParameter& bandwidth,
                    juce::AudioProcessorParameter& mode, juce::AudioProcessorParameter& dark);

    /** Watches a band's channels parameter as well (see watchBand()). */
    void watchChannels (int band, juce::AudioProcessorParameter& channels);

    /** Starts a run: counts the writes so far. Call it before the run's values are read
        (readValues()): a write after the count ends the run, so nothing written while they are
        read is missed.
    */
    void startRun() noexcept;

    /** Reads every band's values for the run that startRun() began; true when they differ
        from the last run's.
    */
    bool readValues() noexcept;

    /** The values the current run works with. */
    const Values& getValues() const noexcept { return values; }

    /** The tests before a new frame of the run, for a run the processor makes itself. */
    bool mustStop() noexcept
    {
        if (updateAsked.load (std::memory_order_relaxed) || writes.count.load (std::memory_order_acquire) != writesAtStart)
            return true;

        if (--framesUntilCheck > 0)
            return false;

        framesUntilCheck = checkInterval;
        return valuesChanged();
    }

    /** The same tests, as the band chain makes them. */
    BandChain::StopConditions getStopConditions() noexcept;

private:
    /** Counts every write to a parameter that the framework announces. */
    class WriteCounter final : public juce::AudioProcessorParameter::Listener
    {
    public:
        void parameterValueChanged (int, float) override { count.fetch_add (1, std::memory_order_release); }
        void parameterGestureChanged (int, bool) override {}

        std::atomic<std::uint32_t> count { 0 };
    };

    /** True when a value differs from the run's, as the class comment says. */
    bool valuesChanged() noexcept override;

    BandValues read (size_t band) const noexcept;

    const std::atomic<bool>& updateAsked;
    std::array<BandParameters, numBands> parameters {};
    std::array<juce::AudioProcessorParameter*, 7 * numBands> listenedTo {};
    WriteCounter writes;
    std::uint32_t writesAtStart = 0;
    int framesUntilCheck = checkInterval;
    Values values {};

    JUCE_DECLARE_NON_COPYABLE (RunWatch)
};
