// What a parameter's normalised value stands for: a quantity on one of the value formats'
// scales, or a mode, and how typed text names one.

#pragma once

#include "framework/ValueFormatTavrel.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace juce
{

/**
    What a normalised value (0..1) stands for: a quantity in a unit, on a scale chosen by a
    ValueFormat code and a display range, or one of a list of mode names.

    This is the one place that maps values to quantities and back and reads typed text: the
    float parameter builds its host texts from toQuantity() and modeIndex(), and reads what a
    person types with valueForText(); the editor's sliders and the command line do the same
    with the product's band quantities. Each caller keeps only how it lays out the number.

    Text is read the same way in every locale: the decimal point is always '.'.
*/
class QuantityTavrel final
{
public:
    /** A quantity on the scale of a ValueFormat code, shown from displayMin (at 0) to
        displayMax (at 1) where the code uses a display range. An empty unit takes the code's
        default unit.
    */
    QuantityTavrel (int format, float displayMin, float displayMax, const String& unit);

    /** A choice of modes: value i / (numModes - 1) stands for mode i. */
    QuantityTavrel (std::vector<std::string> modeNames, int numModes);

    /** The unit a ValueFormat code shows when it is given none ("%", "Hz", "oct" ...). */
    static String defaultUnitFor (int format);

    /** The quantity a normalised value stands for. The value is taken as it is (a linear scale
        with a display range of 0 to 1 limits it to 0..1); a mode list answers its mode index.
        Linear scales and the logarithmic ones work in double precision; the other formats take
        the single-precision steps their value texts always took (100 x value for a percentage,
        value^2 for octaves ...).
    */
    double toQuantity (double value) const noexcept;

    /** The normalised value that stands for a quantity, limited to 0..1: the inverse of
        toQuantity(). A quantity beyond either end of the scale gives that end.
    */
    float toValue (double quantity) const noexcept;

    /** The mode a value selects: floor (value x (numModes - 0.001)), limited to the modes,
        so that the stored choices i / (numModes - 1) fall on their modes and every value
        selects one (five modes: floor (value x 4.999)). Not a number selects the first mode.
    */
    int modeIndex (float value) const noexcept;

    /** The normalised value that stands for mode i, i / (numModes - 1). */
    float valueForMode (int index) const noexcept;

    /** The quantity a typed text names: a number, with or without the unit (blanks and case
        ignored; "k" before the unit of a frequency multiplies by 1000), or a word the value
        texts show for the end of the scale ("OFF"). Nothing when the text names no quantity.
    */
    std::optional<double> quantityForText (const String& text) const;

    /** The normalised value a typed text names: a mode name (blanks and case ignored) for a
        mode list, otherwise a quantity as quantityForText() reads it, limited to the scale.
        Nothing when the text names nothing.
    */
    std::optional<float> valueForText (const String& text) const;

    /** Reads a decimal number at the start of a text ("+9.0", "-3", ".5", "1e3"), in every
        locale the same; returns it and the rest of the text, or nothing when the text does not
        begin with a number.
    */
    static std::optional<std::pair<double, std::string_view>> readNumber (std::string_view text) noexcept;

    /** A text as typed text is compared: lower case, without blanks. */
    static String comparable (const String& text);

    const int format;
    const float displayMin;
    const float displayMax;
    const String unit;
    const std::vector<std::string> modeNames;
    const int numModes;
};

} // namespace juce
