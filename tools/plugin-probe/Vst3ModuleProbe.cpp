// Every step the VST3 probe takes with one module file, from its entry function to its exit
// function, each reported: see Vst3ModuleProbe.h.

#include "Vst3ModuleProbe.h"

#include "Vst3AudioCheck.h"
#include "Vst3Description.h"
#include "Vst3Text.h"

#if SMTG_OS_WINDOWS
#    include "Vst3EditorSession.h"
#endif

#include <pluginterfaces/base/smartpointer.h>
#include <public.sdk/source/common/memorystream.h>

#include <cstring>

using namespace Steinberg;

namespace veltrane::probe
{

namespace
{
#if SMTG_OS_WINDOWS
    // Windows entry and exit names. The entry function there takes no argument.
    constexpr const char* entryName = "InitDll";
    constexpr const char* exitName = "ExitDll";
    using EntryFunction = bool (*)();
#else
    // On other platforms the entry function receives the module's handle.
    constexpr const char* entryName = "ModuleEntry";
    constexpr const char* exitName = "ModuleExit";
    using EntryFunction = bool (*) (void*);
#endif

    using ExitFunction = bool (*)();
    using GetFactoryFunction = IPluginFactory*(PLUGIN_API*) ();

    // Works with both PClassInfo and PClassInfo2, which share these members. The cid is written
    // twice: once in canonical form and once as its raw bytes.
    template <typename Info>
    void writeClassInfo (Json& json, const Info& info)
    {
        json.value ("cid", canonicalClassId (info.cid))
            .value ("cidBytes", hex (info.cid, sizeof (TUID)))
            .value ("cardinality", (long long) info.cardinality)
            .value ("category", fromFixed (info.category, sizeof (info.category)))
            .value ("name", fromFixed (info.name, sizeof (info.name)));
    }
} // namespace

// Owns a moved copy of the options. json refers to the report's own Json.
Vst3ModuleProbe::Vst3ModuleProbe (Vst3Options optionsToUse, Report& reportToUse)
    : options (std::move (optionsToUse))
    , report (reportToUse)
    , json (reportToUse.json)
{
}

// Load, resolve the three exports, call entry, probe the factory, call exit, unload. Once all
// three exports exist, exit and unload run even when entry returns false or no factory comes back.
bool Vst3ModuleProbe::run()
{
    // SMTG_OS_WINDOWS is 0 or 1, so it can serve as the condition. On Windows, the pointer size
    // picks the 64-bit or 32-bit label.
    json.value ("platform", SMTG_OS_WINDOWS ? (sizeof (void*) == 8 ? "windows-x86_64" : "windows-x86") : "native");
    json.value ("module", options.modulePath);

    // A module that cannot load ends the run, with only the platform and path recorded before the
    // failure.
    if (! module.load (options.modulePath))
    {
        report.fail ("load", module.getError());
        return false;
    }

    // All three symbols are resolved before any is called, so the report shows every missing one
    // at once.
    auto entry = reinterpret_cast<EntryFunction> (module.symbol (entryName));
    auto exit = reinterpret_cast<ExitFunction> (module.symbol (exitName));
    auto getFactory = reinterpret_cast<GetFactoryFunction> (module.symbol ("GetPluginFactory"));

    json.beginObject ("entryPoints")
        .value (entryName, entry != nullptr)
        .value (exitName, exit != nullptr)
        .value ("GetPluginFactory", getFactory != nullptr)
        .endObject();

    // A module missing any export is unloaded without calling any of them.
    if (entry == nullptr || exit == nullptr || getFactory == nullptr)
    {
        report.fail ("entryPoints", "the module lacks an entry point");
        module.unload();
        return false;
    }

#if SMTG_OS_WINDOWS
    const bool entered = entry();
#else
    const bool entered = entry (module.getHandle());
#endif
    json.value ("entryResult", entered);

    if (! entered)
        report.fail ("entry", std::string (entryName) + " returned false");

    // The factory from GetPluginFactory is released after every class has been probed. The count
    // left after that release is recorded.
    if (auto* factory = getFactory())
    {
        runFactory (*factory);
        json.value ("factoryReleaseCount", (long long) factory->release());
    }
    else
    {
        report.fail ("factory", "GetPluginFactory returned null");
    }

    // exit runs after the factory is released and before the module is unloaded.
    const bool exited = exit();
    json.value ("exitResult", exited);

    if (! exited)
        report.fail ("exit", std::string (exitName) + " returned false");

    module.unload();
    // The result covers every failure recorded on the report, including those from nested steps
    // such as the component, audio and editor checks.
    return report.failures.empty();
}

void Vst3ModuleProbe::runFactory (IPluginFactory& factory)
{
    // Zero-initialised, so a failing getFactoryInfo yields empty strings and zero flags.
    PFactoryInfo factoryInfo {};
    const auto infoResult = factory.getFactoryInfo (&factoryInfo);

    json.beginObject ("factory")
        .value ("result", resultName (infoResult))
        .value ("vendor", fromFixed (factoryInfo.vendor, sizeof (factoryInfo.vendor)))
        .value ("url", fromFixed (factoryInfo.url, sizeof (factoryInfo.url)))
        .value ("email", fromFixed (factoryInfo.email, sizeof (factoryInfo.email)))
        .value ("flags", (long long) factoryInfo.flags)
        .endObject();

    // Each successful query adds a reference, and both are released at the end of this function.
    auto* factory2 = queryInterfaceOf<IPluginFactory2> (&factory, IPluginFactory2_iid);
    auto* factory3 = queryInterfaceOf<IPluginFactory3> (&factory, IPluginFactory3_iid);

    json.value ("factory2", factory2 != nullptr).value ("factory3", factory3 != nullptr);

    // The host context is offered only through IPluginFactory3, before any class is instantiated.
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

        // Prefers PClassInfo2 and falls back to PClassInfo. A class is remembered for the later
        // steps only when one of the two succeeded.
        if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == kResultOk)
        {
            writeClassInfo (json, info2);
            json.value ("classFlags", (long long) info2.classFlags)
                .value ("subCategories", fromFixed (info2.subCategories, sizeof (info2.subCategories)))
                .value ("vendor", fromFixed (info2.vendor, sizeof (info2.vendor)))
                .value ("version", fromFixed (info2.version, sizeof (info2.version)))
                .value ("sdkVersion", fromFixed (info2.sdkVersion, sizeof (info2.sdkVersion)));
            // Keeps the category as text, then copies the cid byte for byte into the record just
            // added.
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
            report.fail ("classInfo", "class " + std::to_string (i) + " has no class info");
        }

        PClassInfoW infoW {};

        // Unicode info, when present, is written in addition, in its own "unicode" object inside
        // the same class entry.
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

    // Classes are instantiated only after the whole list has been written: all audio-effect
    // classes first, then compatibility classes. Each match writes its own "component" object.
    for (const auto& c : classes)
        if (c.category == kVstAudioEffectClass)
            runComponent (factory, c.cid);

    // Matched by category text alone.
    for (const auto& c : classes)
        if (c.category == "Plugin Compatibility Class")
            runCompatibility (factory, c.cid);

    if (factory2 != nullptr)
        factory2->release();
    if (factory3 != nullptr)
        factory3->release();
}

void Vst3ModuleProbe::runCompatibility (IPluginFactory& factory, const TUID cid)
{
    json.beginObject ("compatibility");
    void* obj = nullptr;
    // Asked for directly under the compatibility IID. The returned pointer is treated as that
    // interface and released after use.
    const auto created = factory.createInstance (cid, pluginCompatibilityIid, &obj);
    json.value ("createResult", resultName (created));

    if (created == kResultOk && obj != nullptr)
    {
        auto* compatibility = static_cast<IPluginCompatibility*> (obj);
        // owned adopts the new stream's reference without adding one, so the stream is freed when
        // stream leaves scope.
        const auto stream = owned (new MemoryStream());
        const auto result = compatibility->getCompatibilityJSON (stream);
        json.value ("result", resultName (result))
            .value ("json", std::string (stream->getData(), (size_t) stream->getSize()));
        compatibility->release();
    }
    else
    {
        report.fail ("compatibility", "the compatibility class could not be created");
    }

    json.endObject();
}

void Vst3ModuleProbe::runComponent (IPluginFactory& factory, const TUID cid)
{
    json.beginObject ("component");

    void* obj = nullptr;
    const auto created = factory.createInstance (cid, Vst::IComponent_iid, &obj);
    json.value ("createResult", resultName (created));

    if (created != kResultOk || obj == nullptr)
    {
        report.fail ("component", "the audio module class could not be created");
        json.endObject();
        return;
    }

    auto* component = static_cast<Vst::IComponent*> (obj);
    // A failed initialize is recorded, but the remaining steps still run on the component.
    const auto initialised = component->initialize (&hostApplication);
    json.value ("initializeResult", resultName (initialised));

    if (initialised != kResultOk)
        report.fail ("component", "IComponent::initialize failed");

    // Zeroed, so a failing getControllerClassId reports a zero class id.
    TUID controllerCid {};
    const auto controllerCidResult = component->getControllerClassId (controllerCid);
    json.value ("controllerCid", canonicalClassId (controllerCid))
        .value ("controllerCidResult", resultName (controllerCidResult));

    Vst3Description::writeBuses (json, *component);

    Vst::IEditController* controller = nullptr;

    // A controller is created only when the component names its class. It comes from the same
    // factory.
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
        // The controller is initialised and given the handler before the connection and the
        // component's state.
        json.value ("controllerInitializeResult", resultName (controller->initialize (&hostApplication)));
        json.value ("setComponentHandlerResult", resultName (controller->setComponentHandler (&componentHandler)));

        componentConnection = queryInterfaceOf<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerConnection = queryInterfaceOf<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);

        // Connected both ways, and only when both sides are connection points. Otherwise no
        // connection is made, and nothing is recorded as failed.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            json.value ("connectComponentResult", resultName (componentConnection->connect (controllerConnection)))
                .value ("connectControllerResult", resultName (controllerConnection->connect (componentConnection)));
        }

        // A host hands the component's state to the controller before using it.
        const auto state = owned (new MemoryStream());
        const auto getStateResult = component->getState (state);
        // Rewound so that setComponentState reads the state from its first byte.
        state->seek (0, IBStream::kIBSeekSet, nullptr);
        json.value ("getStateResult", resultName (getStateResult))
            .value ("stateBytes", (long long) state->getSize())
            .value ("setComponentStateResult", resultName (controller->setComponentState (state)));

        // Kept as a member. It stays empty when no controller exists and is handed to the audio
        // check.
        parameterIds = Vst3Description::writeParameters (json, report, *controller);
    }
    else
    {
        report.fail ("controller", "the controller class could not be created");
    }

    // The processor reference from the query is released after both checks.
    if (auto* processor = queryInterfaceOf<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid))
    {
        // The audio check always runs first. The editor session follows only on Windows, when an
        // editor folder is given and a controller exists.
        Vst3AudioCheck (options, report, componentHandler).run (*component, *processor, parameterIds);

#if SMTG_OS_WINDOWS
        if (! options.editorFolder.empty() && controller != nullptr)
            Vst3EditorSession (options, report).run (*component, *processor, *controller);
#endif

        processor->release();
    }
    else
    {
        report.fail ("processor", "the component has no IAudioProcessor");
    }

    // Teardown runs in reverse of setup: disconnect both ways, release both connection references,
    // terminate and release the controller, and terminate the component last.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    if (componentConnection != nullptr)
        componentConnection->release();
    if (controllerConnection != nullptr)
        controllerConnection->release();

    if (controller != nullptr)
    {
        json.value ("controllerTerminateResult", resultName (controller->terminate()));
        controller->release();
    }

    // The component is terminated after the controller, so the controller never outlives an
    // initialised component.
    const auto terminated = component->terminate();
    json.value ("terminateResult", resultName (terminated));

    if (terminated != kResultOk)
        report.fail ("component", "IComponent::terminate failed");

    component->release();
    json.endObject();
}

} // namespace veltrane::probe
