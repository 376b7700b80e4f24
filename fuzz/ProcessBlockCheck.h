// The check the processBlock fuzzer and the corpus test run on each input: a rate, a layout,
// parameter values and audio from the bytes, through the band chain and the per-frame engine.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veltrane::fuzz
{

/** Reads a rate, a block size, a layout, parameter values and audio (NaN, infinities and huge
    values included) from the bytes and runs them through fresh processors: one that runs
    every frame through processFrame(), and one with the band chain on each instruction set
    this processor has. Returns a description of the first output sample that is not finite,
    lies beyond what the input limit and the bands' largest gains allow, or differs in any bit
    between the chain and the frame-by-frame engine; an empty string when there is none.
*/
std::string checkProcessBlock (const uint8_t* data, size_t size);

} // namespace veltrane::fuzz
