// The CLAP plug-in's factory presets read from the texts compiled into it: their listings,
// and one preset by its key.

#include "shell/ClapFactoryPresets.h"

namespace
{
/** How errors name a preset file: as the source folder holds it. */
juce::String sourceOf (const ClapFactoryPresets::File& file)
{
    return "presets/" + juce::String (file.key) + ".xml";
}
} // namespace

std::vector<FactoryPreset> ClapFactoryPresets::readListings (juce::StringArray& errors)
{
    std::vector<FactoryPreset> presets;

    for (const auto& file : getFiles())
    {
        FactoryPreset preset;
        const auto read = FactoryPreset::readListing (juce::String::fromUTF8 (file.text), file.key, sourceOf (file), preset);

        if (read.wasOk())
            presets.push_back (std::move (preset));
        else
            errors.add (read.getErrorMessage());
    }

    return presets;
}

juce::Result ClapFactoryPresets::read (const juce::String& key, const std::vector<Lv2ControlPort>& ports, FactoryPreset& preset)
{
    for (const auto& file : getFiles())
        if (key == file.key)
            return FactoryPreset::read (juce::String::fromUTF8 (file.text), file.key, sourceOf (file), ports, preset);

    return juce::Result::fail ("no factory preset has the key \"" + key + "\"");
}
