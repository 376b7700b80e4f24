// The editor as a host meets it: opened through the built VST3 module in a real window on the
// X display, while audio runs through the plug-in on another thread, and looked at as the X
// server shows it.

#include "AudioFeeder.h"
#include "EditorHostWindow.h"
#include "FakePointer.h"
#include "XWindowGrab.h"
#include "editor/MainAudioProcessorEditor.h"
#include "support/HostedPlugin.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Xlib has to know about threads before anything in the process talks to the X server, and a
// bare X server needs the window-manager atoms before the first window looks them up.
const bool xlibPrepared = []
{
    veltrane::snapshot::prepareXlib();
    veltrane::snapshot::addWindowManagerAtoms();
    return true;
}();

using veltrane::test::pumpMessages;
using veltrane::test::pumpMessagesUntil;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

int bandTop (int b)
{
    return 5 + 160 * b;
}

const auto& bandColours = MainAudioProcessorEditor::bandColours;

/** Sets a hosted parameter by its name, as a host's automation would. */
void setParameter (juce::AudioPluginInstance& instance, const juce::String& name, float value)
{
    for (auto* parameter : instance.getParameters())
    {
        if (parameter->getName (64) == name)
        {
            parameter->setValueNotifyingHost (value);
            return;
        }
    }

    ADD_FAILURE() << "no parameter named " << name;
}

/** How many rows of a band's meter column, between the outline's top and bottom lines, show
    the band colour in the bar's middle column.
*/
int levelBarRows (const juce::Image& image, int b)
{
    const auto x = image.getWidth() - 12;
    auto rows = 0;

    for (int y = bandTop (b) - 1; y < bandTop (b) + 154; ++y)
        if (image.getPixelAt (x, y).getARGB() == bandColours[(size_t) b].getARGB())
            ++rows;

    return rows;
}

/** Whether the picture shows the plug-in's four band panels with their meter outlines. */
bool showsPanels (const juce::Image& picture)
{
    for (int b = 0; b < 4; ++b)
        if (picture.getPixelAt (4, bandTop (b) + 60) != bandColours[(size_t) b] || picture.getPixelAt (picture.getWidth() - 20, bandTop (b) + 70) != bandColours[(size_t) b])
            return false;

    return true;
}

/** What a host's automation sees of the plug-in's parameters, in the order it came: "begin 0",
    "0 = 0.25", "end 0". The values may come from the audio thread, so the list is locked.
*/
struct HostAutomationRecorder final : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        add (std::to_string (index) + " = " + juce::String (value).toStdString());
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin " + std::to_string (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end " + std::to_string (index)); }

    std::vector<std::string> getEvents()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return events;
    }

    bool has (const std::string& event)
    {
        const auto all = getEvents();
        return std::find (all.begin(), all.end(), event) != all.end();
    }

private:
    void add (std::string event)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.push_back (std::move (event));
    }

    std::mutex mutex;
    std::vector<std::string> events;
};

/** Whether events are one gesture on a parameter: its begin, at least one value of it, its end. */
::testing::AssertionResult isOneGesture (const std::vector<std::string>& events, int index)
{
    const auto begin = "begin " + std::to_string (index);
    const auto end = "end " + std::to_string (index);
    const auto valuePrefix = std::to_string (index) + " = ";

    auto failure = [&events] (const std::string& why)
    {
        auto result = ::testing::AssertionFailure() << why << "; the host saw:";

        for (const auto& event : events)
            result << " [" << event << "]";

        return result;
    };

    if (events.size() < 3 || events.front() != begin || events.back() != end)
        return failure ("not one gesture from " + begin + " to " + end);

    for (size_t i = 1; i + 1 < events.size(); ++i)
        if (events[i].rfind (valuePrefix, 0) != 0)
            return failure ("something else than a value of " + std::to_string (index) + " inside the gesture");

    return ::testing::AssertionSuccess();
}

class HostedEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xlibPrepared);
        ASSERT_TRUE (veltrane::snapshot::canOpenDisplay()) << "these tests need an X display: run them under xvfb-run";

        instance = veltrane::test::loadBuiltPlugin (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->hasEditor());

        // Bands 1 to 3 work, band 4 is skipped (its boost is 0).
        for (const auto* band : { "1", "2", "3" })
        {
            setParameter (*instance, juce::String ("Boost ") + band, 0.6f);
            setParameter (*instance, juce::String ("Drive ") + band, 0.9f);
        }

        feeder = std::make_unique<veltrane::snapshot::AudioFeeder> (*instance, sampleRate, blockSize);
        feeder->start();
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return feeder->getNumBlocksProcessed() > 4; },
                                        5000));
    }

    void TearDown() override
    {
        // A test that stopped early may have left its editor open; it goes before the plug-in.
        if (editor != nullptr)
            close();

        if (feeder != nullptr)
        {
            feeder->stop();
            EXPECT_TRUE (feeder->allOutputsFinite());
        }

        feeder.reset();
        instance.reset();
        EXPECT_EQ (veltrane::snapshot::getXErrorCount(), xErrorsAtStart);
    }

    /** Opens the editor in a window and waits until the plug-in has drawn it at its size. */
    void open()
    {
        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<veltrane::snapshot::EditorHostWindow> (*editor);

        // The plug-in draws into its own window inside the host's; wait for its first ticks.
        pumpMessagesUntil ([this]
                           { return editor->getWidth() == 300 && editor->getHeight() == 643; },
                           3000);
        pumpMessages (400);
    }

    void close()
    {
        // JUCE 7's host side answers a configure event of the plug-in's window with an
        // asynchronous update that holds a plain pointer into the host's editor; a host must let
        // those run before it deletes the editor. Let the window's last events settle first.
        pumpMessages (300);
        window.reset();
        editor.reset();
        pumpMessages (200);
    }

    juce::Image grab() const
    {
        juce::String error;
        auto image = window->grab (error);
        EXPECT_TRUE (image.isValid()) << error;
        return image;
    }

    /** Lets the plug-in run and draw until its picture passes the check, for a few seconds at
        most (a loaded machine draws late), and returns that picture. When it never passes, the
        last picture is saved next to the test program for a look, and returned.
    */
    juce::Image waitForPicture (const std::function<bool (const juce::Image&)>& check) const
    {
        juce::Image image;
        const auto passed = pumpMessagesUntil ([&]
                                               {
                                                   juce::String error;
                                                   image = window->grab (error);
                                                   return image.isValid() && check (image); },
                                               5000);

        EXPECT_TRUE (image.isValid()) << "cannot grab the window";

        if (! passed && image.isValid())
        {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (test->name()) + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat().writeImageToStream (image, stream);
            ADD_FAILURE() << "the picture never passed its check; it is in " << file.getFullPathName();
        }

        return image;
    }

    const int xErrorsAtStart = veltrane::snapshot::getXErrorCount();
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<veltrane::snapshot::AudioFeeder> feeder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<veltrane::snapshot::EditorHostWindow> window;
};

TEST_F (HostedEditorTest, ShowsTheBandsAndMovingMetersWhileAudioRuns)
{
    open();
    ASSERT_FALSE (HasFatalFailure());

    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 643);
    EXPECT_EQ (instance->getActiveEditor(), editor.get());

    // Wait until the plug-in has drawn its panels (over the host's black placeholder) and its
    // timer has turned the sums of the working bands into level bars.
    const auto image = waitForPicture ([] (const juce::Image& picture)
                                       { return showsPanels (picture) && levelBarRows (picture, 0) > 0 && levelBarRows (picture, 1) > 0 && levelBarRows (picture, 2) > 0; });
    ASSERT_EQ (image.getWidth(), 300);
    ASSERT_EQ (image.getHeight(), 643);

    // The plug-in's own picture, not the host's black placeholder: black around, each band's
    // panel in its colour.
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xff000000u);

    for (int b = 0; b < 4; ++b)
    {
        SCOPED_TRACE ("band " + std::to_string (b + 1));
        EXPECT_EQ (image.getPixelAt (4, bandTop (b) + 60).getARGB(), bandColours[(size_t) b].getARGB());
        EXPECT_EQ (image.getPixelAt (280, bandTop (b) + 70).getARGB(), bandColours[(size_t) b].getARGB());
    }

    // The working bands show a level bar; the skipped band 4 shows none.
    for (int b = 0; b < 3; ++b)
        EXPECT_GT (levelBarRows (image, b), 0) << "band " << b + 1;

    EXPECT_EQ (levelBarRows (image, 3), 0);

    close();
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
}

TEST_F (HostedEditorTest, ADragAndAClickReachTheHostAsGestures)
{
    ASSERT_TRUE (veltrane::test::canFakePointer()) << "the X server takes no pointer input (XTEST)";
    open();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (showsPanels (waitForPicture (showsPanels)));

    HostAutomationRecorder host;
    instance->addListener (&host);

    const auto origin = editor->getScreenPosition();
    const auto at = [origin] (int x, int y)
    { veltrane::test::movePointerTo (origin.x + x, origin.y + y); };

    // Drag band 2's frequency slider (x 5 to 275, y 231 to 254) to the right, as a person
    // does: press, move in steps, release.
    const auto frequency2 = 8;
    at (60, 242);
    pumpMessages (100);
    veltrane::test::pressPointer();
    pumpMessages (100);

    for (int step = 1; step <= 10; ++step)
    {
        at (60 + 10 * step, 242);
        pumpMessages (30);
    }

    veltrane::test::releasePointer();
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return host.has ("end " + std::to_string (frequency2)); },
                                    3000));
    pumpMessages (200);

    EXPECT_TRUE (isOneGesture (host.getEvents(), frequency2));

    // Click band 1's dark switch (x 253 to 284, y 131 to 162).
    const auto dark1 = 5;
    const auto eventsBeforeClick = host.getEvents().size();
    at (268, 146);
    pumpMessages (100);
    veltrane::test::pressPointer();
    pumpMessages (50);
    veltrane::test::releasePointer();
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return host.has ("end " + std::to_string (dark1)); },
                                    3000));
    pumpMessages (200);

    const auto events = host.getEvents();
    const std::vector<std::string> click (events.begin() + (long) eventsBeforeClick, events.end());
    EXPECT_EQ (click, (std::vector<std::string> { "begin 5", "5 = 1", "end 5" }));

    instance->removeListener (&host);
    close();
}

TEST_F (HostedEditorTest, ResizesInWidthOnlyAndRelaysOut)
{
    open();
    ASSERT_FALSE (HasFatalFailure());

    struct Asked
    {
        int width, height, expectedWidth;
    };

    for (const auto asked : { Asked { 500, 900, 500 }, Asked { 100, 643, 250 }, Asked { 1000, 200, 720 } })
    {
        SCOPED_TRACE ("asked " + std::to_string (asked.width) + " x " + std::to_string (asked.height));
        editor->setSize (asked.width, asked.height);

        EXPECT_EQ (editor->getWidth(), asked.expectedWidth);
        EXPECT_EQ (editor->getHeight(), 643);

        // The plug-in laid itself out for the new width: its meter outline moved with the
        // right edge.
        const auto outlineX = asked.expectedWidth - 20;
        const auto image = waitForPicture ([outlineX] (const juce::Image& picture)
                                           { return picture.getWidth() == outlineX + 20 && picture.getPixelAt (outlineX, bandTop (1) + 70) == bandColours[1]; });
        ASSERT_EQ (image.getWidth(), asked.expectedWidth);
        EXPECT_EQ (image.getPixelAt (asked.expectedWidth - 20, bandTop (1) + 70).getARGB(), bandColours[1].getARGB());
        EXPECT_EQ (image.getPixelAt (asked.expectedWidth - 22, bandTop (1) + 70).getARGB(), 0xff000000u);
    }

    close();
}

TEST_F (HostedEditorTest, ClosesAndOpensAgainWithoutLeavingWindowsBehind)
{
    // The first opening may create what the X connections keep for the rest of the process;
    // every later opening must give back all it created.
    open();
    ASSERT_FALSE (HasFatalFailure());
    close();

    const auto windowsWhenClosed = veltrane::snapshot::countXWindows();
    const auto desktopComponentsWhenClosed = juce::Desktop::getInstance().getNumComponents();
    ASSERT_GT (windowsWhenClosed, 0);

    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening + 2));
        open();
        ASSERT_FALSE (HasFatalFailure());

        EXPECT_GT (veltrane::snapshot::countXWindows(), windowsWhenClosed);
        EXPECT_TRUE (showsPanels (waitForPicture (showsPanels)));

        close();

        EXPECT_EQ (veltrane::snapshot::countXWindows(), windowsWhenClosed);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponentsWhenClosed);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    // Audio went on all the while.
    const auto blocks = feeder->getNumBlocksProcessed();
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return feeder->getNumBlocksProcessed() > blocks; },
                                    2000));
}

} // namespace
