// Every fact about the band controls in one place: their names, defaults and ranges, when a
// band is bypassed and which mode a value selects.

#pragma once

#include "framework/OctaveScaleTavrel.h"

#include <array>
#include <string>
#include <vector>

/**
    Every fact about the equaliser's band controls, in one place: how many bands there are, each
    kind of band parameter described once (its name, what its value stands for to a person and
    to a host, its choices, its default, the editor's step), when a band is bypassed and which
    mode or channels a value selects.

    The processor builds its parameters from these descriptions, the coefficient design and the
    band chain read their mappings and thresholds from it, and so do the editor's sliders, the
    LV2 ports, the factory presets and the command line (through ParameterQuantities, which
    makes each description's quantity). A new kind of parameter, mode or range is an edit here
    and in the tests that check it; the formats, the settings document and the tools take it
    from the parameters.

    Nothing here depends on JUCE, so the DSP classes that read it stay free of the framework's
    classes; the descriptions name the framework's value formats and the bandwidth takes the
    octaves format's scale (ValueFormatTavrel, OctaveScaleTavrel), which are as free.
*/
class BandTable final
{
public:
    /** Bands in series, band 1 first. */
    static constexpr int numBands = 4;

    /** The kinds of band parameter. The six band controls come in the order in which the
        processor creates them, band by band: hosts list and address them in this order (host
        index = band * 6 + control). The second edition's channels follow the band controls of
        all four bands (host index = 24 + band).
    */
    enum Control
    {
        boost,
        drive,
        frequency,
        bandwidth,
        mode,
        dark,

        /** The band controls, which every edition has. */
        numControls,

        /** The second edition's per-band channels. */
        channels = numControls,

        numKinds
    };

    /** A parameter's identifier and name, each followed by the band number: "boost1",
        "Boost 1".
    */
    struct Naming
    {
        const char* identifier;
        const char* name;
    };

    /** How a parameter's value is read: a quantity on a scale, a choice from a list, a switch. */
    enum class Shape
    {
        scale,
        list,
        toggle
    };

    /** One kind of band parameter. */
    struct Description
    {
        Naming naming;
        Shape shape;

        /** What a scale's value stands for as a person reads and types it: the editor, the
            command line, the LV2 ports and the factory presets show it in this value format,
            from quantityMin at 0 to quantityMax at 1, in this unit (empty: the format's own).
        */
        int format = 0;
        float quantityMin = 0.0f, quantityMax = 1.0f;
        const char* unit = "";

        /** The display range on which hosts show the parameter, in the same format. */
        float hostMin = 0.0f, hostMax = 1.0f;

        /** A list's choices, in index order; choice i is stored as i / (numChoices - 1). */
        const char* const* choices = nullptr;
        int numChoices = 0;

        /** What a mouse moves the editor's slider by. */
        double editorStep = 0.0;
    };

    /** The description of a kind of band parameter. */
    static const Description& describe (Control);

    /** A parameter's identifier for a band (0-based): "freq3" for band index 2. */
    static std::string identifierOf (Control, int band);

    /** A parameter's name for a band (0-based): "Frequency 3" for band index 2. */
    static std::string nameOf (Control, int band);

    /** A list's choices as names, for the parameters and quantities that take them. */
    static std::vector<std::string> choiceNameList (Control);

    /** The kind of band parameter an identifier belongs to ("freq3": frequency); numKinds for
        an identifier that is none of theirs.
    */
    static Control controlOf (const std::string& parameterID);

    //==============================================================================
    /** Boost: the value is the share of the largest boost, 0 to 15 dB of peak gain. */
    static constexpr float maxBoostDecibels = 15.0f;

    /** A band whose boost value is below this does nothing at all: no filter, no shaping, no
        state change. 0.002f is also the smallest float that is not below 0.002 as a double, so
        the test reads the same in either precision. A boost that is not a number bypasses too.
    */
    static constexpr float bypassBoost = 0.002f;

    /** True when a band with this boost value is at work. */
    static constexpr bool isActive (float boostValue) noexcept { return boostValue >= bypassBoost; }

    /** Frequency: value v stands for lowestFrequency * frequencyRatio^v, 20 Hz to 20 kHz. */
    static constexpr float lowestFrequency = 20.0f;
    static constexpr float frequencyRatio = 1000.0f;
    static constexpr float highestFrequency = lowestFrequency * frequencyRatio;

    /** The same mapping as the engine evaluates it in single precision, exp (v ln 1000 + ln 20),
        with the two logarithms as the design has always written them (each within a float step
        of the logarithm).
    */
    static constexpr float logFrequencyRatio = 6.907755f;
    static constexpr float logLowestFrequency = 2.9957323f;

    /** The centre frequency in Hz of a frequency value, in single precision, as the engine's
        filters use it.
    */
    static float centreFrequency (float frequencyValue) noexcept;

    /** The centre frequency in Hz of a frequency value, in double precision, for displays and
        measurements.
    */
    static double centreFrequencyHz (double frequencyValue) noexcept;

    /** Bandwidth: value w stands for narrowestOctaves + octaveSpan * w^2 octaves, 0.1 to 5: the
        octaves format's scale, in single precision for the filter design.
    */
    static constexpr float narrowestOctaves = (float) juce::OctaveScaleTavrel::narrowest;
    static constexpr float octaveSpan = (float) juce::OctaveScaleTavrel::span;

    //==============================================================================
    /** The shaping modes, in the order of their index. */
    enum Mode
    {
        transistor,
        tubesOne,
        tubesTwo,
        compressorFast,
        compressorSlow,
        numModes
    };

    /** The mode names, in index order, as hosts, the editor and the command line show them. */
    static constexpr std::array<const char*, numModes> modeNames { "Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow" };

    /** The mode names as a list: choiceNameList (mode). */
    static std::vector<std::string> modeNameList();

    /** The mode a value selects: floor (value * 4.999), so that the five stored choices 0, 0.25,
        0.5, 0.75 and 1 fall on the five modes and any value in 0..1 selects one of them.
        Anything outside (a NaN included) is held to the nearest mode.
    */
    static int modeIndex (float modeValue) noexcept;

    /** What a mode value is multiplied by before it is rounded down: just under the number of
        modes, so that 1 still selects the last mode.
    */
    static constexpr float modeScale = (float) numModes - 0.001f;

    /** The entry of a list of numItems that a list parameter's value selects: floor (value *
        (numItems - 0.001)), held to the list. The modes and the channels are read this way.
    */
    static int listIndex (float value, int numItems) noexcept;

    /** The stored value of a mode: index / (numModes - 1). */
    static constexpr float valueOfMode (int modeIndex) noexcept { return (float) modeIndex / (float) (numModes - 1); }

    //==============================================================================
    /** The part of the stereo signal a band works on, in the order of the channels list. Only
        the edition with per-band channels has a channels parameter; every band of the other
        works on the whole stereo signal.
    */
    enum Channels
    {
        stereo,
        mid,
        side,
        left,
        right,
        numChannelChoices
    };

    /** The channels names, in index order, as hosts, the editor and the command line show them. */
    static constexpr std::array<const char*, numChannelChoices> channelsNames { "Stereo", "Mid", "Side", "Left", "Right" };

    /** The choice a channels value selects, by the same rule as the modes (see modeIndex()). */
    static Channels channelsIndex (float channelsValue) noexcept;

    /** The stored value of a channels choice: index / (numChannelChoices - 1). */
    static constexpr float valueOfChannels (int index) noexcept { return (float) index / (float) (numChannelChoices - 1); }

    /** True when a band on these channels changes the first of the two signals it works on:
        the left channel, or the mid of a band on mid and side. A band works its filter,
        shaping and dark state on both signals whatever its channels, so that they follow both
        and a change of channels meets no stale state; it passes on the signal it does not
        change as it came.
    */
    static constexpr bool changesFirst (Channels c) noexcept { return c == stereo || c == mid || c == left; }

    /** True when a band on these channels changes the second signal: the right channel, or
        the side of a band on mid and side.
    */
    static constexpr bool changesSecond (Channels c) noexcept { return c == stereo || c == side || c == right; }

    /** True when a band on these channels works on mid and side, (L + R) / 2 and (L - R) / 2,
        and gives left and right back as their sum and difference.
    */
    static constexpr bool isMidSide (Channels c) noexcept { return c == mid || c == side; }

    /** The signals a band on these channels changes in a frame: 2 on "Stereo", 1 otherwise.
        Its meters count these, so that they measure what the band adds where it works.
    */
    static constexpr int changedSignals (Channels c) noexcept { return c == stereo ? 2 : 1; }

    //==============================================================================
    /** A parameter's default value for a band (0-based), normalised; the dark switch's and the
        channels' are 0 (off, "Stereo").
    */
    static float defaultValue (Control, int band) noexcept;

    /** The default frequency value of a band (0-based): 0.8, 0.6, 0.4, 0.2 from band 1 to 4. */
    static float defaultFrequency (int band) noexcept;

    /** The default mode of a band (0-based), from its default frequency f: "Transistor" above
        0.75, "Tubes I" above 0.25, "Tubes II" below: high bands saturate like a transistor, the
        middle ones like a tube, the low band like a driven tube.
    */
    static Mode defaultMode (int band) noexcept;

    static constexpr float defaultBoost = 0.0f;
    static constexpr float defaultDrive = 0.25f;
    static constexpr float defaultBandwidth = 0.63f;
};
