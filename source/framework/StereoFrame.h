// One frame of the processing stream, a left and a right sample, as the processor base hands
// frames to the equaliser.

#pragma once

namespace juce
{

/** One frame of the processing stream: a left and a right sample. */
struct StereoFrame
{
    float left = 0.0f;
    float right = 0.0f;
};

} // namespace juce
