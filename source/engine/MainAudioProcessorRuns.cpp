// The band chain's driver: runs of frames through the four bands side by side, each ended
// where RunWatch says, with the meters of each run.

#include "engine/MainAudioProcessor.h"

#include <algorithm>

void MainAudioProcessor::processFrames (const FrameRun& run)
{
    if (frameByFrame)
    {
        AudioProcessorTavrel::processFrames (run);
        return;
    }

    for (int done = 0; done < run.numFrames;)
    {
        startFrame();

        // Counted before the values are read: a write after this point ends the run.
        runWatch.startRun();

        // The first frame of a run takes every band's changes, as any frame does. A band
        // that took one asks for a control update before the next frame, so the run is then
        // that one frame.
        const auto changeTaken = takeParameterChanges();

        if (runWatch.readValues() || ! chainSettingsCurrent)
        {
            configureChain();
            chainSettingsCurrent = true;
        }

        // Until the next periodic control tick at most; the stop check ends the run earlier
        // when a parameter moves or another thread asks for a control update.
        const auto maxFrames = changeTaken ? 1 : juce::jmin (run.numFrames - done, framesBeforeControlTick() + 1);

        if (bandChain.getModesInUse() == 0)
        {
            const auto numFrames = processBypassedRun (run.part (done, maxFrames), maxFrames);

            for (size_t band = 0; band < (size_t) numBands; ++band)
                meters.countBypassed (band, 2 * numFrames);

            skipControlTicks (numFrames - 1);
            done += numFrames;
            continue;
        }

        const auto numFrames = bandChain.process (run.part (done, maxFrames), runWatch.getStopConditions());

        addChainMeters (numFrames);
        skipControlTicks (numFrames - 1);
        done += numFrames;
    }
}

int MainAudioProcessor::processBypassedRun (const FrameRun& run, int numFrames) noexcept
{
    // Every band passes its input: the chain would only scale in and out of its level.
    for (int i = 0; i < numFrames; ++i)
    {
        if (i > 0 && runWatch.mustStop())
            return i;

        run.outLeft[i] = (float) (((double) run.inLeft[i] * BandChain::internalLevel) * BandChain::outputLevel);

        if (run.outRight != nullptr)
            run.outRight[i] = (float) (((double) run.inRight[i] * BandChain::internalLevel) * BandChain::outputLevel);
    }

    return numFrames;
}

void MainAudioProcessor::configureChain() noexcept
{
    std::array<BandChain::BandSetup, numBands> setups;

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto& values = runWatch.getValues()[band];
        auto& setup = setups[band];

        // The same tests and values processFrame() takes at every frame.
        setup.filter = normalisedFilters[band];
        setup.darkFilter = &darkFilters[band];
        setup.fastCompressor = &fastCompressors[band];
        setup.slowCompressor = &slowCompressors[band];
        setup.active = BandTable::isActive (values.boost);
        setup.drive = std::max (0.0f, values.drive);
        setup.mode = BandTable::modeIndex (values.mode);
        setup.dark = values.dark;
        setup.channels = BandTable::channelsIndex (values.channels);
    }

    bandChain.configure (setups);
}

void MainAudioProcessor::addChainMeters (int numFrames) noexcept
{
    const auto& chainMeters = bandChain.getMeters();

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto left = BandChain::laneOf ((int) band, 0);
        const auto right = BandChain::laneOf ((int) band, 1);

        const auto& values = runWatch.getValues()[band];
        const auto channels = BandTable::channelsIndex (values.channels);

        // Only the signals the band changes count, as in processFrame().
        if (! BandTable::isActive (values.boost))
            meters.countBypassed (band, 2 * numFrames);
        else if (channels == BandTable::stereo)
            meters.add (band,
                        chainMeters.energy[left] + chainMeters.energy[right],
                        chainMeters.distortion[left] + chainMeters.distortion[right],
                        2 * numFrames);
        else
        {
            const auto lane = BandTable::changesFirst (channels) ? left : right;
            meters.add (band, chainMeters.energy[lane], chainMeters.distortion[lane], numFrames);
        }
    }
}
