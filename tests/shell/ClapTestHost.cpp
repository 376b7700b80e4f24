/*
 * Hosts a built CLAP file for tests: the constructor loads the shared library, checks and
 * initialises its clap_entry and takes the plug-in factory, and each Instance creates one plug-in
 * from that factory with a clap_host whose callbacks find their Instance again through host_data.
 * An Instance drives activation, block processing with caller-owned event lists, state saving and
 * loading through string-backed streams, parameter queries and flushes, timers, preset loading and
 * remote control pages. discoverPresets asks each provider of a preset discovery factory to
 * declare file types and locations through an indexer, then reads each newly declared location's
 * metadata into a PresetDiscovery. The destructor deinitialises the entry and unloads the library,
 * so a ClapTestHost has to outlive every Instance made from it.
 */
#include "shell/ClapTestHost.h"

#include <algorithm>
#include <cstring>

namespace veltrane::test
{

namespace
{
    /** The host's input event list: events the caller owns, in time order. */
    struct InputEvents
    {
        static uint32_t size (const clap_input_events* list)
        {
            // ctx points at the caller's vector of headers, not at a copy, so that vector must
            // stay alive until the plug-in's call returns.
            return (uint32_t) static_cast<const std::vector<const clap_event_header*>*> (list->ctx)->size();
        }

        // An index at or past the end yields nullptr instead of a read out of range; the stored
        // header pointers are handed out as they are, so the events behind them must also outlive
        // the call.
        static const clap_event_header* get (const clap_input_events* list, uint32_t index)
        {
            const auto& events = *static_cast<const std::vector<const clap_event_header*>*> (list->ctx);
            return index < events.size() ? events[index] : nullptr;
        }
    };

    /** The host's output event list, which takes whatever the plug-in sends and keeps nothing. */
    bool acceptOutputEvent (const clap_output_events*, const clap_event_header*)
    {
        // Every push is reported as accepted and then dropped, so nothing the plug-in sends is
        // stored and the host does no work of its own during process.
        return true;
    }

    /** A stream that appends what the plug-in writes to a string. */
    struct StringWriter
    {
        // Appends the whole buffer at once and reports the full size as written, so the plug-in
        // never sees a short write.
        static int64_t write (const clap_ostream* stream, const void* buffer, uint64_t size)
        {
            static_cast<std::string*> (stream->ctx)->append (static_cast<const char*> (buffer), (size_t) size);
            return (int64_t) size;
        }
    };

    /** A stream that hands a string out in reads of at most a given size. */
    struct StringReader
    {
        // Held by reference, so the reader must not outlive the string it reads.
        const std::string& text;
        // Caps each read, which lets tests make the plug-in load its state in small pieces; a cap
        // of zero makes every read return 0.
        size_t maxReadSize;
        size_t position = 0;

        static int64_t read (const clap_istream* stream, void* buffer, uint64_t size)
        {
            auto& self = *static_cast<StringReader*> (stream->ctx);
            // The count is the smallest of the request, the cap and what remains: with 10000 bytes
            // of text, position 8192, a cap of 4096 and a request of 65536, it is 1808, and the
            // next read returns 0, the end of the stream.
            const auto count = std::min ({ (size_t) size, self.maxReadSize, self.text.size() - self.position });
            std::memcpy (buffer, self.text.data() + self.position, count);
            self.position += count;
            return (int64_t) count;
        }
    };

    std::optional<std::string> optionalText (const char* text)
    {
        // Keeps a null pointer apart from an empty string, which the "" fallbacks used elsewhere
        // in this file do not.
        return text != nullptr ? std::optional<std::string> (text) : std::nullopt;
    }

    /** The preset indexer a host hands a provider, and the metadata receiver it passes for each
        location, both writing what they are told into a PresetDiscovery.
    */
    struct Indexer
    {
        using Discovery = ClapTestHost::PresetDiscovery;

        static Discovery& discoveryOf (const clap_preset_discovery_indexer* indexer)
        {
            // indexer_data is the PresetDiscovery that discoverPresets builds the indexer around.
            return *static_cast<Discovery*> (indexer->indexer_data);
        }

        static bool declareFiletype (const clap_preset_discovery_indexer* indexer, const clap_preset_discovery_filetype* filetype)
        {
            // A null extension is kept as an empty string so that each declaration still adds
            // exactly one entry.
            discoveryOf (indexer).fileExtensions.push_back (filetype->file_extension != nullptr ? filetype->file_extension : "");
            return true;
        }

        static bool declareLocation (const clap_preset_discovery_indexer* indexer, const clap_preset_discovery_location* location)
        {
            // Locations are appended in declaration order; discoverPresets relies on their indices
            // to find the ones a provider added during its init, and a null location stays empty
            // so that it is passed back to get_metadata as null.
            discoveryOf (indexer).locations.push_back ({ location->flags, location->name != nullptr ? location->name : "", location->kind,
                                                         optionalText (location->location) });
            return true;
        }

        static bool declareSoundpack (const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*)
        {
            return true;
        }

        static const void* getExtension (const clap_preset_discovery_indexer*, const char*)
        {
            // The indexer offers no extensions of its own.
            return nullptr;
        }

        /** The receiver's context: the discovery and the location it reads. */
        struct Reading
        {
            Discovery& discovery;
            // The index into discovery.locations that every preset begun through this receiver is
            // tagged with.
            size_t locationIndex;
        };

        static Reading& readingOf (const clap_preset_discovery_metadata_receiver* receiver)
        {
            return *static_cast<Reading*> (receiver->receiver_data);
        }

        static ClapTestHost::DiscoveredPreset* current (const clap_preset_discovery_metadata_receiver* receiver)
        {
            // The presets list is shared by all locations and providers, so metadata always goes
            // to the last preset begun.
            auto& presets = readingOf (receiver).discovery.presets;

            if (presets.empty())
            {
                // Metadata arriving before any begin_preset() is recorded as an error and dropped
                // by the callers, which test for nullptr.
                readingOf (receiver).discovery.errors.push_back ("metadata before begin_preset()");
                return nullptr;
            }

            return &presets.back();
        }

        static void onError (const clap_preset_discovery_metadata_receiver* receiver, int32_t, const char* message)
        {
            // The error code is dropped, and a null message is kept as "(no message)".
            readingOf (receiver).discovery.errors.push_back (message != nullptr ? message : "(no message)");
        }

        static bool beginPreset (const clap_preset_discovery_metadata_receiver* receiver, const char* name, const char* loadKey)
        {
            // Null names and load keys become empty strings; returning true lets the provider go
            // on with the next preset.
            auto& reading = readingOf (receiver);
            ClapTestHost::DiscoveredPreset preset;
            preset.locationIndex = reading.locationIndex;
            preset.name = name != nullptr ? name : "";
            preset.loadKey = loadKey != nullptr ? loadKey : "";
            reading.discovery.presets.push_back (preset);
            return true;
        }

        static void addPluginId (const clap_preset_discovery_metadata_receiver* receiver, const clap_universal_plugin_id* id)
        {
            if (auto* preset = current (receiver))
                preset->pluginIds.emplace_back (id->abi, id->id);
        }

        static void setSoundpackId (const clap_preset_discovery_metadata_receiver*, const char*) {}

        static void setFlags (const clap_preset_discovery_metadata_receiver* receiver, uint32_t flags)
        {
            if (auto* preset = current (receiver))
                preset->flags = flags;
        }

        static void addCreator (const clap_preset_discovery_metadata_receiver* receiver, const char* creator)
        {
            if (auto* preset = current (receiver))
                preset->creators.push_back (creator);
        }

        static void setDescription (const clap_preset_discovery_metadata_receiver* receiver, const char* description)
        {
            if (auto* preset = current (receiver))
                preset->description = description;
        }

        // Timestamps, features and extra information are accepted and not kept.
        static void setTimestamps (const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {}
        static void addFeature (const clap_preset_discovery_metadata_receiver*, const char*) {}
        static void addExtraInfo (const clap_preset_discovery_metadata_receiver*, const char*, const char*) {}
    };
} // namespace

//==============================================================================
ClapTestHost::ClapTestHost (const juce::File& clapFile)
{
    // Each failure below records its reason in error and returns early, leaving entry or factory
    // null.
    if (! library.load (clapFile.getFullPathName().toStdString()))
    {
        error = "dlopen: " + juce::String (library.getError());
        return;
    }

    entry = static_cast<const clap_plugin_entry*> (library.symbol ("clap_entry"));

    if (entry == nullptr)
    {
        error = "no clap_entry";
        return;
    }

    // The version is checked before init() so that init() is only called on a compatible entry;
    // after a failed init() entry is reset so the destructor does not call deinit() for it.
    if (! clap_version_is_compatible (entry->clap_version) || ! entry->init (clapFile.getFullPathName().toRawUTF8()))
    {
        error = "clap_entry's version or init()";
        entry = nullptr;
        return;
    }

    factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    // A missing factory only sets error; entry stays set, so the destructor still calls deinit().
    if (factory == nullptr)
        error = "no plug-in factory";
}

ClapTestHost::PresetDiscovery ClapTestHost::discoverPresets (const char* factoryId) const
{
    PresetDiscovery discovery;
    // entry is used without a check, so this needs a host whose constructor got past init().
    const auto* presetFactory = static_cast<const clap_preset_discovery_factory*> (entry->get_factory (factoryId));
    // Lets a test tell a missing preset factory apart from one that finds nothing.
    discovery.hasFactory = presetFactory != nullptr;

    if (presetFactory == nullptr)
        return discovery;

    // The indexer lives on this stack frame with discovery as its data; every provider is
    // destroyed inside the loop, so none of them can reach it after the function returns.
    const clap_preset_discovery_indexer indexer {
        CLAP_VERSION, "Veltrane test host", "Tavrel", "https://www.tavrel.com", "1.0", &discovery,
        &Indexer::declareFiletype, &Indexer::declareLocation, &Indexer::declareSoundpack, &Indexer::getExtension
    };

    for (uint32_t index = 0; index < presetFactory->count (presetFactory); ++index)
    {
        const auto* descriptor = presetFactory->get_descriptor (presetFactory, index);

        // A missing descriptor is recorded and skipped, and adds nothing to providerIds.
        if (descriptor == nullptr)
        {
            discovery.errors.push_back ("no descriptor for provider " + std::to_string (index));
            continue;
        }

        discovery.providerIds.push_back (descriptor->id);
        const auto* provider = presetFactory->create (presetFactory, &indexer, descriptor->id);

        if (provider == nullptr)
        {
            discovery.errors.push_back (std::string ("create() made no provider ") + descriptor->id);
            continue;
        }

        // Locations of earlier providers lie below firstLocation, so only those declared by this
        // provider's init are read next; if a first provider declared indices 0 and 1, a second
        // one's location has index 2 and is the only one read for it.
        const auto firstLocation = discovery.locations.size();

        // A failed init() is recorded, but whatever locations it declared before failing are still
        // read.
        if (! provider->init (provider))
            discovery.errors.push_back (std::string ("init() failed for ") + descriptor->id);

        for (auto location = firstLocation; location < discovery.locations.size(); ++location)
        {
            // The Reading and the receiver live only for this location's get_metadata call.
            Indexer::Reading reading { discovery, location };
            const clap_preset_discovery_metadata_receiver receiver {
                &reading, &Indexer::onError, &Indexer::beginPreset, &Indexer::addPluginId, &Indexer::setSoundpackId,
                &Indexer::setFlags, &Indexer::addCreator, &Indexer::setDescription, &Indexer::setTimestamps,
                &Indexer::addFeature, &Indexer::addExtraInfo
            };

            // A copy of the optional, so the c_str passed below stays valid even if
            // discovery.locations grows during the call.
            const auto where = discovery.locations[location].location;

            if (! provider->get_metadata (provider, discovery.locations[location].kind, where ? where->c_str() : nullptr, &receiver))
                discovery.errors.push_back ("get_metadata() failed for " + discovery.locations[location].name);
        }

        // Each provider is destroyed once all of its locations are read, whether or not its init
        // succeeded.
        provider->destroy (provider);
    }

    return discovery;
}

ClapTestHost::~ClapTestHost()
{
    // deinit() only when init() succeeded, and before the unload, because the entry's code lives
    // in the library.
    if (entry != nullptr)
        entry->deinit();

    library.unload();
}

//==============================================================================
ClapTestHost::Instance::Instance (const ClapTestHost& owner, const char* pluginId)
{
    // The plug-in receives this Instance's host, whose callbacks below cast host_data back to the
    // Instance.
    plugin = owner.getFactory().create_plugin (&owner.getFactory(), &host, pluginId);

    // A plug-in whose init() fails is destroyed at once, leaving plugin null for the destructor
    // and for callers checking get().
    if (plugin != nullptr && ! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

ClapTestHost::Instance::~Instance()
{
    if (plugin != nullptr)
    {
        // deactivate() does nothing when the plug-in is not active, so an inactive plug-in is
        // simply destroyed.
        deactivate();
        plugin->destroy (plugin);
    }
}

// Only the params, preset load and timer support extensions are offered; any other id yields
// nullptr.
const void* ClapTestHost::Instance::getHostExtension (const clap_host*, const char* id)
{
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &hostParams;

    if (std::strcmp (id, CLAP_EXT_PRESET_LOAD) == 0)
        return &hostPresetLoad;

    return std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 ? &hostTimers : nullptr;
}

bool ClapTestHost::Instance::registerTimer (const clap_host* host, uint32_t, clap_id* id)
{
    // Ids come from a counter, so an id is not handed out twice while the counter has not wrapped;
    // the period is ignored, and timers fire only when runTimers() is called.
    auto& self = *static_cast<Instance*> (host->host_data);
    *id = self.nextTimer++;
    self.timers.push_back (*id);
    return true;
}

bool ClapTestHost::Instance::unregisterTimer (const clap_host* host, clap_id id)
{
    auto& timers = static_cast<Instance*> (host->host_data)->timers;
    const auto found = std::find (timers.begin(), timers.end(), id);

    // An id that was never registered, or was already removed, reports failure.
    if (found == timers.end())
        return false;

    timers.erase (found);
    return true;
}

void ClapTestHost::Instance::runTimers() const
{
    // Iterates a copy of the timer ids, so on_timer may register or unregister timers without
    // breaking the loop; a timer registered during this pass first fires on the next call.
    if (const auto* timerSupport = extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT))
        for (const auto id : std::vector<clap_id> (timers))
            timerSupport->on_timer (plugin, id);
}

void ClapTestHost::Instance::presetLoadError (const clap_host* host, uint32_t kind, const char* location, const char* key,
                                              int32_t, const char* message)
{
    // Reports are kept in the order they arrive, false marking an error; the error code is dropped
    // and a null message becomes empty.
    static_cast<Instance*> (host->host_data)
        ->presetLoadReports.push_back ({ false, kind, optionalText (location), optionalText (key), message != nullptr ? message : "" });
}

void ClapTestHost::Instance::presetLoaded (const clap_host* host, uint32_t kind, const char* location, const char* key)
{
    static_cast<Instance*> (host->host_data)->presetLoadReports.push_back ({ true, kind, optionalText (location), optionalText (key), {} });
}

bool ClapTestHost::Instance::loadPreset (uint32_t locationKind, const char* location, const char* loadKey)
{
    const auto* presetLoad = extension<clap_plugin_preset_load> (CLAP_EXT_PRESET_LOAD);
    // False when the plug-in has no preset load extension or from_location fails.
    return presetLoad != nullptr && presetLoad->from_location (plugin, locationKind, location, loadKey);
}

std::vector<clap_remote_controls_page> ClapTestHost::Instance::remoteControlsPages() const
{
    std::vector<clap_remote_controls_page> pages;

    if (const auto* remoteControls = extension<clap_plugin_remote_controls> (CLAP_EXT_REMOTE_CONTROLS))
    {
        for (uint32_t index = 0; index < remoteControls->count (plugin); ++index)
        {
            clap_remote_controls_page page {};

            // Pages the plug-in does not fill are skipped, so positions in the result need not
            // match the plug-in's page indices.
            if (remoteControls->get (plugin, index, &page))
                pages.push_back (page);
        }
    }

    return pages;
}

std::optional<std::string> ClapTestHost::Instance::paramText (clap_id id, double value) const
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    // The zeroed buffer and its full size are handed to the plug-in.
    char text[256] {};

    if (params == nullptr || ! params->value_to_text (plugin, id, value, text, sizeof (text)))
        return std::nullopt;

    return std::string (text);
}

std::optional<double> ClapTestHost::Instance::paramValueForText (clap_id id, const char* text) const
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    double value = 0.0;

    if (params == nullptr || ! params->text_to_value (plugin, id, text, &value))
        return std::nullopt;

    return value;
}

void ClapTestHost::Instance::rescanParams (const clap_host* host, clap_param_rescan_flags flags)
{
    // Only value rescans are counted; other rescan flags are ignored.
    if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
        ++static_cast<Instance*> (host->host_data)->valueRescans;
}

bool ClapTestHost::Instance::activate (double sampleRate, uint32_t maxFrames)
{
    // Frames per block may range from 1 to maxFrames; active keeps activate()'s result even when
    // start_processing fails, so deactivate() still deactivates the plug-in.
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    return active && plugin->start_processing (plugin);
}

void ClapTestHost::Instance::deactivate()
{
    if (! active)
        return;

    // Processing is stopped before deactivation.
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    active = false;
}

clap_process_status ClapTestHost::Instance::process (juce::AudioBuffer<float>& audio, int start, int numFrames,
                                                     const std::vector<const clap_event_header*>& events)
{
    // At most two channels are passed; with a mono buffer channels[1] stays null and channel_count
    // is 1. The caller keeps start plus numFrames within the buffer.
    float* channels[2] {};

    for (int channel = 0; channel < std::min (2, audio.getNumChannels()); ++channel)
        channels[channel] = audio.getWritePointer (channel, start);

    clap_audio_buffer input {};
    input.data32 = channels;
    input.channel_count = (uint32_t) std::min (2, audio.getNumChannels());
    // Input and output share the same channel pointers, so the plug-in processes in place.
    clap_audio_buffer output = input;

    // ctx is a non-const pointer, but InputEvents only reads the vector; every structure here is
    // on the stack, so this wrapper allocates nothing around the plug-in's call.
    const clap_input_events inEvents { const_cast<std::vector<const clap_event_header*>*> (&events), &InputEvents::size, &InputEvents::get };
    const clap_output_events outEvents { nullptr, &acceptOutputEvent };

    clap_process data {};
    data.steady_time = steadyTime;
    data.frames_count = (uint32_t) numFrames;
    data.audio_inputs = &input;
    data.audio_outputs = &output;
    data.audio_inputs_count = 1;
    data.audio_outputs_count = 1;
    data.in_events = &inEvents;
    data.out_events = &outEvents;

    // steady_time advances by each block's length, so blocks of 64 and then 1000 frames get steady
    // times t and t + 64.
    steadyTime += numFrames;
    return plugin->process (plugin, &data);
}

juce::AudioBuffer<float> ClapTestHost::Instance::render (const juce::AudioBuffer<float>& input, int blockSize,
                                                         const std::vector<ParamEvent>& events)
{
    // The render works on a copy, leaving the caller's input untouched.
    juce::AudioBuffer<float> audio (input);

    // Every event of the render, made before the first block, with its time in its block.
    std::vector<clap_event_param_value> made;
    made.reserve (events.size());

    // Events must be sorted by frame; their time is frame % blockSize, the offset inside their
    // block, since blocks start at multiples of blockSize: with 512, frame 1300 falls in the block
    // starting at 1024 at time 276.
    for (const auto& event : events)
        made.push_back (makeParamValueEvent ((uint32_t) (event.frame % blockSize), event.id, event.value));

    std::vector<const clap_event_header*> blockEvents;
    // made is filled completely above, so the header pointers taken below stay valid; blockEvents
    // keeps its capacity across clear(), so the loop does not reallocate it.
    blockEvents.reserve (events.size());
    size_t next = 0;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and then 488
        // frames.
        const auto numFrames = std::min (blockSize, audio.getNumSamples() - start);
        blockEvents.clear();

        // Takes events up to the end of this block; the loop stops at the first later event, which
        // is why the order matters, and events past the buffer's end are never sent.
        while (next < events.size() && events[next].frame < start + numFrames)
            blockEvents.push_back (&made[next++].header);

        process (audio, start, numFrames, blockEvents);
    }

    return audio;
}

std::optional<std::string> ClapTestHost::Instance::saveState() const
{
    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    std::string text;
    const clap_ostream stream { &text, &StringWriter::write };

    // No text is returned when there is no state extension or save fails, even if part of it was
    // written.
    if (state == nullptr || ! state->save (plugin, &stream))
        return std::nullopt;

    return text;
}

bool ClapTestHost::Instance::loadState (const std::string& text, size_t maxReadSize) const
{
    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    StringReader reader { text, maxReadSize };
    const clap_istream stream { &reader, &StringReader::read };
    // maxReadSize limits each read, so the plug-in has to assemble its state from several reads.
    return state != nullptr && state->load (plugin, &stream);
}

std::optional<std::string> ClapTestHost::Instance::saveStateFor (uint32_t context) const
{
    const auto* stateContext = extension<clap_plugin_state_context> (CLAP_EXT_STATE_CONTEXT);
    std::string text;
    const clap_ostream stream { &text, &StringWriter::write };

    if (stateContext == nullptr || ! stateContext->save (plugin, &stream, context))
        return std::nullopt;

    return text;
}

bool ClapTestHost::Instance::loadStateFor (const std::string& text, uint32_t context) const
{
    const auto* stateContext = extension<clap_plugin_state_context> (CLAP_EXT_STATE_CONTEXT);
    // Reads come in pieces of at most 4096 bytes.
    StringReader reader { text, 4096 };
    const clap_istream stream { &reader, &StringReader::read };
    return stateContext != nullptr && stateContext->load (plugin, &stream, context);
}

uint32_t ClapTestHost::Instance::paramCount() const
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    // Without a params extension the plug-in counts as having no parameters.
    return params != nullptr ? params->count (plugin) : 0;
}

clap_param_info ClapTestHost::Instance::paramInfo (uint32_t index) const
{
    clap_param_info info {};
    // Without a params extension the info returned carries CLAP_INVALID_ID.
    info.id = CLAP_INVALID_ID;

    if (const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS))
        params->get_info (plugin, index, &info);

    return info;
}

std::optional<double> ClapTestHost::Instance::paramValue (clap_id id) const
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    double value = 0.0;

    if (params == nullptr || ! params->get_value (plugin, id, &value))
        return std::nullopt;

    return value;
}

void ClapTestHost::Instance::flushValues (const std::vector<ParamEvent>& values) const
{
    std::vector<clap_event_param_value> made;
    std::vector<const clap_event_header*> headers;

    // All events go at time 0 in the given order; made is filled completely before any header
    // pointer is taken, because a reallocation while pushing would leave earlier pointers
    // dangling.
    for (const auto& value : values)
        made.push_back (makeParamValueEvent (0, value.id, value.value));

    for (const auto& event : made)
        headers.push_back (&event.header);

    const clap_input_events inEvents { &headers, &InputEvents::size, &InputEvents::get };
    const clap_output_events outEvents { nullptr, &acceptOutputEvent };

    // Without a params extension nothing is flushed.
    if (const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS))
        params->flush (plugin, &inEvents, &outEvents);
}

uint32_t ClapTestHost::Instance::latency() const
{
    // this-> is needed because the local variable's name already hides the member template inside
    // its own initializer.
    const auto* extension = this->extension<clap_plugin_latency> (CLAP_EXT_LATENCY);
    return extension != nullptr ? extension->get (plugin) : 0;
}

//==============================================================================
clap_event_param_value makeParamValueEvent (uint32_t time, clap_id id, double value)
{
    clap_event_param_value event {};
    event.header.size = sizeof (clap_event_param_value);
    event.header.time = time;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.param_id = id;
    event.cookie = nullptr;
    // -1 for the note id, port, channel and key makes the value apply to the whole parameter
    // rather than to one note or channel.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

juce::File getBuiltClapFile()
{
    return juce::File (VELTRANE_TEST_CLAP_FILE);
}

juce::File getBuiltChannelsClapFile()
{
    return juce::File (VELTRANE_TEST_CHANNELS_CLAP_FILE);
}

} // namespace veltrane::test
