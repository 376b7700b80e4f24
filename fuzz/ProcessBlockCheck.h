#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veltrane::fuzz
{

/** Reads a rate, a block size, a layout, parameter values and audio (NaN, infinities and huge
    values included) from the bytes, runs them through a fresh processor, and returns a
    description of the first output sample that is not finite, or an empty string.
*/
std::string checkProcessBlock (const uint8_t* data, size_t size);

} // namespace veltrane::fuzz
