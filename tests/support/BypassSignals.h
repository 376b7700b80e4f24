#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace veltrane::test
{

/**
    Signals and measures for checking a bypass switch in any format: where an impulse comes out,
    and whether switching bypass while a sine plays leaves a step.

    The step measure is the largest second difference of the output, |y[n+1] - 2 y[n] + y[n-1]|:
    for a sine of amplitude A it is about A (2 pi f / fs)^2 everywhere, and a switch that jumps
    between two signals shows the jump itself, typically a hundred times larger. A crossfade of two
    time-aligned signals stays within the larger of the two signals' own figures (plus the
    fade's slight curvature), which is what the checks hold the switch to.
*/

/** The frame of a channel's largest magnitude (the first one, where several are equal). */
inline int peakFrame (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* x = buffer.getReadPointer (channel);
    return (int) (std::max_element (x, x + buffer.getNumSamples(), [] (float a, float b)
                                    { return std::abs (a) < std::abs (b); }) -
                  x);
}

/** A unit impulse at the given frame on both channels. */
inline juce::AudioBuffer<float> makeImpulse (int numFrames, int at)
{
    juce::AudioBuffer<float> buffer (2, numFrames);
    buffer.clear();
    buffer.setSample (0, at, 1.0f);
    buffer.setSample (1, at, 1.0f);
    return buffer;
}

/** The largest second difference of one channel over frames [begin, end). */
inline float largestSecondDifference (const juce::AudioBuffer<float>& buffer, int channel, int begin, int end)
{
    const auto* y = buffer.getReadPointer (channel);
    float largest = 0.0f;

    for (int n = std::max (1, begin); n < std::min (end, buffer.getNumSamples() - 1); ++n)
        largest = std::max (largest, std::abs (y[n + 1] - 2.0f * y[n] + y[n - 1]));

    return largest;
}

/** Where a sine's bypass switches happened, and the step figures around and between them. */
struct SwitchFigures
{
    /** The largest second difference within a switch's fade (and a few frames either side). */
    float atSwitches = 0.0f;

    /** The largest second difference where no switch was near: the signals' own figure. */
    float steady = 0.0f;

    /** The largest jump a hard switch would have made: |processed - bypassed| at a switch. */
    float hardSwitch = 0.0f;
};

/** Measures the switches of an output rendered with bypass switched at the given frames,
    against renders of the same input that were processed and bypassed throughout.
*/
inline SwitchFigures measureSwitches (const juce::AudioBuffer<float>& switched,
                                      const juce::AudioBuffer<float>& processed,
                                      const juce::AudioBuffer<float>& bypassed,
                                      const std::vector<int>& switchFrames,
                                      int fadeFrames,
                                      int settleFrames)
{
    SwitchFigures figures;
    const auto numFrames = switched.getNumSamples();
    std::vector<bool> nearSwitch ((size_t) numFrames, false);

    for (const auto frame : switchFrames)
        for (int n = std::max (0, frame - 4); n < std::min (numFrames, frame + fadeFrames + 4); ++n)
            nearSwitch[(size_t) n] = true;

    for (int channel = 0; channel < switched.getNumChannels(); ++channel)
    {
        for (int n = settleFrames; n < numFrames - 1; ++n)
        {
            const auto figure = largestSecondDifference (switched, channel, n, n + 1);
            auto& target = nearSwitch[(size_t) n] ? figures.atSwitches : figures.steady;
            target = std::max (target, figure);
        }

        for (const auto frame : switchFrames)
            figures.hardSwitch = std::max (figures.hardSwitch, std::abs (processed.getSample (channel, frame) - bypassed.getSample (channel, frame)));
    }

    return figures;
}

/** Renders a signal in blocks through a block callback that is told whether each block is
    bypassed; switched where bypassedAt (blockStart) changes.
*/
inline juce::AudioBuffer<float> renderBlocks (const juce::AudioBuffer<float>& input,
                                              int blockSize,
                                              const std::function<bool (int)>& bypassedAt,
                                              const std::function<void (juce::AudioBuffer<float>&, bool)>& processBlock)
{
    juce::AudioBuffer<float> output (input);

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        processBlock (block, bypassedAt (start));
    }

    return output;
}

} // namespace veltrane::test
