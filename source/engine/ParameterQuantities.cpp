// The band controls' quantities, built from the band table's ranges and names (see
// ParameterQuantities.h).

#include "engine/ParameterQuantities.h"
#include "engine/BandTable.h"

const juce::QuantityTavrel& ParameterQuantities::boost()
{
    static const juce::QuantityTavrel quantity (juce::linear, 0.0f, BandTable::maxBoostDecibels, "dB");
    return quantity;
}

const juce::QuantityTavrel& ParameterQuantities::drive()
{
    static const juce::QuantityTavrel quantity (juce::percent, 0.0f, 1.0f, {});
    return quantity;
}

const juce::QuantityTavrel& ParameterQuantities::frequency()
{
    static const juce::QuantityTavrel quantity (juce::frequency, BandTable::lowestFrequency, BandTable::highestFrequency, {});
    return quantity;
}

const juce::QuantityTavrel& ParameterQuantities::bandwidth()
{
    static const juce::QuantityTavrel quantity (juce::octaves, 0.0f, 1.0f, {});
    return quantity;
}

const juce::QuantityTavrel& ParameterQuantities::mode()
{
    static const juce::QuantityTavrel quantity (BandTable::modeNameList(), BandTable::numModes);
    return quantity;
}

const juce::QuantityTavrel& ParameterQuantities::channels()
{
    static const juce::QuantityTavrel quantity (BandTable::channelsNameList(), BandTable::numChannelChoices);
    return quantity;
}

const juce::QuantityTavrel* ParameterQuantities::forControl (BandTable::Control control)
{
    switch (control)
    {
        case BandTable::boost:
            return &boost();
        case BandTable::drive:
            return &drive();
        case BandTable::frequency:
            return &frequency();
        case BandTable::bandwidth:
            return &bandwidth();
        case BandTable::mode:
            return &mode();
        case BandTable::dark:
        case BandTable::numControls:
            break;
    }

    return nullptr;
}

const juce::QuantityTavrel* ParameterQuantities::forParameter (const juce::String& parameterID)
{
    const auto word = parameterID.trimCharactersAtEnd ("0123456789");

    for (int control = 0; control < BandTable::numControls; ++control)
        if (word == BandTable::naming[(size_t) control].identifier)
            return forControl ((BandTable::Control) control);

    if (word == BandTable::channelsNaming.identifier)
        return &channels();

    return nullptr;
}
