// The plug-in's window: the layout and painting of the band panels and meters, user changes
// sent to the host as gestures, and the timer that follows the parameters and meters.

#include "editor/MainAudioProcessorEditor.h"
#include "engine/ParameterQuantities.h"

#include <algorithm>
#include <cmath>
#include <utility>

const std::array<juce::Colour, MainAudioProcessorEditor::numBands> MainAudioProcessorEditor::bandColours {
    juce::Colour (0xff554040),
    juce::Colour (0xff404855),
    juce::Colour (0xff405048),
    juce::Colour (0xff554f40)
};

namespace
{
/** How each of a band's five sliders shows its parameter, in the order boost, drive, frequency,
    bandwidth, mode; each slider's step and suffix (its quantity's unit) come from the band
    table's description of its parameter.
*/
struct SliderBinding
{
    BandTable::Control control;
    ParameterSlider::SliderTextFormat format;
};

const SliderBinding sliderBindings[] {
    { BandTable::boost, ParameterSlider::decibelText },
    { BandTable::drive, ParameterSlider::percentText },
    { BandTable::frequency, ParameterSlider::hertzText },
    { BandTable::bandwidth, ParameterSlider::octaveText },
    { BandTable::mode, ParameterSlider::modeText }
};

/** A slider's suffix: a blank and its quantity's unit, or nothing where it has none. */
juce::String suffixOf (BandTable::Control control)
{
    const auto* quantity = ParameterQuantities::forControl (control);
    return quantity != nullptr && quantity->unit.isNotEmpty() ? " " + quantity->unit : juce::String();
}

/** What the channels row adds to a band panel: its 23-pixel slider and the label strip and
    gap above it.
*/
constexpr int channelsRowHeight = 38;

int validBandIndex (int bandIndex)
{
    jassert (bandIndex >= 0 && bandIndex < MainAudioProcessor::numBands);
    return juce::jlimit (0, MainAudioProcessor::numBands - 1, bandIndex);
}
} // namespace

//==============================================================================
MainAudioProcessorEditor::MainAudioProcessorEditor (MainAudioProcessor& p)
    : AudioProcessorEditor (p)
    , mainProcessor (p)
    , hasChannels (p.channelsParameters[0] != nullptr)
    , margin (5)
    , bandHeight (hasChannels ? 153 + channelsRowHeight : 153)
    , textHeight (13)
    , meterWidth (20)
{
    setResizable (true, true);
    setResizeLimits (250, getFixedHeight(), 720, getFixedHeight());
    setSize (300, getFixedHeight());

    for (int b = 0; b < numBands; ++b)
    {
        const auto sliders = getBandSliders (b);
        const auto parameters = parametersOf (b);

        for (size_t k = 0; k < sliders.size(); ++k)
        {
            auto& slider = *sliders[k];
            const auto& binding = sliderBindings[k];

            slider.setSliderStyle (juce::Slider::LinearBar);
            slider.setRange (0.0, 1.0, BandTable::describe (binding.control).editorStep);
            slider.keepTypedAndParameterValues();
            slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 90, textHeight);

            if (const auto suffix = suffixOf (binding.control); suffix.isNotEmpty())
                slider.setTextValueSuffix (suffix);

            slider.textFormat = binding.format;
            slider.parameter = parameters[k];
            slider.updateText();

            slider.addListener (this);
            addAndMakeVisible (slider);
        }

        auto& darkButton = darkButtons[(size_t) b];
        addAndMakeVisible (darkButton);
        darkButton.addListener (this);

        // The channels step from one choice to the next, as the modes do.
        if (hasChannels)
        {
            auto& slider = channelsSliders[(size_t) b];
            slider.setSliderStyle (juce::Slider::LinearBar);
            slider.setRange (0.0, 1.0, BandTable::describe (BandTable::channels).editorStep);
            slider.keepTypedAndParameterValues();
            slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 90, textHeight);
            slider.textFormat = ParameterSlider::channelsText;
            slider.parameter = mainProcessor.channelsParameters[(size_t) b];
            slider.updateText();
            slider.addListener (this);
            addAndMakeVisible (slider);
        }

        bandLevel[(size_t) b] = 0.0f;
    }

    startTimer (33);
}

MainAudioProcessorEditor::~MainAudioProcessorEditor()
{
    stopTimer();

    // A window closed in the middle of a drag still ends the gestures it began.
    for (auto* slider : slidersInGesture)
        if (auto* parameter = static_cast<ParameterSlider*> (slider)->parameter)
            parameter->endChangeGesture();
}

//==============================================================================
void MainAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    g.fillAll (juce::Colour (0xff000000));

    for (int b = 0; b < numBands; ++b)
    {
        const auto band = (size_t) b;
        const auto top = bandTop (b);

        g.setColour (bandColours[band]);
        g.fillRect (3, top - 2, w - 2 * margin - meterWidth + 4, bandHeight + 4);

        g.setColour (juce::Colour (0xffffffff));
        g.setFont (g.getCurrentFont().withHeight ((float) textHeight));

        // Each label sits in a 10-pixel strip directly above its control.
        const auto drawLabel = [&g] (const juce::String& text, juce::Rectangle<int> area)
        {
            g.drawFittedText (text, area, juce::Justification::left, 1, 0.0f);
        };

        const auto labelAbove = [] (const juce::Component& control)
        {
            return juce::Rectangle<int> (control.getX(), control.getY() - 10, control.getWidth(), 10);
        };

        drawLabel ("Boost & drive " + juce::String (b + 1) + ":", labelAbove (boostSliders[band]));
        drawLabel ("Frequency:", labelAbove (frequencySliders[band]));
        drawLabel ("Bandwidth:", labelAbove (bandwidthSliders[band]));
        drawLabel ("Mode:", labelAbove (modeSliders[band]));
        drawLabel ("Dark?", darkButtons[band].getBounds().translated (-34, 0));

        if (hasChannels)
            drawLabel ("Channels:", labelAbove (channelsSliders[band]));

        // The heat glow: dark red from a heat above 0.2, through orange towards yellow at 2.
        const auto heat = bandHeat[band];
        const auto red = (int) std::min (255.0f, std::max (0.0f, heat - 0.2f) * 255.0f);

        if (red >= 1)
        {
            const auto green = (int) std::min (191.0f, std::max (0.0f, heat - 0.3f) * 72.0f);
            const auto blue = (int) std::min (63.0f, std::max (0.0f, heat - 0.4f) * 15.0f);

            g.setColour (juce::Colour ((juce::uint8) red, (juce::uint8) green, (juce::uint8) blue));
            g.fillRect (w - meterWidth + 1, top - 1, meterWidth - 6, bandHeight + 2);
        }

        g.setColour (bandColours[band]);
        g.drawRect (juce::Rectangle<float> ((float) (w - meterWidth), (float) (top - 2), (float) (meterWidth - 4), (float) (bandHeight + 4)), 1.0f);

        // The level bar grows upward from the bottom of the meter column. The limit is applied
        // before the conversion, so that no level (however large) overflows the integer.
        const auto level = bandLevel[band];

        if (level > 0.0f)
        {
            const auto barHeight = (int) std::min ((float) bandHeight, (float) (bandHeight - 8) * level + 0.5f);
            g.fillRect (w - meterWidth + 2, top + bandHeight - barHeight, meterWidth - 8, barHeight);
        }
    }

    g.setColour (juce::Colour (0x40ffffff));
    g.drawFittedText ("Veltrane v" + juce::String (VELTRANE_PLUGIN_VERSION_NUMBER),
                      0, 6, w - meterWidth - 4, textHeight,
                      juce::Justification::right, 1, 0.0f);
}

void MainAudioProcessorEditor::resized()
{
    // At a fractional display scale the host's window can hold a fraction of a pixel more than
    // the editor (965 pixels at 150 % are 643.3 of the editor's), and the plug-in wrapper then
    // gives the editor the whole pixel: the editor keeps its fixed height instead, so that the
    // size it reports to the host stays the window's.
    if (const auto* limits = getConstrainer())
    {
        const auto height = juce::jlimit (limits->getMinimumHeight(), limits->getMaximumHeight(), getHeight());

        if (height != getHeight())
        {
            setSize (getWidth(), height);
            return;
        }
    }

    const auto c = getWidth() - meterWidth - 2 * margin;

    for (int b = 0; b < numBands; ++b)
    {
        const auto band = (size_t) b;
        const auto y0 = bandTop (b) + textHeight;
        const auto frequencyY = y0 + 25 + textHeight + 15;
        const auto bandwidthY = frequencyY + textHeight + 23;

        boostSliders[band].setBounds (margin, y0, c, 23);
        driveSliders[band].setBounds (margin, y0 + 25, c, 15);
        frequencySliders[band].setBounds (margin, frequencyY, c, 23);
        bandwidthSliders[band].setBounds (margin, bandwidthY, c, 15);
        const auto modeY = bandwidthY + textHeight + 15;
        modeSliders[band].setBounds (margin, modeY, (int) ((float) c * 0.73f), 23);
        darkButtons[band].setBounds (c - 17, bandwidthY + textHeight + 11, 31, 31);

        if (hasChannels)
            channelsSliders[band].setBounds (margin, modeY + channelsRowHeight, (int) ((float) c * 0.73f), 23);
    }
}

//==============================================================================
void MainAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameterSlider = dynamic_cast<ParameterSlider*> (slider);

    if (parameterSlider == nullptr || parameterSlider->parameter == nullptr)
        return;

    parameterSlider->parameter->setValueNotifyingHost ((float) parameterSlider->getValue());
}

void MainAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    auto* parameterSlider = dynamic_cast<ParameterSlider*> (slider);

    if (parameterSlider == nullptr || parameterSlider->parameter == nullptr || slidersInGesture.contains (slider))
        return;

    slidersInGesture.add (slider);
    parameterSlider->parameter->beginChangeGesture();
}

void MainAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    auto* parameterSlider = dynamic_cast<ParameterSlider*> (slider);

    if (parameterSlider == nullptr || parameterSlider->parameter == nullptr || ! slidersInGesture.contains (slider))
        return;

    slidersInGesture.removeFirstMatchingValue (slider);
    parameterSlider->parameter->endChangeGesture();
}

void MainAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    const auto value = button->getToggleState() ? 1.0f : 0.0f;

    for (size_t b = 0; b < darkButtons.size(); ++b)
    {
        if (button == &darkButtons[b])
        {
            if (auto* dark = mainProcessor.darkParameters[b])
            {
                // A click is a whole edit: one gesture around the one change.
                dark->beginChangeGesture();
                dark->setValueNotifyingHost (value);
                dark->endChangeGesture();
            }

            return;
        }
    }
}

void MainAudioProcessorEditor::timerCallback()
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto sliders = getBandSliders (b);
        const auto parameters = parametersOf (b);

        for (size_t k = 0; k < sliders.size(); ++k)
            if (parameters[k] != nullptr && ! slidersInGesture.contains (sliders[k]))
                sliders[k]->setValue ((double) parameters[k]->get(), juce::dontSendNotification);

        if (auto* dark = mainProcessor.darkParameters[(size_t) b])
            darkButtons[(size_t) b].setToggleState (dark->get(), juce::dontSendNotification);

        auto& channelsSlider = channelsSliders[(size_t) b];

        if (auto* channels = mainProcessor.channelsParameters[(size_t) b]; channels != nullptr && ! slidersInGesture.contains (&channelsSlider))
            channelsSlider.setValue ((double) channels->get(), juce::dontSendNotification);

        updateMeters (b);
    }

    repaint();

    // On Windows the window's repaints wait for the display's vertical blank. Where none comes
    // (no display adapter the framework can find: a remote or virtual session, Wine without a
    // GPU), the editor would stay frozen at its first picture, so it paints now instead.
    if (! std::exchange (vBlankSinceLastTick, false))
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
}

void MainAudioProcessorEditor::updateMeters (int bandIndex)
{
    const auto band = (size_t) bandIndex;
    const auto reading = mainProcessor.meters.take (band);

    // Without counted samples the meters hold their values: no update and no decay.
    if (reading.numSamples <= 0)
        return;

    const auto energy = reading.energy;
    const auto distortion = reading.distortion;
    const auto count = (float) reading.numSamples;
    const auto oneThird = 1.0f / 3.0f;

    bandLevel[band] = std::pow (energy / count, oneThird);

    const auto heat = std::pow (distortion / count, oneThird);
    bandHeat[band] = std::max (0.0f, std::min (2.0f, std::max (bandHeat[band] * 0.95f, heat)));
}

//==============================================================================
std::array<ParameterSlider*, 5> MainAudioProcessorEditor::getBandSliders (int bandIndex)
{
    const auto band = (size_t) validBandIndex (bandIndex);
    return { &boostSliders[band], &driveSliders[band], &frequencySliders[band], &bandwidthSliders[band], &modeSliders[band] };
}

juce::ToggleButton& MainAudioProcessorEditor::getDarkButton (int bandIndex)
{
    return darkButtons[(size_t) validBandIndex (bandIndex)];
}

ParameterSlider* MainAudioProcessorEditor::getChannelsSlider (int bandIndex)
{
    return hasChannels ? &channelsSliders[(size_t) validBandIndex (bandIndex)] : nullptr;
}

int MainAudioProcessorEditor::getFixedHeight() const noexcept
{
    // The last panel, its 2-pixel frame and the margin below it.
    return bandTop (numBands - 1) + bandHeight + margin;
}

float MainAudioProcessorEditor::getBandLevel (int bandIndex) const
{
    return bandLevel[(size_t) validBandIndex (bandIndex)];
}

float MainAudioProcessorEditor::getBandHeat (int bandIndex) const
{
    return bandHeat[(size_t) validBandIndex (bandIndex)];
}

void MainAudioProcessorEditor::setMeterValues (int bandIndex, float level, float heat)
{
    const auto band = (size_t) validBandIndex (bandIndex);
    bandLevel[band] = level;
    bandHeat[band] = heat;
}

int MainAudioProcessorEditor::bandTop (int bandIndex) const noexcept
{
    return margin + bandIndex * (bandHeight + 2 * margin - 3);
}

std::array<juce::AudioParameterFloatTavrel*, 5> MainAudioProcessorEditor::parametersOf (int bandIndex) const noexcept
{
    const auto band = (size_t) bandIndex;
    return { mainProcessor.boostParameters[band], mainProcessor.driveParameters[band], mainProcessor.frequencyParameters[band],
             mainProcessor.bandwidthParameters[band], mainProcessor.modeParameters[band] };
}
