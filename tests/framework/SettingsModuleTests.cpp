// The settings document as hosts meet it: through the built VST3 module, loaded with JUCE's
// own VST3 hosting.

#include "framework/ExactlyEqualTavrel.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <string>

namespace
{

constexpr int numParameters = 24;

void processOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

/** The component state inside a hosted instance's state: the host keeps it as base64 text. */
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml != nullptr)
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

/** A value with four decimals for every parameter, none of them its default: switches on,
    the others sixteenths.
*/
float testValueFor (int index, float defaultValue)
{
    if (index % 6 == 5)
        return 1.0f;

    for (int k = index % 15 + 1;; k = k % 15 + 1)
        if (! juce::exactlyEqual ((float) k / 16.0f, defaultValue))
            return (float) k / 16.0f;
}

TEST (SettingsThroughTheModule, StateOfOneInstanceRestoresEveryParameterInAnother)
{
    auto source = veltrane::test::loadBuiltPlugin();
    ASSERT_NE (source, nullptr);

    const auto sourceParameters = source->getParameters();
    ASSERT_GE (sourceParameters.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
        sourceParameters[i]->setValueNotifyingHost (testValueFor (i, sourceParameters[i]->getDefaultValue()));

    processOneBlock (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);

    // The settings document travels inside the component's state.
    const auto component = componentStateOf (state);
    const std::string componentBytes (static_cast<const char*> (component.getData()), component.getSize());
    const auto chunkStart = componentBytes.find ("VC2!");
    ASSERT_NE (chunkStart, std::string::npos) << component.getSize();
    EXPECT_EQ (componentBytes.find ("<settings boost1=\"0.0625\" drive1=", chunkStart) - chunkStart, 8u + 39u);

    auto target = veltrane::test::loadBuiltPlugin();
    ASSERT_NE (target, nullptr);

    const auto targetParameters = target->getParameters();

    for (int i = 0; i < numParameters; ++i)
        ASSERT_NE (targetParameters[i]->getValue(), sourceParameters[i]->getValue()) << "parameter " << i << " already holds the value";

    target->setStateInformation (state.getData(), (int) state.getSize());
    processOneBlock (*target);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_FLOAT_EQ (targetParameters[i]->getValue(), sourceParameters[i]->getValue())
            << targetParameters[i]->getName (64);
}

/** Visits the hosted instance to reach its VST3 component, and through it the unit and
    program information a VST3 host reads.
*/
struct ProgramListReader final : public juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override
    {
        auto* component = client.getIComponentPtr();

        if (component == nullptr)
            return;

        Steinberg::Vst::IUnitInfo* unitInfo = nullptr;

        if (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&unitInfo)) != Steinberg::kResultOk || unitInfo == nullptr)
            return;

        found = true;
        numLists = unitInfo->getProgramListCount();

        Steinberg::Vst::ProgramListInfo list {};

        if (numLists > 0 && unitInfo->getProgramListInfo (0, list) == Steinberg::kResultOk)
        {
            numPrograms = list.programCount;

            for (Steinberg::int32 i = 0; i < list.programCount; ++i)
            {
                Steinberg::Vst::String128 name {};
                names.add (unitInfo->getProgramName (list.id, i, name) == Steinberg::kResultOk
                               ? juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)))
                               : juce::String ("(no name)"));
            }
        }

        unitInfo->release();
    }

    bool found = false;
    Steinberg::int32 numLists = 0;
    Steinberg::int32 numPrograms = 0;
    juce::StringArray names;
};

TEST (SettingsThroughTheModule, HostSeesOneProgramWithAnEmptyNameAndSelectingChangesNothing)
{
    auto plugin = veltrane::test::loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    ProgramListReader reader;
    plugin->getExtensions (reader);
    ASSERT_TRUE (reader.found);
    EXPECT_EQ (reader.numLists, 1);
    EXPECT_EQ (reader.numPrograms, 1);
    EXPECT_EQ (reader.names, juce::StringArray (juce::String()));

    // With a single program the module publishes no program-change parameter, so a host has
    // nothing to select with; JUCE's host therefore lists no programs of its own.
    for (auto* parameter : plugin->getParameters())
        EXPECT_NE (parameter->getName (64), "Program");

    const auto parameters = plugin->getParameters();
    parameters[2]->setValueNotifyingHost (0.3125f);
    processOneBlock (*plugin);

    std::vector<float> before;

    for (auto* parameter : parameters)
        before.push_back (parameter->getValue());

    for (auto index : { 0, 1, -1 })
    {
        plugin->setCurrentProgram (index);
        processOneBlock (*plugin);

        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (parameters[i]->getValue(), before[(size_t) i]) << "program " << index << ", parameter " << i;
    }
}

} // namespace
