// Xlib helpers for programs that open plug-in windows on an X server (Xvfb included) and
// want to see what was drawn. Kept free of JUCE's headers: Xlib's macros clash with them.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrane::snapshot
{

/** Makes Xlib safe for a console program that opens windows: calls XInitThreads(), which must
    come before any other Xlib call of the process, and installs an error handler that counts
    X errors instead of ending the process (Xlib's default). Call first thing in main(), or
    from a static initialiser. Safe to call more than once.
*/
void prepareXlib();

/** Creates, on the X server, the window-manager atoms that a window manager would have
    created. A bare server (Xvfb without a window manager) lacks them, and JUCE's windows then
    make property requests with no atom, each of which the server answers with an error.
    The atoms stay while the process keeps the connection that made them, which it does to
    the end; call before the first window opens.
*/
void addWindowManagerAtoms();

/** Whether an X server can be reached through the DISPLAY environment variable. */
bool canOpenDisplay();

/** How many X errors the handler of prepareXlib() has seen. */
int getXErrorCount();

/** The pixels of a window as the X server shows it. */
struct GrabbedPixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // row by row, 0xffRRGGBB
    std::string error;               // empty when the grab worked
};

/** Copies the current contents of a window, the windows embedded in it included, from the
    X server. The window must be mapped (viewable).
*/
GrabbedPixels grabXWindow (unsigned long windowId);

/** How many windows exist under the root window, at every depth. */
int countXWindows();

} // namespace veltrane::snapshot
