// The CLAP plug-in's editor as an embedding Linux host opens it: the gui extension asked for
// X11, the editor created and put into a window of this process on the X display, the
// plug-in's timers run as a host's main loop runs them, and what the window shows read back
// from the X server.

#include "XWindowGrab.h"
#include "shell/ClapTestHost.h"
#include "shell/EditorPixels.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

using namespace veltrane::test;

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

class ClapEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xlibPrepared);
        ASSERT_TRUE (host.isOpen()) << host.getError();
        ASSERT_NE (instance.get(), nullptr);
        gui = instance.extension<clap_plugin_gui> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
    }

    void TearDown() override { parent.removeFromDesktop(); }

    /** Lets both the plug-in (through its timers) and this process run. */
    bool idleUntil (const std::function<bool()>& done, int milliseconds)
    {
        return pumpMessagesUntil ([&]
                                  {
                                      instance.runTimers();
                                      return done(); },
                                  milliseconds);
    }

    /** Whether the host's window shows the editor drawn at the given width. */
    bool showsTheEditorAt (int width)
    {
        return showsEditorAt ((unsigned long) (juce::pointer_sized_uint) parent.getWindowHandle(), width);
    }

    ClapTestHost host { getBuiltClapFile() };
    ClapTestHost::Instance instance { host, "com.tavrel.veltrane-eq" };
    const clap_plugin_gui* gui = nullptr;
    juce::Component parent;
};
} // namespace

TEST_F (ClapEditor, OpensInTheHostsX11WindowAndShowsTheEditor)
{
    EXPECT_TRUE (gui->is_api_supported (instance.get(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (instance.get(), CLAP_WINDOW_API_X11, true)) << "floating windows";
    EXPECT_GE (instance.getNumTimers(), 1u) << "the plug-in runs its messages on the host's timer";

    ASSERT_TRUE (gui->create (instance.get(), CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (instance.get(), &width, &height));
    EXPECT_GT (width, 200u);
    EXPECT_GT (height, 400u);

    parent.setSize ((int) width, (int) height);
    parent.setOpaque (true);
    parent.addToDesktop (0);
    parent.setVisible (true);
    pumpMessages (100);

    clap_window window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = (clap_xwnd) (juce::pointer_sized_uint) parent.getWindowHandle();
    ASSERT_TRUE (gui->set_parent (instance.get(), &window));
    EXPECT_TRUE (gui->show (instance.get()));

    EXPECT_TRUE (idleUntil ([&]
                            { return showsTheEditorAt ((int) width); },
                            5000));

    // Closed as hosts close it (the wrapper has no hide(): the editor stays in the host's
    // window until it is destroyed), with the timers running on; then opened again.
    gui->destroy (instance.get());
    idleUntil ([]
               { return false; },
               100);

    ASSERT_TRUE (gui->create (instance.get(), CLAP_WINDOW_API_X11, false));
    uint32_t widthAgain = 0, heightAgain = 0;
    EXPECT_TRUE (gui->get_size (instance.get(), &widthAgain, &heightAgain));
    EXPECT_EQ (widthAgain, width);
    EXPECT_EQ (heightAgain, height);
    gui->destroy (instance.get());
}
