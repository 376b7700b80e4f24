// The base's own program list: the names and settings of the programs a host can choose.

#include "framework/AudioProcessorTavrel.h"
#include "framework/SettingsTextTavrel.h"

namespace juce
{

int AudioProcessorTavrel::getNumPrograms()
{
    ensureDefaultProgram();
    return jmax (1, (int) programs.size());
}

int AudioProcessorTavrel::getCurrentProgram()
{
    return currentProgram;
}

void AudioProcessorTavrel::setCurrentProgram (int index)
{
    currentProgram = index;

    if (controlsDirty.load (std::memory_order_relaxed))
        return;

    if (AudioProcessorTavrel::getNumPrograms() <= 1 || index == lastLoadedProgram)
        return;

    if (! isPositiveAndBelow (index, (int) programs.size()))
        return;

    lastLoadedProgram = index;

    const auto text = String (SettingsTextTavrel::xmlDeclaration) + " <" + SettingsTextTavrel::documentTag + " " + programs[(size_t) index].second + " />";

    if (auto xml = parseXML (text))
    {
        copyXmlToBinary (*xml, programStateBuffer);
        setStateInformation (programStateBuffer.getData(), (int) programStateBuffer.getSize());
    }
    else
    {
        // A program whose text does not parse applies nothing, like any other invalid state.
        setStateInformation (nullptr, 0);
    }
}

const String AudioProcessorTavrel::getProgramName (int index)
{
    ensureDefaultProgram();

    if (! isPositiveAndBelow (index, (int) programs.size()))
        return {};

    return programs[(size_t) index].first;
}

void AudioProcessorTavrel::changeProgramName (int, const String&)
{
    ensureDefaultProgram();
}

void AudioProcessorTavrel::ensureDefaultProgram()
{
    if (programs.empty())
        programs.emplace_back ("Default", String());
}

} // namespace juce
