// The quantities the band controls stand for as a person reads and types them: dB, %, Hz,
// octaves and the mode names.

#pragma once

#include "engine/BandTable.h"
#include "framework/QuantityTavrel.h"

/**
    The quantities the equaliser's band controls stand for, as a person reads and types them:
    boost in dB of peak gain (0 to 15 dB, linear), drive in % (0 to 100), centre frequency in
    Hz (20 Hz to 20 kHz, 20 x 1000^value), bandwidth in octaves (0.1 + 4.9 x value^2), the
    five shaping modes and the five choices of channels. Each is made from its description in
    the band table (see BandTable::describe()).

    The editor's sliders write their texts from these and read what is typed into them, and the
    command line reads `--set` values with them.
*/
class ParameterQuantities final
{
public:
    static const juce::QuantityTavrel& boost();
    static const juce::QuantityTavrel& drive();
    static const juce::QuantityTavrel& frequency();
    static const juce::QuantityTavrel& bandwidth();
    static const juce::QuantityTavrel& mode();

    /** The channels a band works on in the second edition: "Stereo", "Mid", "Side", "Left",
        "Right".
    */
    static const juce::QuantityTavrel& channels();

    /** The quantity of a kind of band parameter; null for the dark switch. */
    static const juce::QuantityTavrel* forControl (BandTable::Control);

    /** The quantity of a band parameter by its identifier ("boost1", "freq3", "mode4",
        "channels2"); null for an identifier that has none (the dark switches, anything unknown).
    */
    static const juce::QuantityTavrel* forParameter (const juce::String& parameterID);
};
