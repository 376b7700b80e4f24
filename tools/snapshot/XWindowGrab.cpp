// The Xlib setup, window-manager atoms, window grab and window count of XWindowGrab.h, kept
// apart from JUCE's headers.

#include "XWindowGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <memory>

namespace veltrane::snapshot
{

namespace
{
    // Wraps Xlib for XWindowGrab.h. prepareXlib installs countError, which feeds the process-wide
    // counter behind getXErrorCount. canOpenDisplay, grabXWindow and countXWindows each open a
    // connection of their own, which DisplayPtr closes on return, while addWindowManagerAtoms
    // keeps one open to the end of the process. grabXWindow checks the window's size and map
    // state, fetches a ZPixmap image and turns each pixel into 0xffRRGGBB through the image's
    // channel masks.
    std::atomic<int> xErrorCount { 0 };

    // Returning 0 lets Xlib go on after the error, and the atomic counter keeps increments whole
    // when they come from several threads.
    int countError (Display*, XErrorEvent*)
    {
        ++xErrorCount;
        return 0;
    }

    struct DisplayCloser
    {
        void operator() (Display* display) const { XCloseDisplay (display); }
    };

    using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

    // Counts every window below window at any depth, window itself excluded: a root with two
    // children, one of which has three, gives 2 + 3 = 5. A window that XQueryTree cannot query
    // counts as 0.
    int countChildren (Display* display, Window window)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
            return 0;

        auto count = (int) numChildren;

        for (unsigned int i = 0; i < numChildren; ++i)
            count += countChildren (display, children[i]);

        if (children != nullptr)
            XFree (children);

        return count;
    }

    // Counts the zero bits below the mask's lowest set bit: 0xf800 gives 11, 0xff0000 gives 16,
    // and 0 gives 0.
    int shiftOf (unsigned long mask)
    {
        auto shift = 0;

        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return shift;
    }
} // namespace

void prepareXlib()
{
    // A function-local static initialises once, so later calls neither repeat XInitThreads nor
    // reinstall the handler.
    static const bool prepared = []
    {
        XInitThreads();
        XSetErrorHandler (countError);
        return true;
    }();

    (void) prepared;
}

void addWindowManagerAtoms()
{
    // An X server that loses its last client resets and forgets its atoms, so this connection
    // stays open for the rest of the process.
    static DisplayPtr display (XOpenDisplay (nullptr));

    if (display == nullptr)
        return;

    // The names of the window-manager protocols and properties that a windowing toolkit looks
    // up "only if they exist": a window manager creates them when it starts, and without one
    // the lookups give no atom, with which every later property request fails.
    const char* const names[] { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS" };

    // Passing False for only_if_exists makes the server create each atom that is missing.
    for (const auto* name : names)
        XInternAtom (display.get(), name, False);

    // Waits until the server has created the atoms before returning.
    XSync (display.get(), False);
}

bool canOpenDisplay()
{
    return DisplayPtr (XOpenDisplay (nullptr)) != nullptr;
}

int getXErrorCount()
{
    return xErrorCount.load();
}

GrabbedPixels grabXWindow (unsigned long windowId)
{
    GrabbedPixels result;
    DisplayPtr display (XOpenDisplay (nullptr));

    if (display == nullptr)
    {
        result.error = "cannot open the X display";
        return result;
    }

    const auto window = (Window) windowId;
    XSync (display.get(), False);

    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display.get(), window, &attributes) == 0)
    {
        result.error = "the window does not exist";
        return result;
    }

    if (attributes.map_state != IsViewable)
    {
        result.error = "the window is not on screen";
        return result;
    }

    auto* image = XGetImage (display.get(), window, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height, AllPlanes, ZPixmap);

    if (image == nullptr)
    {
        result.error = "the X server returned no image";
        return result;
    }

    const auto redShift = shiftOf (image->red_mask);
    const auto greenShift = shiftOf (image->green_mask);
    const auto blueShift = shiftOf (image->blue_mask);
    // Scales a channel of any width to 0 to 255 with rounding. Mask 0xf800 has shift 11 and
    // maximum 31, so a raw 16 gives (16 * 255 + 15) / 31 = 132, and an 8-bit channel passes
    // unchanged.
    const auto channel = [] (unsigned long pixel, unsigned long mask, int shift)
    {
        const auto maximum = mask >> shift;
        const auto value = (pixel & mask) >> shift;
        return maximum == 0 ? 0u : (std::uint32_t) ((value * 255 + maximum / 2) / maximum);
    };

    result.width = attributes.width;
    result.height = attributes.height;
    result.argb.reserve ((size_t) result.width * (size_t) result.height);

    for (int y = 0; y < result.height; ++y)
    {
        for (int x = 0; x < result.width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            result.argb.push_back (0xff000000u | channel (pixel, image->red_mask, redShift) << 16 | channel (pixel, image->green_mask, greenShift) << 8 | channel (pixel, image->blue_mask, blueShift));
        }
    }

    XDestroyImage (image);
    return result;
}

int countXWindows()
{
    DisplayPtr display (XOpenDisplay (nullptr));

    // Returning -1 tells a missing display apart from an empty window tree.
    if (display == nullptr)
        return -1;

    XSync (display.get(), False);
    return countChildren (display.get(), DefaultRootWindow (display.get()));
}

} // namespace veltrane::snapshot
