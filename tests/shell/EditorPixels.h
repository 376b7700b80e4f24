#pragma once

namespace veltrane::test
{

/** Whether an X window shows the editor drawn at the given width: band 2's meter outline in its
    colour 20 pixels left of the editor's right edge, with black 2 pixels further left. False
    when the window cannot be read or is smaller.
*/
bool showsEditorAt (unsigned long windowId, int width);

} // namespace veltrane::test
