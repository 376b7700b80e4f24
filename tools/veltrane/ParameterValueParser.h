// Turns the VALUE of `--set ID=VALUE` into the parameter's normalised value: a number, a
// quantity with its unit, a mode name or the text a host shows.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace veltrane::cli
{

/**
    Turns the VALUE of `--set ID=VALUE` into the parameter's normalised value.

    These forms are accepted, tried in this order:
    1. A plain number: the normalised value itself, which must lie in 0..1 ("0.6").
    2. For the band parameters, their quantities as ParameterQuantities defines them: a
       quantity with its unit, boost in dB of peak gain (0 to 15 dB, linear), drive in %
       (0 to 100), freq in Hz or kHz (20 Hz to 20 kHz, 20 x 1000^value) and width in oct
       (0.1 to 5 octaves, 0.1 + 4.9 x value^2), inverted exactly ("1.2kHz", "1.2k" and
       "1200 Hz" are the same); and a mode name, compared without regard to case or blanks,
       which gives the mode's stored value ("Tubes I" gives 0.25, "tubes ii" 0.5).
    3. The value text the module shows a host for the parameter, compared without regard to
       case or blanks ("On", "off"). A switch takes the step that shows it ("On" gives 1). For
       a continuous parameter the values that show the text form a range; a range at either
       end of the scale gives that end, any other its middle.

    Anything else throws a CommandError that names the parameter and, for parameters with few
    texts, lists them.
*/
class ParameterValueParser final
{
public:
    /** Parses `text` for the parameter published under `identifier`. */
    static float parse (const juce::AudioProcessorParameter& parameter, const juce::String& identifier, const juce::String& text);

    /** Parses a text as a whole decimal number; false if it is anything else. */
    static bool parseNumber (const juce::String& text, double& result);

    /** The value whose host text equals `text` (ignoring case and blanks), searched over the
        parameter's whole range; false when no value shows it.
    */
    static bool findValueForText (const juce::AudioProcessorParameter& parameter, const juce::String& text, float& result);
};

} // namespace veltrane::cli
