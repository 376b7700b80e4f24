// The LV2 UI of the built module as an embedding host runs it: the module loaded with dlopen,
// the plug-in and its UI made through the published descriptors, the UI put into a window of
// this process on the X display, its idle interface called as hosts call it, and a person's
// click sent through the X server.

#include "XWindowGrab.h"
#include "editor/FakePointer.h"
#include "framework/ExactlyEqualTavrel.h"
#include "shell/EditorPixels.h"
#include "shell/Lv2UridMap.h"
#include "support/MessagePump.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Xlib has to know about threads before anything in the process talks to the X server, and a
// bare X server needs the window-manager atoms before the first window looks them up.
const bool xlibPrepared = []
{
    veltrane::snapshot::prepareXlib();
    veltrane::snapshot::addWindowManagerAtoms();
    return true;
}();

/** What the UI asked of its host: port writes and window sizes. */
struct HostRecord
{
    struct Write
    {
        uint32_t port;
        float value;
    };

    std::vector<Write> writes;
    std::vector<std::pair<int, int>> sizes;

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& self = *static_cast<HostRecord*> (controller);

        // Control ports take plain floats (protocol 0); anything else is recorded as a NaN.
        auto value = std::numeric_limits<float>::quiet_NaN();

        if (protocol == 0 && size == sizeof (float))
            std::memcpy (&value, buffer, sizeof (float));

        self.writes.push_back ({ port, value });
    }

    bool wrote (uint32_t port, float value) const
    {
        return std::any_of (writes.begin(), writes.end(), [&] (const Write& w)
                            { return w.port == port && juce::exactlyEqual (w.value, value); });
    }
};

class Lv2UiTest : public ::testing::Test
{
protected:
    static constexpr uint32_t numPorts = 30;
    static constexpr uint32_t firstControl = 4;

    void SetUp() override
    {
        parent.setSize (720, 700);
        parent.setOpaque (true);
        parent.addToDesktop (0);
        parent.setVisible (true);
        veltrane::test::pumpMessages (100);

        module = dlopen ((juce::String (VELTRANE_TEST_LV2_BUNDLE) + "/veltrane-eq.so").toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << dlerror();

        const auto pluginEntry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (module, "lv2_descriptor"));
        const auto uiEntry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (module, "lv2ui_descriptor"));
        ASSERT_TRUE (pluginEntry != nullptr && uiEntry != nullptr);

        pluginDescriptor = pluginEntry (0);
        uiDescriptor = uiEntry (0);
        ASSERT_TRUE (pluginDescriptor != nullptr && uiDescriptor != nullptr);

        const LV2_Feature* pluginFeatures[] = { urids.getMapFeature(), nullptr };
        plugin = pluginDescriptor->instantiate (pluginDescriptor, 48000.0, VELTRANE_TEST_LV2_BUNDLE, pluginFeatures);
        ASSERT_NE (plugin, nullptr);

        ports.assign (numPorts, 0.0f);
        audio.setSize (4, 512);
        audio.clear();

        for (uint32_t port = 0; port < 4; ++port)
            pluginDescriptor->connect_port (plugin, port, audio.getWritePointer ((int) port));

        for (uint32_t port = 4; port < numPorts; ++port)
            pluginDescriptor->connect_port (plugin, port, &ports[port]);

        ports[numPorts - 2] = 1.0f; // enabled
        pluginDescriptor->activate (plugin);
    }

    void TearDown() override
    {
        closeUi();

        if (plugin != nullptr)
        {
            pluginDescriptor->deactivate (plugin);
            pluginDescriptor->cleanup (plugin);
        }

        parent.removeFromDesktop();

        if (module != nullptr)
            dlclose (module);
    }

    void openUi()
    {
        LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, plugin };
        LV2_Feature parentWindow { LV2_UI__parent, parent.getWindowHandle() };
        LV2_Feature resize { LV2_UI__resize, &resizeFeature };
        const LV2_Feature* features[] = { urids.getMapFeature(), &instanceAccess, &parentWindow, &resize, nullptr };

        ui = uiDescriptor->instantiate (uiDescriptor, "https://www.tavrel.com/plugins/veltrane-eq", VELTRANE_TEST_LV2_BUNDLE,
                                        &HostRecord::write, &record, &widget, features);

        idleInterface = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));
        uiResize = static_cast<const LV2UI_Resize*> (uiDescriptor->extension_data (LV2_UI__resize));
    }

    void closeUi()
    {
        if (ui != nullptr)
            uiDescriptor->cleanup (ui);

        ui = nullptr;
    }

    /** Lets both the UI (through its idle interface, as hosts do) and this process run. */
    bool idleUntil (const std::function<bool()>& done, int milliseconds)
    {
        return veltrane::test::pumpMessagesUntil ([&]
                                                  {
                                                      idleInterface->idle (ui);
                                                      return done(); },
                                                  milliseconds);
    }

    void runBlock() { pluginDescriptor->run (plugin, 512); }

    HostRecord record;
    veltrane::test::Lv2UridMap urids;
    LV2UI_Resize resizeFeature { &record, [] (LV2UI_Feature_Handle handle, int width, int height)
                                 {
                                     static_cast<HostRecord*> (handle)->sizes.emplace_back (width, height);
                                     return 0;
                                 } };

    void* module = nullptr;
    const LV2_Descriptor* pluginDescriptor = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    LV2_Handle plugin = nullptr;
    std::vector<float> ports;
    juce::AudioBuffer<float> audio;

    juce::Component parent;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    const LV2UI_Resize* uiResize = nullptr;
};
} // namespace

TEST_F (Lv2UiTest, OpensTheEditorInTheHostsWindowAndAsksForItsSize)
{
    openUi();
    ASSERT_NE (ui, nullptr);
    EXPECT_NE (widget, nullptr);
    ASSERT_NE (idleInterface, nullptr);
    EXPECT_NE (uiResize, nullptr);

    idleUntil ([]
               { return false; },
               200);

    ASSERT_FALSE (record.sizes.empty());
    EXPECT_EQ (record.sizes.back(), std::make_pair (300, 643));

    // Opening the editor changes no setting, so nothing is written to the host.
    EXPECT_TRUE (record.writes.empty());

    // A host without instance access or a parent window gets no UI.
    const LV2_Feature* noFeatures[] = { urids.getMapFeature(), nullptr };
    LV2UI_Widget none = nullptr;
    EXPECT_EQ (uiDescriptor->instantiate (uiDescriptor, "https://www.tavrel.com/plugins/veltrane-eq", VELTRANE_TEST_LV2_BUNDLE,
                                          &HostRecord::write, &record, &none, noFeatures),
               nullptr);
}

TEST_F (Lv2UiTest, HostControlValuesReachTheEditorsProcessorWithoutEcho)
{
    openUi();
    ASSERT_NE (ui, nullptr);

    // A 5 kHz tone, with band 1 set by the host to 5 kHz and 2 octaves.
    ports[firstControl + 2] = 5000.0f;
    ports[firstControl + 3] = 2.0f;

    const auto level = [this]
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto x = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 5000.0 * i / 48000.0);
            audio.setSample (0, i, x);
            audio.setSample (1, i, x);
        }

        for (int block = 0; block < 8; ++block)
            runBlock();

        return audio.getRMSLevel (2, 0, 512);
    };

    const auto before = level();

    const auto boost = 15.0f;
    uiDescriptor->port_event (ui, firstControl, sizeof (float), 0, &boost);
    idleUntil ([]
               { return false; },
               200);

    EXPECT_GT (level(), 2.0f * before);

    for (const auto& write : record.writes)
        EXPECT_FALSE (write.port == firstControl && ! juce::exactlyEqual (write.value, boost)) << write.value;
}

TEST_F (Lv2UiTest, AClickInTheEditorBecomesAPortWrite)
{
    ASSERT_TRUE (veltrane::test::canFakePointer()) << "the X server takes no pointer input (XTEST)";
    openUi();
    ASSERT_NE (ui, nullptr);
    idleUntil ([]
               { return false; },
               500);

    // Band 1's dark switch (x 253 to 284, y 131 to 162 in the editor); its port follows the
    // four audio ports and band 1's five other controls.
    const auto dark1 = firstControl + 5;
    const auto origin = parent.getScreenPosition();
    veltrane::test::movePointerTo (origin.x + 268, origin.y + 146);
    idleUntil ([]
               { return false; },
               100);
    veltrane::test::pressPointer();
    idleUntil ([]
               { return false; },
               50);
    veltrane::test::releasePointer();

    EXPECT_TRUE (idleUntil ([&]
                            { return record.wrote (dark1, 1.0f); },
                            3000));
}

TEST_F (Lv2UiTest, AHostResizeRelaysOutTheEditor)
{
    openUi();
    ASSERT_NE (ui, nullptr);
    ASSERT_NE (uiResize, nullptr);

    // Band 2's meter outline sits 20 pixels left of the editor's right edge.
    const auto outlineAt = [this] (int width)
    { return veltrane::test::showsEditorAt ((unsigned long) (juce::pointer_sized_uint) parent.getWindowHandle(), width); };

    EXPECT_TRUE (idleUntil ([&]
                            { return outlineAt (300); },
                            3000));

    uiResize->ui_resize (ui, 500, 643);
    EXPECT_TRUE (idleUntil ([&]
                            { return outlineAt (500); },
                            3000));
}
