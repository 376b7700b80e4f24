// The reading and checking of the factory preset files, and of the values they give in the
// units a person reads: see FactoryPreset.h.

#include "shell/FactoryPreset.h"

#include <algorithm>
#include <cmath>

namespace
{
/** A normalised value as the settings document stores and reads it back. */
float asStored (float value)
{
    const auto scale = std::pow (10.0, FactoryPreset::storedDecimals);
    return (float) (std::round ((double) value * scale) / scale);
}

/** The port value a text stands for: a labelled value by its label, else a number with or
    without the port's unit. Fails with the reason when the text is neither or out of range.
*/
juce::Result parsePortValue (const Lv2ControlPort& port, const juce::String& text, float& portValue)
{
    if (! port.scalePoints.empty())
    {
        juce::StringArray labels;

        for (const auto& [value, label] : port.scalePoints)
        {
            if (text == label)
            {
                portValue = value;
                return juce::Result::ok();
            }

            labels.add ("\"" + label + "\"");
        }

        return juce::Result::fail (port.symbol + "=\"" + text + "\" is not one of " + labels.joinIntoString (", "));
    }

    // The unit a value may carry: the one its port declares.
    const auto unit = Lv2ControlPort::unitSymbolFor (port.unit);
    auto number = text.trim();

    if (unit.isNotEmpty() && number.endsWith (unit))
        number = number.dropLastCharacters (unit.length()).trimEnd();

    if (! number.containsOnly ("0123456789.-+") || ! number.containsAnyOf ("0123456789"))
        return juce::Result::fail (port.symbol + "=\"" + text + "\" is not a number" + (unit.isNotEmpty() ? " of " + unit : juce::String()));

    portValue = number.getFloatValue();

    if (portValue < port.minimum || portValue > port.maximum)
        return juce::Result::fail (port.symbol + "=\"" + text + "\" is outside " + juce::String (port.minimum) + " to " + juce::String (port.maximum) + (unit.isNotEmpty() ? " " + unit : juce::String()));

    return juce::Result::ok();
}

/** A preset's document, with the preset's name, description and key read from it and checked,
    and its one <settings> element found; null with the reason when the text is not such a
    document.
*/
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text, const juce::String& key, FactoryPreset& preset,
                                                 juce::String& reason)
{
    auto document = juce::parseXML (text);

    if (document == nullptr)
        reason = "not an XML document";
    else if (! document->hasTagName ("preset"))
        reason = "the document is not a <preset>";
    else
    {
        preset.name = document->getStringAttribute ("name").trim();
        preset.description = document->getStringAttribute ("description").trim();
        preset.key = key;

        // The name becomes a file name on Windows and Linux.
        if (preset.name.isEmpty() || preset.name != juce::File::createLegalFileName (preset.name))
            reason = "the preset needs a name that is also a valid file name, not \"" + preset.name + "\"";
        else if (preset.description.isEmpty())
            reason = "the preset " + preset.name + " has no description";
        else if (! preset.key.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-"))
            reason = "the file name may hold only lower-case letters, digits and '-' (it is part of a URI)";
        else if (document->getChildByName ("settings") == nullptr || document->getNumChildElements() != 1)
            reason = "the preset must hold exactly one <settings> element";
        else
            return document;
    }

    return nullptr;
}
} // namespace

juce::Result FactoryPreset::read (const juce::File& file, const std::vector<Lv2ControlPort>& ports, FactoryPreset& preset)
{
    return read (file.loadFileAsString(), file.getFileNameWithoutExtension(), file.getFullPathName(), ports, preset);
}

juce::Result FactoryPreset::read (const juce::String& text, const juce::String& key, const juce::String& source,
                                  const std::vector<Lv2ControlPort>& ports, FactoryPreset& preset)
{
    const auto fail = [&source] (const juce::String& reason)
    { return juce::Result::fail (source + ": " + reason); };

    FactoryPreset result;
    juce::String reason;
    const auto document = parseDocument (text, key, result, reason);

    if (document == nullptr)
        return fail (reason);

    const auto* settings = document->getChildByName ("settings");

    for (const auto& port : ports)
        result.parameterValues.push_back (asStored (port.parameter->getDefaultValue()));

    for (int i = 0; i < settings->getNumAttributes(); ++i)
    {
        const auto identifier = settings->getAttributeName (i);
        const auto found = std::find_if (ports.begin(), ports.end(), [&] (const Lv2ControlPort& port)
                                         { return port.symbol == identifier; });

        if (found == ports.end())
            return fail ("no parameter is called " + identifier);

        float portValue = 0.0f;
        const auto parsed = parsePortValue (*found, settings->getAttributeValue (i), portValue);

        if (parsed.failed())
            return fail (parsed.getErrorMessage());

        result.parameterValues[(size_t) std::distance (ports.begin(), found)] = asStored (found->toParameterValue (portValue));
    }

    preset = std::move (result);
    return juce::Result::ok();
}

juce::Result FactoryPreset::readListing (const juce::String& text, const juce::String& key, const juce::String& source,
                                         FactoryPreset& preset)
{
    FactoryPreset result;
    juce::String reason;

    if (parseDocument (text, key, result, reason) == nullptr)
        return juce::Result::fail (source + ": " + reason);

    preset = std::move (result);
    return juce::Result::ok();
}

juce::Result FactoryPreset::readFolder (const juce::File& folder, const std::vector<Lv2ControlPort>& ports,
                                        std::vector<FactoryPreset>& presets)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.xml");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName() < b.getFileName(); });

    if (files.isEmpty())
        return juce::Result::fail ("no presets (*.xml) in " + folder.getFullPathName());

    std::vector<FactoryPreset> result;
    juce::StringArray names;

    for (const auto& file : files)
    {
        FactoryPreset preset;
        const auto status = read (file, ports, preset);

        if (status.failed())
            return status;

        if (names.contains (preset.name, true))
            return juce::Result::fail (file.getFullPathName() + ": another preset is also called " + preset.name);

        names.add (preset.name);
        result.push_back (std::move (preset));
    }

    presets = std::move (result);
    return juce::Result::ok();
}
