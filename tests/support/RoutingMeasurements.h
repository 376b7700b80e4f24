#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace veltrane::test
{

/** The per-band channels measured through a built plug-in format: the second plug-in against
    the first and against the same band switched off. Each format's test gives a renderer that
    runs a fresh instance; the measurements are the same for every format.
*/
namespace routing
{
    /** The channels a band's list offers, in its order (the list's steps, the LV2 port values). */
    enum Channels
    {
        stereo = 0,
        mid,
        side,
        left,
        right
    };

    /** The band each measurement routes (band 2); the others stay on "Stereo". */
    constexpr int bandUnderTest = 2;

    /** One render: every band set up (band b in mode b - 1, drive 40 %, band 2 dark), through
        the first plug-in, or through the second with band 2 on channels or off (0 dB) and
        the other bands on or off.
    */
    struct Render
    {
        bool firstPlugIn = false;
        Channels channels = stereo;
        bool bandOff = false;
        bool othersOff = false;
    };

    /** Runs the input through a fresh instance at the measured rate; empty when it cannot. */
    using Renderer = std::function<juce::AudioBuffer<float> (const Render&, const juce::AudioBuffer<float>&)>;

    /** Every band on "Stereo" gives the first plug-in's output, bit for bit. */
    void expectStereoGivesTheFirstPlugIn (const Renderer& render, double rate);

    /** A band on "Side" fed mono gives, bit for bit, the output with that band off. */
    void expectSideOnMonoGivesTheBandOff (const Renderer& render, double rate);

    /** A band on "Left" ("Right") leaves the other channel, bit for bit, as with the band off,
        and changes its own.
    */
    void expectOneChannelLeavesTheOther (const Renderer& render, double rate);

    /** A band on "Mid" fed mono gives the first plug-in's output on both channels, bit for bit. */
    void expectMidOnMonoGivesTheFirstPlugIn (const Renderer& render, double rate);

    /** A band on "Mid" ("Side"), the other bands off, leaves the side (mid) within 1e-7 of the
        band-off output's in exact arithmetic, at -14 dBFS peak: near full scale, one rounding
        of the oversampler's float filter after the band (1.2e-7 there) would be measured too.
    */
    void expectMidOrSideLeavesTheOtherPartExact (const Renderer& render, double rate);
} // namespace routing

} // namespace veltrane::test
