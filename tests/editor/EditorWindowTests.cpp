// The editor window on its own processor: layout, the rendered picture, the timer and the
// forwarding of user changes to the host.

#include "editor/MainAudioProcessorEditor.h"
#include "framework/ExactlyEqualTavrel.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// Tests the plugin's editor window against a real processor, covering its size rules, where it
// places each band's controls, the pixels it paints, what its timer does, and how user edits reach
// the host. Each test gets a fresh processor, a HostNotifications listener and an editor from the
// EditorWindowTest fixture. Tests call timerCallback directly so that each tick is deterministic;
// only one test lets the running timer fire through the message pump. Meter input is written
// straight into the processor's meter sums, and parameter values are changed silently, so the
// tests can tell what the editor reads apart from what it sends.
constexpr int numBands = MainAudioProcessor::numBands;

/** Top of band b's panel area, as the window lays it out. */
int bandTop (int b)
{
    // Each band takes 160 pixels starting at y 5, so band 4 (b = 3) starts at 5 + 480 = 485 and
    // its panel ends at 485 + 154 = 639, leaving the rows below black.
    return 5 + 160 * b;
}

/** Records what the processor tells a host. */
struct HostNotifications final : public juce::AudioProcessorListener
{
    // One value change as the host receives it, kept apart from gestures so that tests can count
    // value changes alone.
    struct Change
    {
        int index;
        float value;
    };

    std::vector<Change> changes;
    // Counts begins and ends together, so one complete gesture adds 2.
    int gestures = 0;

    /** Everything in the order it came: "begin 7", "7 = 0.25", "end 7". */
    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
        // Formats the value with juce::String, as gestureEvents does, so that expected and
        // recorded events compare as equal strings.
        events.push_back (std::to_string (index) + " = " + juce::String (value).toStdString());
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++gestures;
        events.push_back ("begin " + std::to_string (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++gestures;
        events.push_back ("end " + std::to_string (index));
    }
};

/** The events a host should see for one gesture on a parameter: begin, the values, end. */
std::vector<std::string> gestureEvents (int index, std::initializer_list<float> values)
{
    // Builds the same strings HostNotifications records, so a whole event sequence can be compared
    // with one EXPECT_EQ; gestureEvents (7, { 0.25f }) gives "begin 7", "7 = 0.25", "end 7".
    std::vector<std::string> events { "begin " + std::to_string (index) };

    for (const auto value : values)
        events.push_back (std::to_string (index) + " = " + juce::String (value).toStdString());

    events.push_back ("end " + std::to_string (index));
    return events;
}

// Fixture shared by every test here. Members are declared processor, host, editor, so the editor
// is destroyed before the listener and the processor it refers to, even when TearDown is skipped.
class EditorWindowTest : public ::testing::Test
{
protected:
    // Checks every slider parameter before building the editor, which binds to those pointers; a
    // null one stops the test here instead of crashing inside the editor.
    void SetUp() override
    {
        for (int b = 0; b < numBands; ++b)
            for (auto* parameter : sliderParameters (b))
                ASSERT_NE (parameter, nullptr) << "the processor has not created its parameters";

        editor = std::make_unique<MainAudioProcessorEditor> (processor);
        // The listener is attached only after the editor exists, so host records only what the
        // test itself causes.
        processor.addListener (&host);
    }

    void TearDown() override
    {
        // Detaching first keeps the editor's destruction out of host's records; reset is harmless
        // when a test has already destroyed the editor.
        processor.removeListener (&host);
        editor.reset();
    }

    /** Band b's parameters in the order of the editor's sliders. */
    std::array<juce::AudioParameterFloatTavrel*, 5> sliderParameters (int b) const
    {
        // The order boost, drive, frequency, bandwidth, mode must match the editor's
        // getBandSliders order, because tests compare the two arrays index by index.
        const auto band = (size_t) b;
        return { processor.boostParameters[band], processor.driveParameters[band], processor.frequencyParameters[band],
                 processor.bandwidthParameters[band], processor.modeParameters[band] };
    }

    juce::AudioParameterBool& darkParameter (int b) const { return *processor.darkParameters[(size_t) b]; }

    // Writes the meter accumulators the way the audio thread would, so that the next timerCallback
    // reads them as one metering interval.
    void setMeterSums (int b, float energy, float distortion, juce::int32 count)
    {
        processor.meters.bandEnergySum[(size_t) b] = energy;
        processor.meters.distortionEnergySum[(size_t) b] = distortion;
        processor.meters.meterSampleCount[(size_t) b] = count;
    }

    juce::Image snapshot() const
    {
        // Renders the editor with its children at scale 1, so image pixels match the editor's own
        // coordinates, e.g. 300 x 643 by default.
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    MainAudioProcessor processor;
    HostNotifications host;
    std::unique_ptr<MainAudioProcessorEditor> editor;
};

/** Sets a parameter's value without telling anybody, as the framework applies a host's
    automation or a loaded state. */
void setPlainValue (juce::AudioProcessorParameter& parameter, float value)
{
    // AudioProcessorParameter::setValue changes the value without calling the processor's
    // listeners, so host sees nothing; only the editor's next tick can reveal the change.
    parameter.setValue (value);
}

/** The text a slider's value box shows. */
juce::String shownText (juce::Slider& slider)
{
    // The first Label child is taken to be the slider's value box.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();

    // A text no format produces, so a slider without a value box fails the comparison with a
    // readable value.
    return "(no value box)";
}

::testing::AssertionResult sameColour (juce::Colour actual, juce::Colour expected)
{
    // Compares all four ARGB channels exactly, and on failure prints both colours with alpha
    // instead of two raw integers.
    if (actual.getARGB() == expected.getARGB())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour is " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}

//==============================================================================
TEST_F (EditorWindowTest, OpensAt300By643AndOnlyItsWidthCanChange)
{
    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 643);
    EXPECT_TRUE (editor->isResizable());

    // The constrainer pins the height at 643 and lets the width range from 250 to 720.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 250);
    EXPECT_EQ (constrainer->getMaximumWidth(), 720);
    EXPECT_EQ (constrainer->getMinimumHeight(), 643);
    EXPECT_EQ (constrainer->getMaximumHeight(), 643);

    // The framework's resize corner sits at the bottom right.
    auto hasCorner = false;

    // If more than one resize corner existed, only the last one found would decide the result.
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            hasCorner = child->getRight() == editor->getWidth() && child->getBottom() == editor->getHeight();

    EXPECT_TRUE (hasCorner);
}

struct AskedSize
{
    int width, height, expectedWidth;
};

class EditorSizeTest : public EditorWindowTest, public ::testing::WithParamInterface<AskedSize>
{
};

TEST_P (EditorSizeTest, TheHeightStays643WhateverIsAsked)
{
    const auto asked = GetParam();
    // setBoundsConstrained passes the request through the constrainer, so an asked width of 100
    // becomes 250, 2000 becomes 720, and any asked height becomes 643.
    editor->setBoundsConstrained ({ 0, 0, asked.width, asked.height });

    EXPECT_EQ (editor->getWidth(), asked.expectedWidth);
    EXPECT_EQ (editor->getHeight(), 643);
}

// The cases cover a width inside the range with the height too large and too small, a width below
// the minimum, both values above the maxima, and a height of zero.
INSTANTIATE_TEST_SUITE_P (Sizes,
                          EditorSizeTest,
                          ::testing::Values (AskedSize { 300, 900, 300 },
                                             AskedSize { 500, 100, 500 },
                                             AskedSize { 100, 643, 250 },
                                             AskedSize { 2000, 2000, 720 },
                                             AskedSize { 720, 0, 720 }));

//==============================================================================
struct ScaledWindow
{
    float scale;
    int windowWidth, windowHeight, expectedWidth;
};

// Names a case in gtest's output by scale and window size.
std::ostream& operator<< (std::ostream& out, const ScaledWindow& c)
{
    return out << c.scale << " x, window " << c.windowWidth << " x " << c.windowHeight;
}

class EditorScaledWindowTest : public EditorWindowTest, public ::testing::WithParamInterface<ScaledWindow>
{
};

/*  A host window at a display scale, as the VST3 wrapper sizes the editor in it: the window's
    area in the editor's own (scaled) pixels, rounded out to whole pixels, becomes the editor's
    bounds, and the editor's bounds in the window's pixels, rounded out, are the size the view
    reports to the host.
*/
TEST_P (EditorScaledWindowTest, KeepsItsHeightSoThatTheReportedSizeIsTheWindows)
{
    const auto c = GetParam();
    juce::Component window;
    window.setSize (c.windowWidth, c.windowHeight);
    window.addAndMakeVisible (*editor);
    // The scale factor is set after the editor is inside the window, so the area conversion on the
    // next line already accounts for it.
    editor->setScaleFactor (c.scale);
    // The window's area in editor pixels comes from dividing by the scale: at 1.5, 450 x 965 gives
    // 300 x 643.33. The height then goes through the editor's limits, which hold it at 643.
    editor->setBounds (editor->getLocalArea (&window, window.getLocalBounds()).withPosition (0, 0));

    EXPECT_EQ (editor->getWidth(), c.expectedWidth);
    EXPECT_EQ (editor->getHeight(), 643);

    // Converting back multiplies by the scale and rounds outward: 643 x 1.5 = 964.5 becomes 965,
    // and 643 x 1.25 = 803.75 becomes 804, so the reported size equals the window again.
    const auto reported = window.getLocalArea (editor.get(), editor->getLocalBounds());
    EXPECT_EQ (reported.getWidth(), c.windowWidth);
    EXPECT_EQ (reported.getHeight(), c.windowHeight);

    // Detaches the editor before the local window is destroyed, so that the fixture can still
    // delete it in TearDown.
    window.removeChildComponent (editor.get());
}

// The width limits appear in scaled form: 375 / 1.5 = 250 is the minimum, 1080 / 1.5 = 720 is the
// maximum, and at 2.0, 1286 / 2 = 643 exactly.
INSTANTIATE_TEST_SUITE_P (Scales,
                          EditorScaledWindowTest,
                          ::testing::Values (ScaledWindow { 1.5f, 450, 965, 300 },
                                             ScaledWindow { 1.5f, 375, 965, 250 },
                                             ScaledWindow { 1.5f, 1080, 965, 720 },
                                             ScaledWindow { 1.25f, 375, 804, 300 },
                                             ScaledWindow { 2.0f, 600, 1286, 300 }));

//==============================================================================
struct LayoutCase
{
    // All three cases fit a slider width of window width minus 30 and a dark-button x of window
    // width minus 47; at width 250 those are 220 and 203.
    int width, sliderWidth, modeWidth, darkX;
};

std::ostream& operator<< (std::ostream& out, const LayoutCase& c)
{
    return out << "width " << c.width;
}

class EditorLayoutTest : public EditorWindowTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (EditorLayoutTest, PlacesEveryControlOfEveryBand)
{
    const auto c = GetParam();
    editor->setSize (c.width, 643);

    for (int b = 0; b < numBands; ++b)
    {
        SCOPED_TRACE ("band " + std::to_string (b + 1));
        // The controls start 13 pixels below the band's top, leaving room for the label painted
        // above the first slider.
        const auto y0 = bandTop (b) + 13;
        const auto sliders = editor->getBandSliders (b);

        // Stacked rows within a band: boost at +0 (23 high), drive at +25 (15), frequency at +53
        // (23), bandwidth at +89 (15), mode at +117 (23). The 31-pixel dark button sits at +113,
        // at the right end of the mode row.
        EXPECT_EQ (sliders[0]->getBounds(), juce::Rectangle<int> (5, y0, c.sliderWidth, 23));
        EXPECT_EQ (sliders[1]->getBounds(), juce::Rectangle<int> (5, y0 + 25, c.sliderWidth, 15));
        EXPECT_EQ (sliders[2]->getBounds(), juce::Rectangle<int> (5, y0 + 53, c.sliderWidth, 23));
        EXPECT_EQ (sliders[3]->getBounds(), juce::Rectangle<int> (5, y0 + 89, c.sliderWidth, 15));
        EXPECT_EQ (sliders[4]->getBounds(), juce::Rectangle<int> (5, y0 + 117, c.modeWidth, 23));
        EXPECT_EQ (editor->getDarkButton (b).getBounds(), juce::Rectangle<int> (c.darkX, y0 + 113, 31, 31));
    }
}

INSTANTIATE_TEST_SUITE_P (Widths,
                          EditorLayoutTest,
                          ::testing::Values (LayoutCase { 250, 220, 160, 203 },
                                             LayoutCase { 300, 270, 197, 253 },
                                             LayoutCase { 720, 690, 503, 673 }));

//==============================================================================
TEST_F (EditorWindowTest, SetsUpEachSliderAsABarOnItsParameter)
{
    struct Expected
    {
        double step;
        const char* suffix;
        ParameterSlider::SliderTextFormat format;
    };

    // The rows follow the slider order from sliderParameters. A mode step of 0.25 over the range 0
    // to 1 leaves five positions.
    const Expected expected[] { { 0.001, " dB", ParameterSlider::decibelText },
                                { 0.01, " %", ParameterSlider::percentText },
                                { 0.001, " Hz", ParameterSlider::hertzText },
                                { 0.01, " oct", ParameterSlider::octaveText },
                                { 0.25, "", ParameterSlider::modeText } };

    for (int b = 0; b < numBands; ++b)
    {
        const auto sliders = editor->getBandSliders (b);
        const auto parameters = sliderParameters (b);

        for (size_t k = 0; k < sliders.size(); ++k)
        {
            SCOPED_TRACE ("band " + std::to_string (b + 1) + ", slider " + std::to_string (k));
            auto& slider = *sliders[k];

            // Each slider must hold the pointer to its own parameter, because the editor reads and
            // writes values through it.
            EXPECT_EQ (slider.parameter, parameters[k]);
            EXPECT_EQ (slider.textFormat, expected[k].format);
            EXPECT_EQ (slider.getTextValueSuffix(), expected[k].suffix);
            EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearBar);
            EXPECT_EQ (slider.getMinimum(), 0.0);
            EXPECT_EQ (slider.getMaximum(), 1.0);
            EXPECT_EQ (slider.getInterval(), expected[k].step);
            EXPECT_TRUE (slider.isTextBoxEditable()) << "a value can be typed into the slider";
            EXPECT_TRUE (slider.isVisible());
            EXPECT_EQ (slider.getParentComponent(), editor.get());
        }

        auto& dark = editor->getDarkButton (b);
        EXPECT_TRUE (dark.isVisible());
        EXPECT_TRUE (dark.getButtonText().isEmpty());
        EXPECT_TRUE (dark.getClickingTogglesState());
    }
}

TEST_F (EditorWindowTest, SlidersShowTheirOwnFormatFromTheStartAndAfterTheFirstTick)
{
    // Before the first tick every slider stands at 0.
    const char* const atZero[] { "+0.0  dB", "0%", "20.0  Hz", "0.1  oct", "Transistor" };

    // At construction every slider value is 0, so each text is the format's rendering of 0, which
    // for frequency and bandwidth is not the range's written low end.
    for (int b = 0; b < numBands; ++b)
    {
        const auto sliders = editor->getBandSliders (b);

        for (size_t k = 0; k < sliders.size(); ++k)
            EXPECT_EQ (shownText (*sliders[k]), atZero[k]) << "band " << b + 1 << ", slider " << k;

        EXPECT_FALSE (editor->getDarkButton (b).getToggleState());
    }

    // After the tick each slider is within half a step of its parameter, and its value box shows
    // the text for that value.
    editor->timerCallback();

    for (int b = 0; b < numBands; ++b)
    {
        const auto sliders = editor->getBandSliders (b);
        const auto parameters = sliderParameters (b);

        for (size_t k = 0; k < sliders.size(); ++k)
        {
            SCOPED_TRACE ("band " + std::to_string (b + 1) + ", slider " + std::to_string (k));
            EXPECT_NEAR (sliders[k]->getValue(), parameters[k]->get(), sliders[k]->getInterval() / 2);
            EXPECT_EQ (shownText (*sliders[k]), sliders[k]->getTextFromValue (sliders[k]->getValue()));
        }

        // A boost still at 0 keeps the text it had before the tick.
        EXPECT_EQ (shownText (*sliders[0]), "+0.0  dB");
    }
}

//==============================================================================
// The picture

TEST_F (EditorWindowTest, PaintsABlackWindowWithOnePanelPerBand)
{
    // Without any setSize call the snapshot has the default size of 300 x 643.
    const auto image = snapshot();
    ASSERT_EQ (image.getWidth(), 300);
    ASSERT_EQ (image.getHeight(), 643);

    const auto black = juce::Colour (0xff000000);

    // Outside the panels: the corner, the gaps between bands, right of the meters, the bottom.
    EXPECT_TRUE (sameColour (image.getPixelAt (1, 1), black));
    // x 298 lies right of the meter column, which ends at x 295; x 2 lies left of the panels,
    // which start at x 3.
    EXPECT_TRUE (sameColour (image.getPixelAt (298, 100), black));
    EXPECT_TRUE (sameColour (image.getPixelAt (2, 300), black));
    EXPECT_TRUE (sameColour (image.getPixelAt (100, 641), black));

    for (int b = 0; b < numBands; ++b)
    {
        SCOPED_TRACE ("band " + std::to_string (b + 1));
        // The panel rectangle has its outline and fill in the same colour. That is why points on
        // the edge, such as (3, top - 2), and interior points, such as (4, top + 60), are both
        // expected in the band colour.
        const auto colour = MainAudioProcessorEditor::bandColours[(size_t) b];
        const auto top = bandTop (b);

        // The panel spans x 3 .. w-24 and y top-2 .. top+154; check its edges and the strip
        // between the sliders' right end and the meter column.
        EXPECT_TRUE (sameColour (image.getPixelAt (3, top - 2), colour));
        EXPECT_TRUE (sameColour (image.getPixelAt (4, top + 60), colour));
        EXPECT_TRUE (sameColour (image.getPixelAt (276, top + 154), colour));
        EXPECT_TRUE (sameColour (image.getPixelAt (276, top + 70), colour));
        EXPECT_TRUE (sameColour (image.getPixelAt (2, top + 60), black));
        EXPECT_TRUE (sameColour (image.getPixelAt (277, top + 70), black));
        // Row top - 3 lies in the 3-row gap between panels, because the previous band's panel ends
        // at its top + 154 = this top - 6.
        EXPECT_TRUE (sameColour (image.getPixelAt (100, top - 3), black));

        // The meter column's outline is in the band colour; inside it, with no level and no
        // heat, the window stays black.
        EXPECT_TRUE (sameColour (image.getPixelAt (280, top + 70), colour));
        // x 280 and 295 are the left and right outline columns of the meter, at w - 20 and w - 5
        // for the default width of 300.
        EXPECT_TRUE (sameColour (image.getPixelAt (295, top + 70), colour));
        EXPECT_TRUE (sameColour (image.getPixelAt (288, top - 2), colour));
        // Pixel 288 is inside the meter outline; with level and heat still 0 it shows the window's
        // black.
        EXPECT_TRUE (sameColour (image.getPixelAt (288, top + 70), black));
    }

    // The band colours are also pinned as constants, so a colour change cannot pass the pixel
    // checks above unnoticed.
    EXPECT_EQ (MainAudioProcessorEditor::bandColours[0].getARGB(), 0xff554040u);
    EXPECT_EQ (MainAudioProcessorEditor::bandColours[1].getARGB(), 0xff404855u);
    EXPECT_EQ (MainAudioProcessorEditor::bandColours[2].getARGB(), 0xff405048u);
    EXPECT_EQ (MainAudioProcessorEditor::bandColours[3].getARGB(), 0xff554f40u);
}

/** Whether some pixel in the area is close to white (brighter than any panel or meter). */
bool hasWhiteText (const juce::Image& image, juce::Rectangle<int> area)
{
    // A brightness above 0.8 is above every panel and meter colour, so only text painted in
    // near-white passes.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                return true;

    return false;
}

TEST_F (EditorWindowTest, PaintsTheLabelsAboveTheirControlsAndAFaintVersionLine)
{
    // At width 400 the version line's right-aligned text extends into x 300 to 375, clear of other
    // painting, which the scan below relies on.
    editor->setSize (400, 643);
    const auto image = snapshot();

    for (int b = 0; b < numBands; ++b)
    {
        SCOPED_TRACE ("band " + std::to_string (b + 1));
        const auto sliders = editor->getBandSliders (b);

        // Each label's strip is the 10 pixels right above its control, at the control's left.
        for (auto* slider : { sliders[0], sliders[2], sliders[3], sliders[4] })
            EXPECT_TRUE (hasWhiteText (image, { slider->getX(), slider->getY() - 10, 40, 10 }));

        const auto dark = editor->getDarkButton (b).getBounds();
        // The dark button's label is looked for in a button-sized square 34 pixels to its left.
        EXPECT_TRUE (hasWhiteText (image, dark.translated (-34, 0)));
    }

    // The version line is right-aligned in x 0 .. w-24, at y 6 .. 19, at a quarter of white's
    // opacity over band 1's panel: visibly lighter than the panel, never near white. (From
    // y 18 on the boost slider covers it.)
    const auto panel = MainAudioProcessorEditor::bandColours[0];
    // A quarter of the way from the panel toward white: for a red of 0x55 = 85 that is 85 + 0.25 x
    // 170 = 127.5. Anti-aliased text can only reach that value, plus 1 for rounding.
    const auto fullyCovered = panel.interpolatedWith (juce::Colours::white, 0.25f);
    auto lighterPixels = 0;

    // Rows 6 to 17 only, since from row 18 the boost slider, at y 5 + 13, covers the line.
    for (int y = 6; y < 18; ++y)
    {
        for (int x = 300; x < 376; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (pixel.getRed() > panel.getRed())
                ++lighterPixels;

            EXPECT_LE (pixel.getRed(), fullyCovered.getRed() + 1) << "at " << x << ", " << y;
        }
    }

    // More than 20 lighter pixels shows that text was actually drawn there, not just an unchanged
    // panel.
    EXPECT_GT (lighterPixels, 20);
}

struct GlowCase
{
    // The RGB fields are compared only when glows is true; otherwise black is expected.
    float heat;
    bool glows;
    juce::uint8 red, green, blue;
};

std::ostream& operator<< (std::ostream& out, const GlowCase& c)
{
    return out << "heat " << c.heat;
}

class EditorGlowTest : public EditorWindowTest, public ::testing::WithParamInterface<GlowCase>
{
};

TEST_P (EditorGlowTest, GlowsInTheColourOfTheHeat)
{
    const auto c = GetParam();

    // The level is set to 0, so that only the glow colours the inside of the meter.
    for (int b = 0; b < numBands; ++b)
        editor->setMeterValues (b, 0.0f, c.heat);

    const auto image = snapshot();
    // Heat 0.2 paints nothing visible, so below some level the glow stays black. At 2.0 the colour
    // is expected to be the brightest of the table.
    const auto expected = c.glows ? juce::Colour (c.red, c.green, c.blue) : juce::Colour (0xff000000);

    for (int b = 0; b < numBands; ++b)
    {
        SCOPED_TRACE ("band " + std::to_string (b + 1));
        const auto top = bandTop (b);

        // The glow fills x w-19 .. w-6 and y top-1 .. top+153, inside the meter outline.
        EXPECT_TRUE (sameColour (image.getPixelAt (281, top - 1), expected));
        // The glow fills the whole column inside the outline, x w - 19 to w - 6; x 296 is outside
        // the meter and stays black.
        EXPECT_TRUE (sameColour (image.getPixelAt (294, top + 80), expected));
        EXPECT_TRUE (sameColour (image.getPixelAt (288, top + 120), expected));
        EXPECT_TRUE (sameColour (image.getPixelAt (281, top + 153), expected));
        EXPECT_TRUE (sameColour (image.getPixelAt (296, top + 80), juce::Colour (0xff000000)));
    }
}

// The cases cover zero heat, a low heat that shows nothing, and increasing heats whose colours
// grow brighter.
INSTANTIATE_TEST_SUITE_P (Heats,
                          EditorGlowTest,
                          ::testing::Values (GlowCase { 0.0f, false, 0, 0, 0 },
                                             GlowCase { 0.2f, false, 0, 0, 0 },
                                             GlowCase { 0.5f, true, 76, 14, 1 },
                                             GlowCase { 1.0f, true, 204, 50, 9 },
                                             GlowCase { 2.0f, true, 255, 122, 24 }));

struct LevelCase
{
    // Which band gets the level. The other bands stay at 0, so only this band's pixels are
    // checked.
    int band;
    float level;
    int barHeight;
};

std::ostream& operator<< (std::ostream& out, const LevelCase& c)
{
    return out << "band " << c.band + 1 << ", level " << c.level;
}

class EditorLevelTest : public EditorWindowTest, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P (EditorLevelTest, DrawsTheLevelBarUpwardFromTheBottom)
{
    const auto c = GetParam();
    // Heat is set to 0, so that the glow does not colour the column the bar is counted in.
    editor->setMeterValues (c.band, c.level, 0.0f);

    const auto image = snapshot();
    const auto colour = MainAudioProcessorEditor::bandColours[(size_t) c.band];
    const auto top = bandTop (c.band);

    // Count the bar's rows in a column inside the meter (between the outline's top and bottom
    // lines), and check that they are the lowest ones.
    auto rows = 0;

    // Counts only pixels of exactly the band colour; black rows and the outline rows at top - 2
    // and top + 154 are not counted.
    for (int y = top - 1; y < top + 154; ++y)
        if (image.getPixelAt (288, y) == colour)
            ++rows;

    EXPECT_EQ (rows, c.barHeight);

    if (c.barHeight > 0)
    {
        EXPECT_TRUE (sameColour (image.getPixelAt (288, top + 152), colour));
        // The bar's top row is top + 153 - barHeight and its bottom row is top + 152, so a bar of
        // 73 covers top + 80 to top + 152.
        EXPECT_TRUE (sameColour (image.getPixelAt (288, top + 153 - c.barHeight), colour));
        EXPECT_TRUE (sameColour (image.getPixelAt (282, top + 152), colour));
        EXPECT_TRUE (sameColour (image.getPixelAt (293, top + 152), colour));
    }

    // The bar is 12 pixels wide and leaves the column's side margins black.
    EXPECT_TRUE (sameColour (image.getPixelAt (281, top + 152), juce::Colour (0xff000000)));
    EXPECT_TRUE (sameColour (image.getPixelAt (294, top + 152), juce::Colour (0xff000000)));
}

INSTANTIATE_TEST_SUITE_P (Levels,
                          EditorLevelTest,
                          ::testing::Values (LevelCase { 0, 0.0f, 0 },
                                             LevelCase { 0, 0.5f, 73 },
                                             LevelCase { 1, 1.0f, 145 },
                                             LevelCase { 2, 1.06f, 153 },
                                             LevelCase { 0, 50.0f, 153 },
                                             LevelCase { 1, std::numeric_limits<float>::infinity(), 153 },
                                             LevelCase { 2, -1.0f, 0 },
                                             LevelCase { 0, 0.001f, 0 }));

//==============================================================================
// The timer

struct MeterCase
{
    // level and heat are the values expected after one tick.
    float energy, distortion;
    juce::int32 count;
    float level, heat;
};

std::ostream& operator<< (std::ostream& out, const MeterCase& c)
{
    return out << "sums " << c.energy << ", " << c.distortion << " over " << c.count;
}

class EditorMeterTest : public EditorWindowTest, public ::testing::WithParamInterface<MeterCase>
{
};

TEST_P (EditorMeterTest, TurnsTheSumsIntoCubeRootsOfTheMeanAndResetsThem)
{
    const auto c = GetParam();

    for (int b = 0; b < numBands; ++b)
        setMeterSums (b, c.energy, c.distortion, c.count);

    // One tick divides each sum by the count, takes the cube root, and then sets the sums and the
    // count to zero to start the next interval.
    editor->timerCallback();

    for (int b = 0; b < numBands; ++b)
    {
        SCOPED_TRACE ("band " + std::to_string (b + 1));
        // 2 / 16 = 1/8 gives a level of 0.5, and 54 / 2 = 27 gives 3. Heat is built the same way
        // from the distortion sum, but held at no more than 2: 27 / 1 would give 3, and 4 gives
        // 1.5874011.
        EXPECT_NEAR (editor->getBandLevel (b), c.level, 1.0e-6f);
        EXPECT_NEAR (editor->getBandHeat (b), c.heat, 1.0e-6f);
        EXPECT_EQ (processor.meters.bandEnergySum[(size_t) b].load(), 0.0f);
        EXPECT_EQ (processor.meters.distortionEnergySum[(size_t) b].load(), 0.0f);
        EXPECT_EQ (processor.meters.meterSampleCount[(size_t) b].load(), 0);
    }
}

// The last case has a counted interval whose sums are zero; level and heat are then 0 rather than
// frozen.
INSTANTIATE_TEST_SUITE_P (Sums,
                          EditorMeterTest,
                          ::testing::Values (MeterCase { 2.0f, 16.0f, 16, 0.5f, 1.0f },      // means 1/8 and 1
                                             MeterCase { 54.0f, 0.25f, 2, 3.0f, 0.5f },      // means 27 and 1/8
                                             MeterCase { 8.0f, 54.0f, 2, 1.5874011f, 2.0f }, // heat held at 2
                                             MeterCase { 0.0f, 0.0f, 2, 0.0f, 0.0f }));      // a bypassed band

TEST_F (EditorWindowTest, HeatFallsByFivePercentPerTickWhileTheReadingsStayLower)
{
    // 16 / 2 = 8, whose cube root 2 is also the heat's upper limit.
    setMeterSums (1, 0.0f, 16.0f, 2); // a mean of 8: heat 2
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getBandHeat (1), 2.0f);

    std::vector<float> heats;

    for (int tick = 0; tick < 3; ++tick)
    {
        setMeterSums (1, 0.0f, 0.0f, 2); // silence in a band that still counts samples
        editor->timerCallback();
        heats.push_back (editor->getBandHeat (1));
    }

    // With readings of 0, the heat becomes the previous heat times 0.95: 2 to 1.9, then 1.805,
    // then 1.71475.
    EXPECT_NEAR (heats[0], 1.9f, 1.0e-6f);
    EXPECT_NEAR (heats[1], 1.805f, 1.0e-6f);
    EXPECT_NEAR (heats[2], 1.71475f, 1.0e-6f);

    // A new reading above the decayed value takes over at once.
    setMeterSums (1, 0.0f, 2.0f * 1.728f, 2); // a mean of 1.728: reading 1.2
    editor->timerCallback();
    // The reading of 1.2 is below the decayed 1.71475 x 0.95 = 1.629, so the decayed value wins.
    EXPECT_NEAR (editor->getBandHeat (1), 1.71475f * 0.95f, 1.0e-5f);

    // The cube root of 4.096 is 1.6, which beats 1.629 x 0.95 = 1.5475, so the heat jumps to the
    // reading instead of decaying.
    setMeterSums (1, 0.0f, 2.0f * 4.096f, 2); // reading 1.6, above 1.629 x 0.95
    editor->timerCallback();
    EXPECT_NEAR (editor->getBandHeat (1), 1.6f, 1.0e-5f);
}

TEST_F (EditorWindowTest, MetersFreezeWhenNoSamplesWereCounted)
{
    // Both zero and negative counts mean that no interval was completed.
    for (const auto count : { 0, -2 })
    {
        SCOPED_TRACE ("count " + std::to_string (count));
        editor->setMeterValues (3, 0.7f, 1.5f);
        setMeterSums (3, 5.0f, 7.0f, count);

        for (int tick = 0; tick < 3; ++tick)
            editor->timerCallback();

        // setMeterValues went through no division, so level and heat keep exactly the values set,
        // even after three ticks.
        EXPECT_EQ (editor->getBandLevel (3), 0.7f);
        EXPECT_EQ (editor->getBandHeat (3), 1.5f);

        // The sums are left for the audio thread to go on with.
        EXPECT_EQ (processor.meters.bandEnergySum[3].load(), 5.0f);
        // Neither the sums nor the count are reset here, unlike after a counted interval.
        EXPECT_EQ (processor.meters.distortionEnergySum[3].load(), 7.0f);
        EXPECT_EQ (processor.meters.meterSampleCount[3].load(), count);
    }
}

struct AutomationCase
{
    int band, slider;
    float value;
};

std::ostream& operator<< (std::ostream& out, const AutomationCase& c)
{
    return out << "band " << c.band + 1 << ", slider " << c.slider;
}

class EditorAutomationTest : public EditorWindowTest, public ::testing::WithParamInterface<AutomationCase>
{
};

TEST_P (EditorAutomationTest, ShowsOnItsSliderAtTheNextTickWithoutNotifyingTheHost)
{
    const auto c = GetParam();
    // The same indices pick the parameter and its slider, relying on the shared order.
    auto* parameter = sliderParameters (c.band)[(size_t) c.slider];
    auto* slider = editor->getBandSliders (c.band)[(size_t) c.slider];

    // A first tick brings all sliders onto their parameters, so the next tick shows only the one
    // change.
    editor->timerCallback();
    setPlainValue (*parameter, c.value); // as the framework applies a host's automation
    // Defensive: setPlainValue notifies nobody, but clearing makes the final check depend only on
    // the tick.
    host.changes.clear();

    editor->timerCallback();

    // The slider takes exactly the parameter's value, not a value snapped to its step.
    EXPECT_DOUBLE_EQ (slider->getValue(), (double) c.value);
    EXPECT_EQ (shownText (*slider), slider->getTextFromValue ((double) c.value));
    EXPECT_EQ (parameter->get(), c.value);
    EXPECT_TRUE (host.changes.empty());
}

// The cases cover every slider position, and every band at least once.
INSTANTIATE_TEST_SUITE_P (Parameters,
                          EditorAutomationTest,
                          ::testing::Values (AutomationCase { 0, 0, 0.5f },
                                             AutomationCase { 1, 1, 0.75f },
                                             AutomationCase { 2, 2, 0.25f },
                                             AutomationCase { 3, 3, 0.5f },
                                             AutomationCase { 3, 4, 0.75f }));

TEST_F (EditorWindowTest, DarkAutomationShowsOnTheButtonAtTheNextTick)
{
    // 0.5 counts as on and 0.49 as off, so the button follows value >= 0.5.
    for (const auto stored : { 1.0f, 0.0f, 0.5f, 0.49f })
    {
        SCOPED_TRACE ("stored " + std::to_string (stored));
        setPlainValue (darkParameter (2), stored);
        host.changes.clear();

        editor->timerCallback();

        // The toggle is set without passing through the click handler, so the tick sends nothing
        // to the host.
        EXPECT_EQ (editor->getDarkButton (2).getToggleState(), stored >= 0.5f);
        EXPECT_TRUE (host.changes.empty());
    }
}

TEST_F (EditorWindowTest, TheRunningTimerFollowsTheParameters)
{
    // Three changes that only the timer can pick up: a silent frequency change, a silent dark
    // change, and meter sums whose heat is the cube root of 16 / 16 = 1.
    setPlainValue (*processor.frequencyParameters[1], 0.25f);
    setPlainValue (darkParameter (0), 1.0f);
    setMeterSums (0, 2.0f, 16.0f, 16);

    auto* slider = editor->getBandSliders (1)[2];
    // Waits for the editor's own timer to run through the message loop, up to the limit of 2000
    // passed to the pump.
    const auto followed = veltrane::test::pumpMessagesUntil ([&]
                                                             { return juce::exactlyEqual (slider->getValue(), 0.25) && editor->getDarkButton (0).getToggleState() && std::abs (editor->getBandHeat (0) - 1.0f) < 1.0e-6f; },
                                                             2000);
    EXPECT_TRUE (followed);
    EXPECT_TRUE (host.changes.empty());
}

//==============================================================================
// User changes

TEST_F (EditorWindowTest, MovingASliderSendsItsValueToTheHostAndTheTickDoesNotEchoIt)
{
    // Syncs the sliders first, so that the later ticks have nothing else to update.
    editor->timerCallback();

    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE ("slider " + std::to_string (k));
        auto* slider = editor->getBandSliders (1)[(size_t) k];
        auto* parameter = sliderParameters (1)[(size_t) k];
        host.changes.clear();

        // A synchronous notification runs the editor's sliderValueChanged straight away, so its
        // effect can be checked on the next line.
        slider->setValue (0.75, juce::sendNotificationSync); // as a drag would

        // One plain value change and, as the last check shows, no gesture: a value change outside
        // any drag is sent bare.
        ASSERT_EQ (host.changes.size(), 1u);
        EXPECT_EQ (host.changes[0].index, parameter->getParameterIndex());
        EXPECT_EQ (host.changes[0].value, 0.75f);
        EXPECT_EQ (parameter->get(), 0.75f);

        // The tick finds the slider and the parameter already equal, so it sends no second change
        // to the host.
        editor->timerCallback();
        EXPECT_EQ (slider->getValue(), 0.75);
        EXPECT_EQ (host.changes.size(), 1u);
    }

    EXPECT_EQ (host.gestures, 0);
}

TEST_F (EditorWindowTest, AClickOnBand3sDarkButtonSetsDark3AndBack)
{
    auto& button = editor->getDarkButton (2);
    auto& dark = darkParameter (2);
    // Index 2 is the third band, whose parameter ID is "dark3".
    ASSERT_EQ (dark.getParameterID(), "dark3");
    ASSERT_FALSE (dark.get());

    for (const auto expected : { 1.0f, 0.0f })
    {
        SCOPED_TRACE ("to " + std::to_string (expected));
        host.changes.clear();

        button.triggerClick(); // the button's own click path, delivered by the message loop
        // triggerClick delivers the click through the message loop, so the test pumps messages
        // until the host has received the change.
        ASSERT_TRUE (veltrane::test::pumpMessagesUntil ([&]
                                                        { return ! host.changes.empty(); },
                                                        2000));

        // The cast reaches the base class's getValue, giving the normalised 0 or 1 instead of a
        // bool.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (dark).getValue(), expected);
        EXPECT_EQ (button.getToggleState(), expected > 0.5f);
        ASSERT_EQ (host.changes.size(), 1u);
        EXPECT_EQ (host.changes[0].index, dark.getParameterIndex());
        EXPECT_EQ (host.changes[0].value, expected);

        // Only band 3's dark parameter may change.
        for (int b : { 0, 1, 3 })
            EXPECT_FALSE (darkParameter (b).get());
    }

    // Each click is one gesture around its one change.
    auto expected = gestureEvents (dark.getParameterIndex(), { 1.0f });
    // Two separate gestures, one per click, each around exactly one value.
    const auto second = gestureEvents (dark.getParameterIndex(), { 0.0f });
    expected.insert (expected.end(), second.begin(), second.end());
    EXPECT_EQ (host.events, expected);
}

TEST_F (EditorWindowTest, ADragIsOneGestureAroundItsValues)
{
    // The tick brings the sliders onto their parameters before the drags begin.
    editor->timerCallback();

    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE ("slider " + std::to_string (k));
        auto& slider = *editor->getBandSliders (1)[(size_t) k];
        const auto index = sliderParameters (1)[(size_t) k]->getParameterIndex();
        host.events.clear();

        {
            // What the slider does from mouse down to mouse up.
            juce::Slider::ScopedDragNotification drag (slider);
            // Inside the scoped drag both values go out between a single begin and a single end.
            slider.setValue (0.5, juce::sendNotificationSync);
            slider.setValue (0.75, juce::sendNotificationSync);
        }

        EXPECT_EQ (host.events, gestureEvents (index, { 0.5f, 0.75f }));
    }
}

TEST_F (EditorWindowTest, AValueTypedIntoASliderIsOneGestureAndExactlyTheValueItNames)
{
    struct Case
    {
        int band, slider;
        const char* typed;

        /** The text a host's text entry reads as the same value; null for boost, which hosts
            show as its plain value, not in decibels.
        */
        const char* hostText;
        // Used only where hostText is null; both boost cases fit decibels divided by 15, e.g. 9.0
        // / 15 = 0.6.
        float boostValue;
        const char* shownStart;
    };

    // Not snapped to the slider's step (0.001 for boost and frequency, 0.01 for drive and
    // bandwidth).
    const Case cases[] { { 1, 2, "1000", "1000 Hz", 0.0f, "1000 " },
                         { 2, 0, "+9.0 dB", nullptr, 0.6f, "+9.0 " },
                         { 0, 0, "7.7", nullptr, (float) (7.7 / 15.0), "+7.7 " },
                         { 2, 1, "40.5 %", "40.5 %", 0.0f, "40%" },
                         { 2, 2, "1 kHz", "1 kHz", 0.0f, "1000 " },
                         { 3, 2, "1234.5", "1234.5 Hz", 0.0f, "1234 " },
                         { 2, 3, "2.05 oct", "2.05 oct", 0.0f, "2.0 " },
                         { 2, 4, "Comp.fast", "Comp.fast", 0.0f, "Comp.fast" } };

    // Each case types into a different slider, so the typed values do not interfere with each
    // other.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        auto& slider = *editor->getBandSliders (c.band)[(size_t) c.slider];
        auto* parameter = sliderParameters (c.band)[(size_t) c.slider];
        // The slider's Label child, the same one shownText reads, found so that typing into it can
        // be simulated.
        auto* valueBox = [&slider]() -> juce::Label*
        {
            for (auto* child : slider.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    return label;

            return nullptr;
        }();

        ASSERT_NE (valueBox, nullptr);
        host.events.clear();

        // What the value box does when the user finishes typing.
        valueBox->setText (c.typed, juce::sendNotificationSync);

        // For every slider except boost, the expected value is the parameter's own parse of the
        // host's text, so typed and host-typed text must end up at the same float.
        const auto expected = c.hostText != nullptr ? static_cast<juce::AudioProcessorParameter*> (parameter)->getValueForText (c.hostText)
                                                    : c.boostValue;
        EXPECT_EQ (parameter->get(), expected);
        EXPECT_EQ (host.events, gestureEvents (parameter->getParameterIndex(), { expected }));
        // Only the start of the text is compared, e.g. "40%" for 40.5 %, because the tail depends
        // on the format.
        EXPECT_TRUE (shownText (slider).startsWith (c.shownStart)) << shownText (slider);

        // The next tick leaves it where it is.
        editor->timerCallback();
        EXPECT_EQ (parameter->get(), expected);
        EXPECT_TRUE (shownText (slider).startsWith (c.shownStart)) << shownText (slider);

        // Text that names nothing changes nothing and sends nothing.
        host.events.clear();
        // Text that parses to nothing leaves the value and the events unchanged, and the box goes
        // back to showing the slider's current text.
        valueBox->setText ("loud", juce::sendNotificationSync);
        EXPECT_EQ (parameter->get(), expected);
        EXPECT_TRUE (host.events.empty());
        EXPECT_EQ (shownText (slider), slider.getTextFromValue (slider.getValue()));
    }
}

TEST_F (EditorWindowTest, TheMouseKeepsTheSlidersStepAndAHostsValueShowsAsItIs)
{
    // Frequency slider, whose step is 0.001.
    auto& slider = *editor->getBandSliders (1)[2];
    auto* parameter = sliderParameters (1)[2];

    {
        // What the slider does when the mouse moves it between steps.
        juce::Slider::ScopedDragNotification drag (slider);
        // A value set while dragging is snapped to the step: 0.12345 becomes 0.123, and that is
        // what the parameter receives.
        slider.setValue (0.12345, juce::sendNotificationSync);
    }

    EXPECT_DOUBLE_EQ (slider.getValue(), 0.123);
    EXPECT_EQ (parameter->get(), 0.123f);

    // A value between the steps that comes from the host stays as it is on the slider.
    parameter->setValueNotifyingHost (0.45678f);
    // The value from the host is shown unsnapped, as 0.45678f widened to double.
    editor->timerCallback();
    EXPECT_EQ (slider.getValue(), (double) 0.45678f);
    EXPECT_EQ (parameter->get(), 0.45678f);
}

TEST_F (EditorWindowTest, TheTimerLeavesASliderBeingDraggedAlone)
{
    // Slider 2 is band 1's frequency slider.
    auto& slider = *editor->getBandSliders (0)[2];
    auto& parameter = *sliderParameters (0)[2];
    editor->timerCallback();

    {
        juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (0.3, juce::sendNotificationSync);

        // Automation moves the parameter while the user still holds the slider.
        setPlainValue (parameter, 0.9f);
        // While the drag is in progress the tick must not pull the slider back to 0.9.
        editor->timerCallback();
        EXPECT_EQ (slider.getValue(), 0.3);
    }

    // Then the slider takes the parameter's value as it is, not the nearest step.
    editor->timerCallback();
    // Once the drag has ended, the next tick applies the unsnapped 0.9f.
    EXPECT_EQ (slider.getValue(), (double) 0.9f);
}

TEST_F (EditorWindowTest, ClosingTheWindowInTheMiddleOfADragEndsItsGesture)
{
    auto* slider = editor->getBandSliders (3)[0];
    const auto index = sliderParameters (3)[0]->getParameterIndex();

    // Starts a gesture by calling the listener method directly, without a matching drag-end call.
    editor->sliderDragStarted (slider);
    slider->setValue (0.4, juce::sendNotificationSync);
    // Destroying the editor while host is still listening must send the end of the open gesture
    // after its one value.
    editor.reset();

    EXPECT_EQ (host.events, gestureEvents (index, { 0.4f }));
}

TEST_F (EditorWindowTest, IgnoresNotificationsFromControlsItDoesNotBind)
{
    // A ParameterSlider with no parameter bound, a plain juce::Slider and a stray toggle button.
    // None of them belong to the editor.
    ParameterSlider unbound;
    unbound.setValue (0.5, juce::dontSendNotification);
    juce::Slider plain;
    plain.setValue (0.5, juce::dontSendNotification);
    juce::ToggleButton stranger;
    stranger.setToggleState (true, juce::dontSendNotification);

    // Null pointers go through every handler as well; none of these calls may reach the host or a
    // parameter.
    editor->sliderValueChanged (nullptr);
    editor->sliderValueChanged (&unbound);
    editor->sliderValueChanged (&plain);
    editor->sliderDragStarted (nullptr);
    editor->sliderDragStarted (&unbound);
    editor->sliderDragStarted (&plain);
    editor->sliderDragEnded (&unbound);
    editor->sliderDragEnded (&plain);
    editor->buttonClicked (nullptr);
    editor->buttonClicked (&stranger);

    // No value change, no gesture and no dark parameter flip come from any of these calls.
    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (host.gestures, 0);

    for (int b = 0; b < numBands; ++b)
        EXPECT_FALSE (darkParameter (b).get());
}

} // namespace
