// The settings document: the state chunk that hosts keep in their projects, written from the
// parameters and the stored attributes and read back into them.

#include "framework/AudioProcessorTavrel.h"
#include "framework/SettingsDocumentReaderTavrel.h"
#include "framework/SettingsTextTavrel.h"

#include <algorithm>
#include <cmath>

namespace juce
{

void AudioProcessorTavrel::getStateInformation (MemoryBlock& destData)
{
    XmlElement settings (SettingsTextTavrel::documentTag);

    setStoredAttribute ("plugin", getSettingsPluginName());
    setStoredAttribute ("pluginversion", String (VELTRANE_PLUGIN_VERSION_NUMBER));
    setStoredAttribute ("date_modified", SettingsTextTavrel::currentTime());
    setStoredAttribute ("daw", dawFromHostPath (File::getSpecialLocation (File::hostApplicationPath).getFullPathName()));
    setStoredAttribute ("samplerate", SettingsTextTavrel::sampleRate (getSampleRate()));
    setStoredAttribute ("username", currentUserName());

    for (auto* parameter : getParameters())
    {
        if (auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            settings.setAttribute (Identifier (withID->getParameterID()), SettingsTextTavrel::parameterValue (withID->getValue()));
            storedAttributes.erase (withID->getParameterID());
        }
    }

    for (const auto& [name, value] : storedAttributes)
        settings.setAttribute (Identifier (name), value);

    copyXmlToBinary (settings, destData);
}

void AudioProcessorTavrel::setStateInformation (const void* data, int sizeInBytes)
{
    loadSettings (data, sizeInBytes);
}

bool AudioProcessorTavrel::loadSettings (const void* data, int sizeInBytes)
{
    SettingsDocumentReaderTavrel document;
    const auto valid = document.readChunk (data, sizeInBytes) && document.tagName == SettingsTextTavrel::documentTag;

    if (valid)
    {
        for (auto* parameter : getParameters())
        {
            auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter);

            if (withID == nullptr)
                continue;

            const auto& id = withID->getParameterID();

            // The first attribute of that name counts.
            const auto found = std::find_if (document.attributes.begin(), document.attributes.end(),
                                             [&id] (const auto& attribute)
                                             { return attribute.name == id; });

            withID->setValue (loadedValue (*withID, found != document.attributes.end() ? &found->value : nullptr));
        }

        storedAttributes.clear();

        // In document order, so that of twins the last one with a value is kept.
        for (const auto& [name, value] : document.attributes)
            if (value.isNotEmpty())
                setStoredAttribute (name, value);
    }

    controlsDirty.store (true, std::memory_order_release);
    return valid;
}

String AudioProcessorTavrel::getSettingsPluginName() const
{
    return JucePlugin_Name;
}

float AudioProcessorTavrel::loadedValue (const AudioProcessorParameterWithID& parameter, const String* text) const
{
    if (text == nullptr)
        return parameter.getValue();

    // Clamped before narrowing, so that huge values and NaN never reach the float conversion;
    // NaN becomes 0.
    const auto value = SettingsDocumentReaderTavrel::readNumber (*text);
    return (float) std::fmin (1.0, std::fmax (0.0, value));
}

void AudioProcessorTavrel::setStoredAttribute (const String& name, const String& value)
{
    // A name that the document's parser would not read back as one attribute name would make
    // every later save unreadable, and with it every parameter value.
    if (! SettingsDocumentReaderTavrel::isReadableName (name))
        return;

    storedAttributes[name] = SettingsTextTavrel::withCharactersXmlCanHold (value);
}

} // namespace juce
