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
    with a host of its own that offers two extensions: params (counting the plug-in's requests to
    read the values again) and timer-support (its timers run when runTimers() is called, as a
    host's main loop runs them). An instance is activated, processed, saved and loaded through
    the plug-in's own CLAP interfaces only.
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
    };

private:
    veltrane::probe::SharedLibrary library; // the probes' loader (tools/plugin-probe)
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    juce::String error;
};

/** A parameter value event for the given block-relative time. */
clap_event_param_value makeParamValueEvent (uint32_t time, clap_id id, double value);

/** The .clap file this build produced. */
juce::File getBuiltClapFile();

} // namespace veltrane::test
