#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veltrane::fuzz
{

/**
    Hands one state chunk to the equaliser's setStateInformation, as a host restoring a project
    does, and checks that the processor is still sound afterwards:

    - it asks for a control update, and every parameter holds a number in 0..1;
    - a chunk without the wrapper's header changed nothing;
    - what it saves next is a chunk of the wrapper's layout holding one settings element, with
      the parameters first in their order and the other attributes after them in name order;
    - that chunk loads back, setting every parameter to the value it wrote, and saving again
      gives the same document (apart from the time stamp).

    Every call starts from the same processor state. Returns a description of the first fault,
    or an empty text.
*/
std::string checkStateLoad (const uint8_t* data, size_t size);

} // namespace veltrane::fuzz
