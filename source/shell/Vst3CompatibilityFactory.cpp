// The VST3 factory that passes JUCE's classes on and adds the compatibility class and its
// object: see Vst3CompatibilityFactory.h.

#include "shell/Vst3CompatibilityFactory.h"
#include "shell/PluginEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <cstring>
#include <mutex>

namespace veltrane
{

using namespace Steinberg;

namespace
{
    constexpr const char* compatibilityCategory = "Plugin Compatibility Class";

    /** The interface a host queries on the compatibility class's object. */
    class IPluginCompatibility : public FUnknown
    {
    public:
        /** Writes the UTF-8 JSON description of the classes this module replaces. */
        virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;

        static const FUID iid;
    };

    const FUID IPluginCompatibility::iid (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

    const FUID compatibilityClassId (0xABCDEF01, 0xC0DEF00D,
                                     (uint32) JucePlugin_ManufacturerCode,
                                     (uint32) JucePlugin_PluginCode);

    /** The object behind the compatibility class. */
    class CompatibilityObject final : public IPluginCompatibility
    {
    public:
        tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
        {
            if (stream == nullptr)
                return kInvalidArgument;

            const auto* json = Vst3CompatibilityFactory::getCompatibilityJson();
            int32 written = 0;
            return stream->write (const_cast<char*> (json), (int32) std::strlen (json), &written);
        }

        tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
        {
            if (obj == nullptr)
                return kInvalidArgument;

            if (FUnknownPrivate::iidEqual (queried, IPluginCompatibility::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
            {
                addRef();
                *obj = static_cast<IPluginCompatibility*> (this);
                return kResultOk;
            }

            *obj = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override { return ++refCount; }

        uint32 PLUGIN_API release() override
        {
            const auto remaining = --refCount;

            if (remaining == 0)
                delete this;

            return remaining;
        }

    private:
        std::atomic<uint32> refCount { 1 };
    };

    /** The factory getInstance() hands out, and the lock under which it is handed out and
        withdrawn: a host thread that takes the published factory never meets one that another
        thread's release is deleting.
    */
    std::mutex publishedFactoryLock;
    Vst3CompatibilityFactory* publishedFactory = nullptr;

    template <typename Info>
    void fillCommonInfo (Info& info)
    {
        compatibilityClassId.toTUID (info.cid);
        info.cardinality = PClassInfo::kManyInstances;
        std::strncpy (info.category, compatibilityCategory, PClassInfo::kCategorySize - 1);
    }
} // namespace

//==============================================================================
Vst3CompatibilityFactory::Vst3CompatibilityFactory (IPluginFactory* frameworkFactory, bool addCompatibilityClass)
    : addsCompatibilityClass (addCompatibilityClass)
    , inner (frameworkFactory)
{
    if (inner != nullptr)
    {
        void* queried = nullptr;

        if (inner->queryInterface (IPluginFactory2::iid, &queried) == kResultOk)
            inner2 = static_cast<IPluginFactory2*> (queried);

        queried = nullptr;

        if (inner->queryInterface (IPluginFactory3::iid, &queried) == kResultOk)
            inner3 = static_cast<IPluginFactory3*> (queried);
    }
}

Vst3CompatibilityFactory::~Vst3CompatibilityFactory()
{
    if (inner3 != nullptr)
        inner3->release();
    if (inner2 != nullptr)
        inner2->release();
    if (inner != nullptr)
        inner->release();
}

IPluginFactory* Vst3CompatibilityFactory::getInstance (IPluginFactory*(PLUGIN_API* createFrameworkFactory)(),
                                                       bool addCompatibilityClass)
{
    const std::lock_guard<std::mutex> lock (publishedFactoryLock);

    // Under the lock the published factory still has a reference, its last release being
    // blocked on this lock until it is withdrawn.
    if (publishedFactory != nullptr)
    {
        publishedFactory->addRef();
        return publishedFactory;
    }

    publishedFactory = new Vst3CompatibilityFactory (createFrameworkFactory(), addCompatibilityClass);
    return publishedFactory;
}

void Vst3CompatibilityFactory::getCompatibilityClassId (TUID destination)
{
    compatibilityClassId.toTUID (destination);
}

const char* Vst3CompatibilityFactory::getCompatibilityJson()
{
    // The classes an earlier version published that this module replaces would come from the
    // processor's VST3 client extensions. The product's processor has none, which its type
    // tells without creating one (and so without the GUI library on a host's scanning thread):
    // it replaces nothing.
    static_assert (! processorHasVst3ClientExtensions,
                   "the processor has VST3 client extensions: ask an instance for the classes it replaces");
    return "[]";
}

//==============================================================================
tresult PLUGIN_API Vst3CompatibilityFactory::queryInterface (const TUID queriedIid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    if (FUnknownPrivate::iidEqual (queriedIid, IPluginFactory3::iid) && inner3 != nullptr)
        *obj = static_cast<IPluginFactory3*> (this);
    else if (FUnknownPrivate::iidEqual (queriedIid, IPluginFactory2::iid) && inner2 != nullptr)
        *obj = static_cast<IPluginFactory2*> (this);
    else if (FUnknownPrivate::iidEqual (queriedIid, IPluginFactory::iid) || FUnknownPrivate::iidEqual (queriedIid, FUnknown::iid))
        *obj = static_cast<IPluginFactory*> (this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }

    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3CompatibilityFactory::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API Vst3CompatibilityFactory::release()
{
    uint32 remaining = 0;

    {
        // The last reference goes and the factory is withdrawn in one step, so getInstance()
        // either hands it out before (and it lives on) or finds it withdrawn.
        const std::lock_guard<std::mutex> lock (publishedFactoryLock);
        remaining = --refCount;

        if (remaining == 0 && publishedFactory == this)
            publishedFactory = nullptr;
    }

    if (remaining == 0)
        delete this;

    return remaining;
}

//==============================================================================
int32 Vst3CompatibilityFactory::countFrameworkClasses()
{
    return inner != nullptr ? inner->countClasses() : 0;
}

bool Vst3CompatibilityFactory::isCompatibilityIndex (int32 index)
{
    return addsCompatibilityClass && index == countFrameworkClasses();
}

bool Vst3CompatibilityFactory::isClassIndex (int32 index)
{
    // The framework's own factory reads its class table without checking the index: a host
    // asking for a class that does not exist gets an error here instead.
    return index >= 0 && index < countClasses();
}

tresult PLUGIN_API Vst3CompatibilityFactory::getFactoryInfo (PFactoryInfo* info)
{
    return inner != nullptr ? inner->getFactoryInfo (info) : kInternalError;
}

int32 PLUGIN_API Vst3CompatibilityFactory::countClasses()
{
    return countFrameworkClasses() + (addsCompatibilityClass ? 1 : 0);
}

tresult PLUGIN_API Vst3CompatibilityFactory::getClassInfo (int32 index, PClassInfo* info)
{
    if (info == nullptr || ! isClassIndex (index))
        return kInvalidArgument;

    if (! isCompatibilityIndex (index))
        return inner->getClassInfo (index, info);

    *info = {};
    fillCommonInfo (*info);
    std::strncpy (info->name, JucePlugin_Name, PClassInfo::kNameSize - 1);
    return kResultOk;
}

tresult PLUGIN_API Vst3CompatibilityFactory::getClassInfo2 (int32 index, PClassInfo2* info)
{
    if (info == nullptr || inner2 == nullptr || ! isClassIndex (index))
        return kInvalidArgument;

    if (! isCompatibilityIndex (index))
        return inner2->getClassInfo2 (index, info);

    *info = {};
    fillCommonInfo (*info);
    std::strncpy (info->name, JucePlugin_Name, PClassInfo::kNameSize - 1);
    std::strncpy (info->vendor, JucePlugin_Manufacturer, PClassInfo2::kVendorSize - 1);
    std::strncpy (info->version, JucePlugin_VersionString, PClassInfo2::kVersionSize - 1);
    std::strncpy (info->sdkVersion, kVstVersionString, PClassInfo2::kVersionSize - 1);
    return kResultOk;
}

tresult PLUGIN_API Vst3CompatibilityFactory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
    if (info == nullptr || inner3 == nullptr || ! isClassIndex (index))
        return kInvalidArgument;

    if (! isCompatibilityIndex (index))
        return inner3->getClassInfoUnicode (index, info);

    PClassInfo2 ascii;
    const auto result = getClassInfo2 (index, &ascii);

    if (result == kResultOk)
    {
        *info = {};
        info->fromAscii (ascii);
    }

    return result;
}

tresult PLUGIN_API Vst3CompatibilityFactory::createInstance (FIDString cid, FIDString interfaceId, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    *obj = nullptr;

    if (cid == nullptr || interfaceId == nullptr)
        return kInvalidArgument;

    if (addsCompatibilityClass && FUnknownPrivate::iidEqual (cid, compatibilityClassId.toTUID()))
    {
        auto* object = new CompatibilityObject();
        const auto result = object->queryInterface (interfaceId, obj);
        object->release();
        return result;
    }

    return inner != nullptr ? inner->createInstance (cid, interfaceId, obj) : kInternalError;
}

tresult PLUGIN_API Vst3CompatibilityFactory::setHostContext (FUnknown* context)
{
    return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
}

} // namespace veltrane
