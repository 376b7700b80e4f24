/*
 * Grabs an X window's pixels and checks row 235: the second band colour 20 pixels left of the
 * given width, and opaque black 22 pixels left. A failed or too small grab gives false.
 */
#include "shell/EditorPixels.h"

#include "XWindowGrab.h"
#include "editor/MainAudioProcessorEditor.h"

namespace veltrane::test
{

bool showsEditorAt (unsigned long windowId, int width)
{
    const auto pixels = veltrane::snapshot::grabXWindow (windowId);
    const auto y = 5 + 160 + 70;

    if (! pixels.error.empty() || pixels.width < width || pixels.height <= y)
        return false;

    const auto colour = MainAudioProcessorEditor::bandColours[1].getARGB();
    return pixels.argb[(size_t) (y * pixels.width + width - 20)] == colour && pixels.argb[(size_t) (y * pixels.width + width - 22)] == 0xff000000u;
}

} // namespace veltrane::test
