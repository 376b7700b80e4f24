// A run of stereo frames, the unit in which the processor base hands audio to the equaliser
// and its DSP.

#pragma once

namespace juce
{

/** A run of stereo frames at the processing rate, on the plug-in's level. The outputs may be
    the inputs' own arrays (processed in place); with a mono input both inputs are the same
    array, and outRight is null where there is no right output.

    The processor base hands runs to the derived processor, which hands them on to its DSP. It
    sits in namespace juce beside the processor base's other types but includes nothing of
    JUCE, so DSP classes that use no other part of JUCE take it as it is.
*/
struct FrameRun
{
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    int numFrames = 0;

    /** The part of the run that starts at the given frame, with the given length. */
    FrameRun part (int start, int length) const noexcept
    {
        return { inLeft + start, inRight + start, outLeft + start, outRight != nullptr ? outRight + start : nullptr, length };
    }
};

} // namespace juce
