// The host's side of the VST3 interfaces that the probe hands a module: its host application,
// component handler, parameter changes, view frame and stereo buffers (see Vst3HostObjects.h).

#include "Vst3HostObjects.h"

#include "Vst3Text.h"

#if SMTG_OS_WINDOWS
#    include "EditorWindow.h"
#endif

using namespace Steinberg;

namespace veltrane::probe
{

// Defined here once, with external linkage, for the extern declaration in the header.
const TUID pluginCompatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

namespace
{
    /** queryInterface of a host object that implements one interface (which derives directly
        from FUnknown, so both share the object's address).
    */
    tresult answerQuery (void* self, const TUID queried, const TUID ownIid, void** obj)
    {
        // A null out-pointer is rejected before anything is written.
        if (obj == nullptr)
            return kInvalidArgument;

        // Answers both the object's own IID and FUnknown with the same address, and adds no
        // reference. Any other IID nulls *obj.
        const auto known = FUnknownPrivate::iidEqual (queried, ownIid) || FUnknownPrivate::iidEqual (queried, FUnknown_iid);
        *obj = known ? self : nullptr;
        return known ? kResultOk : kNoInterface;
    }
} // namespace

//==============================================================================
tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    // Copies the fixed host name as ASCII into the 128-character buffer.
    copyAscii ("Veltrane VST3 probe", name);
    return kResultOk;
}

// Declines every request after clearing obj, so the module gets no host-created objects such as
// messages.
tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID queried, void** obj)
{
    return answerQuery (this, queried, Vst::IHostApplication_iid, obj);
}

//==============================================================================
tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID, Vst::ParamValue)
{
    // Only counts: the parameter id and value are dropped.
    ++edits;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    // Flags are OR-ed across requests. For example, requests with 1 and then 4 leave restartFlags
    // 5 and restarts 2.
    restartFlags |= flags;
    ++restarts;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface (const TUID queried, void** obj)
{
    return answerQuery (this, queried, Vst::IComponentHandler_iid, obj);
}

//==============================================================================
tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    // An out-of-range index is rejected, not clamped.
    if (index < 0 || index >= (int32) points.size())
        return kInvalidArgument;

    sampleOffset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // The returned index is the position before the append. Points stay in call order and are not
    // sorted by sample offset.
    index = (int32) points.size();
    points.emplace_back (sampleOffset, value);
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID queried, void** obj)
{
    return answerQuery (this, queried, Vst::IParamValueQueue_iid, obj);
}

//==============================================================================
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    // Returns null for any index outside the queues.
    return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // Linear search keeps one queue per parameter id. Adding the same id again returns the
    // existing queue and its index.
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i].id == id)
        {
            index = (int32) i;
            return &queues[i];
        }
    }

    // When the reserved capacity is full, returns null instead of growing. Growing would move the
    // queues and leave pointers handed out earlier dangling.
    if (queues.size() == queues.capacity())
        return nullptr;

    index = (int32) queues.size();
    queues.emplace_back (id);
    return &queues.back();
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID queried, void** obj)
{
    return answerQuery (this, queried, Vst::IParameterChanges_iid, obj);
}

//==============================================================================
#if SMTG_OS_WINDOWS
tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    // Counted before the argument checks, so rejected requests are counted too.
    ++resizeRequests;

    if (view == nullptr || newSize == nullptr || window == nullptr)
        return kInvalidArgument;

    // Recorded before the resize, so a size the window cannot take still shows as the last
    // request.
    lastRequest = *newSize;

    // The window is resized first. If that fails, the view is never told about the new size.
    if (! window->setClientSize (newSize->getWidth(), newSize->getHeight()))
        return kResultFalse;

    return view->onSize (newSize);
}

tresult PLUGIN_API PlugFrame::queryInterface (const TUID queried, void** obj)
{
    return answerQuery (this, queried, IPlugFrame_iid, obj);
}
#endif

//==============================================================================
StereoBuffers::StereoBuffers (size_t frames)
{
    // Four buffers of frames samples each, in the order given by channels' comment.
    for (auto& channel : channels)
        channel.resize (frames);

    for (size_t c = 0; c < 2; ++c)
    {
        // Input uses buffers 0 and 1 and output uses 2 and 3, so processing never overwrites its
        // own input.
        inChannels[c] = channels[c].data();
        outChannels[c] = channels[c + 2].data();
    }

    inBus.numChannels = 2;
    inBus.channelBuffers32 = inChannels;
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outChannels;
}

Vst::ProcessData StereoBuffers::block (int32 numSamples, Vst::IParameterChanges* inputChanges)
{
    // Fills only the fields shown: one input and one output bus plus input parameter changes.
    // Events, output changes and process context keep ProcessData's defaults.
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = inputChanges;
    return data;
}

} // namespace veltrane::probe
