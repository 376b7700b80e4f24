/*
    veltrane_clap_probe: a small CLAP host that loads one .clap file the way a host does and
    prints what it finds as JSON on stdout.

        veltrane_clap_probe <file.clap> [--set <parameter index>=<value>]...

    It opens the file (LoadLibraryW on Windows, dlopen elsewhere: SharedLibrary.h), takes its
    clap_entry, calls init() with the file's path, reads the plug-in factory and the first descriptor, creates
    and initialises the plug-in, lists its audio ports and parameters, activates it at 48 kHz,
    processes 16 stereo blocks of 256 frames of two tones (1 kHz left, 250 Hz right; the given
    parameter values as events at the first frame), reads the latency, then deactivates and
    destroys it and calls deinit(). The exit code is 0 when every step succeeded, 1 otherwise and
    2 when the arguments are not usable (settings as the VST3 probe reads them: CommandLine.h).

    It is built from the same source for Windows (run under Wine against the Windows .clap files)
    and natively (against the Linux one), so both reports can be compared field by field.
*/

#include "CommandLine.h"
#include "SharedLibrary.h"

#include <clap/clap.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;

constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 256;
constexpr int numBlocks = 16;
constexpr double twoPi = 6.283185307179586;

/** The opened file: its entry, or null with the reason. The library stays open for the run. */
struct OpenedFile
{
    const clap_plugin_entry* entry = nullptr;
    std::string error;
};

OpenedFile openFile (veltrane::probe::SharedLibrary& library, const std::string& path)
{
    OpenedFile opened;

    if (! library.load (path))
        opened.error = library.getError();
    else if ((opened.entry = static_cast<const clap_plugin_entry*> (library.symbol ("clap_entry"))) == nullptr)
        opened.error = "no clap_entry";

    return opened;
}

const void* getHostExtension (const clap_host*, const char*)
{
    return nullptr;
}
void requestNothing (const clap_host*) {}

const clap_host host { CLAP_VERSION, nullptr, "veltrane_clap_probe", "Tavrel", "https://www.tavrel.com", "1.0",
                       &getHostExtension, &requestNothing, &requestNothing, &requestNothing };

/** The parameter value events of the first block, in time order (all at frame 0). */
struct EventList
{
    std::vector<clap_event_param_value> events;

    static uint32_t size (const clap_input_events* list)
    {
        return (uint32_t) static_cast<const EventList*> (list->ctx)->events.size();
    }

    static const clap_event_header* get (const clap_input_events* list, uint32_t index)
    {
        return &static_cast<const EventList*> (list->ctx)->events[index].header;
    }
};

bool acceptEvent (const clap_output_events*, const clap_event_header*)
{
    return true;
}

json describePorts (const clap_plugin* plugin, const clap_plugin_audio_ports* ports, bool isInput)
{
    auto list = json::array();

    for (uint32_t i = 0; ports != nullptr && i < ports->count (plugin, isInput); ++i)
    {
        clap_audio_port_info info {};

        if (ports->get (plugin, i, isInput, &info))
            list.push_back ({ { "id", info.id }, { "name", info.name }, { "channels", info.channel_count }, { "type", info.port_type != nullptr ? info.port_type : "" }, { "flags", info.flags } });
    }

    return list;
}
} // namespace

int main (int argc, char** argv)
{
    const auto args = veltrane::probe::commandLineArguments (argc, argv);

    if (args.empty() || args[0].rfind ("--", 0) == 0)
    {
        std::fprintf (stderr, "usage: veltrane_clap_probe <file.clap> [--set <index>=<value>]...\n");
        return 2;
    }

    const std::string path = args[0];
    std::vector<std::pair<uint32_t, double>> settings;

    for (size_t i = 1; i < args.size(); ++i)
    {
        veltrane::probe::ParameterSetting setting;
        std::string error;

        if (args[i] != "--set" || i + 1 == args.size() || ! veltrane::probe::parseParameterSetting (args[++i], setting, error))
        {
            std::fprintf (stderr, "%s\n", error.empty() ? ("unexpected argument '" + args[i] + "'").c_str() : error.c_str());
            return 2;
        }

        settings.emplace_back ((uint32_t) setting.index, setting.value);
    }

    json report { { "file", path } };
    auto failures = json::array();
    const auto step = [&failures] (bool ok, const char* what)
    {
        if (! ok)
            failures.push_back (what);
        return ok;
    };

    veltrane::probe::SharedLibrary library;
    const auto opened = openFile (library, path);
    report["open"] = opened.error.empty() ? "ok" : opened.error;

    if (! step (opened.entry != nullptr, "open") || ! step (opened.entry->init (path.c_str()), "init"))
    {
        report["failures"] = failures;
        std::printf ("%s\n", report.dump().c_str());
        return 1;
    }

    const auto* entry = opened.entry;
    report["clapVersion"] = { entry->clap_version.major, entry->clap_version.minor, entry->clap_version.revision };
    const auto* factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (step (factory != nullptr && factory->get_plugin_count (factory) == 1, "factory with one plug-in"))
    {
        const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
        auto features = json::array();

        for (auto* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
            features.push_back (*feature);

        report["descriptor"] = { { "id", descriptor->id }, { "name", descriptor->name }, { "vendor", descriptor->vendor }, { "version", descriptor->version }, { "features", features } };

        const auto* plugin = factory->create_plugin (factory, &host, descriptor->id);

        if (step (plugin != nullptr && plugin->init (plugin), "create and init"))
        {
            const auto* ports = static_cast<const clap_plugin_audio_ports*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
            const auto* params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
            const auto* latency = static_cast<const clap_plugin_latency*> (plugin->get_extension (plugin, CLAP_EXT_LATENCY));
            report["audioPorts"] = { { "inputs", describePorts (plugin, ports, true) }, { "outputs", describePorts (plugin, ports, false) } };

            auto parameters = json::array();
            std::vector<clap_id> ids;

            for (uint32_t i = 0; step (params != nullptr, "params") && i < params->count (plugin); ++i)
            {
                clap_param_info info {};
                char text[256] {};
                step (params->get_info (plugin, i, &info), "params.get_info");
                params->value_to_text (plugin, info.id, info.default_value, text, sizeof (text));
                ids.push_back (info.id);
                parameters.push_back ({ { "id", info.id }, { "name", info.name }, { "min", info.min_value }, { "max", info.max_value }, { "default", info.default_value }, { "flags", info.flags }, { "defaultText", text } });
            }

            report["parameters"] = parameters;

            if (step (plugin->activate (plugin, sampleRate, 1, blockSize) && plugin->start_processing (plugin), "activate"))
            {
                EventList first;

                for (const auto& [index, value] : settings)
                {
                    if (! step (index < ids.size(), "setting's parameter index"))
                        continue;

                    clap_event_param_value event {};
                    event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                    event.param_id = ids[index];
                    event.note_id = -1;
                    event.port_index = event.channel = event.key = -1;
                    event.value = value;
                    first.events.push_back (event);
                }

                const EventList none;
                std::vector<float> left (blockSize), right (blockSize);
                float* channels[2] { left.data(), right.data() };
                double sumLeft = 0.0, sumRight = 0.0;

                for (int block = 0; block < numBlocks; ++block)
                {
                    for (uint32_t i = 0; i < blockSize; ++i)
                    {
                        const auto t = (double) ((uint32_t) block * blockSize + i) / sampleRate;
                        left[i] = (float) (0.5 * std::sin (twoPi * 1000.0 * t));
                        right[i] = (float) (0.25 * std::sin (twoPi * 250.0 * t));
                    }

                    clap_audio_buffer audio {};
                    audio.data32 = channels;
                    audio.channel_count = 2;
                    const auto& events = block == 0 ? first : none;
                    const clap_input_events in { const_cast<EventList*> (&events), &EventList::size, &EventList::get };
                    const clap_output_events out { nullptr, &acceptEvent };

                    clap_process process {};
                    process.steady_time = (int64_t) block * blockSize;
                    process.frames_count = blockSize;
                    process.audio_inputs = &audio;
                    process.audio_outputs = &audio;
                    process.audio_inputs_count = 1;
                    process.audio_outputs_count = 1;
                    process.in_events = &in;
                    process.out_events = &out;
                    step (plugin->process (plugin, &process) != CLAP_PROCESS_ERROR, "process");

                    for (uint32_t i = 0; i < blockSize; ++i)
                    {
                        sumLeft += (double) left[i] * left[i];
                        sumRight += (double) right[i] * right[i];
                    }
                }

                report["processing"] = { { "sampleRate", sampleRate }, { "blockSize", blockSize }, { "blocks", numBlocks }, { "latency", latency != nullptr ? (int) latency->get (plugin) : -1 }, { "rmsLeft", std::sqrt (sumLeft / (numBlocks * blockSize)) }, { "rmsRight", std::sqrt (sumRight / (numBlocks * blockSize)) }, { "lastBlockLeft", left }, { "lastBlockRight", right } };
                plugin->stop_processing (plugin);
                plugin->deactivate (plugin);
            }

            plugin->destroy (plugin);
        }
    }

    entry->deinit();
    report["failures"] = failures;
    std::printf ("%s\n", report.dump().c_str());
    return failures.empty() ? 0 : 1;
}
