// The LV2 UI: the product's editor inside the host's window, kept in step with the host's
// port values.

#pragma once

#include "shell/Lv2Plugin.h"

#include <lv2/ui/ui.h>

#include <memory>
#include <vector>

/**
    The LV2 UI: the product's editor inside the host's window.

    The host runs it on its UI thread and calls idle() regularly; the UI makes that thread
    JUCE's message thread and dispatches JUCE's messages there. Changes made in the editor go
    to the host as port writes, and the port values the host reports (its own controls,
    automation, presets) move the editor, so that both always show the same settings. The
    editor can be resized from either side.
*/
class Lv2Ui final : private juce::Component,
                    private juce::ComponentListener
{
public:
    /** The descriptor a module publishes for the UI of the plug-in that runs an edition. */
    static const LV2UI_Descriptor& getDescriptor (Lv2Plugin::Edition edition = Lv2Plugin::Edition::stereo) noexcept;

    Lv2Ui (Lv2Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller, void* parentWindow, const LV2UI_Resize* resize);
    ~Lv2Ui() override;

    /** The window the host embeds. */
    LV2UI_Widget getWidget();

    /** A port's value as the host has it. */
    void portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer);

    /** Dispatches JUCE's messages and sends the editor's changes to the host. */
    int idle();

    /** The host resized the window. */
    int hostResized (int width, int height);

    /** Writes the parameters that moved since the host last reported their ports. */
    void sendParameterChanges();

private:
    void resized() override;
    void paint (juce::Graphics& g) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void requestHostSize();

    static void dispatchMessages();

    template <Lv2Plugin::Edition edition>
    static const LV2UI_Descriptor& descriptorOf() noexcept;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Lv2Plugin& plugin;
    LV2UI_Write_Function writeFunction;
    LV2UI_Controller controller;
    const LV2UI_Resize* resizeFeature;

    /** Each control port's value as last reported to or by the host. */
    std::vector<float> hostValues;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;

    JUCE_DECLARE_NON_COPYABLE (Lv2Ui)
};
