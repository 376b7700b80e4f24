// The LV2 plug-in's descriptor, ports, run and state: see Lv2Plugin.h.

#include "shell/Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2_util.h>

#include <algorithm>
#include <cstring>

#if ! defined(VELTRANE_LV2_URI) || ! defined(VELTRANE_CHANNELS_LV2_URI)
#    error "VELTRANE_LV2_URI and VELTRANE_CHANNELS_LV2_URI must name the plug-ins' URIs"
#endif

namespace
{
// Every handle the callbacks receive is the Lv2Plugin that create() returned, so it is cast back
// without a check.
Lv2Plugin& self (LV2_Handle handle) noexcept
{
    return *static_cast<Lv2Plugin*> (handle);
}

// This compares bit patterns, not values. A NaN then equals an identical NaN, which == would never
// report, and 0.0 and -0.0 count as different values.
bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** The descriptor of the plug-in that runs one edition. */
template <MainAudioProcessor::Edition edition>
const LV2_Descriptor& descriptorOf() noexcept
{
    // Function-local statics give each edition one state interface and one descriptor for the life
    // of the module. The unnamed flags argument of save and restore is ignored.
    static const LV2_State_Interface stateInterface {
        [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const* features)
        { return self (handle).save (store, stateHandle, features); },
        [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const* features)
        { return self (handle).restore (retrieve, stateHandle, features); }
    };

    // Each callback forwards to the instance. Cleanup deletes what instantiate returned, and
    // extension_data answers only the state interface, giving null for any other URI.
    static const LV2_Descriptor descriptor {
        Lv2Plugin::getUri (edition),
        [] (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
        { return Lv2Plugin::create (rate, features, edition); },
        [] (LV2_Handle handle, uint32_t port, void* data)
        { self (handle).connectPort (port, data); },
        [] (LV2_Handle handle)
        { self (handle).activate(); },
        [] (LV2_Handle handle, uint32_t numFrames)
        { self (handle).run (numFrames); },
        [] (LV2_Handle handle)
        { self (handle).deactivate(); },
        [] (LV2_Handle handle)
        { delete static_cast<Lv2Plugin*> (handle); },
        [] (const char* uri) -> const void*
        { return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; }
    };

    return descriptor;
}
} // namespace

//==============================================================================
juce::String Lv2Plugin::getStateKey (Edition edition)
{
    // The state key, program key and UI URI all derive from the edition's URI, so the two editions
    // never share keys.
    return juce::String (getUri (edition)) + ":StateString";
}
juce::String Lv2Plugin::getProgramKey (Edition edition)
{
    return juce::String (getUri (edition)) + ":Program";
}
const char* Lv2Plugin::getUri (Edition edition) noexcept
{
    return edition == Edition::channels ? VELTRANE_CHANNELS_LV2_URI : VELTRANE_LV2_URI;
}
juce::String Lv2Plugin::getUiUri (Edition edition)
{
    return juce::String (getUri (edition)) + ":UI";
}

const LV2_Descriptor& Lv2Plugin::getDescriptor (Edition edition) noexcept
{
    // Each branch instantiates its own template, so each edition has its own static descriptor.
    return edition == Edition::channels ? descriptorOf<Edition::channels>() : descriptorOf<Edition::stereo>();
}

Lv2Plugin* Lv2Plugin::create (double rate, const LV2_Feature* const* features, Edition edition)
{
    // A rate that is not positive, is 10 MHz or more, or is NaN (which fails both comparisons)
    // refuses instantiation with null.
    if (! (rate > 0.0 && rate < 10.0e6))
        return nullptr;

    // The URID map is optional: audio and controls need none (lv2apply, for one, gives none).
    return new Lv2Plugin (rate, static_cast<const LV2_URID_Map*> (lv2_features_data (features, LV2_URID__map)), edition);
}

// The URIDs are mapped once per map: the string and int atom types and the edition's two state
// keys.
Lv2Plugin::StateUrids Lv2Plugin::StateUrids::from (const LV2_URID_Map& map, Edition edition)
{
    StateUrids urids;
    urids.atomString = map.map (map.handle, LV2_ATOM__String);
    urids.atomInt = map.map (map.handle, LV2_ATOM__Int);
    urids.stateKey = map.map (map.handle, getStateKey (edition).toRawUTF8());
    urids.programKey = map.map (map.handle, getProgramKey (edition).toRawUTF8());
    return urids;
}

// A URID map passed with the save or restore call takes precedence over the one from
// instantiation. If neither host call gave a map, the optional is empty, and save and restore
// return LV2_STATE_ERR_NO_FEATURE.
std::optional<Lv2Plugin::StateUrids> Lv2Plugin::stateUridsFor (const LV2_Feature* const* features) const
{
    if (const auto* map = static_cast<const LV2_URID_Map*> (lv2_features_data (features, LV2_URID__map)))
        return StateUrids::from (*map, getEdition());

    return instanceUrids;
}

Lv2Plugin::Lv2Plugin (double rate, const LV2_URID_Map* map, Edition edition)
    : processor (edition)
    , controls (Lv2ControlPort::forProcessor (processor))
    , sampleRate (rate)
{
    if (map != nullptr)
        instanceUrids = StateUrids::from (*map, edition);

    // Control ports start unconnected, and takeControlPorts skips any port still null.
    controlInputs.assign (controls.size(), nullptr);

    // A host starts every port at its default, which the parameters start at too.
    for (const auto& control : controls)
        takenPortValues.push_back (control.defaultValue);

    // The scratch buffer holds two channels of maxChunkFrames. run splits every host block into
    // chunks no larger than this, which is also the block size given to prepareToPlay.
    scratch.setSize (2, maxChunkFrames);

    // The rate and block size are set before prepareToPlay so the processor prepares with them.
    // This happens at instantiation, and activate repeats it with the same values.
    processor.setRateAndBufferSizeDetails (sampleRate, maxChunkFrames);
    processor.prepareToPlay (sampleRate, maxChunkFrames);
}

Lv2Plugin::~Lv2Plugin()
{
    // Resources are released only on destruction, because deactivate does nothing.
    processor.releaseResources();
}

//==============================================================================
void Lv2Plugin::connectPort (uint32_t port, void* data) noexcept
{
    // The port layout is: 0 and 1 are the audio inputs, port 2 goes to outputs[0] and so on up to
    // numAudioPorts, then come the control ports up to the enabled port, then the enabled port and
    // the latency port. Any higher index is ignored.
    if (port < 2)
        inputs[port] = static_cast<const float*> (data);
    else if (port < numAudioPorts)
        outputs[port - 2] = static_cast<float*> (data);
    else if (port < getEnabledPort())
        controlInputs[port - firstControlPort] = static_cast<const float*> (data);
    else if (port == getEnabledPort())
        enabledInput = static_cast<const float*> (data);
    else if (port == getLatencyPort())
        latencyOutput = static_cast<float*> (data);
}

// Each activation prepares the processor again with the stored rate and the chunk size.
void Lv2Plugin::activate()
{
    processor.setRateAndBufferSizeDetails (sampleRate, maxChunkFrames);
    processor.prepareToPlay (sampleRate, maxChunkFrames);
}

void Lv2Plugin::deactivate()
{
}

// Each connected control port is read once per run, before any audio, so a value holds for the
// whole host block.
void Lv2Plugin::takeControlPorts() noexcept
{
    for (size_t i = 0; i < controls.size(); ++i)
    {
        if (controlInputs[i] == nullptr)
            continue;

        const auto portValue = *controlInputs[i];

        // The port is compared with the last value taken from it, not with the parameter. A port
        // the host leaves unchanged therefore never overrides a parameter set in another way, such
        // as by restore or a program change.
        if (sameBits (portValue, takenPortValues[i]))
            continue;

        takenPortValues[i] = portValue;

        // A port value the parameter already stands for (the editor moved it, and the host
        // echoes the value the UI wrote) leaves the parameter exactly where it is.
        auto& control = controls[i];
        const auto current = control.parameter->getValue();

        // Mapping the echoed port value back to a parameter value could land on a slightly
        // different normalised value. Comparing the port value with toPortValue of the current
        // value avoids nudging the parameter.
        if (sameBits (control.toPortValue (current), portValue))
            continue;

        // Without notifying: the processor reads every parameter at the start of each block,
        // and the UI follows the ports through the host.
        control.parameter->setValue (control.toParameterValue (portValue));
    }
}

void Lv2Plugin::run (uint32_t numFrames) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    takeControlPorts();

    // An unconnected enabled port counts as enabled. Otherwise a value of 0.5 or more enables. The
    // choice holds for every chunk of this run.
    const auto enabled = enabledInput == nullptr || *enabledInput >= 0.5f;

    for (uint32_t done = 0; done < numFrames;)
    {
        // For example, numFrames = 2 × maxChunkFrames + 10 runs three chunks, the last of 10
        // frames, and done advances by each chunk's size. numFrames 0 runs none.
        const auto chunk = (int) juce::jmin ((uint32_t) maxChunkFrames, numFrames - done);
        processChunk (done, chunk, enabled);
        done += (uint32_t) chunk;
    }

    // The latency is written after processing, so it reports what the processor gives after this
    // block.
    if (latencyOutput != nullptr)
        *latencyOutput = (float) processor.getLatencySamples();
}

void Lv2Plugin::processChunk (uint32_t offset, int numFrames, bool enabled) noexcept
{
    // The inputs are copied first: a host may hand the same buffer as input and output.
    for (int channel = 0; channel < 2; ++channel)
    {
        // An unconnected input is processed as silence.
        if (inputs[(size_t) channel] != nullptr)
            scratch.copyFrom (channel, 0, inputs[(size_t) channel] + offset, numFrames);
        else
            scratch.clear (channel, 0, numFrames);
    }

    // The processor keeps time while bypassed: the input delayed by the latency it reports,
    // with a crossfade whenever the enabled port switches.
    juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), 2, numFrames);

    if (enabled)
        processor.processBlock (block, noMidi);
    else
        processor.processBlockBypassed (block, noMidi);

    // An unconnected output is skipped, and its processed audio is dropped.
    for (int channel = 0; channel < 2; ++channel)
        if (auto* out = outputs[(size_t) channel])
            std::memcpy (out + offset, scratch.getReadPointer (channel), sizeof (float) * (size_t) numFrames);
}

//==============================================================================
LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features)
{
    const auto urids = stateUridsFor (features);

    if (! urids.has_value())
        return LV2_STATE_ERR_NO_FEATURE;

    // The processor writes its settings document here, and it is stored as base64 text.
    juce::MemoryBlock document;
    processor.getStateInformation (document);

    // The text form earlier versions stored, so that they, too, read what this one saves.
    const auto text = document.toBase64Encoding();

    // The stored size counts the terminating zero, and the flags mark the string as plain data
    // that is portable between hosts.
    return store (handle, urids->stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, urids->atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, const LV2_Feature* const* features)
{
    const auto urids = stateUridsFor (features);

    if (! urids.has_value())
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;

    // A stored program number takes precedence over a state string. A wrong type or size, or an
    // index outside 0 to getNumPrograms() - 1, returns an error before anything changes.
    if (const auto* program = retrieve (handle, urids->programKey, &size, &type, &flags))
    {
        if (type != urids->atomInt || size != sizeof (int32_t))
            return LV2_STATE_ERR_BAD_TYPE;

        int32_t index = 0;
        std::memcpy (&index, program, sizeof (index));

        if (! juce::isPositiveAndBelow (index, processor.getNumPrograms()))
            return LV2_STATE_ERR_UNKNOWN;

        processor.setCurrentProgram (index);
        return LV2_STATE_SUCCESS;
    }

    // Without a program, the state comes from the base64 string under the state key. A missing
    // string is LV2_STATE_ERR_NO_PROPERTY.
    const auto* data = static_cast<const char*> (retrieve (handle, urids->stateKey, &size, &type, &flags));

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;

    if (type != urids->atomString)
        return LV2_STATE_ERR_BAD_TYPE;

    // The text up to its terminating zero, never past the size the host gave.
    const auto length = (size_t) (std::find (data, data + size, '\0') - data);
    juce::MemoryBlock document;

    // Text that does not decode as base64 returns an error before the processor is touched.
    if (! document.fromBase64Encoding (juce::String::fromUTF8 (data, (int) length)))
        return LV2_STATE_ERR_UNKNOWN;

    // A document that does not read as settings changes nothing; the processor checks it.
    processor.setStateInformation (document.getData(), (int) document.getSize());
    // Success is returned once decoding has worked, whatever setStateInformation makes of the
    // document.
    return LV2_STATE_SUCCESS;
}
