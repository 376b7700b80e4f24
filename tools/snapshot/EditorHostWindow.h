// A plain top-level window that shows a plug-in's editor as a host shows it, and grabs what
// the X server shows of it.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace veltrane::snapshot
{

/**
    A plain top-level window that shows a plug-in's editor the way a host shows it: the editor
    fills the window, and the window follows the editor's size. It goes on screen at the top
    left corner as soon as it is created.
*/
class EditorHostWindow final : public juce::Component
{
public:
    /** Puts the editor into a new window on screen; the editor must outlive the window. */
    explicit EditorHostWindow (juce::AudioProcessorEditor& editorToShow);

    ~EditorHostWindow() override;

    /** The window's pixels as the X server has them, the plug-in's own embedded window
        included. An invalid image, with the reason in error, when that fails.
    */
    juce::Image grab (juce::String& error) const;

    /** @internal */
    void childBoundsChanged (juce::Component* child) override;

private:
    juce::AudioProcessorEditor& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorHostWindow)
};

} // namespace veltrane::snapshot
