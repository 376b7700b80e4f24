// The built CLAP plug-in checked the way the CLAP project's validator (clap-validator) checks a
// plug-in, in our own CLAP host (ClapTestHost): the validator is not built here, so its checks
// run as GoogleTest cases (each a ctest test of its own, the validator's test it follows named
// at it), with the validator's sizes, rates, counts and seed-fixed random data.
//
// Every process() call of every check is examined as the validator examines it: no output sample
// that is NaN, infinite, subnormal or left unwritten (the outputs are filled with a marked NaN
// first), input channels untouched in out-of-place processing, nothing written past the block,
// the buffer descriptions unchanged, an output channel marked constant quiet, no error status,
// and output events in order, inside the block and never transport events. Where the validator
// only looks for a crash, some checks also compare results (said at each).
//
// Parameters are handled from what the plug-in reports of them (flags, range, stepped), as the
// validator handles them: random values cover each range, stepped ones are whole numbers, and
// read-only and hidden parameters are left alone.
//
// Kept short for the test time: the sample rates run with 512-frame blocks and the block lengths
// at 44.1 kHz (the largest, 16384, also at 1 kHz and 768 kHz), each in and out of place, rather
// than every combination.
//
// Reproduced with a difference: state-reproducibility-binary compares the two saves byte for
// byte only when both fall within one second of the clock (the check is repeated until they do).
// The settings document records the second it was saved in (date_modified), so the validator's
// own check fails for this plug-in whenever its two saves straddle a second.
//
// Not reproduced:
//  - process-audio-double-* (64-bit audio): the plug-in's ports do not announce 64-bit audio,
//    so the validator skips these;
//  - process-note-* (notes and MIDI): the plug-in has no note input port; skipped by the
//    validator too;
//  - layout-audio-ports-activation and layout-configurable-audio-ports: the plug-in offers
//    neither extension; skipped by the validator too;
//  - preset-discovery-crawl, -descriptor-consistency and -load: not here, but in
//    ClapPresetTests.cpp (clap_host_tests), which indexes the plug-in's preset-discovery
//    factory as a host does, checks every preset's metadata against its source file and loads
//    each through preset-load;
//  - the validator runs every test in a process of its own and reports a crash as that test's
//    failure; here a crash ends the test program, which ctest reports for the case that ran;
//  - the validator writes a failing parameter set or state into files; here the failure's
//    message says what differed.

#include "shell/ClapTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace veltrane::test;

namespace
{
constexpr const char* pluginId = "com.tavrel.veltrane-eq";

/** The block length of most of the validator's checks. */
constexpr uint32_t validatorBlock = 512;

/** The validator's random numbers come from one fixed seed: every run repeats the last. */
std::mt19937 makeRandom()
{
    return std::mt19937 (1337u);
}

double uniform (std::mt19937& random, double low, double high)
{
    return low < high ? std::uniform_real_distribution<double> (low, high) (random) : low;
}

/** Whether timings in this build say something of the plug-in: not in a sanitizer build, whose
    instrumentation slows each kind of work down by a factor of its own.
*/
constexpr bool timingsCount()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return false;
#    else
    return true;
#    endif
#else
    return true;
#endif
}

bool chance (std::mt19937& random, double probability)
{
    return std::bernoulli_distribution (probability) (random);
}

//==============================================================================
/** The transport the host hands to each process() call, as the validator keeps it: a dummy
    one (120 bpm, 4/4, at zero) unless a check changes it, or none when free-running. What is
    not set is sent as an invalid value with its flag cleared, as the validator sends it.
*/
struct Transport
{
    bool freeRunning = false;
    bool playing = false;
    bool recording = false;
    std::optional<std::pair<double, double>> tempo { { 120.0, 0.0 } }; // bpm and its increment per sample
    std::optional<std::pair<uint16_t, uint16_t>> signature { { 4, 4 } };
    std::optional<double> beats { 0.0 };
    std::optional<double> seconds { 0.0 };
    std::optional<int64_t> samplePosition { 0 };

    /** A transport with nothing set, where the sample-accurate check starts. */
    static Transport empty()
    {
        Transport transport;
        transport.tempo.reset();
        transport.signature.reset();
        transport.beats.reset();
        transport.seconds.reset();
        transport.samplePosition.reset();
        return transport;
    }

    void advance (int64_t samples, double sampleRate)
    {
        if (samplePosition.has_value())
            *samplePosition += samples;

        if (playing && seconds.has_value())
            *seconds += (double) samples / sampleRate;

        if (tempo.has_value())
        {
            const auto start = tempo->first;
            tempo->first += tempo->second * (double) samples;

            if (playing && beats.has_value())
                *beats += (double) samples * (start + tempo->first) / 60.0 * 0.5 / sampleRate;
        }
    }

    /** The validator's transport fuzzer: each property changes with a probability of 0.2. */
    void mutate (std::mt19937& random)
    {
        constexpr auto p = 0.2;

        if (chance (random, p))
            playing = ! playing;

        if (chance (random, p))
            recording = ! recording;

        if (chance (random, p))
        {
            if (chance (random, 0.5))
                signature.reset();
            else
                signature = { (uint16_t) std::uniform_int_distribution<int> (1, 16) (random),
                              (uint16_t) std::uniform_int_distribution<int> (1, 4) (random) };
        }

        if (chance (random, p))
        {
            if (chance (random, 0.5))
                tempo.reset();
            else
                tempo = { { uniform (random, 40.0, 480.0), 0.0 } };
        }

        if (tempo.has_value() && chance (random, p))
        {
            tempo->first = std::max (tempo->first, 20.0);
            tempo->second = uniform (random, -0.01, 0.01);
        }

        if (chance (random, p))
        {
            seconds = chance (random, 0.5) ? std::nullopt : std::optional<double> (uniform (random, 0.0, 60.0));
            beats = chance (random, 0.5) ? std::nullopt : std::optional<double> (uniform (random, 0.0, 240.0));

            if (chance (random, 0.5))
                samplePosition.reset();
            else
                samplePosition = samplePosition.value_or (0) + std::uniform_int_distribution<int64_t> (0, 100000) (random);
        }

        if (! tempo.has_value())
            beats.reset();

        if (! playing && tempo.has_value())
            tempo->second = 0.0;
    }

    clap_event_transport toEvent (uint32_t time) const
    {
        clap_event_transport event {};
        event.header = { sizeof (clap_event_transport), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
        const std::pair<bool, clap_transport_flags> flags[] {
            { playing, CLAP_TRANSPORT_IS_PLAYING },
            { recording, CLAP_TRANSPORT_IS_RECORDING },
            { beats.has_value(), CLAP_TRANSPORT_HAS_BEATS_TIMELINE },
            { seconds.has_value(), CLAP_TRANSPORT_HAS_SECONDS_TIMELINE },
            { tempo.has_value(), CLAP_TRANSPORT_HAS_TEMPO },
            { signature.has_value(), CLAP_TRANSPORT_HAS_TIME_SIGNATURE },
        };

        for (const auto& [set, flag] : flags)
            event.flags |= set ? (uint32_t) flag : 0u;

        constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
        event.song_pos_beats = beats.has_value() ? std::llround (*beats * (double) CLAP_BEATTIME_FACTOR) : std::numeric_limits<int64_t>::min();
        event.song_pos_seconds = seconds.has_value() ? std::llround (*seconds * (double) CLAP_SECTIME_FACTOR) : std::numeric_limits<int64_t>::min();
        event.tempo = tempo.has_value() ? tempo->first : nan;
        event.tempo_inc = tempo.has_value() ? tempo->second : nan;
        event.loop_start_beats = std::numeric_limits<int64_t>::max();
        event.loop_end_beats = std::numeric_limits<int64_t>::min();
        event.loop_start_seconds = std::numeric_limits<int64_t>::max();
        event.loop_end_seconds = std::numeric_limits<int64_t>::min();
        event.tsig_num = signature.has_value() ? signature->first : std::numeric_limits<uint16_t>::max();
        event.tsig_denom = signature.has_value() ? signature->second : 0;
        return event;
    }
};

//==============================================================================
/** The input events of one process() call, handed to the plug-in in time order (events of the
    same time in the order they were added).
*/
class EventList final
{
public:
    void add (const clap_event_param_value& event) { add<clap_event_param_value> (event); }
    void add (const clap_event_param_mod& event) { add<clap_event_param_mod> (event); }
    void add (const clap_event_transport& event) { add<clap_event_transport> (event); }

    void clear()
    {
        events.clear();
        sorted.clear();
    }

    /** The list as the plug-in reads it; valid until the next add() or clear(). */
    const clap_input_events* list()
    {
        sorted.clear();

        for (const auto& event : events)
            sorted.push_back (&event.header);

        std::stable_sort (sorted.begin(), sorted.end(), [] (const auto* a, const auto* b)
                          { return a->time < b->time; });
        return &input;
    }

private:
    union AnyEvent
    {
        clap_event_header header;
        clap_event_param_value value;
        clap_event_param_mod mod;
        clap_event_transport transport;
    };

    template <typename Event>
    void add (const Event& event)
    {
        AnyEvent any {};
        std::memcpy (&any, &event, sizeof (Event));
        events.push_back (any);
    }

    static uint32_t size (const clap_input_events* list)
    {
        return (uint32_t) static_cast<const EventList*> (list->ctx)->sorted.size();
    }

    static const clap_event_header* get (const clap_input_events* list, uint32_t index)
    {
        const auto& sorted = static_cast<const EventList*> (list->ctx)->sorted;
        return index < sorted.size() ? sorted[index] : nullptr;
    }

    std::deque<AnyEvent> events; // a deque: adding never moves the events already in it
    std::vector<const clap_event_header*> sorted;
    const clap_input_events input { this, &EventList::size, &EventList::get };
};

/** The host's output event list: keeps the header of everything the plug-in sends. */
struct OutputEvents
{
    std::vector<clap_event_header> headers;
    const clap_output_events list { this, &OutputEvents::push };

    static bool push (const clap_output_events* list, const clap_event_header* event)
    {
        static_cast<OutputEvents*> (list->ctx)->headers.push_back (*event);
        return true;
    }
};

//==============================================================================
/** The plug-in's audio ports, as its audio-ports extension reports them. */
struct Ports
{
    std::vector<clap_audio_port_info> inputs;
    std::vector<clap_audio_port_info> outputs;
};

Ports readPorts (const ClapTestHost::Instance& instance)
{
    Ports ports;

    if (const auto* audioPorts = instance.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS))
    {
        for (const auto isInput : { true, false })
        {
            for (uint32_t index = 0; index < audioPorts->count (instance.get(), isInput); ++index)
            {
                clap_audio_port_info info {};

                if (audioPorts->get (instance.get(), index, isInput, &info))
                    (isInput ? ports.inputs : ports.outputs).push_back (info);
            }
        }
    }

    return ports;
}

/** Whether the two ports name each other as their in-place pair and have the same channels. */
bool areInPlacePair (const clap_audio_port_info& input, const clap_audio_port_info& output)
{
    return output.id == input.in_place_pair && output.in_place_pair == input.id && output.channel_count == input.channel_count;
}

/** Two port types that are the same text, or both none. */
bool sameType (const char* a, const char* b)
{
    return a == b || (a != nullptr && b != nullptr && std::strcmp (a, b) == 0);
}

/** The bits of a marked NaN that the outputs hold before each call: left there, it shows an
    unwritten sample.
*/
constexpr uint32_t unwrittenBits = 0x7fc01234;

float unwrittenMarker()
{
    float marker;
    std::memcpy (&marker, &unwrittenBits, sizeof (marker));
    return marker;
}

bool isMarker (float sample)
{
    uint32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    return bits == unwrittenBits;
}

/** The constant mask with every one of the channels set. */
uint64_t allChannels (uint32_t numChannels)
{
    return numChannels >= 64 ? ~0ull : (1ull << numChannels) - 1;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

/** Where two channels of the same length part (the first frame that differs, how many do and
    by how much at most), or an empty text when they are the same bit for bit.
*/
std::string howTheyDiffer (const std::vector<float>& a, const std::vector<float>& b)
{
    if (sameBits (a, b))
        return {};

    std::optional<size_t> first;
    size_t count = 0;
    auto largest = 0.0f;

    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
        {
            first = first.value_or (i);
            ++count;
            largest = std::max (largest, std::abs (a[i] - b[i]));
        }
    }

    std::ostringstream text;
    text << count << " of " << a.size() << " frames differ from frame " << first.value_or (0) << " on, by up to " << largest;
    return text.str();
}

/** A channel is quiet, as the validator judges it, when its magnitude varies by less than -60 dB. */
bool isQuiet (const float* samples, uint32_t numSamples)
{
    auto low = std::numeric_limits<float>::max();
    auto high = 0.0f;

    for (uint32_t i = 0; i < numSamples; ++i)
    {
        low = std::min (low, std::abs (samples[i]));
        high = std::max (high, std::abs (samples[i]));
    }

    return numSamples == 0 || (high - low) * 0.5f < 0.001f;
}

/** How the next input is filled. */
enum class Input
{
    noise,     // white noise in [-1, 1), marked dynamic
    silence,   // zeros, marked constant
    denormals, // subnormal numbers of either sign, marked dynamic
};

/** 32-bit audio buffers for every port, laid out as the validator lays them out: each port
    with channels of its own (out of place), or each input in the channels of the output it
    names as its in-place pair (in place).
*/
class AudioBuffers final
{
public:
    AudioBuffers (const Ports& ports, uint32_t capacityToUse, bool inPlace)
        : capacity (capacityToUse)
    {
        const auto addChannels = [this] (uint32_t count)
        {
            std::vector<size_t> indices;

            for (uint32_t channel = 0; channel < count; ++channel)
            {
                indices.push_back (storage.size());
                storage.emplace_back (capacity, 0.0f);
            }

            return indices;
        };

        for (const auto& output : ports.outputs)
            outputChannels.push_back (addChannels (output.channel_count));

        for (const auto& input : ports.inputs)
        {
            const auto pair = std::find_if (ports.outputs.begin(), ports.outputs.end(), [&input] (const auto& output)
                                            { return areInPlacePair (input, output); });

            if (inPlace && pair != ports.outputs.end())
                inputChannels.push_back (outputChannels[(size_t) (pair - ports.outputs.begin())]);
            else
                inputChannels.push_back (addChannels (input.channel_count));

            sharesOutput.push_back (inPlace && pair != ports.outputs.end());
        }

        for (const auto& output : outputChannels)
            for (const auto index : output)
                isOutput.insert (index);
    }

    uint32_t getCapacity() const noexcept { return capacity; }
    bool hasInputs() const noexcept { return ! inputChannels.empty(); }

    /** Whether some input shares the channels of an output. */
    bool isInPlace() const { return std::find (sharesOutput.begin(), sharesOutput.end(), true) != sharesOutput.end(); }

    void fill (Input kind, std::mt19937& random)
    {
        const auto smallest = std::numeric_limits<float>::min();

        for (const auto& port : inputChannels)
            for (const auto index : port)
                for (auto& sample : storage[index])
                    sample = kind == Input::silence ? 0.0f
                                                    : (float) (kind == Input::noise ? uniform (random, -1.0, 1.0)
                                                                                    : uniform (random, -smallest, smallest));

        inputsConstant = kind == Input::silence;
    }

    /** A copy of an output channel's samples. */
    std::vector<float> output (size_t port, size_t channel) const { return storage[outputChannels[port][channel]]; }

    /** Runs one process() call over the first numFrames frames and checks it as the validator
        checks every call.
    */
    ::testing::AssertionResult process (const clap_plugin& plugin, uint32_t numFrames, const clap_input_events* inEvents,
                                        const clap_event_transport* transport, int64_t steadyTime, bool allowDenormals,
                                        clap_process_status& status)
    {
        // What only an output holds is marked unwritten, then everything is kept for comparison.
        for (size_t index = 0; index < storage.size(); ++index)
            if (isOutput.count (index) != 0 && ! isSharedWithInput (index))
                std::fill (storage[index].begin(), storage[index].end(), unwrittenMarker());

        const auto before = storage;

        std::vector<std::vector<float*>> inPointers, outPointers;
        std::vector<clap_audio_buffer> inputs, outputs;
        makeBuffers (inputChannels, inPointers, inputs, inputsConstant);
        makeBuffers (outputChannels, outPointers, outputs, false);
        const auto inputsBefore = inputs;
        const auto inPointersBefore = inPointers;
        const auto outPointersBefore = outPointers;

        OutputEvents outEvents;
        clap_process data {};
        data.steady_time = steadyTime;
        data.frames_count = numFrames;
        data.transport = transport;
        data.audio_inputs = inputs.data();
        data.audio_outputs = outputs.data();
        data.audio_inputs_count = (uint32_t) inputs.size();
        data.audio_outputs_count = (uint32_t) outputs.size();
        data.in_events = inEvents;
        data.out_events = &outEvents.list;

        status = plugin.process (&plugin, &data);

        if (status == CLAP_PROCESS_ERROR)
            return ::testing::AssertionFailure() << "process() returned CLAP_PROCESS_ERROR";

        for (size_t port = 0; port < inputs.size(); ++port)
        {
            const auto& now = inputs[port];
            const auto& was = inputsBefore[port];
            const auto samePlace = now.data32 == was.data32 && now.channel_count == was.channel_count;
            const auto sameMarks = now.constant_mask == was.constant_mask && now.latency == was.latency;

            if (! samePlace || ! sameMarks || inPointers[port] != inPointersBefore[port])
                return ::testing::AssertionFailure() << "the plug-in changed the description of input port " << port;
        }

        for (size_t port = 0; port < outputs.size(); ++port)
        {
            const auto samePlace = outputs[port].data32 == outPointers[port].data() && outputs[port].channel_count == outputChannels[port].size();

            if (! samePlace || outPointers[port] != outPointersBefore[port])
                return ::testing::AssertionFailure() << "the plug-in changed the description of output port " << port;
        }

        for (size_t index = 0; index < storage.size(); ++index)
            if (isOutput.count (index) == 0 && ! sameBits (storage[index], before[index]))
                return ::testing::AssertionFailure() << "the plug-in wrote into an input channel of out-of-place processing";

        for (size_t port = 0; port < outputChannels.size(); ++port)
        {
            for (size_t channel = 0; channel < outputChannels[port].size(); ++channel)
            {
                const auto& samples = storage[outputChannels[port][channel]];
                const auto& old = before[outputChannels[port][channel]];
                const auto where = [&] (uint32_t i)
                { return "output port " + std::to_string (port) + ", channel " + std::to_string (channel) + ", frame " + std::to_string (i); };

                if ((outputs[port].constant_mask & (1ull << channel)) != 0 && ! isQuiet (samples.data(), numFrames))
                    return ::testing::AssertionFailure() << where (0) << ": marked constant but not quiet";

                for (uint32_t i = 0; i < numFrames; ++i)
                {
                    if (isMarker (samples[i]))
                        return ::testing::AssertionFailure() << where (i) << " was left unwritten";

                    if (! std::isfinite (samples[i]))
                        return ::testing::AssertionFailure() << where (i) << " is " << samples[i];

                    if (! allowDenormals && std::fpclassify (samples[i]) == FP_SUBNORMAL)
                        return ::testing::AssertionFailure() << where (i) << " is subnormal (" << samples[i] << ")";
                }

                if (std::memcmp (samples.data() + numFrames, old.data() + numFrames, (capacity - numFrames) * sizeof (float)) != 0)
                    return ::testing::AssertionFailure() << where (numFrames) << " and after, past the block, were written";
            }
        }

        uint32_t lastTime = 0;

        for (const auto& header : outEvents.headers)
        {
            if (header.time < lastTime || header.time >= numFrames)
                return ::testing::AssertionFailure() << "an output event at frame " << header.time << " (block of " << numFrames
                                                     << ", the one before at " << lastTime << ")";

            if (header.space_id == CLAP_CORE_EVENT_SPACE_ID && header.type == CLAP_EVENT_TRANSPORT)
                return ::testing::AssertionFailure() << "the plug-in sent a transport event";

            lastTime = header.time;
        }

        outputsConstant = true;

        for (const auto& output : outputs)
            outputsConstant = outputsConstant && (output.constant_mask & allChannels (output.channel_count)) == allChannels (output.channel_count);

        return ::testing::AssertionSuccess();
    }

    /** Whether the last call marked every output channel constant. */
    bool wereOutputsConstant() const noexcept { return outputsConstant; }

    /** Whether the first numFrames of every output channel are quiet. */
    bool areOutputsQuiet (uint32_t numFrames) const
    {
        for (const auto& port : outputChannels)
            for (const auto index : port)
                if (! isQuiet (storage[index].data(), numFrames))
                    return false;

        return true;
    }

private:
    bool isSharedWithInput (size_t index) const
    {
        for (size_t port = 0; port < inputChannels.size(); ++port)
            if (sharesOutput[port] && std::find (inputChannels[port].begin(), inputChannels[port].end(), index) != inputChannels[port].end())
                return true;

        return false;
    }

    void makeBuffers (const std::vector<std::vector<size_t>>& channels, std::vector<std::vector<float*>>& pointers,
                      std::vector<clap_audio_buffer>& buffers, bool constant)
    {
        for (const auto& port : channels)
        {
            auto& portPointers = pointers.emplace_back();

            for (const auto index : port)
                portPointers.push_back (storage[index].data());
        }

        for (auto& portPointers : pointers)
        {
            clap_audio_buffer buffer {};
            buffer.data32 = portPointers.data();
            buffer.channel_count = (uint32_t) portPointers.size();
            buffer.constant_mask = constant ? ~0ull : 0ull;
            buffers.push_back (buffer);
        }
    }

    uint32_t capacity;
    std::vector<std::vector<float>> storage;
    std::vector<std::vector<size_t>> inputChannels, outputChannels;
    std::vector<bool> sharesOutput;
    std::set<size_t> isOutput;
    bool inputsConstant = false;
    bool outputsConstant = false;
};

//==============================================================================
/** A run of process() calls on one instance, as the validator's process scope makes it: the
    instance is activated (with the buffers' capacity as its largest block) before the first
    call, the transport advances with every call, and it is deactivated at the end.
*/
class ProcessScope final
{
public:
    ProcessScope (ClapTestHost::Instance& instanceToUse, AudioBuffers& buffersToUse, double sampleRateToUse = 44100.0)
        : instance (instanceToUse)
        , buffers (buffersToUse)
        , sampleRate (sampleRateToUse)
    {
    }

    ~ProcessScope() { instance.deactivate(); }

    EventList events;
    Transport transport;
    bool allowDenormals = false;
    clap_process_status lastStatus = CLAP_PROCESS_CONTINUE;

    double getSampleRate() const noexcept { return sampleRate; }

    ::testing::AssertionResult run() { return run (buffers.getCapacity()); }

    ::testing::AssertionResult run (uint32_t numFrames)
    {
        if (! instance.isActive() && ! instance.activate (sampleRate, buffers.getCapacity()))
            return ::testing::AssertionFailure() << "activation at " << sampleRate << " Hz failed";

        const auto transportEvent = transport.toEvent (0);
        auto result = buffers.process (*instance.get(), numFrames, events.list(), transport.freeRunning ? nullptr : &transportEvent,
                                       transport.samplePosition.value_or (-1), allowDenormals, lastStatus);
        events.clear();
        transport.advance (numFrames, sampleRate);

        if (! result)
            result << " (block of " << numFrames << " at " << sampleRate << " Hz)";

        return result;
    }

    void deactivate() { instance.deactivate(); }

    void reset() { instance.get()->reset (instance.get()); }

private:
    ClapTestHost::Instance& instance;
    AudioBuffers& buffers;
    double sampleRate;
};

//==============================================================================
bool isStepped (const clap_param_info& info)
{
    return (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
}

/** The parameters the validator sends values to: neither read-only nor hidden. */
bool takesValues (const clap_param_info& info)
{
    return (info.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_HIDDEN)) == 0;
}

/** Every parameter's info, in the order of their ids (as the validator keeps them). */
std::vector<clap_param_info> paramInfos (const ClapTestHost::Instance& instance)
{
    std::vector<clap_param_info> infos;

    for (uint32_t index = 0; index < instance.paramCount(); ++index)
        infos.push_back (instance.paramInfo (index));

    std::sort (infos.begin(), infos.end(), [] (const auto& a, const auto& b)
               { return a.id < b.id; });
    return infos;
}

/** A random value in the parameter's range; a whole number for a stepped parameter. */
double randomValue (const clap_param_info& info, std::mt19937& random)
{
    const auto value = uniform (random, info.min_value, info.max_value);
    return isStepped (info) ? std::round (value) : value;
}

clap_event_param_value valueEvent (const clap_param_info& info, uint32_t time, double value, bool withCookie)
{
    auto event = makeParamValueEvent (time, info.id, value);
    event.cookie = withCookie ? info.cookie : nullptr;

    // A parameter that is not automatable still takes a user's live change.
    if ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) == 0)
        event.header.flags |= CLAP_EVENT_IS_LIVE;

    return event;
}

enum class Values
{
    random,   // anywhere in the range
    atBounds, // the range's minimum or maximum
};

/** A value for every parameter that takes values, at the given frame: the validator's set of
    random parameter values.
*/
std::vector<clap_event_param_value> randomSetting (const std::vector<clap_param_info>& infos, std::mt19937& random,
                                                   uint32_t time = 0, Values values = Values::random, bool withCookies = true)
{
    std::vector<clap_event_param_value> events;

    for (const auto& info : infos)
    {
        if (! takesValues (info))
            continue;

        const auto value = values == Values::atBounds ? (chance (random, 0.5) ? info.min_value : info.max_value)
                                                      : randomValue (info, random);
        events.push_back (valueEvent (info, time, value, withCookies));
    }

    return events;
}

/** Every parameter's value by id; a value the plug-in does not report is NaN. */
std::map<clap_id, double> valuesOf (const ClapTestHost::Instance& instance)
{
    std::map<clap_id, double> values;

    for (const auto& info : paramInfos (instance))
        values[info.id] = instance.paramValue (info.id).value_or (std::numeric_limits<double>::quiet_NaN());

    return values;
}

std::optional<std::string> valueText (const ClapTestHost::Instance& instance, clap_id id, double value)
{
    const auto* params = instance.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    char text[CLAP_NAME_SIZE] {};

    if (params == nullptr || ! params->value_to_text (instance.get(), id, value, text, sizeof (text)))
        return std::nullopt;

    return std::string (text);
}

std::optional<double> textValue (const ClapTestHost::Instance& instance, clap_id id, const std::string& text)
{
    const auto* params = instance.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    double value = 0.0;

    if (params == nullptr || ! params->text_to_value (instance.get(), id, text.c_str(), &value))
        return std::nullopt;

    return value;
}

/** The validator's comparison of two values: the same whole number for a stepped parameter,
    otherwise within 0.01 % of the range.
*/
bool sameValue (const clap_param_info& info, double a, double b)
{
    if (isStepped (info))
        return std::llround (a) == std::llround (b);

    return std::abs ((a - b) / (info.max_value - info.min_value)) <= 1.0e-4;
}

/** The parameters whose values differ, as the validator finds them (a value that shows the same
    text counts as the same), one per line; empty when none does.
*/
std::string valueDifferences (const ClapTestHost::Instance& instance, const std::map<clap_id, double>& actual,
                              const std::map<clap_id, double>& expected)
{
    std::ostringstream differences;

    for (const auto& info : paramInfos (instance))
    {
        const auto a = actual.find (info.id), b = expected.find (info.id);

        if (a == actual.end() || b == expected.end())
        {
            differences << info.name << " (" << info.id << "): missing\n";
            continue;
        }

        const auto textA = valueText (instance, info.id, a->second), textB = valueText (instance, info.id, b->second);

        if ((textA.has_value() && textA == textB) || sameValue (info, a->second, b->second))
            continue;

        differences << info.name << " (" << info.id << "): " << textA.value_or ("?") << " (" << a->second << ") vs "
                    << textB.value_or ("?") << " (" << b->second << ")\n";
    }

    return differences.str();
}

//==============================================================================
/** The plug-in's state saved through a stream that takes at most maxWriteSize bytes per write,
    or nothing when save() fails.
*/
std::optional<std::string> saveState (const ClapTestHost::Instance& instance, size_t maxWriteSize)
{
    struct Writer
    {
        std::string text;
        size_t maxWriteSize;

        static int64_t write (const clap_ostream* stream, const void* buffer, uint64_t size)
        {
            auto& self = *static_cast<Writer*> (stream->ctx);
            const auto count = std::min ((size_t) size, self.maxWriteSize);
            self.text.append (static_cast<const char*> (buffer), count);
            return (int64_t) count;
        }
    };

    const auto* state = instance.extension<clap_plugin_state> (CLAP_EXT_STATE);
    Writer writer { {}, maxWriteSize };
    const clap_ostream stream { &writer, &Writer::write };

    if (state == nullptr || ! state->save (instance.get(), &stream))
        return std::nullopt;

    return writer.text;
}

/** Runs an attempt that saves the state twice until both saves fall within one second of the
    clock (five attempts at most), and returns what the last attempt returned. The settings
    document records the second it was saved in (date_modified), so only two saves of the same
    second can be the same byte for byte.
*/
template <typename Attempt>
auto withBothSavesInOneSecond (Attempt attempt)
{
    for (int tries = 1;; ++tries)
    {
        const auto start = std::time (nullptr);
        auto result = attempt();

        if (std::time (nullptr) == start || tries == 5)
            return result;
    }
}

/** A saved state without the second of its save (date_modified), the one part that two saves
    of the same settings may differ in; empty where there is no state.
*/
std::string withoutSaveTime (const std::optional<std::string>& state)
{
    return state.has_value() ? std::regex_replace (*state, std::regex (" date_modified=\"[^\"]*\""), "") : std::string();
}

/** Expects two saves of the same settings to be the same: byte for byte where they fall in the
    same second, and apart from the second of the save where a slow build made them fall in two.
*/
void expectSameSave (const std::optional<std::string>& again, const std::optional<std::string>& saved)
{
    ASSERT_TRUE (saved.has_value());
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (withoutSaveTime (again), withoutSaveTime (saved));
    EXPECT_NE (withoutSaveTime (saved), *saved) << "the saved state holds the second of its save";

    const std::regex saveTime (" date_modified=\"[^\"]*\"");
    std::smatch savedTime, againTime;

    if (std::regex_search (*saved, savedTime, saveTime) && std::regex_search (*again, againTime, saveTime) && savedTime.str() == againTime.str())
        EXPECT_EQ (*again, *saved);
}

/** A case's name as its test's name. */
template <typename Case>
std::string caseName (const ::testing::TestParamInfo<Case>& test)
{
    return test.param.name;
}

//==============================================================================
/** The built .clap file opened by our host. */
class ClapValidator : public ::testing::Test
{
protected:
    ClapTestHost host { getBuiltClapFile() };

    void SetUp() override { ASSERT_TRUE (host.isOpen()) << host.getError(); }

    /** A new, initialised instance, or null when the factory made none or its init() failed. */
    std::unique_ptr<ClapTestHost::Instance> makeInstance() const
    {
        auto instance = std::make_unique<ClapTestHost::Instance> (host, pluginId);
        return instance->get() != nullptr ? std::move (instance) : nullptr;
    }

    /** Sets the values through params.flush(), as a host does while the plug-in is inactive. */
    static void flush (const ClapTestHost::Instance& instance, const std::vector<clap_event_param_value>& values)
    {
        EventList events;

        for (const auto& value : values)
            events.add (value);

        OutputEvents out;

        if (const auto* params = instance.extension<clap_plugin_params> (CLAP_EXT_PARAMS))
            params->flush (instance.get(), events.list(), &out.list);
    }
};

/** Whether the file is mapped into this process already. */
bool isLoaded (const juce::File& file)
{
    std::ifstream maps ("/proc/self/maps");
    const auto path = file.getFullPathName().toStdString();

    for (std::string line; std::getline (maps, line);)
        if (line.size() >= path.size() && line.compare (line.size() - path.size(), path.size(), path) == 0)
            return true;

    return false;
}

/** Scans the file as the validator's scan-time check does, in a child process (so that every
    scan starts with the file not loaded): dlopen() with RTLD_NOW | RTLD_LOCAL, clap_entry,
    init(), the plug-in factory and every descriptor read in full, deinit() and dlclose().
    Returns the scan's duration in milliseconds, or nothing when it failed or took over 10 s.
*/
std::optional<double> scanInChildProcess (const juce::File& file)
{
    int fds[2];

    if (pipe (fds) != 0)
        return std::nullopt;

    const auto child = fork();

    if (child == 0)
    {
        close (fds[0]);
        const auto start = std::chrono::steady_clock::now();
        auto scanned = false;

        {
            ClapTestHost scannedHost (file);

            if (scannedHost.isOpen() && clap_version_is_compatible (scannedHost.getEntry().clap_version))
            {
                const auto& factory = scannedHost.getFactory();
                std::vector<std::string> metadata;

                for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
                {
                    const auto* descriptor = factory.get_plugin_descriptor (&factory, index);

                    if (descriptor == nullptr || descriptor->id == nullptr || descriptor->name == nullptr)
                        break;

                    for (const auto* text : { descriptor->id, descriptor->name, descriptor->vendor, descriptor->version,
                                              descriptor->description, descriptor->manual_url, descriptor->support_url })
                        metadata.push_back (text != nullptr ? text : "");

                    for (auto* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
                        metadata.push_back (*feature);

                    scanned = index + 1 == factory.get_plugin_count (&factory);
                }
            }
        }

        const auto milliseconds = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        const auto result = scanned ? milliseconds : -1.0;
        const auto written = write (fds[1], &result, sizeof (result));
        _exit (written == sizeof (result) ? 0 : 1);
    }

    close (fds[1]);
    std::optional<double> duration;
    pollfd readable { fds[0], POLLIN, 0 };

    if (child > 0 && poll (&readable, 1, 10000) == 1)
    {
        double result = -1.0;

        if (read (fds[0], &result, sizeof (result)) == sizeof (result) && result >= 0.0)
            duration = result;
    }

    close (fds[0]);

    if (child > 0)
    {
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
    }

    return duration;
}

} // namespace

//==============================================================================
// The file as a host's scan meets it (the validator's plugin-library tests).

TEST (ClapValidatorLibrary, ScanTime)
{
    // The validator's limit: a host scans every plug-in file at start-up and a slow one holds
    // the host up. The best of three scans, each in a fresh process, so that a scan slowed down
    // by other work on the machine is not taken for a slow plug-in.
    constexpr double limitMs = 100.0;
    const auto file = getBuiltClapFile();

    if (isLoaded (file))
        GTEST_SKIP() << "the .clap file is loaded in this process already, so no scan would start from "
                        "the file; run this test on its own (as ctest does)";

    std::optional<double> best;

    for (int scan = 0; scan < 3; ++scan)
    {
        const auto duration = scanInChildProcess (file);
        ASSERT_TRUE (duration.has_value()) << "scan " << scan + 1 << " failed";
        best = std::min (best.value_or (*duration), *duration);
    }

    std::cout << "fastest of three scans: " << *best << " ms" << std::endl;

    if (! timingsCount())
        GTEST_SKIP() << "the scans ran, but a sanitizer build's timings say nothing of the plug-in";

    EXPECT_LE (*best, limitMs);
}

TEST_F (ClapValidator, QueryNonexistentFactory)
{
    std::random_device device;
    const auto id = "foo-factory-" + std::to_string (((uint64_t) device() << 32) | device());
    EXPECT_EQ (host.getEntry().get_factory (id.c_str()), nullptr) << id;
}

TEST_F (ClapValidator, CreateIdWithTrailingGarbage)
{
    const auto& factory = host.getFactory();
    ASSERT_GE (factory.get_plugin_count (&factory), 1u);
    const std::string id = factory.get_plugin_descriptor (&factory, 0)->id;

    std::set<std::string> ids;

    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
        ids.insert (factory.get_plugin_descriptor (&factory, index)->id);

    int suffix = 1;

    while (ids.count (id + "x" + std::to_string (suffix)) != 0)
        ++suffix;

    const auto garbage = id + "x" + std::to_string (suffix);
    ClapTestHost::Instance instance (host, garbage.c_str());
    EXPECT_EQ (instance.get(), nullptr) << garbage;
}

//==============================================================================
// The descriptor (the validator's descriptor-consistency and features-* tests).

TEST_F (ClapValidator, DescriptorConsistency)
{
    const auto& factory = host.getFactory();
    const auto* fromFactory = factory.get_plugin_descriptor (&factory, 0);
    auto instance = makeInstance();
    ASSERT_NE (fromFactory, nullptr);
    ASSERT_NE (instance, nullptr);
    const auto* fromInstance = instance->get()->desc;
    ASSERT_NE (fromInstance, nullptr);

    ASSERT_NE (fromFactory->id, nullptr);
    ASSERT_NE (fromFactory->name, nullptr);
    EXPECT_STREQ (fromFactory->id, pluginId);

    // The validator takes an empty text for a missing one.
    const auto text = [] (const char* value)
    { return value != nullptr && *value != 0 ? std::optional<std::string> (value) : std::nullopt; };

    const std::pair<const char*, const char * clap_plugin_descriptor::*> fields[] {
        { "id", &clap_plugin_descriptor::id },
        { "name", &clap_plugin_descriptor::name },
        { "version", &clap_plugin_descriptor::version },
        { "vendor", &clap_plugin_descriptor::vendor },
        { "description", &clap_plugin_descriptor::description },
        { "manual_url", &clap_plugin_descriptor::manual_url },
        { "support_url", &clap_plugin_descriptor::support_url },
    };

    for (const auto& [name, field] : fields)
        EXPECT_EQ (text (fromInstance->*field), text (fromFactory->*field)) << name;

    const auto features = [] (const clap_plugin_descriptor& descriptor)
    {
        std::vector<std::string> list;

        for (auto* feature = descriptor.features; feature != nullptr && *feature != nullptr; ++feature)
            list.push_back (*feature);

        return list;
    };

    EXPECT_EQ (features (*fromInstance), features (*fromFactory));

    // The categories: at least one main one, and no feature twice.
    const auto list = features (*fromFactory);
    const std::set<std::string> mainCategories { CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_AUDIO_EFFECT,
                                                 CLAP_PLUGIN_FEATURE_NOTE_DETECTOR, CLAP_PLUGIN_FEATURE_NOTE_EFFECT,
                                                 CLAP_PLUGIN_FEATURE_ANALYZER };
    EXPECT_TRUE (std::any_of (list.begin(), list.end(), [&mainCategories] (const auto& feature)
                              { return mainCategories.count (feature) != 0; }));
    EXPECT_EQ (std::set<std::string> (list.begin(), list.end()).size(), list.size());
}

//==============================================================================
// Processing (the validator's process-* tests).

namespace
{
/** How the block lengths of a processing check are chosen. */
enum class Lengths
{
    full,   // every call the buffers' capacity, as many calls as the validator makes (up to five)
    random, // twenty calls of random lengths up to the capacity, one in five a single frame
};

struct ProcessCase
{
    double sampleRate;
    uint32_t capacity;
    Lengths lengths;
    bool inPlace;
};

std::string nameOf (const ::testing::TestParamInfo<ProcessCase>& info)
{
    const auto& c = info.param;
    auto rate = juce::String (c.sampleRate, c.sampleRate == std::floor (c.sampleRate) ? 0 : 4).replaceCharacter ('.', '_');
    const auto blocks = (c.lengths == Lengths::random ? "_RandomBlocksUpTo" : "_Blocks") + std::to_string (c.capacity);
    return "At" + rate.toStdString() + "Hz" + blocks + (c.inPlace ? "_InPlace" : "_OutOfPlace");
}

/** The validator's rates (process-varying-sample-rates, from 1 kHz to 768 kHz, fractional ones
    among them; process-audio-basic-* is the one at 44.1 kHz) with its 512-frame blocks; its block lengths (process-varying-block-sizes, 1 to
    16384) at its 44.1 kHz, and the largest also at the lowest and highest rates; its random
    lengths up to 2048 (process-random-block-sizes); all of them in place and out of place.
*/
std::vector<ProcessCase> processCases()
{
    const double rates[] { 1000.0, 1234.5678, 8000.0, 10000.0, 12345.678, 22050.0, 32000.0, 44100.0,
                           45678.901, 48000.0, 88200.0, 96000.0, 123456.78, 192000.0, 384000.0, 768000.0 };
    const uint32_t blocks[] { 1, 10, 17, 256, 1024, 1536, 2027, 4096, 16384 };
    std::vector<ProcessCase> cases;

    for (const auto inPlace : { false, true })
    {
        for (const auto rate : rates)
            cases.push_back ({ rate, validatorBlock, Lengths::full, inPlace });

        for (const auto block : blocks)
            if (block != validatorBlock)
                cases.push_back ({ 44100.0, block, Lengths::full, inPlace });

        for (const auto rate : { 1000.0, 768000.0 })
            cases.push_back ({ rate, 16384, Lengths::full, inPlace });

        cases.push_back ({ 44100.0, 2048, Lengths::random, inPlace });
    }

    return cases;
}

void PrintTo (const ProcessCase& c, std::ostream* stream)
{
    *stream << c.sampleRate << " Hz, " << (c.lengths == Lengths::random ? "random blocks up to " : "blocks of ") << c.capacity
            << (c.inPlace ? ", in place" : ", out of place");
}

class ClapValidatorProcess : public ClapValidator, public ::testing::WithParamInterface<ProcessCase>
{
};
} // namespace

TEST_P (ClapValidatorProcess, RandomAudioGivesValidOutput)
{
    const auto& c = GetParam();
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);

    AudioBuffers buffers (readPorts (*instance), c.capacity, c.inPlace);
    ASSERT_TRUE (buffers.hasInputs());
    ASSERT_EQ (buffers.isInPlace(), c.inPlace) << "the ports name no in-place pair";
    ProcessScope scope (*instance, buffers, c.sampleRate);
    auto random = makeRandom();

    const auto calls = c.lengths == Lengths::random ? 20u : std::min (16384u / c.capacity, 5u);

    for (uint32_t call = 0; call < calls; ++call)
    {
        const auto length = c.lengths == Lengths::full ? c.capacity
                            : chance (random, 0.8)     ? std::uniform_int_distribution<uint32_t> (2, c.capacity) (random)
                                                       : 1u;
        buffers.fill (Input::noise, random);
        ASSERT_TRUE (scope.run (length)) << "call " << call + 1;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, ClapValidatorProcess, ::testing::ValuesIn (processCases()), nameOf);

TEST_F (ClapValidator, ProcessSleepConstantMaskAndStatus)
{
    // The validator's process-sleep-* checks: silence (marked constant), noise, then silence
    // for long enough for any tail to end; a channel marked constant must be quiet, and a
    // plug-in that said it may sleep must give quiet output while the input stays quiet.
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    AudioBuffers buffers (readPorts (*instance), validatorBlock, false);
    ProcessScope scope (*instance, buffers);
    auto random = makeRandom();

    auto sleeping = false;
    uint32_t quietFrames = 0;
    const auto* tail = instance->extension<clap_plugin_tail> (CLAP_EXT_TAIL);

    for (const auto quiet : { true, false, true, false, true, true })
    {
        for (int call = 0; call < 10; ++call)
        {
            buffers.fill (quiet ? Input::silence : Input::noise, random);
            ASSERT_TRUE (scope.run());

            if (sleeping && quiet)
            {
                EXPECT_TRUE (buffers.areOutputsQuiet (validatorBlock)) << "the plug-in sleeps but its output is not quiet";
            }

            switch (scope.lastStatus)
            {
                case CLAP_PROCESS_CONTINUE:
                    sleeping = false;
                    break;
                case CLAP_PROCESS_SLEEP:
                    sleeping = true;
                    break;
                case CLAP_PROCESS_CONTINUE_IF_NOT_QUIET:
                    sleeping = buffers.wereOutputsConstant();
                    break;
                case CLAP_PROCESS_TAIL:
                    ASSERT_NE (tail, nullptr) << "CLAP_PROCESS_TAIL from a plug-in without the tail extension";
                    sleeping = tail->get (instance->get()) < quietFrames;
                    quietFrames = quiet ? quietFrames + validatorBlock : 0;
                    break;
                default:
                    FAIL() << "process status " << scope.lastStatus;
            }
        }
    }
}

namespace
{
struct SettingCase
{
    const char* name;
    bool randomSetting; // false: the defaults, as the validator runs it
};

void PrintTo (const SettingCase& c, std::ostream* stream)
{
    *stream << c.name;
}

/** A random setting of every parameter with the bypass parameter (if any) off, so that the
    bands work on the audio.
*/
std::vector<clap_event_param_value> workingSetting (const ClapTestHost::Instance& instance)
{
    auto random = makeRandom();
    const auto infos = paramInfos (instance);
    auto setting = randomSetting (infos, random);

    for (auto& event : setting)
        for (const auto& info : infos)
            if (info.id == event.param_id && (info.flags & CLAP_PARAM_IS_BYPASS) != 0)
                event.value = info.min_value;

    return setting;
}

class ClapValidatorSetting : public ClapValidator, public ::testing::WithParamInterface<SettingCase>
{
protected:
    /** A new instance with the case's setting. */
    std::unique_ptr<ClapTestHost::Instance> makeSetInstance() const
    {
        auto instance = makeInstance();

        if (instance != nullptr && GetParam().randomSetting)
            flush (*instance, workingSetting (*instance));

        return instance;
    }
};

const SettingCase settingCases[] { { "Defaults", false }, { "RandomSetting", true } };
} // namespace

TEST_P (ClapValidatorSetting, ProcessAudioDenormals)
{
    // The validator's check: noise, then subnormal numbers, 50 blocks of 512 frames each, and
    // the subnormal input may take at most twice as long. Each pass is timed seven times,
    // alternately, and the fastest of each counts, so that other work on the machine does not
    // decide the ratio.
    constexpr int rounds = 7, blocksPerPass = 50;
    auto instance = makeSetInstance();
    ASSERT_NE (instance, nullptr);
    AudioBuffers buffers (readPorts (*instance), validatorBlock, false);
    ProcessScope scope (*instance, buffers);
    scope.allowDenormals = true;
    auto random = makeRandom();

    const auto timePass = [&] (Input input)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int block = 0; block < blocksPerPass; ++block)
        {
            buffers.fill (input, random);
            EXPECT_TRUE (scope.run());
        }

        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };

    timePass (Input::noise); // activation and first touches
    auto normal = std::numeric_limits<double>::max(), subnormal = normal;

    for (int round = 0; round < rounds; ++round)
    {
        normal = std::min (normal, timePass (Input::noise));
        subnormal = std::min (subnormal, timePass (Input::denormals));
    }

    std::cout << "50 blocks: noise " << normal * 1000.0 << " ms, subnormal input " << subnormal * 1000.0
              << " ms, ratio " << subnormal / normal << std::endl;

    if (! timingsCount())
        GTEST_SKIP() << "the blocks ran, but a sanitizer build's timings say nothing of the plug-in";

    EXPECT_LE (subnormal / normal, 2.0);
}

TEST_P (ClapValidatorSetting, ProcessResetReactivate)
{
    // The validator's check, whose runs must give valid output; here also the same output: the
    // same noise after reactivation and after reset() sounds as it did right after the first
    // activation, for reset() clears the processing state (filters, delay lines) and so does a
    // new activation.
    auto instance = makeSetInstance();
    ASSERT_NE (instance, nullptr);
    AudioBuffers buffers (readPorts (*instance), validatorBlock, false);
    ProcessScope scope (*instance, buffers);

    const auto runNoise = [&] (const char* what)
    {
        auto random = makeRandom();
        buffers.fill (Input::noise, random);
        EXPECT_TRUE (scope.run()) << what;
        std::vector<std::vector<float>> outputs;

        for (size_t channel = 0; channel < readPorts (*instance).outputs[0].channel_count; ++channel)
            outputs.push_back (buffers.output (0, channel));

        return outputs;
    };

    // A block of other noise first, so that the state to clear is not the initial one.
    auto other = std::mt19937 (7);
    const auto first = runNoise ("first");
    buffers.fill (Input::noise, other);
    ASSERT_TRUE (scope.run());

    scope.deactivate();
    const auto reactivated = runNoise ("after reactivation");
    buffers.fill (Input::noise, other);
    ASSERT_TRUE (scope.run());

    scope.reset();
    const auto reset = runNoise ("after reset()");

    for (size_t channel = 0; channel < first.size(); ++channel)
    {
        EXPECT_EQ (howTheyDiffer (reactivated[channel], first[channel]), "") << "channel " << channel << " after reactivation";
        EXPECT_EQ (howTheyDiffer (reset[channel], first[channel]), "") << "channel " << channel << " after reset()";
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, ClapValidatorSetting, ::testing::ValuesIn (settingCases), caseName<SettingCase>);

//==============================================================================
// The transport (the validator's transport-* tests): 128-frame blocks.

namespace
{
struct TransportCase
{
    const char* name;
    int interval; // frames between transport events; 0: the transport of the block only
    bool freeRunning;
};

void PrintTo (const TransportCase& c, std::ostream* stream)
{
    *stream << c.name;
}

const TransportCase transportCases[] {
    { "Null", 0, true },
    { "Fuzz", 0, false },
    { "FuzzSampleAccurateEvery1000", 1000, false },
    { "FuzzSampleAccurateEvery100", 100, false },
    { "FuzzSampleAccurateEvery1", 1, false },
};

class ClapValidatorTransport : public ClapValidator, public ::testing::WithParamInterface<TransportCase>
{
};
} // namespace

TEST_P (ClapValidatorTransport, GivesValidOutput)
{
    constexpr uint32_t block = 128;
    const auto& c = GetParam();
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    AudioBuffers buffers (readPorts (*instance), block, false);
    ProcessScope scope (*instance, buffers);
    auto random = makeRandom();

    if (c.freeRunning)
    {
        for (int call = 0; call < 5; ++call)
        {
            scope.transport.freeRunning = true;
            buffers.fill (Input::noise, random);
            ASSERT_TRUE (scope.run());
        }

        return;
    }

    if (c.interval == 0)
    {
        for (int call = 0; call < 80; ++call)
        {
            scope.transport.mutate (random);
            buffers.fill (Input::noise, random);
            ASSERT_TRUE (scope.run()) << "call " << call + 1;
        }

        return;
    }

    // Transport events at every interval, the block's transport taken where the events left it.
    const auto interval = (uint32_t) c.interval;
    auto state = Transport::empty(), blockStart = Transport::empty();
    uint32_t frame = 0;

    for (int call = 0; call < 20; ++call)
    {
        scope.transport = blockStart;

        for (; frame < block; frame += interval)
        {
            if (frame + interval >= block)
            {
                blockStart = state;
                blockStart.advance (block - frame, scope.getSampleRate());
            }

            state.advance (interval, scope.getSampleRate());
            state.mutate (random);
            scope.events.add (state.toEvent (frame));
        }

        frame -= block;
        buffers.fill (Input::noise, random);
        ASSERT_TRUE (scope.run()) << "call " << call + 1;
    }
}

INSTANTIATE_TEST_SUITE_P (Transports, ClapValidatorTransport, ::testing::ValuesIn (transportCases), caseName<TransportCase>);

//==============================================================================
// The audio port configurations (the validator's layout-audio-ports-config test).

TEST_F (ClapValidator, LayoutAudioPortsConfig)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto* configs = instance->extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (configs, nullptr);
    const auto* configInfo = instance->extension<clap_plugin_audio_ports_config_info> (CLAP_EXT_AUDIO_PORTS_CONFIG_INFO);
    ASSERT_GE (configs->count (instance->get()), 1u);
    auto random = makeRandom();

    const auto samePort = [] (const clap_audio_port_info& a, const clap_audio_port_info& b)
    {
        const auto sameChannels = a.channel_count == b.channel_count && sameType (a.port_type, b.port_type);
        return a.id == b.id && std::strcmp (a.name, b.name) == 0 && a.flags == b.flags && sameChannels && a.in_place_pair == b.in_place_pair;
    };

    const auto mainPortMatches = [] (const std::vector<clap_audio_port_info>& ports, bool hasMain, uint32_t channels, const char* type)
    {
        const auto isMain = ! ports.empty() && (ports[0].flags & CLAP_AUDIO_PORT_IS_MAIN) != 0;

        if (isMain != hasMain)
            return false;

        return ! isMain || (ports[0].channel_count == channels && sameType (ports[0].port_type, type));
    };

    for (uint32_t index = 0; index < configs->count (instance->get()); ++index)
    {
        clap_audio_ports_config config {};
        ASSERT_TRUE (configs->get (instance->get(), index, &config));
        SCOPED_TRACE (config.name);
        ASSERT_TRUE (configs->select (instance->get(), config.id));

        const auto ports = readPorts (*instance);
        EXPECT_EQ (ports.inputs.size(), config.input_port_count);
        EXPECT_EQ (ports.outputs.size(), config.output_port_count);
        EXPECT_TRUE (mainPortMatches (ports.inputs, config.has_main_input, config.main_input_channel_count, config.main_input_port_type));
        EXPECT_TRUE (mainPortMatches (ports.outputs, config.has_main_output, config.main_output_channel_count, config.main_output_port_type));

        if (configInfo != nullptr)
        {
            EXPECT_EQ (configInfo->current_config (instance->get()), config.id);

            for (const auto isInput : { true, false })
            {
                const auto& list = isInput ? ports.inputs : ports.outputs;

                for (uint32_t port = 0; port < list.size(); ++port)
                {
                    clap_audio_port_info info {};
                    EXPECT_TRUE (configInfo->get (instance->get(), config.id, port, isInput, &info));
                    EXPECT_TRUE (samePort (info, list[port])) << (isInput ? "input " : "output ") << port;
                }
            }
        }

        AudioBuffers buffers (ports, validatorBlock, true);
        ProcessScope scope (*instance, buffers);

        for (int call = 0; call < 5; ++call)
        {
            buffers.fill (Input::noise, random);
            ASSERT_TRUE (scope.run());
        }
    }
}

//==============================================================================
// Parameters (the validator's param-* tests).

TEST_F (ClapValidator, ParamInfoIsConsistent)
{
    // What the validator checks of every parameter's info before its parameter tests run.
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto* params = instance->extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    ASSERT_GT (params->count (instance->get()), 0u);

    std::set<clap_id> ids;
    auto bypassParameters = 0;
    constexpr auto perAutomation = CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID | CLAP_PARAM_IS_AUTOMATABLE_PER_KEY | CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL | CLAP_PARAM_IS_AUTOMATABLE_PER_PORT;
    constexpr auto perModulation = CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID | CLAP_PARAM_IS_MODULATABLE_PER_KEY | CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL | CLAP_PARAM_IS_MODULATABLE_PER_PORT;

    for (uint32_t index = 0; index < params->count (instance->get()); ++index)
    {
        clap_param_info info {};
        ASSERT_TRUE (params->get_info (instance->get(), index, &info)) << index;
        SCOPED_TRACE (info.name);

        EXPECT_TRUE (ids.insert (info.id).second) << "id " << info.id << " twice";
        EXPECT_NE (std::memchr (info.name, 0, sizeof (info.name)), nullptr);
        ASSERT_NE (std::memchr (info.module, 0, sizeof (info.module)), nullptr);

        const std::string module (info.module);
        EXPECT_FALSE (! module.empty() && (module.front() == '/' || module.back() == '/')) << module;
        EXPECT_EQ (module.find ("//"), std::string::npos) << module;

        EXPECT_LE (info.min_value, info.max_value);
        EXPECT_GE (info.default_value, info.min_value);
        EXPECT_LE (info.default_value, info.max_value);

        if (isStepped (info))
        {
            EXPECT_EQ (info.min_value, std::trunc (info.min_value));
            EXPECT_EQ (info.max_value, std::trunc (info.max_value));
        }

        if ((info.flags & CLAP_PARAM_IS_BYPASS) != 0)
        {
            ++bypassParameters;
            EXPECT_TRUE (isStepped (info)) << "a bypass parameter that is not stepped";
        }

        EXPECT_FALSE ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) == 0 && (info.flags & perAutomation) != 0);
        EXPECT_FALSE ((info.flags & CLAP_PARAM_IS_MODULATABLE) == 0 && (info.flags & perModulation) != 0);
    }

    EXPECT_LE (bypassParameters, 1);
}

TEST_F (ClapValidator, ParamDefaultValues)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& info : paramInfos (*instance))
    {
        const auto value = instance->paramValue (info.id);
        ASSERT_TRUE (value.has_value()) << info.name;
        EXPECT_TRUE (sameValue (info, *value, info.default_value)) << info.name << ": " << *value << ", default " << info.default_value;
    }
}

TEST_F (ClapValidator, ParamConversions)
{
    // Values spread evenly over each range (enough for 4000 conversions in all, 5 to 100 per
    // parameter); each goes to text, back to a value, to text again and to a value again: the
    // two texts and the two values read back must be the same. Either every parameter converts
    // both ways or none does.
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto infos = paramInfos (*instance);
    ASSERT_FALSE (infos.empty());

    const auto perParameter = std::clamp<size_t> ((4000 + infos.size() - 1) / infos.size(), 5, 100);
    size_t toText = 0, toValue = 0;

    for (const auto& info : infos)
    {
        SCOPED_TRACE (info.name);

        for (size_t i = 0; i < perParameter; ++i)
        {
            const auto value = info.min_value + (info.max_value - info.min_value) * (double) i / (double) (perParameter - 1);
            const auto text = valueText (*instance, info.id, value);

            if (! text.has_value())
                break;

            ++toText;
            const auto readBack = textValue (*instance, info.id, *text);

            if (! readBack.has_value())
                continue;

            ++toValue;
            const auto textAgain = valueText (*instance, info.id, *readBack);
            ASSERT_TRUE (textAgain.has_value()) << *readBack;
            EXPECT_EQ (*textAgain, *text) << value << " -> \"" << *text << "\" -> " << *readBack;

            const auto readAgain = textValue (*instance, info.id, *textAgain);
            ASSERT_TRUE (readAgain.has_value()) << *textAgain;
            EXPECT_EQ (*readAgain, *readBack) << value << " -> \"" << *text << "\" -> " << *readBack << " -> \"" << *textAgain << '"';
        }
    }

    const auto expected = infos.size() * perParameter;
    EXPECT_TRUE (toText == 0 || toText == expected) << "value_to_text() answered " << toText << " of " << expected << " calls";
    EXPECT_TRUE (toValue == 0 || toValue == expected) << "text_to_value() answered " << toValue << " of " << expected << " calls";

    // The plug-in converts, so the check above is not one of a plug-in that converts nothing.
    EXPECT_EQ (toText, expected);
    EXPECT_EQ (toValue, expected);
}

namespace
{
struct CookieCase
{
    const char* name;
    bool withCookies;
};

void PrintTo (const CookieCase& c, std::ostream* stream)
{
    *stream << c.name;
}

const CookieCase cookieCases[] { { "WithCookies", true }, { "NoCookies", false } };

class ClapValidatorCookies : public ClapValidator, public ::testing::WithParamInterface<CookieCase>
{
};
} // namespace

TEST_P (ClapValidatorCookies, ParamSetEventsFlushEqualsProcess)
{
    // The validator's param-set-events (and param-set-no-cookies): one random setting sent
    // through params.flush() to an inactive instance and through process() (one block at
    // 44.1 kHz) to another leaves both with the same values, and changed ones.
    const auto sent = [&] (bool throughProcess)
    {
        auto instance = makeInstance();
        std::map<clap_id, double> before, after;

        if (instance == nullptr)
        {
            ADD_FAILURE() << "no instance";
            return after;
        }

        auto random = makeRandom();
        const auto setting = randomSetting (paramInfos (*instance), random, 0, Values::random, GetParam().withCookies);
        before = valuesOf (*instance);

        if (throughProcess)
        {
            AudioBuffers buffers (readPorts (*instance), validatorBlock, false);
            ProcessScope scope (*instance, buffers);

            for (const auto& event : setting)
                scope.events.add (event);

            EXPECT_TRUE (scope.run());
        }
        else
        {
            flush (*instance, setting);
        }

        after = valuesOf (*instance);
        EXPECT_NE (after, before) << (throughProcess ? "process()" : "flush()") << " changed no value";
        return after;
    };

    const auto flushed = sent (false);
    const auto processed = sent (true);
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (valueDifferences (*instance, flushed, processed), "");
}

INSTANTIATE_TEST_SUITE_P (Cookies, ClapValidatorCookies, ::testing::ValuesIn (cookieCases), caseName<CookieCase>);

TEST_F (ClapValidator, ParamSetWrongNamespace)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    auto random = makeRandom();
    const auto before = valuesOf (*instance);

    AudioBuffers buffers (readPorts (*instance), validatorBlock, false);
    {
        ProcessScope scope (*instance, buffers);

        for (auto event : randomSetting (paramInfos (*instance), random))
        {
            event.header.space_id = 0xb33f;
            scope.events.add (event);
        }

        buffers.fill (Input::noise, random);
        ASSERT_TRUE (scope.run());
    }

    EXPECT_EQ (valuesOf (*instance), before);
}

namespace
{
struct FuzzCase
{
    const char* name;
    Values values;
};

void PrintTo (const FuzzCase& c, std::ostream* stream)
{
    *stream << c.name;
}

const FuzzCase fuzzCases[] { { "Basic", Values::random }, { "Bounds", Values::atBounds } };

class ClapValidatorFuzz : public ClapValidator, public ::testing::WithParamInterface<FuzzCase>
{
};
} // namespace

TEST_P (ClapValidatorFuzz, FiftySettingsOfFiveBlocks)
{
    // The validator's param-fuzz-basic and param-fuzz-bounds: 50 random settings (random values
    // or each at one end of its range), each sent at the start of an activation that processes
    // 5 blocks of 512 frames of noise.
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto infos = paramInfos (*instance);
    AudioBuffers buffers (readPorts (*instance), validatorBlock, false);
    auto random = makeRandom();

    for (int setting = 1; setting <= 50; ++setting)
    {
        ProcessScope scope (*instance, buffers);
        const auto events = randomSetting (infos, random, 0, GetParam().values);
        std::ostringstream values;

        for (const auto& event : events)
        {
            scope.events.add (event);
            values << event.param_id << "=" << event.value << " ";
        }

        for (int block = 0; block < 5; ++block)
        {
            buffers.fill (Input::noise, random);
            ASSERT_TRUE (scope.run()) << "setting " << setting << ", block " << block + 1 << ": " << values.str();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Values, ClapValidatorFuzz, ::testing::ValuesIn (fuzzCases), caseName<FuzzCase>);

namespace
{
class ClapValidatorSampleAccurate : public ClapValidator, public ::testing::WithParamInterface<uint32_t>
{
};
} // namespace

TEST_P (ClapValidatorSampleAccurate, ParamFuzzSampleAccurate)
{
    // The validator's param-fuzz-sample-accurate: a new random setting every given number of
    // frames, inside the blocks, over four intervals (at least one block).
    const auto interval = GetParam();
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    const auto infos = paramInfos (*instance);
    AudioBuffers buffers (readPorts (*instance), validatorBlock, false);
    ProcessScope scope (*instance, buffers);
    auto random = makeRandom();

    uint32_t frame = 0;
    const auto blocks = (interval * 4 + validatorBlock - 1) / validatorBlock;

    for (uint32_t block = 0; block < blocks; ++block)
    {
        for (; frame < validatorBlock; frame += interval)
            for (const auto& event : randomSetting (infos, random, frame))
                scope.events.add (event);

        frame -= validatorBlock;
        buffers.fill (Input::noise, random);
        ASSERT_TRUE (scope.run()) << "block " << block + 1;
    }
}

INSTANTIATE_TEST_SUITE_P (Intervals, ClapValidatorSampleAccurate, ::testing::Values (1000u, 100u, 10u), [] (const auto& test)
                          { return "Every" + std::to_string (test.param) + "Frames"; });

TEST_F (ClapValidator, ParamFuzzModulation)
{
    // The validator's param-fuzz-modulation: value events (and modulation, for parameters that
    // take it) for random parameters at random, irregular frames of one block, 0 to 20 frames
    // apart, often several at one frame.
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    std::vector<clap_param_info> infos;

    for (const auto& info : paramInfos (*instance))
        if (takesValues (info))
            infos.push_back (info);

    ASSERT_FALSE (infos.empty());
    AudioBuffers buffers (readPorts (*instance), validatorBlock, false);
    ProcessScope scope (*instance, buffers);
    auto random = makeRandom();
    std::uniform_int_distribution<int> step (-10, 20);
    auto events = 0;

    for (auto frame = (uint32_t) std::max (0, step (random)); frame < validatorBlock; frame += (uint32_t) std::max (0, step (random)))
    {
        const auto& info = infos[std::uniform_int_distribution<size_t> (0, infos.size() - 1) (random)];

        if ((info.flags & CLAP_PARAM_IS_MODULATABLE) != 0 && chance (random, 0.5))
        {
            const auto range = std::abs (info.max_value - info.min_value) * 0.5;
            auto amount = uniform (random, -range, range);
            clap_event_param_mod mod {};
            mod.header = { sizeof (clap_event_param_mod), frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0 };
            mod.param_id = info.id;
            mod.cookie = info.cookie;
            mod.note_id = -1;
            mod.port_index = mod.channel = mod.key = -1;
            mod.amount = isStepped (info) ? std::round (amount) : amount;
            scope.events.add (mod);
        }
        else
        {
            scope.events.add (valueEvent (info, frame, randomValue (info, random), true));
        }

        ++events;
    }

    EXPECT_GT (events, (int) validatorBlock / 10);
    buffers.fill (Input::noise, random);
    ASSERT_TRUE (scope.run());
}

//==============================================================================
// The state (the validator's state-* tests).

namespace
{
struct InvalidStateCase
{
    const char* name;
    int numRandomMegabytes; // 0: the empty state
};

void PrintTo (const InvalidStateCase& c, std::ostream* stream)
{
    *stream << c.name;
}

const InvalidStateCase invalidStateCases[] { { "Empty", 0 }, { "ThreeRandomMegabytes", 3 } };

class ClapValidatorInvalidState : public ClapValidator, public ::testing::WithParamInterface<InvalidStateCase>
{
};
} // namespace

TEST_P (ClapValidatorInvalidState, IsRefusedAndChangesNothing)
{
    // The validator's state-invalid-empty and state-invalid-random: the empty state, or three
    // states of 1 MB of random bytes, each read by the plug-in in reads of any size: refused, and the values, the state the plug-in saves and its requests
    // to read the values again all stay as they were.
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    auto random = makeRandom();
    flush (*instance, randomSetting (paramInfos (*instance), random));
    const auto values = valuesOf (*instance);
    const auto rescans = instance->getValueRescans();

    std::vector<std::string> states;

    if (GetParam().numRandomMegabytes == 0)
        states.emplace_back();

    for (int state = 0; state < GetParam().numRandomMegabytes; ++state)
    {
        auto& bytes = states.emplace_back (1024 * 1024, '\0');

        for (auto& byte : bytes)
            byte = (char) std::uniform_int_distribution<int> (0, 255) (random);
    }

    const auto [before, after] = withBothSavesInOneSecond ([&]
                                                           {
        const auto saved = saveState (*instance, SIZE_MAX);

        for (const auto& state : states)
            EXPECT_FALSE (instance->loadState (state, SIZE_MAX)) << state.size() << " bytes";

        return std::make_pair (saved, saveState (*instance, SIZE_MAX)); });

    // Three megabytes read take more than a second in a sanitizer build, so the saves may
    // still fall in two seconds.
    expectSameSave (after, before);
    EXPECT_EQ (valuesOf (*instance), values);
    EXPECT_EQ (instance->getValueRescans(), rescans);
}

INSTANTIATE_TEST_SUITE_P (States, ClapValidatorInvalidState, ::testing::ValuesIn (invalidStateCases), caseName<InvalidStateCase>);

namespace
{
struct StreamCase
{
    const char* name;
    size_t maxWriteSize; // bytes per write() the host's stream takes at most
    size_t maxReadSize;  // bytes per read() it hands out at most
};

void PrintTo (const StreamCase& c, std::ostream* stream)
{
    *stream << c.name;
}

/** The validator's whole streams (state-reproducibility-basic and -binary) and its buffered ones
    (23 bytes per write, 17 per read), and smaller prime sizes still.
*/
const StreamCase streamCases[] {
    { "WholeStreams", SIZE_MAX, SIZE_MAX },
    { "Writes23Reads17", 23, 17 },
    { "Writes2Reads3", 2, 3 },
    { "Writes7Reads5", 7, 5 },
};

class ClapValidatorStreams : public ClapValidator, public ::testing::WithParamInterface<StreamCase>
{
};
} // namespace

TEST_P (ClapValidatorStreams, StateReproducibility)
{
    // A random setting flushed into an instance and saved; a new instance loads it and has the
    // same values (having asked the host to read them again) and the same parameter list, and
    // saves the same state byte for byte.
    const auto& c = GetParam();

    struct Outcome
    {
        std::optional<std::string> saved, savedAgain;
        std::map<clap_id, double> values, loadedValues;
        std::string differences;
        bool loaded = false, sameInfo = false, rescanned = false;
    };

    const auto outcome = withBothSavesInOneSecond ([&]
                                                   {
        Outcome result;
        auto random = makeRandom();

        {
            auto first = makeInstance();

            if (first == nullptr)
                return result;

            flush (*first, randomSetting (paramInfos (*first), random));
            result.values = valuesOf (*first);
            result.saved = saveState (*first, c.maxWriteSize);
        }

        auto second = makeInstance();

        if (second == nullptr || ! result.saved.has_value())
            return result;

        const auto infoBefore = paramInfos (*second);
        const auto rescans = second->getValueRescans();
        result.loaded = second->loadState (*result.saved, c.maxReadSize);
        result.rescanned = second->getValueRescans() > rescans;
        const auto infoAfter = paramInfos (*second);
        result.sameInfo = infoBefore.size() == infoAfter.size()
                          && std::equal (infoBefore.begin(), infoBefore.end(), infoAfter.begin(), [] (const auto& a, const auto& b)
                                         { return a.id == b.id && a.flags == b.flags && a.min_value == b.min_value && a.max_value == b.max_value
                                                  && a.default_value == b.default_value && std::strcmp (a.name, b.name) == 0
                                                  && std::strcmp (a.module, b.module) == 0; });
        result.loadedValues = valuesOf (*second);
        result.differences = valueDifferences (*second, result.loadedValues, result.values);
        result.savedAgain = saveState (*second, c.maxWriteSize);
        return result; });

    ASSERT_TRUE (outcome.saved.has_value());
    ASSERT_TRUE (outcome.loaded);
    EXPECT_TRUE (outcome.rescanned) << "the values changed without a request to read them again";
    EXPECT_TRUE (outcome.sameInfo) << "the parameter list changed without a request to read it again";
    EXPECT_EQ (outcome.differences, "");
    expectSameSave (outcome.savedAgain, outcome.saved);
}

INSTANTIATE_TEST_SUITE_P (Streams, ClapValidatorStreams, ::testing::ValuesIn (streamCases), caseName<StreamCase>);
