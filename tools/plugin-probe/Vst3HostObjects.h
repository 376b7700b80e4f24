/*
    The host's side of the VST3 interfaces, as the probe hands them to a module: its host
    application, component handler, parameter changes, a view's frame (Windows) and a block's
    stereo buffers. They live for the whole run, so reference counting is only reported.

    Streams are the SDK's own MemoryStream (public.sdk/source/common/memorystream.h), which
    JUCE ships with its VST3 SDK. The SDK's other hosting helpers that JUCE carries
    (hosting/hostclasses.h) are not used: their HostApplication gives the module a name of its
    own, answers IPlugInterfaceSupport and creates host messages, all of which would change what
    the module is told; JUCE ships no parameter-changes helper.
*/

#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <atomic>
#include <utility>
#include <vector>

namespace veltrane::probe
{

class EditorWindow;

/** The interface behind the "Plugin Compatibility Class" (newer SDKs ship it; declared here
    so that the probe needs nothing beyond the interface headers JUCE 7 carries). It is
    implemented only inside modules, so it must not live in an anonymous namespace: there
    the compiler would treat its calls as unreachable.
*/
class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
};

extern const Steinberg::TUID pluginCompatibilityIid;

/** The object's interface of that IID, or null (the caller releases it). */
template <typename Interface>
Interface* queryInterfaceOf (Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* obj = nullptr;

    if (object != nullptr && object->queryInterface (iid, &obj) == Steinberg::kResultOk)
        return static_cast<Interface*> (obj);

    return nullptr;
}

/** FUnknown of an object the host owns for the whole run: no reference counting. */
#define VELTRANE_PROBE_STATIC_FUNKNOWN                                                                 \
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override; \
    Steinberg::uint32 PLUGIN_API addRef() override                                                     \
    {                                                                                                  \
        return 1;                                                                                      \
    }                                                                                                  \
    Steinberg::uint32 PLUGIN_API release() override                                                    \
    {                                                                                                  \
        return 1;                                                                                      \
    }

/** Names itself "Veltrane VST3 probe"; creates no host messages (JUCE's component and
    controller connect directly).
*/
class HostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override;
    VELTRANE_PROBE_STATIC_FUNKNOWN
};

/** Counts edits and restart requests. A module may send them from a thread of its own (a
    JUCE module on Linux sends its restart requests from its message thread), so the counts
    are atomics.
*/
class ComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;
    VELTRANE_PROBE_STATIC_FUNKNOWN

    std::atomic<Steinberg::int32> restartFlags { 0 };
    std::atomic<int> restarts { 0 };
    std::atomic<int> edits { 0 };
};

class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParamValueQueue (Steinberg::Vst::ParamID idToUse)
        : id (idToUse)
    {
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override;
    VELTRANE_PROBE_STATIC_FUNKNOWN

    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

/** Up to 256 queues, reserved up front so that queues handed out earlier stay valid. */
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    ParameterChanges() { queues.reserve (256); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;
    VELTRANE_PROBE_STATIC_FUNKNOWN

    std::vector<ParamValueQueue> queues;
};

#if SMTG_OS_WINDOWS
/** The host's side of a view: a view that wants another size asks here, and the window is
    resized before the view is told its new size, as the interface requires (Windows only).
*/
class PlugFrame final : public Steinberg::IPlugFrame
{
public:
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    VELTRANE_PROBE_STATIC_FUNKNOWN

    EditorWindow* window = nullptr;
    int resizeRequests = 0;
    Steinberg::ViewRect lastRequest {};
};
#endif

#undef VELTRANE_PROBE_STATIC_FUNKNOWN

/** A stereo input and a stereo output bus with their sample buffers, as a block's
    ProcessData points at them.
*/
struct StereoBuffers
{
    explicit StereoBuffers (size_t frames);

    StereoBuffers (const StereoBuffers&) = delete;
    StereoBuffers& operator= (const StereoBuffers&) = delete;

    /** A realtime block of 32-bit samples over these buses. */
    Steinberg::Vst::ProcessData block (Steinberg::int32 numSamples, Steinberg::Vst::IParameterChanges* inputChanges);

    std::vector<float> channels[4]; // input left, input right, output left, output right
    float* inChannels[2] {};
    float* outChannels[2] {};
    Steinberg::Vst::AudioBusBuffers inBus {};
    Steinberg::Vst::AudioBusBuffers outBus {};
};

} // namespace veltrane::probe
