// The built VST3 module as hosts meet it: through its VST3 factory, the way a host scans it,
// and through JUCE's own VST3 hosting.

#include "support/HostedPlugin.h"
#include "support/MessagePump.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace veltrane::test
{
/** The interface of the "Plugin Compatibility Class" object, by its published ID. It lives
    outside the anonymous namespace so the compiler cannot assume nothing implements it.
*/
class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
};
} // namespace veltrane::test

namespace
{

using namespace Steinberg;
using veltrane::test::IPluginCompatibility;

const FUID pluginCompatibilityIid (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

constexpr const char* productName = "Tavrel Veltrane EQ";
constexpr juce::uint32 pluginCode = 0x49783367;       // "Ix3g"
constexpr juce::uint32 manufacturerCode = 0x5a61766b; // "Zavk"

using Uid = std::array<unsigned char, 16>;

std::string toHex (const unsigned char* bytes)
{
    std::string text;
    char pair[3];

    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (pair, sizeof (pair), "%02X", bytes[i]);
        text += pair;
    }

    return text;
}

/** The audio module's (letters V, S, T) or the controller's (V, S, E) class ID, derived from
    the plug-in code and the first nine characters of the name, as a VST3 module that can
    replace its VST2 version derives it. Returns the 32 hex digits in the byte order of this
    platform (big-endian words outside Windows).
*/
std::string expectedVst2CompatibleUid (char lastLetter, const char* name)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%06X%08X", ('V' << 16) | ('S' << 8) | lastLetter, pluginCode);
    std::string uid (text);

    for (size_t i = 0; i < 9; ++i)
    {
        auto c = (unsigned char) (i < std::strlen (name) ? name[i] : 0);

        if (c >= 'A' && c <= 'Z')
            c = (unsigned char) (c + 'a' - 'A');

        std::snprintf (text, sizeof (text), "%02X", c);
        uid += text;
    }

    return uid;
}

std::string expectedCompatibilityUid()
{
    char text[40];
    std::snprintf (text, sizeof (text), "%08X%08X%08X%08X", 0xABCDEF01u, 0xC0DEF00Du, manufacturerCode, pluginCode);
    return text;
}

//==============================================================================
/** A growing in-memory stream, enough for the compatibility object to write into. */
class MemoryStream final : public IBStream
{
public:
    tresult PLUGIN_API read (void*, int32, int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;

        return kResultFalse;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        text.append (static_cast<const char*> (buffer), (size_t) numBytes);

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) text.size();
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::string text;
};

//==============================================================================
/** Opens the module's shared object and its factory as a VST3 host on Linux does. */
class ModuleFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto binary = veltrane::test::getBuiltVst3Bundle()
                                .getChildFile ("Contents/x86_64-linux")
                                .getChildFile (juce::String (productName) + ".so");
        ASSERT_TRUE (binary.existsAsFile()) << binary.getFullPathName();

        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        using EntryFunction = bool (*) (void*);
        auto* entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
        ASSERT_NE (entry, nullptr);
        ASSERT_TRUE (entry (handle));

        using FactoryFunction = IPluginFactory* (*) ();
        auto* getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);

        factory = getFactory();
        ASSERT_NE (factory, nullptr);

        void* queried = nullptr;
        ASSERT_EQ (factory->queryInterface (IPluginFactory2::iid, &queried), kResultOk);
        factory2 = static_cast<IPluginFactory2*> (queried);
    }

    void TearDown() override
    {
        if (factory2 != nullptr)
            factory2->release();

        if (factory != nullptr)
            factory->release();

        if (handle != nullptr)
        {
            if (auto* moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                moduleExit();

            dlclose (handle);
        }
    }

    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
    IPluginFactory2* factory2 = nullptr;
};

TEST_F (ModuleFactoryTest, FactoryCarriesTheVendorIdentity)
{
    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Tavrel");
    EXPECT_STREQ (info.url, "https://www.tavrel.com");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
}

TEST_F (ModuleFactoryTest, PublishesThreeClassesWithTheirIdentities)
{
    struct ExpectedClass
    {
        const char* category;
        const char* subCategories;
        std::string uid;
    };

    const ExpectedClass expected[] {
        { "Audio Module Class", "Fx|EQ", expectedVst2CompatibleUid ('T', productName) },
        { "Component Controller Class", "Fx|EQ", expectedVst2CompatibleUid ('E', productName) },
        { "Plugin Compatibility Class", "", expectedCompatibilityUid() },
    };

    ASSERT_EQ (factory->countClasses(), 3);

    for (int32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);

        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, productName);
        EXPECT_STREQ (info.subCategories, expected[i].subCategories);
        EXPECT_STREQ (info.vendor, "Tavrel");
        EXPECT_STREQ (info.version, "1.0.0");
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (toHex (reinterpret_cast<const unsigned char*> (info.cid)), expected[i].uid);

        PClassInfo plain {};
        ASSERT_EQ (factory->getClassInfo (i, &plain), kResultOk);
        EXPECT_EQ (std::memcmp (plain.cid, info.cid, sizeof (TUID)), 0);
        EXPECT_STREQ (plain.category, expected[i].category);
    }
}

TEST_F (ModuleFactoryTest, ComponentAndControllerIdsDifferOnlyInTheirLetter)
{
    PClassInfo component {}, controller {};
    ASSERT_EQ (factory->getClassInfo (0, &component), kResultOk);
    ASSERT_EQ (factory->getClassInfo (1, &controller), kResultOk);

    const auto componentHex = toHex (reinterpret_cast<const unsigned char*> (component.cid));
    const auto controllerHex = toHex (reinterpret_cast<const unsigned char*> (controller.cid));

    // "VST" and "VSE" differ in their last byte only; the plug-in code and the name follow.
    EXPECT_EQ (componentHex.substr (0, 4), controllerHex.substr (0, 4));
    EXPECT_NE (componentHex.substr (4, 2), controllerHex.substr (4, 2));
    EXPECT_EQ (componentHex.substr (6), controllerHex.substr (6));
}

/** Calls across the module boundary the way a host does: through the interface's virtual
    table. The module's object has its own type information, which the sanitizer's vptr check
    cannot match, so that check is off here, as in JUCE's own VST3 hosting.
*/
#if defined(__clang__) || defined(__GNUC__)
__attribute__ ((no_sanitize ("vptr")))
#endif
std::string
askForCompatibilityJson (void* object)
{
    auto* compatibility = static_cast<IPluginCompatibility*> (object);
    MemoryStream stream;
    const auto result = compatibility->getCompatibilityJSON (&stream);
    compatibility->release();
    return result == kResultOk ? stream.text : "(failed)";
}

TEST_F (ModuleFactoryTest, CompatibilityClassDescribesAnEmptyList)
{
    PClassInfo info {};
    ASSERT_EQ (factory->getClassInfo (2, &info), kResultOk);

    void* object = nullptr;
    ASSERT_EQ (factory->createInstance (info.cid, pluginCompatibilityIid.toTUID(), &object), kResultOk);
    ASSERT_NE (object, nullptr);

    EXPECT_EQ (askForCompatibilityJson (object), "[]");
}

TEST_F (ModuleFactoryTest, RefusesOutOfRangeClassIndices)
{
    PClassInfo2 info {};
    EXPECT_NE (factory2->getClassInfo2 (3, &info), kResultOk);
    EXPECT_NE (factory2->getClassInfo2 (-1, &info), kResultOk);
}

//==============================================================================
TEST (HostedModuleTest, HostSeesTheIdentityBusesAndBypass)
{
    const auto description = veltrane::test::describeBuiltPlugin();
    EXPECT_EQ (description.name, productName);
    EXPECT_EQ (description.manufacturerName, "Tavrel");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    auto plugin = veltrane::test::loadBuiltPlugin (96000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->releaseResources(); // a host asks about layouts while the plug-in is inactive

    EXPECT_EQ (plugin->getName(), productName);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin->hasEditor());

    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");

    using Set = juce::AudioChannelSet;
    struct LayoutCase
    {
        Set in, out;
        bool supported;
    };

    for (const auto& c : { LayoutCase { Set::stereo(), Set::stereo(), true },
                           LayoutCase { Set::mono(), Set::mono(), true },
                           LayoutCase { Set::mono(), Set::stereo(), false },
                           LayoutCase { Set::stereo(), Set::mono(), false },
                           LayoutCase { Set::createLCR(), Set::createLCR(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (64), "Bypass");
}

TEST (HostedModuleTest, AudioPassesThroughUnchangedWithoutOversampling)
{
    // Above 70 kHz the product processes at the host rate, so there is no latency; with the
    // default settings every band is bypassed.
    auto plugin = veltrane::test::loadBuiltPlugin (96000.0, 512);
    ASSERT_NE (plugin, nullptr);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);

    for (int block = 0; block < 4; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) (block * 512 + i) * (float) (c + 1)));

        const auto input = buffer;
        plugin->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (buffer.getSample (c, i), input.getSample (c, i), 1.0e-6f) << "block " << block << " channel " << c << " sample " << i;
    }

    // The module reports the latency of the default rate until it is activated, and then that
    // it changed, which JUCE's hosting takes on the message thread.
    veltrane::test::pumpMessages (100);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    plugin->releaseResources();
}

} // namespace
