/*
    veltrane_vst3_probe: a small VST3 host that loads one module file the way a host does and
    prints what it finds as JSON on stdout.

        veltrane_vst3_probe <module file> [--set <parameter index>=<normalised value>]...
                                          [--blocks <count>] [--block-size <frames>]
                                          [--editor <folder>] [--editor-widths <w>,<w>...]
                                          [--editor-sessions <count>]
                                          [--editor-content-scale <factor>]
                                          [--editor-content-scale-before-attached]

    It calls the module's entry function (InitDll on Windows, ModuleEntry elsewhere), reads
    the factory and its classes, creates and initialises the audio component and its
    controller, connects them, lists the buses and parameters, processes stereo blocks at
    48 kHz (setting the given parameters in the first block), reads the latency before and
    after, asks the compatibility class for its JSON, then tears everything down and calls
    the exit function. Every step's result is reported; the exit code is 0 when every step
    the module must support succeeded and 1 otherwise.

    With --editor (Windows only) it then opens the controller's view as a Windows host does,
    while audio plays through the component on a thread of its own: createView ("editor"),
    a top-level window sized as the view asks, attached, then for each width asked for
    checkSizeConstraint, the window resized and onSize; after each step the window's pixels
    are saved in the folder as a BMP file (first session only). Then removed, the window
    closed and the view released; this is repeated --editor-sessions times (3 by default).
    With --editor-content-scale the host also tells the view a content scale (its screen's
    scale, or a zoom of its own), as Windows hosts do through
    IPlugViewContentScaleSupport::setContentScaleFactor: right after attached (the view then
    asks the frame's resizeView for its new size) or, with
    --editor-content-scale-before-attached, before it asks the view's size.

    It is built from the same source for Windows (run under Wine against the Windows modules)
    and natively (against the native module), so both reports can be compared field by field.
    Class IDs are reported both as their 16 raw bytes and in the platform-independent order
    of the four 32-bit words that define them.
*/

#include <nlohmann/json.hpp>
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if SMTG_OS_WINDOWS
 #include <windows.h>
 #include <shellapi.h>

 #include "EditorWindow.h"
#else
 #include <dlfcn.h>
#endif

using namespace Steinberg;

namespace veltrane::probe
{

/** The interface behind the "Plugin Compatibility Class" (newer SDKs ship it; declared here
    so that the probe needs nothing beyond the interface headers JUCE 7 carries). It is
    implemented only inside modules, so it must not live in an anonymous namespace: there
    the compiler would treat its calls as unreachable.
*/
class IPluginCompatibility : public FUnknown
{
public:
    // Implemented by the compatibility class: it writes its JSON into the given stream, and
    // runCompatibility reads that stream's bytes back as the report's text.
    virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;
};

// Passed to createInstance in runCompatibility to ask the compatibility class for this interface;
// INLINE_UID lays the four words out in the byte order that the platform's TUIDs use.
const TUID pluginCompatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

} // namespace veltrane::probe

namespace
{

using veltrane::probe::IPluginCompatibility;
using veltrane::probe::pluginCompatibilityIid;

//==============================================================================
// Text helpers

std::string toUtf8 (const Vst::TChar* text, size_t maxLength)
{
    // Converts UTF-16 code units to UTF-8. It stops at the first zero unit or after maxLength
    // units, whichever comes first, so a fixed-size field that is filled to its end with no
    // terminator is still read only within its bounds.
    std::string out;

    for (size_t i = 0; i < maxLength && text[i] != 0; ++i)
    {
        // The cast keeps the code unit in 0..0xFFFF whatever type TChar has on the platform, so
        // the range tests below compare plain 16-bit values.
        uint32 c = (uint16) text[i];

        // A high surrogate followed, still inside the field, by a low one is joined into one code
        // point, and the low unit is consumed. For example, D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. A lone surrogate falls through and is encoded in three bytes like any
        // other unit below 0x10000.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < maxLength && (uint16) text[i + 1] >= 0xDC00 && (uint16) text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + ((uint16) text[++i] - 0xDC00);

        // The code point's size chooses one to four bytes. 0x41 stays one byte; 0xE9 becomes C3
        // A9; a unit below 0x10000 takes three bytes; 0x1F600 becomes F0 9F 98 80.
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xC0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xE0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3F));
            out += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            out += (char) (0xF0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3F));
            out += (char) (0x80 | ((c >> 6) & 0x3F));
            out += (char) (0x80 | (c & 0x3F));
        }
    }

    return out;
}

/** Result codes differ in value between platforms (COM's on Windows), so they are reported
    by name.
*/
std::string resultName (tresult result)
{
    // Known codes map to their SDK names. Any other value is printed as its number, and that text
    // can then differ between the Windows and the native report.
    switch (result)
    {
        case kResultOk:         return "kResultOk";
        case kResultFalse:      return "kResultFalse";
        case kNoInterface:      return "kNoInterface";
        case kInvalidArgument:  return "kInvalidArgument";
        case kNotImplemented:   return "kNotImplemented";
        case kInternalError:    return "kInternalError";
        case kNotInitialized:   return "kNotInitialized";
        case kOutOfMemory:      return "kOutOfMemory";
        default:                return "tresult " + std::to_string ((long long) result);
    }
}

std::string fromFixed (const char8* text, size_t size)
{
    // strnlen stops at the first zero but never reads past size, so a char8 field that is filled
    // to its end with no terminator comes out as all size characters.
    return std::string (text, strnlen (text, size));
}

void copyAscii (const char* source, Vst::String128 destination)
{
    // Copies at most 127 characters and always writes a terminator, so the result fits String128's
    // 128 units. Each byte becomes one TChar, which gives the right text only for ASCII input.
    size_t i = 0;

    for (; source[i] != 0 && i < 127; ++i)
        destination[i] = (Vst::TChar) source[i];

    destination[i] = 0;
}

std::string hex (const void* data, size_t size)
{
    // Each byte gives two uppercase digits, high nibble first: 0x4A becomes "4A", so the 16 bytes
    // of a TUID become 32 characters.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;

    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = static_cast<const unsigned char*> (data)[i];
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }

    return out;
}

/** The class ID as the four 32-bit words it is defined from, printed big-endian, which is
    the same text on every platform whatever the byte order of the TUID.
*/
std::string canonicalClassId (const TUID id)
{
    // The ID is read as raw bytes so that the same reordering works whatever TUID's element type
    // is.
    const auto* b = reinterpret_cast<const unsigned char*> (id);

   #if COM_COMPATIBLE
    // In the COM-compatible layout, the first 32-bit word and the next two 16-bit words are stored
    // little-endian. Reversing bytes 0-3, 4-5 and 6-7 puts them back in big-endian order; bytes
    // 8-15 are already in order.
    const unsigned char ordered[16] = { b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6],
                                        b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15] };
    return hex (ordered, 16);
   #else
    // Without COM compatibility, the TUID's bytes already follow the word order and are printed as
    // they are.
    return hex (b, 16);
   #endif
}

//==============================================================================
// The report, built in order: members keep the order they were added in, commas and nesting
// are the JSON library's. value() with no key adds an element to the open array.

class Json
{
public:
    // Opening a container stores it at the current position like any other value and pushes a
    // pointer to it. Later values go inside it until the matching end call pops it.
    Json& beginObject (const char* key = nullptr)  { return openContainer (key, nlohmann::ordered_json::object()); }
    // Both end calls only pop the innermost container without checking its kind, so begin and end
    // calls must pair up in order.
    Json& endObject()                              { openContainers.pop_back(); return *this; }
    Json& beginArray (const char* key = nullptr)   { return openContainer (key, nlohmann::ordered_json::array()); }
    Json& endArray()                               { openContainers.pop_back(); return *this; }

    // value returns the Json itself, so calls can be chained inside one begin/end pair, as the
    // probe's steps do.
    Json& value (const char* key, const std::string& v) { add (key, v); return *this; }
    Json& value (const char* key, const char* v)        { add (key, std::string (v)); return *this; }
    Json& value (const char* key, bool v)               { add (key, v); return *this; }
    Json& value (const char* key, long long v)          { add (key, v); return *this; }
    // int and unsigned are widened to long long, so they land as integer JSON numbers rather than
    // as doubles.
    Json& value (const char* key, int v)                { add (key, (long long) v); return *this; }
    Json& value (const char* key, unsigned v)           { add (key, (long long) v); return *this; }

    /** Infinities and NaN, which JSON has no numbers for, are written as null. */
    Json& value (const char* key, double v)             { add (key, v); return *this; }

    /** One line; bytes that are not UTF-8 (a module's names may hold any) become U+FFFD. */
    std::string str() const { return root.dump (-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace); }

private:
    /** The new member or element; each container stays put while one nested in it is open. */
    nlohmann::ordered_json& add (const char* key, nlohmann::ordered_json item)
    {
        // With nothing open, the item replaces the root. main opens the root object before any
        // other call, so every later value in the report lands inside that object.
        if (openContainers.empty())
            return root = std::move (item);

        auto& container = *openContainers.back();

        // Inside an array the key is ignored and the item is appended. Inside an object a null key
        // becomes the empty-string key, and a key already present is overwritten where it first
        // appeared.
        if (container.is_array())
            return container.emplace_back (std::move (item));

        return container[key != nullptr ? key : ""] = std::move (item);
    }

    Json& openContainer (const char* key, nlohmann::ordered_json container)
    {
        // The pointer refers to the element just stored in its parent. It stays valid because
        // nothing more is added to that parent until this container has been closed and popped.
        openContainers.push_back (&add (key, std::move (container)));
        return *this;
    }

    // root is the whole report; openContainers runs from the outermost open container to the
    // innermost, which is the one that receives new values.
    nlohmann::ordered_json root;
    std::vector<nlohmann::ordered_json*> openContainers;
};

//==============================================================================
// Host-side objects. They live for the whole run, so reference counting is only reported.

bool iidIs (const TUID queried, const TUID wanted)
{
    // Compares the two 16-byte interface IDs.
    return FUnknownPrivate::iidEqual (queried, wanted);
}

/** queryInterface of a host object that implements one interface (which derives directly
    from FUnknown, so both share the object's address).
*/
tresult answerQuery (void* self, const TUID queried, const TUID ownIid, void** obj)
{
    // Follows the COM convention: a null out-pointer is an argument error, and the out-pointer is
    // cleared when the interface is not known. Because these objects keep a fixed count of 1, no
    // reference is added for the answer.
    if (obj == nullptr)
        return kInvalidArgument;

    const auto known = iidIs (queried, ownIid) || iidIs (queried, FUnknown_iid);
    *obj = known ? self : nullptr;
    return known ? kResultOk : kNoInterface;
}

// Passed to IPluginFactory3::setHostContext and to every initialize call. It is a member of Probe
// and outlives all the module's objects.
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // The name is ASCII, so copyAscii's byte-per-unit copy gives the right UTF-16 text.
        copyAscii ("Veltrane VST3 probe", name);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        // No host messages: JUCE's component and controller connect directly.
        *obj = nullptr;
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        return answerQuery (this, queried, Vst::IHostApplication_iid, obj);
    }

    // The counts stay at 1 because the object lives for the whole run; a release from the module
    // never frees it.
    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Receives edits and restart requests from the controller once setComponentHandler has given it
// this object.
class ComponentHandler final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override                 { return kResultOk; }
    // Only performEdit is counted; beginEdit and endEdit simply succeed.
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { ++edits; return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override                   { return kResultOk; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        // The flags are ORed over the whole run, so restartFlags shows every kind of restart that
        // was asked for. restarts counts the calls, and process takes the difference from its
        // starting value to report the restarts asked for during its blocks.
        restartFlags |= flags;
        ++restarts;
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        return answerQuery (this, queried, Vst::IComponentHandler_iid, obj);
    }

    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 restartFlags = 0;
    int restarts = 0;
    int edits = 0;
};

// A stream held in memory. It carries the component state from getState to setComponentState and
// collects the compatibility JSON. Writes grow the buffer, and reads start at the current
// position.
class MemoryStream final : public IBStream
{
public:
    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // available can be negative when a seek has put the position past the end. Clamping it to
        // 0 gives a read of zero bytes that still returns kResultOk. Example: with 10 bytes held,
        // position 8 and 5 bytes asked, count is 2 and the position becomes 10.
        const auto available = (int64) data.size() - position;
        const auto count = (int32) std::max<int64> (0, std::min<int64> (numBytes, available));

        if (count > 0)
            std::memcpy (buffer, data.data() + position, (size_t) count);

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Negative counts are refused. Writing at a position past the end grows data, and resize
        // fills the gap with zero bytes: with 4 bytes held, position 6 and 3 bytes written, data
        // grows to 9 bytes and bytes 4 and 5 are zero.
        if (numBytes < 0)
            return kInvalidArgument;

        if ((size_t) (position + numBytes) > data.size())
            data.resize ((size_t) (position + numBytes));

        std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // kIBSeekSet counts from 0, kIBSeekCur from the current position, and any other mode from
        // the end. A target before 0 is refused and leaves the position unchanged; a target past
        // the end is allowed, and a later write fills the gap.
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : (int64) data.size());
        const auto target = base + pos;

        if (target < 0)
            return kInvalidArgument;

        position = target;

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        // A null out-pointer is refused here, while read, write and seek simply skip their
        // optional out-pointers.
        if (pos == nullptr)
            return kInvalidArgument;

        *pos = position;
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        return answerQuery (this, queried, IBStream_iid, obj);
    }

    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Called between getState and setComponentState, so that the controller reads the state from
    // its first byte and not from the end, where writing left the position.
    void rewind() { position = 0; }

    std::vector<char> data;
    int64 position = 0;
};

// Holds the points of one parameter within a block. addPoint appends in call order, without
// sorting or merging equal offsets, and the index it returns is the point's place in points.
class ParamValueQueue final : public Vst::IParamValueQueue
{
public:
    explicit ParamValueQueue (Vst::ParamID idToUse) : id (idToUse) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override         { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        // An index out of range returns kInvalidArgument and leaves sampleOffset and value
        // untouched.
        if (index < 0 || index >= (int32) points.size())
            return kInvalidArgument;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        // The index is set before the append, so it is the position of the new point: the first
        // point gets 0.
        index = (int32) points.size();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        return answerQuery (this, queried, Vst::IParamValueQueue_iid, obj);
    }

    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

class ParameterChanges final : public Vst::IParameterChanges
{
public:
    // Holds one queue per parameter ID. Process uses it for the first block's settings, for the
    // empty changes of later blocks and for the changes the module sends out.
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // Returns null for an index out of range instead of failing the call.
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // A linear search: asking again for an ID that is already present returns its queue and
        // index instead of adding a second queue for the same parameter.
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i].id == id)
            {
                index = (int32) i;
                return &queues[i];
            }
        }

        // Reserved up front, so queues handed out earlier stay valid.
        if (queues.size() == queues.capacity())
            return nullptr;

        // A new queue goes at the end, so its index is the number of queues before it. Once 256
        // distinct IDs are held, the capacity test above returns null and the caller gets no
        // queue.
        index = (int32) queues.size();
        queues.emplace_back (id);
        return &queues.back();
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        return answerQuery (this, queried, Vst::IParameterChanges_iid, obj);
    }

    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // The 256 reserved here is the most queues addParameterData ever hands out. queues is never
    // cleared, so the limit holds over every block that the object is used for.
    ParameterChanges() { queues.reserve (256); }

    std::vector<ParamValueQueue> queues;
};

#if SMTG_OS_WINDOWS
/** The host's side of a view: a view that wants another size asks here, and the window is
    resized before the view is told its new size, as the interface requires.
*/
class PlugFrame final : public IPlugFrame
{
public:
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        // Counted before the checks, so refused and failed requests also show in
        // frameResizeRequests.
        ++resizeRequests;

        if (view == nullptr || newSize == nullptr || window == nullptr)
            return kInvalidArgument;

        // lastRequest is kept even when the window cannot then be resized, so the report shows
        // what the view asked for.
        lastRequest = *newSize;

        // The window is resized first, and onSize is called only once the client area has the new
        // size. The view's answer becomes the result of resizeView.
        if (! window->setClientSize (newSize->getWidth(), newSize->getHeight()))
            return kResultFalse;

        return view->onSize (newSize);
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        return answerQuery (this, queried, IPlugFrame_iid, obj);
    }

    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Set by runEditorSession before setFrame. The frame is declared after the window in that
    // scope, so it is destroyed first and never points at a window that is gone.
    veltrane::probe::EditorWindow* window = nullptr;
    int resizeRequests = 0;
    ViewRect lastRequest {};
};
#endif

/** A stereo input and a stereo output bus with their sample buffers, as a block's
    ProcessData points at them.
*/
struct StereoBuffers
{
    // Allocates the four channels at the block size. The vectors are never resized afterwards, so
    // the channel pointers taken here stay valid for the object's life.
    explicit StereoBuffers (size_t frames)
    {
        for (auto& channel : channels)
            channel.resize (frames);

        for (size_t c = 0; c < 2; ++c)
        {
            // Channels 0 and 1 feed the input bus and channels 2 and 3 the output bus, so the
            // module reads and writes separate buffers.
            inChannels[c] = channels[c].data();
            outChannels[c] = channels[c + 2].data();
        }

        inBus.numChannels = 2;
        inBus.channelBuffers32 = inChannels;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = outChannels;
    }

    // Copying is deleted because inBus and outBus point at this object's own pointer arrays; a
    // copy would keep pointing into the original.
    StereoBuffers (const StereoBuffers&) = delete;
    StereoBuffers& operator= (const StereoBuffers&) = delete;

    /** A realtime block of 32-bit samples over these buses. */
    Vst::ProcessData block (int32 numSamples, Vst::IParameterChanges* inputChanges)
    {
        // Sets only the fields that a 32-bit realtime block over one input and one output bus
        // needs; the caller adds outputParameterChanges where it wants them. The result points
        // into this object, so it must not outlive it.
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

    std::vector<float> channels[4]; // input left, input right, output left, output right
    float* inChannels[2] {};
    float* outChannels[2] {};
    Vst::AudioBusBuffers inBus {};
    Vst::AudioBusBuffers outBus {};
};

//==============================================================================
// The module file

struct Module
{
   #if SMTG_OS_WINDOWS
    // The handle stays null until load succeeds, and unload sets it back to null.
    HMODULE handle = nullptr;
   #else
    void* handle = nullptr;
   #endif

    std::string loadError;

    bool load (const std::string& path)
    {
       #if SMTG_OS_WINDOWS
        // With -1 as the length, the count includes the terminator. A failed conversion returns 0,
        // and max keeps the buffer at least one character long, so data() has somewhere to write.
        const auto length = MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
        std::wstring wide ((size_t) std::max (length, 1), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
        // The wide call lets a UTF-8 path with non-ASCII characters reach the loader unchanged.
        handle = LoadLibraryW (wide.c_str());

        // GetLastError is read straight after the failed call, before another call can overwrite
        // it.
        if (handle == nullptr)
            loadError = "LoadLibraryW failed with error " + std::to_string ((unsigned long) GetLastError());
       #else
        // RTLD_NOW resolves every undefined symbol at load, so a module that lacks one fails here
        // with dlerror's text rather than later during a call. RTLD_LOCAL keeps its symbols out of
        // the global namespace.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            loadError = dlerror();
       #endif

        return handle != nullptr;
    }

    // Returns null when the export is absent, and run checks each result before calling it.
    void* symbol (const char* name) const
    {
       #if SMTG_OS_WINDOWS
        return reinterpret_cast<void*> (GetProcAddress (handle, name));
       #else
        return dlsym (handle, name);
       #endif
    }

    // In run, unload is reached only after load has succeeded.
    void unload()
    {
       #if SMTG_OS_WINDOWS
        FreeLibrary (handle);
       #else
        dlclose (handle);
       #endif
        handle = nullptr;
    }
};

#if SMTG_OS_WINDOWS
 // Windows modules export InitDll and ExitDll without arguments. Elsewhere ModuleEntry takes the
 // module handle, which run passes as module.handle.
 constexpr const char* entryName = "InitDll";
 constexpr const char* exitName = "ExitDll";
 using EntryFunction = bool (*)();
#else
 constexpr const char* entryName = "ModuleEntry";
 constexpr const char* exitName = "ModuleExit";
 using EntryFunction = bool (*) (void*);
#endif

using ExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (PLUGIN_API*)();

//==============================================================================
struct Options
{
    std::string modulePath;
    std::map<int, double> parameterSettings;   // parameter index -> normalised value
    // By default there are 64 blocks of 256 frames at 48 kHz: 16384 frames, about 0.34 seconds of
    // audio.
    int blocks = 64;
    int blockSize = 256;
    double sampleRate = 48000.0;
    std::string editorFolder;                 // empty: the editor is not opened
    // Each width is one resize step of an editor session, and each step keeps the height the view
    // reports at that moment.
    std::vector<int> editorWidths { 250, 720 };
    // Each session creates, attaches, resizes and removes a fresh view, so repeated sessions test
    // whether closing a view leaves anything behind.
    int editorSessions = 3;
    double editorContentScale = 0.0; // 0: the host does not call setContentScaleFactor
    bool editorContentScaleBeforeAttached = false;
};

// Returns the arguments without the program name, as UTF-8 strings.
std::vector<std::string> commandLineArguments (int argc, char** argv)
{
    std::vector<std::string> args;

   #if SMTG_OS_WINDOWS
    // The wide command line keeps paths outside the ANSI code page intact.
    (void) argc;
    (void) argv;
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
        {
            // As in Module::load, the length counts the terminator and max keeps the buffer at
            // least one character long. The resize to strlen then drops the terminator, so the
            // string holds only the text.
            const auto length = WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string narrow ((size_t) std::max (length, 1), '\0');
            WideCharToMultiByte (CP_UTF8, 0, wide[i], -1, narrow.data(), length, nullptr, nullptr);
            narrow.resize (std::strlen (narrow.c_str()));
            args.push_back (narrow);
        }

        // The array from CommandLineToArgvW is one block and is freed with a single LocalFree.
        LocalFree (wide);
    }
   #else
    // Elsewhere argv is taken as the system passes it.
    for (int i = 1; i < argc; ++i)
        args.emplace_back (argv[i]);
   #endif

    return args;
}

// Reads the arguments in one pass. An option that needs a value but comes last matches no branch,
// and because it starts with "--" it is reported as an unexpected argument. Returns true only if
// error is still empty after the checks that follow the loop.
bool parseOptions (const std::vector<std::string>& args, Options& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto hasValue = i + 1 < args.size();

        if (arg == "--set" && hasValue)
        {
            // The value must be of the form <index>=<value> with both parts present.
            const auto& setting = args[++i];
            const auto equals = setting.find ('=');
            char* end = nullptr;

            if (equals == std::string::npos)
            {
                error = "--set expects <index>=<value>, got '" + setting + "'";
                return false;
            }

            // strtol's end must land exactly on the '=': "3=0.5" passes, while "3x=0.5" stops at
            // 'x' and is refused. The value must lie in 0..1, and the index must not be negative,
            // which lets process check only the upper bound.
            const auto index = std::strtol (setting.c_str(), &end, 10);
            const auto value = std::strtod (setting.c_str() + equals + 1, nullptr);

            if (end != setting.c_str() + equals || index < 0 || value < 0.0 || value > 1.0)
            {
                error = "--set expects a parameter index and a value in 0..1, got '" + setting + "'";
                return false;
            }

            // A later --set for the same index replaces an earlier one, and the map keeps the
            // settings in index order.
            options.parameterSettings[(int) index] = value;
        }
        else if (arg == "--blocks" && hasValue)
        {
            // atoi gives 0 for text that is not a number, and the range check after the loop
            // rejects that.
            options.blocks = std::atoi (args[++i].c_str());
        }
        else if (arg == "--block-size" && hasValue)
        {
            options.blockSize = std::atoi (args[++i].c_str());
        }
        else if (arg == "--editor" && hasValue)
        {
            options.editorFolder = args[++i];
        }
        else if (arg == "--editor-widths" && hasValue)
        {
            // The list replaces the default widths rather than adding to them.
            options.editorWidths.clear();
            const auto& list = args[++i];

            // Splits on commas, and each piece must be 1..4096. "250,720" gives 250 and then 720,
            // and ends with start at 8, past the length of 7. An empty list or a trailing comma
            // yields an empty piece, which atoi reads as 0 and which is refused.
            for (size_t start = 0; start <= list.size();)
            {
                const auto comma = std::min (list.find (',', start), list.size());
                const auto width = std::atoi (list.substr (start, comma - start).c_str());

                if (width < 1 || width > 4096)
                {
                    error = "--editor-widths expects widths between 1 and 4096 separated by commas, got '" + list + "'";
                    return false;
                }

                options.editorWidths.push_back (width);
                start = comma + 1;
            }
        }
        else if (arg == "--editor-sessions" && hasValue)
        {
            // A non-numeric count becomes 0 and is refused by the 1..100 check below.
            options.editorSessions = std::atoi (args[++i].c_str());
        }
        else if (arg == "--editor-content-scale" && hasValue)
        {
            options.editorContentScale = std::strtod (args[++i].c_str(), nullptr);

            // The range is written negated so that NaN, which fails every comparison, is refused
            // too.
            if (! (options.editorContentScale >= 0.25 && options.editorContentScale <= 8.0))
            {
                error = "--editor-content-scale expects a factor between 0.25 and 8, got '" + args[i] + "'";
                return false;
            }
        }
        else if (arg == "--editor-content-scale-before-attached")
        {
            options.editorContentScaleBeforeAttached = true;
        }
        else if (options.modulePath.empty() && arg.rfind ("--", 0) != 0)
        {
            // The first argument not starting with "--" is the module. A second one has modulePath
            // already set and falls through to the error below.
            options.modulePath = arg;
        }
        else
        {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
    }

    // Only the first failing check is reported. The editor check exists only in builds other than
    // Windows, where no window can be opened.
    if (options.modulePath.empty())
        error = "usage: veltrane_vst3_probe <module file> [--set <index>=<value>]... [--blocks N] [--block-size N]";
    else if (options.blocks < 1 || options.blockSize < 1 || options.blockSize > 8192)
        error = "--blocks must be at least 1 and --block-size between 1 and 8192";
    else if (options.editorSessions < 1 || options.editorSessions > 100)
        error = "--editor-sessions must be between 1 and 100";
   #if ! SMTG_OS_WINDOWS
    else if (! options.editorFolder.empty())
        error = "--editor opens the view in a Win32 window: only the Windows build has it";
   #endif

    return error.empty();
}

// Returns the interface only on kResultOk. By the COM convention the object adds a reference for
// the pointer it returns, so callers release what they get from here.
template <typename Interface>
Interface* queryInterfaceOf (FUnknown* object, const TUID iid)
{
    void* obj = nullptr;

    if (object != nullptr && object->queryInterface (iid, &obj) == kResultOk)
        return static_cast<Interface*> (obj);

    return nullptr;
}

template <typename Info>
void writeClassInfo (Json& json, const Info& info)
{
    // Works for both PClassInfo and PClassInfo2, which carry these same fields. The ID is given
    // both in word order and as raw bytes, so both reports can be compared either way.
    json.value ("cid", canonicalClassId (info.cid))
        .value ("cidBytes", hex (info.cid, sizeof (TUID)))
        .value ("cardinality", (long long) info.cardinality)
        .value ("category", fromFixed (info.category, sizeof (info.category)))
        .value ("name", fromFixed (info.name, sizeof (info.name)));
}

//==============================================================================
/** Everything the probe does with one module; steps append to the report and a step that
    fails marks the run as failed.
*/
class Probe
{
public:
    // The options are copied in and the report is held by reference. main's Json outlives the
    // probe and is finished after run.
    Probe (Options optionsToUse, Json& jsonToUse) : options (std::move (optionsToUse)), json (jsonToUse) {}

    bool run()
    {
        // Reports "windows-x86_64" or "windows-x86" by pointer size and "native" otherwise, so
        // that the two reports can be told apart.
        json.value ("platform", SMTG_OS_WINDOWS ? (sizeof (void*) == 8 ? "windows-x86_64" : "windows-x86") : "native");
        json.value ("module", options.modulePath);

        if (! module.load (options.modulePath))
        {
            fail ("load", module.loadError);
            return false;
        }

        // A missing symbol comes back null, and all three are reported before anything is called.
        auto entry = reinterpret_cast<EntryFunction> (module.symbol (entryName));
        auto exit = reinterpret_cast<ExitFunction> (module.symbol (exitName));
        auto getFactory = reinterpret_cast<GetFactoryFunction> (module.symbol ("GetPluginFactory"));

        json.beginObject ("entryPoints")
            .value (entryName, entry != nullptr)
            .value (exitName, exit != nullptr)
            .value ("GetPluginFactory", getFactory != nullptr)
            .endObject();

        // Without all three, nothing in the module is called and it is unloaded at once.
        if (entry == nullptr || exit == nullptr || getFactory == nullptr)
        {
            fail ("entryPoints", "the module lacks an entry point");
            module.unload();
            return false;
        }

       #if SMTG_OS_WINDOWS
        // Only the native entry function gets the module handle; the Windows one takes no
        // argument.
        const bool entered = entry();
       #else
        const bool entered = entry (module.handle);
       #endif
        json.value ("entryResult", entered);

        // A false entry result is recorded, yet the factory is still asked for, so the report
        // shows how far the module gets.
        if (! entered)
            fail ("entry", std::string (entryName) + " returned false");

        // The factory pointer carries a reference, and the count returned by release is reported
        // to show what the module still holds.
        if (auto* factory = getFactory())
        {
            runFactory (*factory);
            json.value ("factoryReleaseCount", (long long) factory->release());
        }
        else
        {
            fail ("factory", "GetPluginFactory returned null");
        }

        // The exit function is called whether or not a factory came back, so every entry call is
        // paired with an exit call before unloading.
        const bool exited = exit();
        json.value ("exitResult", exited);

        if (! exited)
            fail ("exit", std::string (exitName) + " returned false");

        module.unload();
        // The run succeeds only when no step called fail; result codes that were only reported do
        // not count.
        return failures.empty();
    }

    void writeFailures()
    {
        // main calls this after run, so the array lists every failure, including those from steps
        // after the first one.
        json.beginArray ("failures");

        for (const auto& f : failures)
            json.beginObject().value ("step", f.first).value ("message", f.second).endObject();

        json.endArray();
    }

private:
    void fail (const std::string& step, const std::string& message)
    {
        // Failures are kept in the order they happened, as step name and message.
        failures.emplace_back (step, message);
    }

    void runFactory (IPluginFactory& factory)
    {
        // Zero-initialised, so fields the call leaves alone print as empty strings and as a flags
        // value of 0.
        PFactoryInfo factoryInfo {};
        const auto infoResult = factory.getFactoryInfo (&factoryInfo);

        json.beginObject ("factory")
            .value ("result", resultName (infoResult))
            .value ("vendor", fromFixed (factoryInfo.vendor, sizeof (factoryInfo.vendor)))
            .value ("url", fromFixed (factoryInfo.url, sizeof (factoryInfo.url)))
            .value ("email", fromFixed (factoryInfo.email, sizeof (factoryInfo.email)))
            .value ("flags", (long long) factoryInfo.flags)
            .endObject();

        // Both optional interfaces are queried up front, and each reference obtained is released
        // at the end of runFactory.
        auto* factory2 = queryInterfaceOf<IPluginFactory2> (&factory, IPluginFactory2_iid);
        auto* factory3 = queryInterfaceOf<IPluginFactory3> (&factory, IPluginFactory3_iid);

        json.value ("factory2", factory2 != nullptr).value ("factory3", factory3 != nullptr);

        // Only IPluginFactory3 has setHostContext, so older factories skip this step.
        if (factory3 != nullptr)
            json.value ("setHostContextResult", resultName (factory3->setHostContext (&hostApplication)));

        const auto classCount = factory.countClasses();
        json.beginArray ("classes");

        for (int32 i = 0; i < classCount; ++i)
        {
            json.beginObject();
            json.value ("index", (long long) i);

            PClassInfo2 info2 {};
            PClassInfo info {};

            // Extended info is preferred and the plain info is the fallback. A class with neither
            // is reported as a failure and left out of classes, so it is never created.
            if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == kResultOk)
            {
                writeClassInfo (json, info2);
                json.value ("classFlags", (long long) info2.classFlags)
                    .value ("subCategories", fromFixed (info2.subCategories, sizeof (info2.subCategories)))
                    .value ("vendor", fromFixed (info2.vendor, sizeof (info2.vendor)))
                    .value ("version", fromFixed (info2.version, sizeof (info2.version)))
                    .value ("sdkVersion", fromFixed (info2.sdkVersion, sizeof (info2.sdkVersion)));
                // The category and ID are kept so the instances can be created after the class
                // list is written; the TUID array is copied with memcpy because arrays cannot be
                // assigned.
                classes.push_back ({ fromFixed (info2.category, sizeof (info2.category)), {} });
                std::memcpy (classes.back().cid, info2.cid, sizeof (TUID));
            }
            else if (factory.getClassInfo (i, &info) == kResultOk)
            {
                writeClassInfo (json, info);
                classes.push_back ({ fromFixed (info.category, sizeof (info.category)), {} });
                std::memcpy (classes.back().cid, info.cid, sizeof (TUID));
            }
            else
            {
                fail ("classInfo", "class " + std::to_string (i) + " has no class info");
            }

            PClassInfoW infoW {};

            // When IPluginFactory3 provides it, the UTF-16 info is added to the same class entry;
            // subCategories there is char8 and goes through fromFixed.
            if (factory3 != nullptr && factory3->getClassInfoUnicode (i, &infoW) == kResultOk)
            {
                json.beginObject ("unicode")
                    .value ("cid", canonicalClassId (infoW.cid))
                    .value ("name", toUtf8 (infoW.name, sizeof (infoW.name) / sizeof (infoW.name[0])))
                    .value ("vendor", toUtf8 (infoW.vendor, sizeof (infoW.vendor) / sizeof (infoW.vendor[0])))
                    .value ("version", toUtf8 (infoW.version, sizeof (infoW.version) / sizeof (infoW.version[0])))
                    .value ("sdkVersion", toUtf8 (infoW.sdkVersion, sizeof (infoW.sdkVersion) / sizeof (infoW.sdkVersion[0])))
                    .value ("subCategories", fromFixed (infoW.subCategories, sizeof (infoW.subCategories)))
                    .endObject();
            }

            json.endObject();
        }

        json.endArray();

        // Audio module classes are created first and compatibility classes after them, both after
        // the class array is closed, so their objects land after "classes" in the report.
        for (const auto& c : classes)
            if (c.category == kVstAudioEffectClass)
                runComponent (factory, c.cid);

        for (const auto& c : classes)
            if (c.category == "Plugin Compatibility Class")
                runCompatibility (factory, c.cid);

        if (factory2 != nullptr) factory2->release();
        if (factory3 != nullptr) factory3->release();
    }

    void runCompatibility (IPluginFactory& factory, const TUID cid)
    {
        // The class is created with pluginCompatibilityIid, and whatever bytes it writes go into
        // the report as one string, without being parsed.
        json.beginObject ("compatibility");
        void* obj = nullptr;
        const auto created = factory.createInstance (cid, pluginCompatibilityIid, &obj);
        json.value ("createResult", resultName (created));

        if (created == kResultOk && obj != nullptr)
        {
            auto* compatibility = static_cast<IPluginCompatibility*> (obj);
            MemoryStream stream;
            const auto result = compatibility->getCompatibilityJSON (&stream);
            json.value ("result", resultName (result))
                .value ("json", std::string (stream.data.begin(), stream.data.end()));
            // The instance obtained from createInstance carries a reference, which is given back
            // here.
            compatibility->release();
        }
        else
        {
            fail ("compatibility", "the compatibility class could not be created");
        }

        json.endObject();
    }

    void runComponent (IPluginFactory& factory, const TUID cid)
    {
        // The steps run in order: create, initialize, controller ID, buses, controller,
        // connections, state, parameters, processing and the optional editor. Teardown then runs
        // in reverse.
        json.beginObject ("component");

        void* obj = nullptr;
        const auto created = factory.createInstance (cid, Vst::IComponent_iid, &obj);
        json.value ("createResult", resultName (created));

        if (created != kResultOk || obj == nullptr)
        {
            fail ("component", "the audio module class could not be created");
            json.endObject();
            return;
        }

        auto* component = static_cast<Vst::IComponent*> (obj);
        const auto initialised = component->initialize (&hostApplication);
        json.value ("initializeResult", resultName (initialised));

        // A failed initialize is recorded, but the later steps still run so their results appear
        // in the report.
        if (initialised != kResultOk)
            fail ("component", "IComponent::initialize failed");

        TUID controllerCid {};
        const auto controllerCidResult = component->getControllerClassId (controllerCid);
        json.value ("controllerCid", canonicalClassId (controllerCid))
            .value ("controllerCidResult", resultName (controllerCidResult));

        writeBuses (*component);

        Vst::IEditController* controller = nullptr;

        // The controller is created only when the component names its class.
        if (controllerCidResult == kResultOk)
        {
            obj = nullptr;

            if (factory.createInstance (controllerCid, Vst::IEditController_iid, &obj) == kResultOk && obj != nullptr)
                controller = static_cast<Vst::IEditController*> (obj);
        }

        json.value ("controllerCreated", controller != nullptr);

        Vst::IConnectionPoint* componentConnection = nullptr;
        Vst::IConnectionPoint* controllerConnection = nullptr;

        if (controller != nullptr)
        {
            json.value ("controllerInitializeResult", resultName (controller->initialize (&hostApplication)));
            json.value ("setComponentHandlerResult", resultName (controller->setComponentHandler (&componentHandler)));

            // The connection points are queried only when there is a controller. Connecting both
            // ways gives each side a pointer to the other.
            componentConnection = queryInterfaceOf<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
            controllerConnection = queryInterfaceOf<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);

            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                json.value ("connectComponentResult", resultName (componentConnection->connect (controllerConnection)))
                    .value ("connectControllerResult", resultName (controllerConnection->connect (componentConnection)));
            }

            // A host hands the component's state to the controller before using it.
            MemoryStream state;
            // getState writes from position 0, and stateBytes is the stream's size afterwards.
            const auto getStateResult = component->getState (&state);
            state.rewind();
            json.value ("getStateResult", resultName (getStateResult))
                .value ("stateBytes", (long long) state.data.size())
                .value ("setComponentStateResult", resultName (controller->setComponentState (&state)));

            // writeParameters fills parameterIds, which process needs in order to turn --set
            // indices into IDs, so it must run before processing.
            writeParameters (*controller);
        }
        else
        {
            fail ("controller", "the controller class could not be created");
        }

        // Processing needs IAudioProcessor. The editor runs after process, while this reference is
        // still held, and the reference is released only after both.
        if (auto* processor = queryInterfaceOf<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid))
        {
            process (*component, *processor);

           #if SMTG_OS_WINDOWS
            if (! options.editorFolder.empty() && controller != nullptr)
                runEditor (*component, *processor, *controller);
           #endif

            processor->release();
        }
        else
        {
            fail ("processor", "the component has no IAudioProcessor");
        }

        // Disconnected in both directions before either object is terminated, mirroring the two
        // connect calls.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        if (componentConnection != nullptr) componentConnection->release();
        if (controllerConnection != nullptr) controllerConnection->release();

        // The controller is terminated and released before the component, the reverse of the order
        // they were created in.
        if (controller != nullptr)
        {
            json.value ("controllerTerminateResult", resultName (controller->terminate()));
            controller->release();
        }

        const auto terminated = component->terminate();
        json.value ("terminateResult", resultName (terminated));

        if (terminated != kResultOk)
            fail ("component", "IComponent::terminate failed");

        // Released last: the reference from createInstance kept the component alive through every
        // step above.
        component->release();
        json.endObject();
    }

    void writeBuses (Vst::IComponent& component)
    {
        json.beginObject ("buses");

        // Inputs first, then outputs, each as an array of audio buses; event buses are only
        // counted.
        const std::pair<const char*, Vst::BusDirection> directions[] { { "audioInputs", Vst::kInput },
                                                                       { "audioOutputs", Vst::kOutput } };

        for (const auto& direction : directions)
        {
            json.beginArray (direction.first);
            const auto count = component.getBusCount (Vst::kAudio, direction.second);

            for (int32 i = 0; i < count; ++i)
            {
                Vst::BusInfo info {};

                // A bus whose info cannot be read is skipped without a failure, so an array may
                // hold fewer entries than getBusCount returned.
                if (component.getBusInfo (Vst::kAudio, direction.second, i, info) != kResultOk)
                    continue;

                json.beginObject()
                    .value ("name", toUtf8 (info.name, sizeof (info.name) / sizeof (info.name[0])))
                    .value ("channelCount", (long long) info.channelCount)
                    .value ("busType", (long long) info.busType)
                    .value ("flags", (long long) info.flags)
                    .endObject();
            }

            json.endArray();
        }

        json.value ("eventInputs", (long long) component.getBusCount (Vst::kEvent, Vst::kInput))
            .value ("eventOutputs", (long long) component.getBusCount (Vst::kEvent, Vst::kOutput));
        json.endObject();
    }

    void writeParameters (Vst::IEditController& controller)
    {
        const auto count = controller.getParameterCount();
        json.value ("parameterCount", (long long) count);
        json.beginArray ("parameters");

        for (int32 i = 0; i < count; ++i)
        {
            Vst::ParameterInfo info {};

            if (controller.getParameterInfo (i, info) != kResultOk)
            {
                fail ("parameters", "no info for parameter " + std::to_string (i));
                continue;
            }

            // Only parameters whose info was read are recorded, in order, so parameterIds is
            // indexed by position among those.
            parameterIds.push_back (info.id);

            Vst::String128 defaultText {};
            // The result is not checked: defaultText starts zeroed, so a failed call leaves an
            // empty string.
            controller.getParamStringByValue (info.id, info.defaultNormalizedValue, defaultText);

            json.beginObject()
                .value ("index", (long long) i)
                .value ("id", (long long) info.id)
                .value ("title", toUtf8 (info.title, 128))
                .value ("shortTitle", toUtf8 (info.shortTitle, 128))
                .value ("units", toUtf8 (info.units, 128))
                .value ("stepCount", (long long) info.stepCount)
                .value ("default", info.defaultNormalizedValue)
                .value ("current", controller.getParamNormalized (info.id))
                .value ("defaultText", toUtf8 (defaultText, 128))
                .value ("unitId", (long long) info.unitId)
                .value ("flags", (long long) info.flags)
                .endObject();
        }

        json.endArray();
    }

    void process (Vst::IComponent& component, Vst::IAudioProcessor& processor)
    {
        json.beginObject ("processing");

        // One stereo arrangement for the single input bus and one for the single output bus,
        // matching StereoBuffers.
        Vst::SpeakerArrangement inputs[] { Vst::SpeakerArr::kStereo };
        Vst::SpeakerArrangement outputs[] { Vst::SpeakerArr::kStereo };
        const auto arrangementResult = processor.setBusArrangements (inputs, 1, outputs, 1);

        // Hosts switch on the buses they use; the main buses are the only ones used here.
        const auto activateInputResult = component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
        const auto activateOutputResult = component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        // The setup mirrors the blocks that follow: realtime, 32-bit, at most blockSize samples,
        // at the options' sample rate.
        Vst::ProcessSetup setup {};
        setup.processMode = Vst::kRealtime;
        setup.symbolicSampleSize = Vst::kSample32;
        setup.maxSamplesPerBlock = options.blockSize;
        setup.sampleRate = options.sampleRate;

        // setupProcessing runs while the component is inactive, then setActive, then
        // setProcessing. The latency is read between activation and the start of processing, and
        // again after all blocks.
        const auto canProcess32 = processor.canProcessSampleSize (Vst::kSample32);
        const auto setupResult = processor.setupProcessing (setup);
        const auto activeResult = component.setActive (true);
        const auto latencyAfterActivate = processor.getLatencySamples();
        const auto processingResult = processor.setProcessing (true);

        json.value ("sampleRate", options.sampleRate)
            .value ("blockSize", options.blockSize)
            .value ("blocks", options.blocks)
            .value ("setBusArrangementsResult", resultName (arrangementResult))
            .value ("activateInputResult", resultName (activateInputResult))
            .value ("activateOutputResult", resultName (activateOutputResult))
            .value ("canProcessSample32", resultName (canProcess32))
            .value ("setupProcessingResult", resultName (setupResult))
            .value ("setActiveResult", resultName (activeResult))
            .value ("setProcessingResult", resultName (processingResult))
            .value ("latencyAfterActivate", (long long) latencyAfterActivate);

        // Only these two results count as failures; the others are only reported.
        if (setupResult != kResultOk || activeResult != kResultOk)
            fail ("processing", "setupProcessing or setActive failed");

        const auto blockSize = (size_t) options.blockSize;
        StereoBuffers buffers (blockSize);
        // The four names are references to the vectors inside buffers, so filling them fills the
        // buses.
        auto& [inLeft, inRight, outLeft, outRight] = buffers.channels;

        // Settings by parameter index, applied at the start of the first block.
        ParameterChanges firstBlockChanges, noChanges, outputChanges;
        json.beginArray ("settings");

        for (const auto& setting : options.parameterSettings)
        {
            // parseOptions has already refused negative indices, so only the upper bound is
            // checked: with 12 parameters, index 12 is unknown.
            const auto known = setting.first < (int) parameterIds.size();
            json.beginObject().value ("index", setting.first).value ("value", setting.second).value ("known", known).endObject();

            if (! known)
            {
                fail ("settings", "there is no parameter " + std::to_string (setting.first));
                continue;
            }

            int32 queueIndex = 0, pointIndex = 0;

            // One point at offset 0, so the value applies from the first sample. If the 256-queue
            // limit has been reached, no queue comes back and the setting is not sent.
            if (auto* queue = firstBlockChanges.addParameterData (parameterIds[(size_t) setting.first], queueIndex))
                queue->addPoint (0, setting.second, pointIndex);
        }

        json.endArray();

        double sumSquares[2] {}, inputSumSquares[2] {}, peak[2] {};
        long long nonFinite = 0;
        int failedBlocks = 0;
        // Taken before the blocks, so the report counts only the restarts asked for while
        // processing.
        const int restartsBefore = componentHandler.restarts;
        const double pi = 3.14159265358979323846;
        long long frame = 0;

        for (int block = 0; block < options.blocks; ++block)
        {
            // frame keeps counting across blocks, so the tones go on without a phase jump: 1 kHz
            // at 0.5 on the left, 250 Hz at 0.25 on the right. The outputs are zeroed first, so a
            // module that writes nothing yields silence.
            for (size_t i = 0; i < blockSize; ++i, ++frame)
            {
                const auto t = (double) frame / options.sampleRate;
                inLeft[i] = (float) (0.5 * std::sin (2.0 * pi * 1000.0 * t));
                inRight[i] = (float) (0.25 * std::sin (2.0 * pi * 250.0 * t));
                outLeft[i] = outRight[i] = 0.0f;
            }

            // Only the first block carries the settings. outputChanges is shared by every block
            // and never cleared, so whatever the module adds to it builds up over the run.
            auto data = buffers.block (options.blockSize, block == 0 ? &firstBlockChanges : &noChanges);
            data.outputParameterChanges = &outputChanges;

            // A block that fails is counted, and its output is still measured.
            if (processor.process (data) != kResultOk)
                ++failedBlocks;

            for (size_t i = 0; i < blockSize; ++i)
            {
                const float outs[] { outLeft[i], outRight[i] };
                const float ins[] { inLeft[i], inRight[i] };

                for (int c = 0; c < 2; ++c)
                {
                    // A non-finite output sample is counted and left out of the sums and the peak.
                    // The input sample at the same place is skipped too, so both RMS values use
                    // the same samples and divide by all frames.
                    if (! std::isfinite (outs[c]))
                    {
                        ++nonFinite;
                        continue;
                    }

                    sumSquares[c] += (double) outs[c] * outs[c];
                    inputSumSquares[c] += (double) ins[c] * ins[c];
                    peak[c] = std::max (peak[c], (double) std::abs (outs[c]));
                }
            }
        }

        // By default this is 64 * 256 = 16384 frames. An unchanged input measures close to 0.5 /
        // √2 ≈ 0.354 on the left and 0.177 on the right.
        const auto frames = (double) options.blocks * (double) options.blockSize;
        json.value ("failedBlocks", failedBlocks)
            .value ("nonFiniteSamples", nonFinite)
            .value ("latencyAfterProcessing", (long long) processor.getLatencySamples())
            .value ("tailSamples", (long long) processor.getTailSamples())
            .value ("restartFlags", (long long) componentHandler.restartFlags)
            .value ("restartsWhileProcessing", componentHandler.restarts - restartsBefore)
            .beginObject ("input")
                .value ("rmsLeft", std::sqrt (inputSumSquares[0] / frames))
                .value ("rmsRight", std::sqrt (inputSumSquares[1] / frames))
            .endObject()
            .beginObject ("output")
                .value ("rmsLeft", std::sqrt (sumSquares[0] / frames))
                .value ("rmsRight", std::sqrt (sumSquares[1] / frames))
                .value ("peakLeft", peak[0])
                .value ("peakRight", peak[1]);

        // A stretch of the waveform itself, from the last block.
        for (const auto& channel : { std::make_pair ("lastBlockLeft", &outLeft), std::make_pair ("lastBlockRight", &outRight) })
        {
            json.beginArray (channel.first);

            // At most the first 64 samples of the last block's output per channel.
            for (size_t i = 0; i < std::min<size_t> (blockSize, 64); ++i)
                json.value (nullptr, (double) (*channel.second)[i]);

            json.endArray();
        }

        json.endObject();

        if (failedBlocks > 0)
            fail ("processing", std::to_string (failedBlocks) + " blocks failed");

        // Processing is switched off before deactivation, and the buses are switched off last, the
        // reverse of setup.
        json.value ("setProcessingOffResult", resultName (processor.setProcessing (false)))
            .value ("setInactiveResult", resultName (component.setActive (false)))
            .value ("deactivateInputResult", resultName (component.activateBus (Vst::kAudio, Vst::kInput, 0, false)))
            .value ("deactivateOutputResult", resultName (component.activateBus (Vst::kAudio, Vst::kOutput, 0, false)));
        json.endObject();
    }


   #if SMTG_OS_WINDOWS
    //==============================================================================
    // The editor, as a Windows host opens it

    /** Plays a test signal (two tones over a little noise) through the component in real
        time on a thread of its own, as a host's audio thread does while the editor is open.
    */
    class AudioPlayer final
    {
    public:
        // Runs a second activation with the same setup after process has deactivated the
        // component, so the editor sees live audio.
        AudioPlayer (Vst::IComponent& c, Vst::IAudioProcessor& p, const Options& o)
            : component (c), processor (p), options (o)
        {
            Vst::ProcessSetup setup {};
            setup.processMode = Vst::kRealtime;
            setup.symbolicSampleSize = Vst::kSample32;
            setup.maxSamplesPerBlock = options.blockSize;
            setup.sampleRate = options.sampleRate;

            // && stops at the first call that fails and skips the rest, and started is true only
            // when every step succeeded.
            started = processor.setupProcessing (setup) == kResultOk
                      && component.activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
                      && component.activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk
                      && component.setActive (true) == kResultOk
                      && processor.setProcessing (true) == kResultOk;

            // The thread starts last in the constructor body, after every member it reads,
            // keepPlaying included, has been constructed.
            if (started)
                thread = std::thread ([this] { play(); });
        }

        // The thread is stopped and joined before processing is switched off, so process is never
        // called on a deactivated component. The switching-off calls run even when started is
        // false.
        ~AudioPlayer()
        {
            keepPlaying = false;

            if (thread.joinable())
                thread.join();

            processor.setProcessing (false);
            component.setActive (false);
            component.activateBus (Vst::kAudio, Vst::kInput, 0, false);
            component.activateBus (Vst::kAudio, Vst::kOutput, 0, false);
        }

        bool started = false;
        // Atomic because the player's thread increments them while runEditor reads them.
        std::atomic<long long> blocksPlayed { 0 };
        std::atomic<long long> blocksFailed { 0 };

    private:
        void play()
        {
            const auto blockSize = (size_t) options.blockSize;
            StereoBuffers buffers (blockSize);
            auto& [inLeft, inRight, outLeft, outRight] = buffers.channels;

            ParameterChanges noChanges;
            const double pi = 3.14159265358979323846;
            // One block's duration: 256 frames at 48 kHz give about 5.33 ms.
            const auto blockTime = std::chrono::duration<double> ((double) blockSize / options.sampleRate);
            auto due = std::chrono::steady_clock::now();
            // The noise state, seeded the same way every run, so each run plays the same input.
            uint32 noise = 12345;
            long long frame = 0;

            while (keepPlaying)
            {
                for (size_t i = 0; i < blockSize; ++i, ++frame)
                {
                    const auto t = (double) frame / options.sampleRate;
                    // The state wraps in 32 bits. noise >> 8 keeps the top 24 bits, and dividing
                    // by 2^24 gives [0, 1), so n lies in [-0.05, 0.05). Both channels get the same
                    // n, and their samples stay within ±0.35.
                    noise = noise * 1664525u + 1013904223u;
                    const auto n = 0.1 * ((double) (noise >> 8) / (double) (1u << 24) - 0.5);
                    inLeft[i] = (float) (0.3 * std::sin (2.0 * pi * 1000.0 * t) + n);
                    inRight[i] = (float) (0.3 * std::sin (2.0 * pi * 250.0 * t) + n);
                }

                // Only the inputs are refilled; the output buffers are not cleared between blocks
                // here.
                auto data = buffers.block (options.blockSize, &noChanges);

                if (processor.process (data) != kResultOk)
                    ++blocksFailed;

                ++blocksPlayed;
                // The deadline moves forward by whole blocks from the start, not from now, so the
                // time spent in process does not add up. After a late block sleep_until returns at
                // once, and the following blocks catch up.
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
                std::this_thread::sleep_until (due);
            }
        }

        Vst::IComponent& component;
        Vst::IAudioProcessor& processor;
        const Options& options;
        // Cleared by the destructor and checked once per block, so the thread finishes the block
        // it is in before it stops.
        std::atomic<bool> keepPlaying { true };
        std::thread thread;
    };

    static std::wstring widen (const std::string& text)
    {
        // Same conversion as Module::load, and the resize drops the terminator so the string holds
        // only the text.
        const auto length = MultiByteToWideChar (CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
        std::wstring wide ((size_t) std::max (length, 1), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
        wide.resize (wcslen (wide.c_str()));
        return wide;
    }

    void writeSize (const char* key, long width, long height)
    {
        // A size is written as a two-element array, [width, height].
        json.beginArray (key).value (nullptr, (long long) width).value (nullptr, (long long) height).endArray();
    }

    /** Where the view, the window and the view's own window stand after a step, and the
        window's picture when one is wanted.
    */
    void writeEditorState (IPlugView& view, veltrane::probe::EditorWindow& window, const std::string& picture)
    {
        // Zeroed, so a failed getSize prints as 0 by 0.
        ViewRect viewRect {};
        const auto getSizeResult = view.getSize (&viewRect);
        const auto client = window.getClientSize();
        const auto child = window.getFirstChildSize();

        json.value ("getSizeResult", resultName (getSizeResult));
        writeSize ("viewSize", viewRect.getWidth(), viewRect.getHeight());
        writeSize ("windowClientSize", client.cx, client.cy);
        writeSize ("viewWindowSize", child.cx, child.cy);

        // Only named steps grab the window's pixels, which happens only in the first session.
        if (picture.empty())
            return;

        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        const auto grabbed = window.grab (pixels, width, height);
        // The folder and file name are joined with a backslash, as the Windows build expects.
        const auto path = options.editorFolder + "\\" + picture;
        const auto written = grabbed && veltrane::probe::EditorWindow::writeBitmap (widen (path), pixels, width, height);

        // An empty string marks a step whose picture was not saved.
        json.value ("picture", written ? picture : std::string());

        if (! written)
            fail ("editor", "the window's pixels could not be " + std::string (grabbed ? "written to " + path : "read"));
    }

    void runEditor (Vst::IComponent& component, Vst::IAudioProcessor& processor, Vst::IEditController& controller)
    {
        json.beginObject ("editor");
        // The count before the sessions is compared with the count after each one, to show whether
        // closing a view leaves windows behind.
        const auto windowsBefore = veltrane::probe::EditorWindow::countTopLevelWindowsOfThisProcess();
        json.value ("topLevelWindowsBefore", windowsBefore);

        // The player lives until runEditor returns, so audio keeps playing through every session
        // and stops only after the block counts have been read below.
        AudioPlayer player (component, processor, options);
        json.value ("audioStarted", player.started);

        if (! player.started)
            fail ("editor", "the audio could not be started for the editor");

        json.beginArray ("sessions");

        for (int session = 0; session < options.editorSessions; ++session)
        {
            json.beginObject().value ("session", session);
            // Pictures are taken only in the first session; the later sessions check that the view
            // can be opened again.
            runEditorSession (controller, session, session == 0);
            json.value ("topLevelWindowsAfterClose", veltrane::probe::EditorWindow::countTopLevelWindowsOfThisProcess());
            json.endObject();
        }

        json.endArray();
        json.value ("audioBlocksPlayed", player.blocksPlayed.load())
            .value ("audioBlocksFailed", player.blocksFailed.load());
        json.endObject();
    }

    /** Tells the view the content scale of the options, as a Windows host tells it its
        screen's scale or its own zoom.
    */
    void setContentScale (IPlugView& view)
    {
        // The reference from queryInterfaceOf is released after the call. Without the interface, a
        // failure is recorded and no factor is given.
        auto* scaleSupport = queryInterfaceOf<IPlugViewContentScaleSupport> (&view, IPlugViewContentScaleSupport_iid);
        json.value ("contentScaleSupported", scaleSupport != nullptr);

        if (scaleSupport == nullptr)
        {
            fail ("editor", "the view has no IPlugViewContentScaleSupport");
            return;
        }

        // ScaleFactor is a float, so the option's double is narrowed: 1.5 stays exactly 1.5.
        const auto factor = (IPlugViewContentScaleSupport::ScaleFactor) options.editorContentScale;
        json.value ("setContentScaleFactorResult", resultName (scaleSupport->setContentScaleFactor (factor)));
        scaleSupport->release();
    }

    void runEditorSession (Vst::IEditController& controller, int session, bool withPictures)
    {
        // Each session asks the controller for a fresh view and releases it at the end.
        auto* view = controller.createView (Vst::ViewType::kEditor);
        json.value ("viewCreated", view != nullptr);

        if (view == nullptr)
        {
            fail ("editor", "createView (\"editor\") returned no view");
            return;
        }

        // Compared with kResultTrue before attaching; any other answer ends the session.
        const auto hwndSupported = view->isPlatformTypeSupported (kPlatformTypeHWND);
        json.value ("isPlatformTypeSupportedHWND", resultName (hwndSupported))
            .value ("canResize", resultName (view->canResize()));

        // Given before getSize, so the window is created at the size the view reports for that
        // scale.
        if (options.editorContentScale > 0.0 && options.editorContentScaleBeforeAttached)
            setContentScale (*view);

        ViewRect asked {};
        json.value ("initialGetSizeResult", resultName (view->getSize (&asked)));
        writeSize ("initialSize", asked.getWidth(), asked.getHeight());

        // Session 0, step 2 gives "editor-0-2.bmp". Later sessions get an empty name, which skips
        // grabbing.
        const auto pictureName = [session, withPictures] (int step)
        {
            return withPictures ? "editor-" + std::to_string (session) + "-" + std::to_string (step) + ".bmp" : std::string();
        };

        {
            // At least 1 by 1, even if the view reported a size of zero.
            veltrane::probe::EditorWindow window (std::max (1, asked.getWidth()), std::max (1, asked.getHeight()));
            json.value ("windowOpened", window.isOpen());

            // Either failure ends the session before setFrame, so the view never gets a frame. The
            // view is released here, and the window closes as the scope exits.
            if (! window.isOpen() || hwndSupported != kResultTrue)
            {
                fail ("editor", window.isOpen() ? "the view does not take an HWND" : "the host window could not be created");
                view->release();
                return;
            }

            // Declared after the window, so it is destroyed first.
            PlugFrame frame;
            frame.window = &window;
            json.value ("setFrameResult", resultName (view->setFrame (&frame)));

            // The window's handle is passed as the HWND parent that the view attaches into.
            const auto attached = view->attached (window.getHandle(), kPlatformTypeHWND);
            json.value ("attachedResult", resultName (attached));

            // A failed attach is recorded, and the resize steps still run so their results appear
            // in the report.
            if (attached != kResultOk)
                fail ("editor", "attached failed");

            // Given after attached, the view may answer by calling the frame's resizeView, which
            // frameResizeRequests then counts.
            if (options.editorContentScale > 0.0 && ! options.editorContentScaleBeforeAttached)
                setContentScale (*view);

            // Long enough for the meters to read the audio and the first repaints to land.
            veltrane::probe::EditorWindow::pumpMessages (withPictures ? 1500 : 300);
            // The initial state is step 0, and the resize steps follow as 1, 2 and so on.
            json.beginArray ("steps");
            json.beginObject().value ("request", "initial");
            writeEditorState (*view, window, pictureName (0));
            json.endObject();

            for (size_t i = 0; i < options.editorWidths.size(); ++i)
            {
                // Each step keeps the height the view reports at that moment and asks only for the
                // next width.
                ViewRect current {};
                view->getSize (&current);
                ViewRect rect (0, 0, options.editorWidths[i], current.getHeight());

                json.beginObject();
                writeSize ("request", rect.getWidth(), rect.getHeight());
                // checkSizeConstraint may change rect in place. The window and onSize then get the
                // constrained size, and the report shows both the request and the result.
                json.value ("checkSizeConstraintResult", resultName (view->checkSizeConstraint (&rect)));
                writeSize ("constrained", rect.getWidth(), rect.getHeight());
                json.value ("windowResized", window.setClientSize (rect.getWidth(), rect.getHeight()));
                json.value ("onSizeResult", resultName (view->onSize (&rect)));
                veltrane::probe::EditorWindow::pumpMessages (withPictures ? 600 : 150);
                writeEditorState (*view, window, pictureName ((int) i + 1));
                json.endObject();
            }

            json.endArray();

            // removed and setFrame (nullptr) run while the window and the frame still exist.
            // childWindowsAfterRemoved shows whether the view took its own window away.
            const auto removed = view->removed();
            json.value ("removedResult", resultName (removed))
                .value ("childWindowsAfterRemoved", window.countChildWindows())
                .value ("setFrameNullResult", resultName (view->setFrame (nullptr)))
                .value ("frameResizeRequests", frame.resizeRequests);
            writeSize ("frameLastResizeRequest", frame.lastRequest.getWidth(), frame.lastRequest.getHeight());

            if (removed != kResultOk)
                fail ("editor", "removed failed");
        }

        // The window and the frame have been destroyed at the end of the scope above. Messages are
        // pumped once more before the view is released.
        veltrane::probe::EditorWindow::pumpMessages (100);
        // The count returned by release shows whether the module still holds the view.
        json.value ("viewReleaseCount", (long long) view->release());
    }
   #endif

    // A class kept from the class list for the instances created after it: its category chooses
    // runComponent or runCompatibility.
    struct ClassEntry
    {
        std::string category;
        TUID cid;
    };

    // A copy of the options, so the probe does not depend on main's Options staying alive.
    Options options;
    Json& json;
    Module module;
    HostApplication hostApplication;
    ComponentHandler componentHandler;
    // Filled by runFactory in class-index order, without the classes that had no info.
    std::vector<ClassEntry> classes;
    // The IDs of the parameters, in the order their info was read; process turns --set indices
    // into IDs through it.
    std::vector<Vst::ParamID> parameterIds;
    // Pairs of step name and message, written out by writeFailures.
    std::vector<std::pair<std::string, std::string>> failures;
};

} // namespace

int main (int argc, char** argv)
{
   #if SMTG_OS_WINDOWS
    // Errors from a module being loaded must not open dialogs under an unattended run.
    SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
   #endif

    Options options;
    std::string error;

    // Bad arguments exit with 2, which is distinct from 1 for a failed run, and print no JSON.
    if (! parseOptions (commandLineArguments (argc, argv), options, error))
    {
        std::fprintf (stderr, "%s\n", error.c_str());
        return 2;
    }

    Json json;
    // The root object is opened before the probe runs, so every value run adds lands inside it.
    json.beginObject();
    Probe probe (options, json);
    const auto ok = probe.run();
    // The failures and "ok" come last, after everything the run reported.
    probe.writeFailures();
    json.value ("ok", ok);
    json.endObject();

    // The report is printed as one line and flushed, so it is complete on stdout before the
    // process exits.
    std::printf ("%s\n", json.str().c_str());
    std::fflush (stdout);
    return ok ? 0 : 1;
}
