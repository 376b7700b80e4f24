/*
 * Sends pointer motion and left-button presses and releases to the X server through its XTEST
 * extension. Every call shares one display connection, opened on first use and kept for the
 * process, so a failed open stays null and is never retried. send skips the event when there is no
 * connection and flushes after each one so it leaves at once.
 */
#include "FakePointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace veltrane::test
{

namespace
{
    /** The connection the input goes through, open for the rest of the process. */
    Display* getDisplay()
    {
        static Display* const display = XOpenDisplay (nullptr);
        return display;
    }

    template <typename Send>
    void send (Send&& sendEvent)
    {
        if (auto* display = getDisplay())
        {
            sendEvent (display);
            XFlush (display);
        }
    }
} // namespace

bool canFakePointer()
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    auto* display = getDisplay();
    return display != nullptr && XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != 0;
}

void movePointerTo (int x, int y)
{
    // Screen -1 tells XTEST to use the screen the pointer is on, and x and y are absolute on that
    // screen.
    send ([x, y] (Display* display)
          { XTestFakeMotionEvent (display, -1, x, y, CurrentTime); });
}

void pressPointer()
{
    send ([] (Display* display)
          { XTestFakeButtonEvent (display, 1, True, CurrentTime); });
}

void releasePointer()
{
    send ([] (Display* display)
          { XTestFakeButtonEvent (display, 1, False, CurrentTime); });
}

} // namespace veltrane::test
