// The check the state fuzzer and the corpus test run on each input, a state chunk loaded as a
// host restoring a project would, and the helpers that save, load and compare chunks.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veltrane::fuzz
{

/** The processor's state chunk, as a host saving a project gets it. */
juce::MemoryBlock saveState (juce::AudioProcessor& processor);

/** Hands a state chunk to the processor, as a host restoring a project does. */
void loadState (juce::AudioProcessor& processor, const juce::MemoryBlock& chunk);

/** The XML text of a chunk that this product wrote: the bytes between the wrapper's header
    and the trailing zero. Empty for a chunk too short to hold one.
*/
std::string chunkText (const juce::MemoryBlock& chunk);

/** How the documents of two chunks differ, attribute by attribute, leaving out the value of
    the "date_modified" time stamp: empty when they are the same document. Chunks whose text
    does not parse are compared byte for byte.
*/
std::string documentDifference (const juce::MemoryBlock& first, const juce::MemoryBlock& second);

/** Every parameter's value, in the processor's order. */
std::vector<float> parameterValues (juce::AudioProcessor& processor);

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
