#include "engine/ParameterQuantities.h"
#include "engine/MainAudioProcessor.h"

const juce::QuantityTavrel& ParameterQuantities::boost()
{
    static const juce::QuantityTavrel quantity (juce::linear, 0.0f, 15.0f, "dB");
    return quantity;
}

const juce::QuantityTavrel& ParameterQuantities::drive()
{
    static const juce::QuantityTavrel quantity (juce::percent, 0.0f, 1.0f, {});
    return quantity;
}

const juce::QuantityTavrel& ParameterQuantities::frequency()
{
    static const juce::QuantityTavrel quantity (juce::frequency, 20.0f, 20000.0f, {});
    return quantity;
}

const juce::QuantityTavrel& ParameterQuantities::bandwidth()
{
    static const juce::QuantityTavrel quantity (juce::octaves, 0.0f, 1.0f, {});
    return quantity;
}

const juce::QuantityTavrel& ParameterQuantities::mode()
{
    static const juce::QuantityTavrel quantity (MainAudioProcessor::getModeNames(), (int) MainAudioProcessor::getModeNames().size());
    return quantity;
}

const juce::QuantityTavrel* ParameterQuantities::forParameter (const juce::String& parameterID)
{
    const auto kind = parameterID.trimCharactersAtEnd ("0123456789");

    if (kind == "boost")
        return &boost();

    if (kind == "drive")
        return &drive();

    if (kind == "freq")
        return &frequency();

    if (kind == "width")
        return &bandwidth();

    if (kind == "mode")
        return &mode();

    return nullptr;
}
