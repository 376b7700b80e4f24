/*
 * Loads a built LV2 bundle the way a host does and drives it from tests. The constructor copies
 * the edition's bundle into the test folder and opens a lilv world on it. It then finds the
 * plug-in by the edition's URI, and run, validate and presetPortValues do nothing useful until
 * that succeeds. run instantiates the plug-in, connects every control port to a float it owns,
 * restores state from a file and then from a preset, and feeds the input through in fixed blocks
 * while applying scheduled control changes. It then reads latency and can save state. A PortValues
 * map from input control symbols to those floats is shared by the state callbacks and the change
 * loop.
 */
#include "shell/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace veltrane::test
{

juce::File getBuiltLv2Bundle (Lv2Plugin::Edition edition)
{
    // Both bundle paths are fixed when the tests are built.
    return juce::File (edition == Lv2Plugin::Edition::channels ? VELTRANE_TEST_CHANNELS_LV2_BUNDLE : VELTRANE_TEST_LV2_BUNDLE);
}

namespace
{
    /** Control port values, kept for the state a host saves with the plug-in's own. */
    struct PortValues
    {
        const LilvPlugin* plugin = nullptr;
        // The URID of atom Float, used to tag every port value in saved and restored state.
        LV2_URID floatType = 0;
        // Holds input control ports only, each pointing at its live value in run's controlValues.
        std::map<std::string, float*> bySymbol;
    };

    // lilv calls this while saving state. It hands over a pointer to the port's live float, and it
    // gives a null pointer with size and type 0 for any symbol it does not know.
    const void* getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
    {
        auto& values = *static_cast<PortValues*> (user);
        const auto it = values.bySymbol.find (symbol);

        if (it == values.bySymbol.end())
        {
            *size = 0;
            *type = 0;
            return nullptr;
        }

        *size = sizeof (float);
        *type = values.floatType;
        return it->second;
    }

    // lilv calls this while restoring state. It writes only to known symbols, and only when the
    // value is exactly one float tagged as atom Float, otherwise it ignores the value.
    void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
    {
        auto& values = *static_cast<PortValues*> (user);
        const auto it = values.bySymbol.find (symbol);

        if (it != values.bySymbol.end() && size == sizeof (float) && type == values.floatType)
            std::memcpy (it->second, value, sizeof (float));
    }
} // namespace

Lv2TestHost::Lv2TestHost (Lv2Plugin::Edition edition)
{
    const auto bundle = getBundle();
    const auto built = getBuiltLv2Bundle (edition);

    // On failure this returns before any lilv world is created or any plug-in is found.
    if (! bundle.createDirectory() || ! built.copyDirectoryTo (bundle))
    {
        ADD_FAILURE() << "cannot copy " << built.getFullPathName();
        return;
    }

    world = lilv_world_new();
    // Specifications and plug-in classes are loaded before the bundle so that the classes its
    // ports and plug-in refer to resolve.
    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);

    // Bundle URIs name directories, so the path is given a trailing slash.
    auto* bundleUri = lilv_new_file_uri (world, nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
    lilv_world_load_bundle (world, bundleUri);
    lilv_node_free (bundleUri);

    auto* pluginUri = lilv_new_uri (world, Lv2Plugin::getUri (edition));
    // The plug-in pointer belongs to the world and stays valid until the destructor frees the
    // world.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    lilv_node_free (pluginUri);

    EXPECT_NE (plugin, nullptr) << "lilv finds no plug-in in " << bundle.getFullPathName();
}

Lv2TestHost::~Lv2TestHost()
{
    if (world != nullptr)
        lilv_world_free (world);
}

juce::File Lv2TestHost::getBundle() const
{
    return folder["lv2"].getChildFile ("veltrane.lv2");
}

juce::String Lv2TestHost::getLv2Path() const
{
    // A colon-separated search path that puts the test's lv2 folder ahead of the system folder.
    return folder["lv2"].getFullPathName() + ":/usr/lib/lv2";
}

// Loads the preset resource into the world and returns its port values by symbol, keeping only
// float-sized values. When lilv cannot build the state, the map comes back empty.
std::map<juce::String, float> Lv2TestHost::presetPortValues (const juce::String& presetUri) const
{
    std::map<juce::String, float> portValues;
    auto* uri = lilv_new_uri (world, presetUri.toRawUTF8());
    lilv_world_load_resource (world, uri);
    Lv2UridMap presetUrids;
    auto* state = lilv_state_new_from_world (world, presetUrids.getMap(), uri);
    lilv_node_free (uri);

    if (state == nullptr)
        return portValues;

    lilv_state_emit_port_values (
        state, [] (const char* symbol, void* user, const void* value, uint32_t size, uint32_t)
        { if (size == sizeof (float)) (*static_cast<std::map<juce::String, float>*> (user))[symbol] = *static_cast<const float*> (value); },
        &portValues);
    lilv_state_free (state);
    return portValues;
}

ToolResult Lv2TestHost::validate() const
{
    juce::StringArray commandLine { "lv2_validate" };

    // Only the bundle's top-level .ttl files are passed, since the search is not recursive.
    for (const auto& file : getBundle().findChildFiles (juce::File::findFiles, false, "*.ttl"))
        commandLine.add (file.getFullPathName());

    return runCommand (commandLine);
}

Lv2TestHost::Result Lv2TestHost::run (const Run& request)
{
    Result result;

    if (plugin == nullptr)
        return result;

    // A request withoutFeatures gets a list holding only the terminating null.
    const LV2_Feature* const noFeatures[] { nullptr };
    auto* instance = lilv_plugin_instantiate (plugin, request.sampleRate, request.withoutFeatures ? noFeatures : features);

    // When instantiation fails, the result comes back with instantiated still false and no output.
    if (instance == nullptr)
        return result;

    result.instantiated = true;

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    auto* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    auto* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    // Holds one float per port index. The instance and portValues keep pointers into it, so it
    // must never be resized after this.
    std::vector<float> controlValues (numPorts, 0.0f);
    // numPorts stands for "no latency port found".
    auto latencyPort = numPorts;
    PortValues portValues { plugin, urids.map ("http://lv2plug.in/ns/ext/atom#Float"), {} };

    const auto numFrames = request.input.getNumSamples();
    const auto block = request.blockSize;
    // The staging buffers hold one block, so each run moves at most blockSize frames.
    juce::AudioBuffer<float> inputs (2, block), outputs (2, block);
    result.output.setSize (2, numFrames);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);

        if (! lilv_port_is_a (plugin, port, controlClass))
            continue;

        LilvNode* defaultValue = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
        // Each port starts at its declared default, or at 0 if it has none, and a matching request
        // control then overrides it.
        controlValues[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
        lilv_node_free (defaultValue);

        const juce::String symbol (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));

        if (const auto it = request.controls.find (symbol); it != request.controls.end())
            controlValues[index] = it->second;

        if (symbol == "latency")
            latencyPort = index;

        // Only input control ports can be reached by symbol, so controls and changes that name
        // output ports fail the checks below.
        if (lilv_port_is_a (plugin, port, inputClass))
            portValues.bySymbol[symbol.toStdString()] = &controlValues[index];

        lilv_instance_connect_port (instance, index, &controlValues[index]);
    }

    for (const auto& [symbol, value] : request.controls)
        EXPECT_NE (portValues.bySymbol.count (symbol.toStdString()), 0u) << "no control port " << symbol;

    // The audio ports are taken to be indexes 0 and 1 for input and 2 and 3 for output.
    lilv_instance_connect_port (instance, 0, inputs.getWritePointer (0));
    lilv_instance_connect_port (instance, 1, inputs.getWritePointer (1));
    lilv_instance_connect_port (instance, 2, outputs.getWritePointer (0));
    lilv_instance_connect_port (instance, 3, outputs.getWritePointer (1));

    // State is restored into the instance after it is active.
    lilv_instance_activate (instance);

    // Writes the state's port values into controlValues through setPortValue, then frees the
    // state.
    const auto restore = [&] (LilvState* state)
    {
        if (state != nullptr)
        {
            lilv_state_restore (state, instance, setPortValue, &portValues, 0, features);
            lilv_state_free (state);
        }
    };

    // File state is restored before the preset, so the preset's values win where both set a port.
    if (request.restoreFrom != juce::File())
    {
        auto* state = lilv_state_new_from_file (world, urids.getMap(), nullptr, request.restoreFrom.getFullPathName().toRawUTF8());
        EXPECT_NE (state, nullptr) << "lilv cannot read " << request.restoreFrom.getFullPathName();
        restore (state);
    }

    if (request.presetUri.isNotEmpty())
    {
        auto* preset = lilv_new_uri (world, request.presetUri.toRawUTF8());
        lilv_world_load_resource (world, preset);
        auto* state = lilv_state_new_from_world (world, urids.getMap(), preset);
        EXPECT_NE (state, nullptr) << "lilv has no preset " << request.presetUri;
        restore (state);
        lilv_node_free (preset);
    }

    for (const auto& change : request.changes)
        EXPECT_NE (portValues.bySymbol.count (change.symbol.toStdString()), 0u) << "no control port " << change.symbol;

    // The input goes through in blocks, with a shorter last one: 1200 frames at block 500 run as
    // 500, 500 and 200.
    for (int done = 0; done < numFrames; done += block)
    {
        const auto n = juce::jmin (block, numFrames - done);

        for (const auto& change : request.changes)
            if (change.frame <= done && change.frame > done - block)
                if (const auto it = portValues.bySymbol.find (change.symbol.toStdString()); it != portValues.bySymbol.end())
                    *it->second = change.value;

        for (int channel = 0; channel < 2; ++channel)
            inputs.copyFrom (channel, 0, request.input, juce::jmin (channel, request.input.getNumChannels() - 1), done, n);

        lilv_instance_run (instance, (uint32_t) n);

        for (int channel = 0; channel < 2; ++channel)
            result.output.copyFrom (channel, done, outputs, channel, 0, n);
    }

    // Latency is read once, after the last run has written it.
    EXPECT_LT (latencyPort, numPorts) << "no latency port";

    if (latencyPort < numPorts)
        result.latency = (int) controlValues[latencyPort];

    if (request.saveInto != juce::File())
    {
        request.saveInto.createDirectory();
        // Port values are gathered through getPortValue, and the state is written as state.ttl
        // inside saveInto.
        auto* state = lilv_state_new_from_instance (plugin, instance, urids.getMap(), nullptr, nullptr, nullptr,
                                                    request.saveInto.getFullPathName().toRawUTF8(), getPortValue, &portValues,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        EXPECT_NE (state, nullptr);

        if (state != nullptr)
        {
            EXPECT_EQ (lilv_state_save (world, urids.getMap(), urids.getUnmap(), state, nullptr,
                                        request.saveInto.getFullPathName().toRawUTF8(), "state.ttl"),
                       0);
            lilv_state_free (state);
        }
    }

    // The instance is deactivated and freed before the class nodes, and the world outlives them
    // all.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_node_free (controlClass);
    lilv_node_free (inputClass);
    return result;
}

} // namespace veltrane::test
