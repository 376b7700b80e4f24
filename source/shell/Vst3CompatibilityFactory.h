// The VST3 module's factory as hosts see it: JUCE's factory followed by a compatibility class
// that says which older classes this module replaces.

#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>

namespace veltrane
{

/**
    The module's VST3 factory as hosts see it: the framework's factory with its audio module
    and controller classes, followed by a "Plugin Compatibility Class" whose object describes
    which older classes this module replaces (none: an empty JSON array).

    Every call about the framework's classes is passed straight on to the framework's factory.
*/
class Vst3CompatibilityFactory final : public Steinberg::IPluginFactory3
{
public:
    /** Wraps the framework's factory; takes over the caller's reference to it. With
        addCompatibilityClass false (a framework that publishes that class itself) the wrapper
        only checks the hosts' arguments before passing them on.
    */
    Vst3CompatibilityFactory (Steinberg::IPluginFactory* frameworkFactory, bool addCompatibilityClass);
    virtual ~Vst3CompatibilityFactory();

    /** Returns the module's factory, creating it around the framework's on the first call or
        after the host released the last one; the caller owns one reference. Safe to call from
        several threads, also while another releases the last reference.
    */
    static Steinberg::IPluginFactory* getInstance (Steinberg::IPluginFactory*(PLUGIN_API* createFrameworkFactory)(),
                                                   bool addCompatibilityClass = true);

    /** The class ID of the compatibility class, in the platform's byte order. */
    static void getCompatibilityClassId (Steinberg::TUID destination);

    /** The JSON text the compatibility object writes: the classes this module replaces, known
        from the processor's type, so that answering creates no processor.
    */
    static const char* getCompatibilityJson();

    //==============================================================================
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString interfaceId, void** obj) override;
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

private:
    bool isCompatibilityIndex (Steinberg::int32 index);
    bool isClassIndex (Steinberg::int32 index);
    Steinberg::int32 countFrameworkClasses();

    const bool addsCompatibilityClass;
    std::atomic<Steinberg::uint32> refCount { 1 };
    Steinberg::IPluginFactory* inner = nullptr;
    Steinberg::IPluginFactory2* inner2 = nullptr;
    Steinberg::IPluginFactory3* inner3 = nullptr;
};

} // namespace veltrane
