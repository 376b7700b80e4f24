// The octaves format's scale: how a normalised value stands for a bandwidth in octaves.

#pragma once

namespace juce
{

/** The scale of the octaves value format: value x stands for narrowest + span * x^2 octaves,
    0.1 octave at 0 and 5 octaves at 1. The parameter texts and typed text read it here, and
    so do the band filters that the equaliser designs from a bandwidth (see BandTable): one law
    for what hosts show and what the bands do. Free of everything else, so that DSP classes
    take it as it is.
*/
struct OctaveScaleTavrel
{
    static constexpr double narrowest = 0.1;
    static constexpr double span = 4.9;
};

} // namespace juce
