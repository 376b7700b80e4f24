#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <clap/clap.h>

#include "SharedLibrary.h"

#include <optional>
#include <string>
#include <vector>

namespace veltrane::test
{

/**
    A small CLAP host: opens a .clap file as hosts do (dlopen, the exported clap_entry, its
    init() with the file's path, the plug-in factory) and makes instances of its plug-in, each
    with a host of its own that offers three extensions: params (counting the plug-in's requests
    to read the values again), timer-support (its timers run when runTimers() is called, as a
    host's main loop runs them) and preset-load (recording what the plug-in reports of a load).
    An instance is activated, processed, saved and loaded through the plug-in's own CLAP
    interfaces only. The file's presets are indexed through its preset-discovery factory, as a
    host's preset browser indexes them (discoverPresets()).
*/
class ClapTestHost final
{
public:
    /** Opens the file; see isOpen() and getError(). */
    explicit ClapTestHost (const juce::File& clapFile);

    /** Calls the entry's deinit() and closes the file. */
    ~ClapTestHost();

    bool isOpen() const noexcept { return factory != nullptr; }
    juce::String getError() const { return error; }

    const clap_plugin_entry& getEntry() const noexcept { return *entry; }
    const clap_plugin_factory& getFactory() const noexcept { return *factory; }

    /** An address inside the opened file (its entry), for the allocation counter. */
    const void* getAddressInModule() const noexcept { return entry; }

    /** A location a preset provider declared. */
    struct PresetLocation
    {
        uint32_t flags = 0;
        std::string name;
        uint32_t kind = 0;
        std::optional<std::string> location; // nothing for a location inside the plug-in
    };

    /** A preset as a provider described it. */
    struct DiscoveredPreset
    {
        size_t locationIndex = 0; // in PresetDiscovery::locations
        std::string name;
        std::string loadKey;
        std::string description;
        std::vector<std::pair<std::string, std::string>> pluginIds; // (abi, id)
        std::vector<std::string> creators;
        uint32_t flags = 0;
    };

    /** What a host's preset indexer learns from the file's preset-discovery factory: each
        provider is created and initialised, declares its file types and locations, and is asked
        for the presets of each location.
    */
    struct PresetDiscovery
    {
        bool hasFactory = false;
        std::vector<std::string> providerIds;
        std::vector<std::string> fileExtensions;
        std::vector<PresetLocation> locations;
        std::vector<DiscoveredPreset> presets;
        std::vector<std::string> errors; // what the providers reported, and the calls that failed
    };

    /** Indexes the presets through the factory of the given id. */
    PresetDiscovery discoverPresets (const char* factoryId = CLAP_PRESET_DISCOVERY_FACTORY_ID) const;

    /** A parameter value at a frame of a render. */
    struct ParamEvent
    {
        int frame = 0;
        clap_id id = CLAP_INVALID_ID;
        double value = 0.0;
    };

    /** A plug-in instance: created and initialised in the constructor; deactivated (when
        active) and destroyed in the destructor.
    */
    class Instance final
    {
    public:
        Instance (const ClapTestHost& host, const char* pluginId);
        ~Instance();

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        /** The plug-in, or null when the factory made none or init() failed. */
        const clap_plugin* get() const noexcept { return plugin; }

        /** One of the plug-in's extensions, or null. */
        template <typename Extension>
        const Extension* extension (const char* id) const
        {
            return static_cast<const Extension*> (plugin->get_extension (plugin, id));
        }

        /** activate() and start_processing(). */
        bool activate (double sampleRate, uint32_t maxFrames);

        /** stop_processing() and deactivate(), when active. */
        void deactivate();

        bool isActive() const noexcept { return active; }

        /** One process() call over frames [start, start + numFrames) of the channels (in place,
            with the input and output ports sharing them) with the given events, whose times
            are relative to the block.
        */
        clap_process_status process (juce::AudioBuffer<float>& audio, int start, int numFrames,
                                     const std::vector<const clap_event_header*>& events);

        /** Renders the input through the instance, which must be active, in blocks of the given
            length, with parameter events at their frames. The events must be in frame order.
        */
        juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize,
                                         const std::vector<ParamEvent>& events);

        /** The state the plug-in saves, or nothing when save() fails. */
        std::optional<std::string> saveState() const;

        /** Loads a state through a stream that hands out at most maxReadSize bytes per read. */
        bool loadState (const std::string& state, size_t maxReadSize = 4096) const;

        /** The state the plug-in saves for a context (state-context extension), or nothing when
            it has no such extension or save() fails.
        */
        std::optional<std::string> saveStateFor (uint32_t context) const;

        /** Loads a state for a context (state-context extension). */
        bool loadStateFor (const std::string& state, uint32_t context) const;

        /** What the plug-in reported to the host's preset-load extension. */
        struct PresetLoadReport
        {
            bool loaded = false; // loaded(), else on_error()
            uint32_t locationKind = 0;
            std::optional<std::string> location;
            std::optional<std::string> loadKey;
            std::string message;
        };

        /** Asks the plug-in to load a preset (preset-load extension); false when it has no such
            extension or the load fails. See getPresetLoadReports().
        */
        bool loadPreset (uint32_t locationKind, const char* location, const char* loadKey);

        const std::vector<PresetLoadReport>& getPresetLoadReports() const noexcept { return presetLoadReports; }

        /** Every page of the plug-in's remote controls, or none without the extension. */
        std::vector<clap_remote_controls_page> remoteControlsPages() const;

        /** The text params.value_to_text() gives for a value, or nothing when it fails. */
        std::optional<std::string> paramText (clap_id id, double value) const;

        /** The value params.text_to_value() reads from a text, or nothing when it fails. */
        std::optional<double> paramValueForText (clap_id id, const char* text) const;

        uint32_t paramCount() const;
        clap_param_info paramInfo (uint32_t index) const;

        /** The value params.get_value() reports, or nothing when it fails. */
        std::optional<double> paramValue (clap_id id) const;

        /** Sets values through params.flush(), as a host does while the plug-in is inactive. */
        void flushValues (const std::vector<ParamEvent>& values) const;

        uint32_t latency() const;

        /** How often the plug-in asked the host to read its parameter values again. */
        int getValueRescans() const noexcept { return valueRescans; }

        /** Calls the plug-in's on_timer() once for each timer it registered. */
        void runTimers() const;

        /** How many timers the plug-in has registered. */
        size_t getNumTimers() const noexcept { return timers.size(); }

    private:
        static const void* getHostExtension (const clap_host*, const char* id);
        static void rescanParams (const clap_host*, clap_param_rescan_flags);
        static void clearParams (const clap_host*, clap_id, clap_param_clear_flags) {}
        static void requestParamsFlush (const clap_host*) {}

        static constexpr clap_host_params hostParams { &Instance::rescanParams, &Instance::clearParams,
                                                       &Instance::requestParamsFlush };

        static bool registerTimer (const clap_host*, uint32_t periodMs, clap_id* id);
        static bool unregisterTimer (const clap_host*, clap_id id);

        static constexpr clap_host_timer_support hostTimers { &Instance::registerTimer, &Instance::unregisterTimer };

        static void presetLoadError (const clap_host*, uint32_t kind, const char* location, const char* key,
                                     int32_t osError, const char* message);
        static void presetLoaded (const clap_host*, uint32_t kind, const char* location, const char* key);

        static constexpr clap_host_preset_load hostPresetLoad { &Instance::presetLoadError, &Instance::presetLoaded };

        static void requestRestart (const clap_host*) {}
        static void requestProcess (const clap_host*) {}
        static void requestCallback (const clap_host*) {}

        clap_host host {
            CLAP_VERSION, this, "Veltrane test host", "Tavrel", "https://www.tavrel.com", "1.0",
            &Instance::getHostExtension, &Instance::requestRestart, &Instance::requestProcess,
            &Instance::requestCallback
        };

        const clap_plugin* plugin = nullptr;
        bool active = false;
        int64_t steadyTime = 0;
        int valueRescans = 0;
        std::vector<clap_id> timers;
        clap_id nextTimer = 1;
        std::vector<PresetLoadReport> presetLoadReports;
    };

private:
    veltrane::probe::SharedLibrary library; // the probes' loader (tools/plugin-probe)
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    juce::String error;
};

/** A parameter value event for the given block-relative time. */
clap_event_param_value makeParamValueEvent (uint32_t time, clap_id id, double value);

/** The .clap file this build produced for the first plug-in. */
juce::File getBuiltClapFile();

/** The .clap file this build produced for the second plug-in (per-band channels). */
juce::File getBuiltChannelsClapFile();

} // namespace veltrane::test
