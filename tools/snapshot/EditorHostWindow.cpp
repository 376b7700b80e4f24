// The window around a plug-in's editor, which follows the editor's size, and its grab as an
// image: see EditorHostWindow.h.

#include "EditorHostWindow.h"

#include "XWindowGrab.h"

namespace veltrane::snapshot
{

// The editor is placed at the window's origin and the window takes its size before going on the
// desktop with no style flags, so it appears at the top left with the editor's size.
EditorHostWindow::EditorHostWindow (juce::AudioProcessorEditor& editorToShow)
    : editor (editorToShow)
{
    setOpaque (true);
    addAndMakeVisible (editor);
    editor.setTopLeftPosition (0, 0);
    setBounds (0, 0, editor.getWidth(), editor.getHeight());
    addToDesktop (0);
    setVisible (true);
}

EditorHostWindow::~EditorHostWindow()
{
    // Only detaches the editor, which the window never owns.
    removeChildComponent (&editor);
}

void EditorHostWindow::childBoundsChanged (juce::Component* child)
{
    // Keeps the window the editor's size whenever the editor resizes, as after the session's
    // setSize for --width.
    if (child == &editor)
        setSize (editor.getWidth(), editor.getHeight());
}

juce::Image EditorHostWindow::grab (juce::String& error) const
{
    auto* peer = getPeer();

    if (peer == nullptr)
    {
        error = "the window is not on the desktop";
        return {};
    }

    // The peer's native handle is used as the X window id.
    const auto pixels = grabXWindow ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

    if (! pixels.error.empty())
    {
        error = pixels.error;
        return {};
    }

    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    // Copies pixel by pixel from the row-major argb array, where row y starts at y * width.
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            bitmap.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) y * (size_t) pixels.width + (size_t) x]));

    return image;
}

} // namespace veltrane::snapshot
