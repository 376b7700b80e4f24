// The silence `veltrane render` runs through the module before the input, so that its output
// does not depend on the block length.

#pragma once

#include <cmath>

namespace veltrane::cli
{

/** How long `veltrane render` runs silence through the module before the input: the same
    number of frames for every block length, so that the output does not depend on --block even
    where a band's compressor is still moving after the module has been prepared. Tests that
    compare another host's output with the program's give that host the same silence first.
*/
constexpr double preRollSeconds = 1.0;

/** The pre-roll in frames at a sample rate. */
inline int preRollFrames (double sampleRate)
{
    return (int) std::lround (preRollSeconds * sampleRate);
}

} // namespace veltrane::cli
