// The VST3 probe's editor sessions on Windows: the view opened, resized and closed as a host
// does it while audio plays, and pictures of the window (see Vst3EditorSession.h).

#include "Vst3EditorSession.h"

#include "EditorWindow.h"
#include "Vst3AudioPlayer.h"
#include "Vst3Text.h"

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <vector>

using namespace Steinberg;

namespace veltrane::probe
{

namespace
{
    // Converts a UTF-8 path to UTF-16 for the Win32 file call. Passing -1 as the source length
    // makes this first call only measure, and the count includes the terminating null.
    std::wstring widen (const std::string& text)
    {
        const auto length = MultiByteToWideChar (CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
        // The buffer always holds at least one character, so the string stays valid when the
        // measurement fails and returns 0. Given a size of 0, the second call then writes nothing.
        std::wstring wide ((size_t) std::max (length, 1), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
        // Trims at the first null, which drops the terminator the conversion wrote. For example,
        // "ab" measures 3, is filled as "ab\0", and ends with length 2.
        wide.resize (wcslen (wide.c_str()));
        return wide;
    }
} // namespace

// json refers to the report's own Json, so every value written here goes into the same report as
// the other steps.
Vst3EditorSession::Vst3EditorSession (const Vst3Options& o, Report& r)
    : options (o)
    , report (r)
    , json (r.json)
{
}

// Puts getSize's result and the view's own size beside the window's client area and its first
// child window's size. A view whose size disagrees with its windows shows up as differing pairs.
void Vst3EditorSession::writeState (IPlugView& view, EditorWindow& window, const std::string& picture)
{
    ViewRect viewRect {};
    const auto getSizeResult = view.getSize (&viewRect);
    const auto client = window.getClientSize();
    const auto child = window.getFirstChildSize();

    json.value ("getSizeResult", resultName (getSizeResult));
    json.size ("viewSize", viewRect.getWidth(), viewRect.getHeight());
    json.size ("windowClientSize", client.cx, client.cy);
    json.size ("viewWindowSize", child.cx, child.cy);

    // An empty name means no picture is wanted. pictureName in runSession gives names only in the
    // session that takes pictures.
    if (picture.empty())
        return;

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    const auto grabbed = window.grab (pixels, width, height);
    const auto path = options.editorFolder + "\\" + picture;
    // Short-circuits, so the bitmap file is written only after the grab succeeded.
    const auto written = grabbed && EditorWindow::writeBitmap (widen (path), pixels, width, height);

    // A picture that was wanted but not saved still writes the key, with an empty string.
    json.value ("picture", written ? picture : std::string());

    // The message names the stage that failed: reading the pixels, or writing the file at the full
    // path.
    if (! written)
        report.fail ("editor", "the window's pixels could not be " + std::string (grabbed ? "written to " + path : "read"));
}

void Vst3EditorSession::run (Vst::IComponent& component, Vst::IAudioProcessor& processor, Vst::IEditController& controller)
{
    json.beginObject ("editor");
    // Counted before any view exists. Compare it with each session's count after close to see
    // windows that a session leaves behind.
    const auto windowsBefore = EditorWindow::countTopLevelWindowsOfThisProcess();
    json.value ("topLevelWindowsBefore", windowsBefore);

    // The player stays in scope across all sessions, so every editor is opened, resized and closed
    // while it runs.
    Vst3AudioPlayer player (component, processor, options);
    json.value ("audioStarted", player.started);

    // A failed audio start is recorded, but the sessions still run.
    if (! player.started)
        report.fail ("editor", "the audio could not be started for the editor");

    json.beginArray ("sessions");

    for (int session = 0; session < options.editorSessions; ++session)
    {
        json.beginObject().value ("session", session);
        // Only session 0 takes pictures, and it also waits longer at each step.
        runSession (controller, session, session == 0);
        // Read after runSession has closed the window and released the view.
        json.value ("topLevelWindowsAfterClose", EditorWindow::countTopLevelWindowsOfThisProcess());
        json.endObject();
    }

    json.endArray();
    // Read with load() because the counters are atomics updated by the player.
    json.value ("audioBlocksPlayed", player.blocksPlayed.load())
        .value ("audioBlocksFailed", player.blocksFailed.load());
    json.endObject();
}

void Vst3EditorSession::setContentScale (IPlugView& view)
{
    // On success, queryInterfaceOf hands back a reference, which is released once the scale is
    // set. A missing interface is a failure, but the session goes on.
    auto* scaleSupport = queryInterfaceOf<IPlugViewContentScaleSupport> (&view, IPlugViewContentScaleSupport_iid);
    json.value ("contentScaleSupported", scaleSupport != nullptr);

    if (scaleSupport == nullptr)
    {
        report.fail ("editor", "the view has no IPlugViewContentScaleSupport");
        return;
    }

    // Converts the double option to the interface's float ScaleFactor; for example, 1.5 asks for
    // 150%.
    const auto factor = (IPlugViewContentScaleSupport::ScaleFactor) options.editorContentScale;
    json.value ("setContentScaleFactorResult", resultName (scaleSupport->setContentScaleFactor (factor)));
    scaleSupport->release();
}

void Vst3EditorSession::runSession (Vst::IEditController& controller, int session, bool withPictures)
{
    // Past the null check, every return path releases this view exactly once.
    auto* view = controller.createView (Vst::ViewType::kEditor);
    json.value ("viewCreated", view != nullptr);

    if (view == nullptr)
    {
        report.fail ("editor", "createView (\"editor\") returned no view");
        return;
    }

    const auto hwndSupported = view->isPlatformTypeSupported (kPlatformTypeHWND);
    json.value ("isPlatformTypeSupportedHWND", resultName (hwndSupported))
        .value ("canResize", resultName (view->canResize()));

    // Only a positive scale is sent. Here it goes before the size is asked; otherwise it goes
    // after attached.
    if (options.editorContentScale > 0.0 && options.editorContentScaleBeforeAttached)
        setContentScale (*view);

    ViewRect asked {};
    json.value ("initialGetSizeResult", resultName (view->getSize (&asked)));
    json.size ("initialSize", asked.getWidth(), asked.getHeight());

    const auto pictureName = [session, withPictures] (int step)
    {
        return withPictures ? "editor-" + std::to_string (session) + "-" + std::to_string (step) + ".bmp" : std::string();
    };

    {
        // At least 1×1, so a view that reports a zero size, or fails getSize, still gets a window.
        // The window is destroyed at the end of this block, before the last message pump and the
        // view's release.
        EditorWindow window (std::max (1, asked.getWidth()), std::max (1, asked.getHeight()));
        json.value ("windowOpened", window.isOpen());

        // With no window, or no HWND support, the view is released without ever being attached.
        if (! window.isOpen() || hwndSupported != kResultTrue)
        {
            report.fail ("editor", window.isOpen() ? "the view does not take an HWND" : "the host window could not be created");
            view->release();
            return;
        }

        // The frame lives only in this block. setFrame (nullptr) below takes it back from the view
        // before the frame is destroyed.
        PlugFrame frame;
        frame.window = &window;
        json.value ("setFrameResult", resultName (view->setFrame (&frame)));

        const auto attached = view->attached (window.getHandle(), kPlatformTypeHWND);
        json.value ("attachedResult", resultName (attached));

        // Attach failure is recorded, but the steps still run so their results appear in the
        // report.
        if (attached != kResultOk)
            report.fail ("editor", "attached failed");

        if (options.editorContentScale > 0.0 && ! options.editorContentScaleBeforeAttached)
            setContentScale (*view);

        // Long enough for the meters to read the audio and the first repaints to land.
        EditorWindow::pumpMessages (withPictures ? 1500 : 300);
        json.beginArray ("steps");
        json.beginObject().value ("request", "initial");
        writeState (*view, window, pictureName (0));
        json.endObject();

        for (size_t i = 0; i < options.editorWidths.size(); ++i)
        {
            // Each step changes only the width and keeps the view's current height. For example,
            // width 800 on a 600-high view asks for 800×600.
            ViewRect current {};
            view->getSize (&current);
            ViewRect rect (0, 0, options.editorWidths[i], current.getHeight());

            json.beginObject();
            json.size ("request", rect.getWidth(), rect.getHeight());
            // checkSizeConstraint may rewrite rect in place, and the constrained rect is what both
            // the window and onSize receive.
            json.value ("checkSizeConstraintResult", resultName (view->checkSizeConstraint (&rect)));
            json.size ("constrained", rect.getWidth(), rect.getHeight());
            // The window is resized before onSize, in the same order PlugFrame::resizeView uses.
            json.value ("windowResized", window.setClientSize (rect.getWidth(), rect.getHeight()));
            json.value ("onSizeResult", resultName (view->onSize (&rect)));
            EditorWindow::pumpMessages (withPictures ? 600 : 150);
            // Step pictures are numbered from 1, because 0 is the initial picture.
            writeState (*view, window, pictureName ((int) i + 1));
            json.endObject();
        }

        json.endArray();

        // removed comes before the frame is cleared. The child-window count shows whether the view
        // took its own window away.
        const auto removed = view->removed();
        json.value ("removedResult", resultName (removed))
            .value ("childWindowsAfterRemoved", window.countChildWindows())
            .value ("setFrameNullResult", resultName (view->setFrame (nullptr)))
            .value ("frameResizeRequests", frame.resizeRequests);
        json.size ("frameLastResizeRequest", frame.lastRequest.getWidth(), frame.lastRequest.getHeight());

        if (removed != kResultOk)
            report.fail ("editor", "removed failed");
    }

    // Lets the closed window's messages be handled before the view is released.
    EditorWindow::pumpMessages (100);
    // release returns the remaining reference count. A value above zero means the module still
    // holds references to the view.
    json.value ("viewReleaseCount", (long long) view->release());
}

} // namespace veltrane::probe
