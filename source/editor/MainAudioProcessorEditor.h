// The plug-in's window: the four band panels with their sliders and dark switches, and a
// level and heat meter per band.

#pragma once

#include "editor/ParameterSlider.h"
#include "engine/MainAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    The plug-in's window: four band panels stacked from top to bottom, each with five bar
    sliders (boost, drive, frequency, bandwidth, mode) and a dark switch, and at the right edge a
    meter column per band with a level bar and a heat glow for how hard the band's shaping works.
    In the second edition each panel has a row more, the band's channels, and the window is
    that much taller.

    User changes go to the host with setValueNotifyingHost, each inside a change gesture: from
    the start to the end of a slider drag or of a value typed into a slider's text box, and
    around each click of a dark switch, so that a host records and groups them as one edit.
    Every 33 ms the timer copies the parameter values into the controls without notification
    (except into a slider in a gesture, which follows the user), turns the processor's meter sums
    into levels and heat, and repaints. Everything runs on the message thread.
*/
class MainAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                       public juce::Slider::Listener,
                                       public juce::Button::Listener,
                                       public juce::Timer
{
public:
    /** Creates the window for the given processor, which must outlive it. */
    explicit MainAudioProcessorEditor (MainAudioProcessor& p);

    ~MainAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Forwards a bound slider's value to its parameter, notifying the host. */
    void sliderValueChanged (juce::Slider* slider) override;

    /** Begins a change gesture on a bound slider's parameter: a drag or a text edit starts. */
    void sliderDragStarted (juce::Slider* slider) override;

    /** Ends the change gesture that sliderDragStarted() began. */
    void sliderDragEnded (juce::Slider* slider) override;

    /** Forwards a dark switch's state (1.0 on, 0.0 off) to its band's dark parameter. */
    void buttonClicked (juce::Button* button) override;

    /** Copies the parameters into the controls, reads and resets the meter sums, repaints. */
    void timerCallback() override;

    //==============================================================================
    static constexpr int numBands = MainAudioProcessor::numBands;

    /** The panel and meter colour of each band, band 1 first. */
    static const std::array<juce::Colour, numBands> bandColours;

    /** The band's sliders, in the order boost, drive, frequency, bandwidth, mode. For tests
        and tools that inspect the window; the index is band number - 1.
    */
    std::array<ParameterSlider*, 5> getBandSliders (int bandIndex);

    /** The band's dark switch; the index is band number - 1. */
    juce::ToggleButton& getDarkButton (int bandIndex);

    /** The band's channels slider, in the second edition; null in the first. The index is band
        number - 1.
    */
    ParameterSlider* getChannelsSlider (int bandIndex);

    /** The window's height: 643 pixels, and in the second edition 38 more per band for the
        channels row. Its width runs from 250 to 720 pixels.
    */
    int getFixedHeight() const noexcept;

    /** The band's level meter value, as the last tick left it. */
    float getBandLevel (int bandIndex) const;

    /** The band's heat (distortion meter) value, as the last tick left it. */
    float getBandHeat (int bandIndex) const;

    /** Sets a band's meter values directly, as a tick would; lets tests and tools paint the
        meters in a known state. The next tick continues from these values.
    */
    void setMeterValues (int bandIndex, float level, float heat);

private:
    //==============================================================================
    std::array<ParameterSlider, numBands> boostSliders;
    std::array<ParameterSlider, numBands> driveSliders;
    std::array<ParameterSlider, numBands> frequencySliders;
    std::array<ParameterSlider, numBands> bandwidthSliders;
    std::array<ParameterSlider, numBands> modeSliders;
    std::array<juce::ToggleButton, numBands> darkButtons;
    std::array<ParameterSlider, numBands> channelsSliders;

    MainAudioProcessor& mainProcessor;

    /** The edition has channels parameters, and the panels a channels row. */
    const bool hasChannels;

    std::array<float, numBands> bandLevel {};
    std::array<float, numBands> bandHeat {};

    const int margin;
    const int bandHeight;
    const int textHeight;
    const int meterWidth;

    /** The sliders between the start and the end of a gesture; the timer leaves them alone. */
    juce::Array<juce::Slider*> slidersInGesture;

    /** Whether the display's vertical blank, which lets the window's pending repaints through,
        has come since the last tick.
    */
    bool vBlankSinceLastTick = false;
    juce::VBlankAttachment vBlankAttachment { this, [this]
                                              { vBlankSinceLastTick = true; } };

    /** The top of band b's panel area, before the 2-pixel frame around it. */
    int bandTop (int bandIndex) const noexcept;

    /** Band b's five slider parameters, in the same order as getBandSliders. */
    std::array<juce::AudioParameterFloatTavrel*, 5> parametersOf (int bandIndex) const noexcept;

    void updateMeters (int bandIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAudioProcessorEditor)
};
