// The LV2 control ports made from the processor's parameters, and the mapping between port
// values and parameter values: see Lv2ControlPort.h.

#include "shell/Lv2ControlPort.h"

#include "engine/ParameterQuantities.h"
#include "framework/QuantityTavrel.h"

#include <cmath>

namespace
{
/** The units of the ports: each quantity's unit symbol and the LV2 unit that declares it. */
constexpr std::pair<const char*, const char*> units[] = {
    { "dB", "http://lv2plug.in/ns/extensions/units#db" },
    { "%", "http://lv2plug.in/ns/extensions/units#pc" },
    { "Hz", "http://lv2plug.in/ns/extensions/units#hz" },
    { "oct", "http://lv2plug.in/ns/extensions/units#oct" },
};
} // namespace

// This searches the four-entry unit table. A symbol that is not in the table gives an empty
// string, so the port declares no unit.
juce::String Lv2ControlPort::unitUriFor (const juce::String& symbol)
{
    for (const auto& [unitSymbol, uri] : units)
        if (symbol == unitSymbol)
            return uri;

    return {};
}

// This is the reverse lookup that preset parsing uses. An unknown or empty URI gives an empty
// symbol, and a preset value for that port is then read as a bare number only.
juce::String Lv2ControlPort::unitSymbolFor (const juce::String& uri)
{
    for (const auto& [symbol, unitUri] : units)
        if (uri == unitUri)
            return symbol;

    return {};
}

std::vector<Lv2ControlPort> Lv2ControlPort::forProcessor (juce::AudioProcessor& processor)
{
    std::vector<Lv2ControlPort> ports;

    for (auto* parameter : processor.getParameters())
    {
        // Each parameter must carry an ID, because the port symbol is that ID, and preset files
        // and band identifiers match on it. The assertion checks this in debug builds only.
        auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        jassert (withID != nullptr);

        Lv2ControlPort port;
        port.parameter = parameter;
        port.symbol = withID->getParameterID();
        port.name = parameter->getName (64);
        port.quantity = ParameterQuantities::forParameter (port.symbol);

        // A parameter without a quantity becomes a toggled integer port. It keeps the member
        // defaults of 0 to 1 as its range.
        if (port.quantity == nullptr)
        {
            // A switch: 0 is off, 1 is on.
            port.toggled = true;
            port.integer = true;
            port.scalePoints = { { 0.0f, "Off" }, { 1.0f, "On" } };
        }
        else if (port.quantity->format == juce::modeList)
        {
            port.integer = true;
            port.enumeration = true;
            // Mode values count from 0. A quantity with three modes gives port values 0, 1 and 2,
            // a maximum of 2, and one labelled scale point per mode.
            port.maximum = (float) (port.quantity->numModes - 1);

            for (int i = 0; i < port.quantity->numModes; ++i)
                port.scalePoints.emplace_back ((float) i, juce::String (port.quantity->modeNames[(size_t) i]));
        }
        else
        {
            // The range is the quantity at normalised 0 and at normalised 1. Only frequency
            // quantities are marked logarithmic.
            port.minimum = (float) port.quantity->toQuantity (0.0);
            port.maximum = (float) port.quantity->toQuantity (1.0);
            port.unit = unitUriFor (port.quantity->unit);
            port.logarithmic = port.quantity->format == juce::frequency;
        }

        // The default goes through toPortValue, so it is in the same units as minimum and maximum.
        port.defaultValue = port.toPortValue (parameter->getDefaultValue());
        ports.push_back (std::move (port));
    }

    return ports;
}

float Lv2ControlPort::toParameterValue (float portValue) const noexcept
{
    // A switch snaps at 0.5: a port value of 0.4 gives 0, and 0.5 gives 1.
    if (quantity == nullptr)
        return portValue >= 0.5f ? 1.0f : 0.0f;

    return quantity->toValue ((double) portValue);
}

float Lv2ControlPort::toPortValue (float parameterValue) const noexcept
{
    // The same threshold applies in reverse, so the switch values 0 and 1 survive a round trip
    // unchanged.
    if (quantity == nullptr)
        return parameterValue >= 0.5f ? 1.0f : 0.0f;

    return (float) quantity->toQuantity ((double) parameterValue);
}
