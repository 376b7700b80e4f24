/*
 * Helpers for hosting the built VST3 bundle through JUCE: describeBuiltPlugin scans it and expects
 * exactly one type, loadBuiltPlugin creates that type with two inputs and two outputs and prepares
 * it, and two extension visitors reach the VST3 client to fetch its IComponent or load a preset.
 * Failures are reported as non-fatal gtest expectations and come back as an empty description, a
 * null instance, a null component or false.
 */
#include "support/HostedPlugin.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>

namespace veltrane::test
{

juce::PluginDescription describeBuiltPlugin (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    EXPECT_EQ (found.size(), 1) << "scanning " << bundle.getFullPathName();
    // With no type found, the empty description is still returned and goes on to
    // createInstanceFromDescription.
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double sampleRate, int blockSize, const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describeBuiltPlugin (bundle), sampleRate, blockSize, error);

    EXPECT_NE (instance, nullptr) << error;

    if (instance != nullptr)
    {
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    return instance;
}

Steinberg::Vst::IComponent* vst3ComponentOf (juce::AudioPluginInstance& instance)
{
    struct ComponentFinder final : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

        Steinberg::Vst::IComponent* component = nullptr;
    };

    ComponentFinder finder;
    // Only a VST3 instance calls visitVST3Client; for any other format the component stays null.
    instance.getExtensions (finder);
    return finder.component;
}

bool setVst3Preset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& presetData)
{
    struct Loader final : public juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& data)
            : preset (data)
        {
        }

        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (preset); }

        // A reference to the caller's block, which lives only as long as this call.
        const juce::MemoryBlock& preset;
        bool loaded = false;
    };

    Loader loader (presetData);
    instance.getExtensions (loader);
    return loader.loaded;
}

} // namespace veltrane::test
