// The settings document and the base's program list.
#include "framework/AudioProcessorTavrel.h"

namespace juce
{

int AudioProcessorTavrel::getNumPrograms() { ensureDefaultProgram(); return (int) programs.size(); }
int AudioProcessorTavrel::getCurrentProgram() { return currentProgram; }
void AudioProcessorTavrel::setCurrentProgram (int index) { currentProgram = index; }
const String AudioProcessorTavrel::getProgramName (int index) { ensureDefaultProgram(); return programs[(size_t) index].first; }
void AudioProcessorTavrel::changeProgramName (int, const String&) { ensureDefaultProgram(); }

void AudioProcessorTavrel::ensureDefaultProgram()
{
    if (programs.empty())
        programs.emplace_back ("Default", String());
}

void AudioProcessorTavrel::getStateInformation (MemoryBlock&) {}
void AudioProcessorTavrel::setStateInformation (const void*, int) { controlsDirty.store (true); }
void AudioProcessorTavrel::setStoredAttribute (const String& name, const String& value) { storedAttributes[name] = value; }
std::vector<std::string> AudioProcessorTavrel::splitString (const std::string&) { return {}; }
String AudioProcessorTavrel::dawFromHostPath (const String&) { return {}; }
String AudioProcessorTavrel::currentUserName() { return {}; }

} // namespace juce
