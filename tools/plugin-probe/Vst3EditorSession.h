/*
    The editor, as a Windows host opens it (Windows only), while audio plays through the
    component on a thread of its own: createView ("editor"), a top-level window sized as the
    view asks, attached, then for each width asked for checkSizeConstraint, the window resized
    and onSize; after each step the window's pixels are saved in the options' folder as a BMP
    file (first session only). Then removed, the window closed and the view released; repeated
    for the options' number of sessions. With a content scale in the options, the host tells
    the view that scale through IPlugViewContentScaleSupport, right after attached or before it
    asks the view's size.
*/

#pragma once

#include "ProbeReport.h"
#include "Vst3Options.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <string>

namespace veltrane::probe
{

class EditorWindow;

class Vst3EditorSession final
{
public:
    Vst3EditorSession (const Vst3Options& options, Report& report);

    /** Every session, reported as "editor". */
    void run (Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processor,
              Steinberg::Vst::IEditController& controller);

private:
    void runSession (Steinberg::Vst::IEditController& controller, int session, bool withPictures);

    /** Tells the view the content scale of the options, as a Windows host tells it its
        screen's scale or its own zoom.
    */
    void setContentScale (Steinberg::IPlugView& view);

    /** Where the view, the window and the view's own window stand after a step, and the
        window's picture when one is wanted.
    */
    void writeState (Steinberg::IPlugView& view, EditorWindow& window, const std::string& picture);

    const Vst3Options& options;
    Report& report;
    Json& json;
};

} // namespace veltrane::probe
