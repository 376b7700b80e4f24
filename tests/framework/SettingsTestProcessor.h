#pragma once

#include "framework/AudioProcessorTavrel.h"

namespace veltrane::test
{

/** A parameter without an identifier: the settings document must leave it alone. */
class UnnamedParameter final : public juce::AudioProcessorParameter
{
public:
    float getValue() const override { return value; }
    void setValue (float newValue) override { value = newValue; }
    float getDefaultValue() const override { return 0.5f; }
    juce::String getName (int) const override { return "Unnamed"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

    float value = 0.5f;
};

/**
    A small processor on the product's base class with parameters of its own, so that the
    settings document can be examined apart from the equaliser: two float parameters, a switch
    and, between them, one parameter that carries no identifier.
*/
class SettingsTestProcessor final : public juce::AudioProcessorTavrel
{
public:
    SettingsTestProcessor()
        : AudioProcessorTavrel (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter (alpha = new juce::AudioParameterFloat (juce::ParameterID { "alpha", 1 }, "Alpha", juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
        addParameter (unnamed = new UnnamedParameter());
        addParameter (beta = new juce::AudioParameterFloat (juce::ParameterID { "beta", 1 }, "Beta", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        addParameter (gate = new juce::AudioParameterBool (juce::ParameterID { "gate", 1 }, "Gate", false));
    }

    const juce::String getName() const override { return "Settings test"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void updateControls() override {}
    juce::StereoFrame processFrame (juce::StereoFrame in) override { return in; }

    /** What the frame loop does when it picks up a control request. */
    void clearControlRequest() { controlsDirty.store (false); }

    const std::map<juce::String, juce::String>& getStoredAttributes() const { return storedAttributes; }

    /** Adds an entry to the base's own program list. */
    void addProgram (const juce::String& name, const juce::String& attributeText)
    {
        programs.emplace_back (name, attributeText);
    }

    int getLastLoadedProgram() const { return lastLoadedProgram; }

    juce::AudioParameterFloat* alpha = nullptr;
    UnnamedParameter* unnamed = nullptr;
    juce::AudioParameterFloat* beta = nullptr;
    juce::AudioParameterBool* gate = nullptr;
};

} // namespace veltrane::test
