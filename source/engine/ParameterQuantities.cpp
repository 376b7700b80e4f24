// The band parameters' quantities, each made once from its description in the band table (see
// ParameterQuantities.h).

#include "engine/ParameterQuantities.h"
#include "engine/BandTable.h"

#include <array>
#include <memory>

namespace
{
/** The quantity a description stands for; null for a switch. */
std::unique_ptr<juce::QuantityTavrel> makeQuantity (const BandTable::Description& description)
{
    // The shape picks the kind of quantity: a scale is made from its format, range and unit, a
    // list from the description's choice strings, and a toggle gets no quantity.
    switch (description.shape)
    {
        case BandTable::Shape::scale:
            return std::make_unique<juce::QuantityTavrel> (description.format, description.quantityMin, description.quantityMax, juce::String (description.unit));
        case BandTable::Shape::list:
            // Copies numChoices C strings from the choices array, so five mode names make a list
            // of five entries in their table order.
            return std::make_unique<juce::QuantityTavrel> (std::vector<std::string> (description.choices, description.choices + description.numChoices), description.numChoices);
        case BandTable::Shape::toggle:
            break;
    }

    // Reached for a toggle, such as the dark switch, and for any shape outside the three cases;
    // callers get null.
    return nullptr;
}
} // namespace

const juce::QuantityTavrel* ParameterQuantities::forControl (BandTable::Control control)
{
    // Made once, on first use, and only read from then on.
    static const auto quantities = []
    {
        // One slot per kind, indexed by the control's integer value; the table is built on the
        // first call, and C++ runs a static local's initialiser once even if first calls race.
        std::array<std::unique_ptr<juce::QuantityTavrel>, BandTable::numKinds> made;

        for (int kind = 0; kind < BandTable::numKinds; ++kind)
            made[(size_t) kind] = makeQuantity (BandTable::describe ((BandTable::Control) kind));

        return made;
    }();

    // Any control outside 0 to numKinds - 1 yields null instead of indexing past the table.
    if (control < 0 || control >= BandTable::numKinds)
        return nullptr;

    return quantities[(size_t) control].get();
}

const juce::QuantityTavrel* ParameterQuantities::forParameter (const juce::String& parameterID)
{
    return forControl (BandTable::controlOf (parameterID.toStdString()));
}

// These accessors dereference forControl's result, so each needs its kind's description to be a
// scale or a list, never a toggle.
const juce::QuantityTavrel& ParameterQuantities::boost()
{
    return *forControl (BandTable::boost);
}

const juce::QuantityTavrel& ParameterQuantities::drive()
{
    return *forControl (BandTable::drive);
}

const juce::QuantityTavrel& ParameterQuantities::frequency()
{
    return *forControl (BandTable::frequency);
}

const juce::QuantityTavrel& ParameterQuantities::bandwidth()
{
    return *forControl (BandTable::bandwidth);
}

const juce::QuantityTavrel& ParameterQuantities::mode()
{
    return *forControl (BandTable::mode);
}

const juce::QuantityTavrel& ParameterQuantities::channels()
{
    return *forControl (BandTable::channels);
}
