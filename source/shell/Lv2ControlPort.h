// The LV2 bundle's input control ports: the processor's parameters in the units a person
// reads, with their ranges, defaults and labels.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace juce
{
class QuantityTavrel;
}

/**
    One of the LV2 bundle's input control ports: a parameter of the processor in the units a
    person reads (dB, %, Hz, octaves, a mode number, a switch), with its range, default and
    labelled values, and the mapping between the port's value and the parameter's normalised
    value.

    The mapping is the product's own (ParameterQuantities): a port value means what the same
    text typed into the editor or given to `veltrane --set` means. The plug-in, its UI and the
    Turtle the bundle describes itself with all work from this list.
*/
class Lv2ControlPort final
{
public:
    /** The ports for every parameter of a processor, in the processor's parameter order. */
    static std::vector<Lv2ControlPort> forProcessor (juce::AudioProcessor& processor);

    /** The LV2 unit's URI for a quantity's unit symbol ("dB"), empty for a unit LV2 has none for. */
    static juce::String unitUriFor (const juce::String& symbol);

    /** The unit symbol for an LV2 unit's URI, empty for a URI no port uses. */
    static juce::String unitSymbolFor (const juce::String& uri);

    /** The normalised parameter value a port value stands for (limited to 0..1). */
    float toParameterValue (float portValue) const noexcept;

    /** The port value a normalised parameter value stands for. */
    float toPortValue (float parameterValue) const noexcept;

    /** The parameter, owned by the processor the port was made for. */
    juce::AudioProcessorParameter* parameter = nullptr;

    juce::String symbol;
    juce::String name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;

    /** The LV2 unit's URI, empty where the port has no unit. */
    juce::String unit;

    bool logarithmic = false;
    bool integer = false;
    bool enumeration = false;
    bool toggled = false;

    /** Labelled values (the mode names, "Off" and "On"), in value order. */
    std::vector<std::pair<float, juce::String>> scalePoints;

private:
    /** The product's quantity of the parameter; null for a switch. */
    const juce::QuantityTavrel* quantity = nullptr;
};
