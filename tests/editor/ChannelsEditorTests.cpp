// The second edition's window: the first edition's with a channels row in every band panel,
// and the window taller by those rows.

#include "editor/MainAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int numBands = MainAudioProcessor::numBands;

/** Records the parameter changes and gestures the processor tells a host of. */
struct HostEvents final : public juce::AudioProcessorListener
{
    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back (std::to_string (index) + " = " + juce::String (value).toStdString());
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ("begin " + std::to_string (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ("end " + std::to_string (index)); }
};

/** The text a slider's value box shows. */
juce::String shownText (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();

    return "(no value box)";
}

class ChannelsEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = std::make_unique<MainAudioProcessorEditor> (processor);
        first = std::make_unique<MainAudioProcessorEditor> (firstProcessor);
        processor.addListener (&host);
    }

    void TearDown() override
    {
        processor.removeListener (&host);
        editor.reset();
        first.reset();
    }

    MainAudioProcessor processor { MainAudioProcessor::Edition::channels };
    MainAudioProcessor firstProcessor;
    HostEvents host;
    std::unique_ptr<MainAudioProcessorEditor> editor, first;
};

//==============================================================================
TEST_F (ChannelsEditorTest, IsTallerByAChannelsRowPerBandUnderTheSameWidthRules)
{
    EXPECT_EQ (first->getHeight(), 643);
    EXPECT_EQ (first->getChannelsSlider (0), nullptr);

    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 643 + numBands * 38);
    EXPECT_EQ (editor->getFixedHeight(), editor->getHeight());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 250);
    EXPECT_EQ (constrainer->getMaximumWidth(), 720);
    EXPECT_EQ (constrainer->getMinimumHeight(), editor->getHeight());
    EXPECT_EQ (constrainer->getMaximumHeight(), editor->getHeight());

    // Asked for another height, it keeps its own.
    editor->setSize (600, 500);
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 643 + numBands * 38);
}

TEST_F (ChannelsEditorTest, EveryPanelHasItsChannelsBelowItsModeAndTheRestWhereTheFirstEditionHasIt)
{
    for (const auto width : { 250, 300, 720 })
    {
        editor->setSize (width, editor->getHeight());
        first->setSize (width, first->getHeight());

        for (int b = 0; b < numBands; ++b)
        {
            SCOPED_TRACE ("band " + std::to_string (b + 1) + ", width " + std::to_string (width));
            auto* channels = editor->getChannelsSlider (b);
            ASSERT_NE (channels, nullptr);
            EXPECT_TRUE (channels->isVisible());
            EXPECT_EQ (channels->getParentComponent(), editor.get());

            // Each panel is 38 pixels taller than the first edition's, so band b starts 38 * b lower.
            const auto shift = 38 * b;
            const auto sliders = editor->getBandSliders (b);
            const auto firstSliders = first->getBandSliders (b);

            for (size_t k = 0; k < sliders.size(); ++k)
                EXPECT_EQ (sliders[k]->getBounds(), firstSliders[k]->getBounds().translated (0, shift)) << "slider " << k;

            EXPECT_EQ (editor->getDarkButton (b).getBounds(), first->getDarkButton (b).getBounds().translated (0, shift));

            const auto mode = sliders[4]->getBounds();
            EXPECT_EQ (channels->getBounds(), mode.translated (0, 38));
            EXPECT_LT (channels->getBottom(), b + 1 < numBands ? editor->getBandSliders (b + 1)[0]->getY() - 13 : editor->getHeight());
        }
    }
}

TEST_F (ChannelsEditorTest, ShowsTheChoiceByNameAndFollowsTheParameter)
{
    editor->timerCallback();
    const char* names[] { "Stereo", "Mid", "Side", "Left", "Right" };

    for (int choice = 0; choice < 5; ++choice)
    {
        SCOPED_TRACE (names[choice]);
        static_cast<juce::AudioProcessorParameter*> (processor.channelsParameters[2])->setValue (BandTable::valueOfChannels (choice));
        editor->timerCallback();

        auto& slider = *editor->getChannelsSlider (2);
        EXPECT_EQ (slider.getValue(), (double) BandTable::valueOfChannels (choice));
        EXPECT_EQ (shownText (slider), names[choice]);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), names[choice]);
    }

    // The ticks only showed what the parameter holds: they told the host nothing.
    EXPECT_TRUE (host.events.empty());
}

TEST_F (ChannelsEditorTest, AChoiceMadeOnTheSliderGoesToTheHostAsOneGesture)
{
    editor->timerCallback();
    auto& slider = *editor->getChannelsSlider (1);
    const auto index = processor.channelsParameters[1]->getParameterIndex();
    ASSERT_EQ (index, 25);

    // A name typed into the value box, case and blanks ignored, as the box hands it on when
    // the user finishes typing.
    juce::Label* valueBox = nullptr;

    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueBox = label;

    ASSERT_NE (valueBox, nullptr);
    valueBox->setText (" side ", juce::sendNotificationSync);

    EXPECT_EQ (processor.channelsParameters[1]->getCurrentValueAsText(), "Side");
    const std::vector<std::string> typed { "begin 25", "25 = 0.5", "end 25" };
    EXPECT_EQ (host.events, typed);

    editor->timerCallback();
    EXPECT_EQ (shownText (slider), "Side");

    // A drag steps from one choice to the next, and is one gesture too.
    host.events.clear();

    {
        juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (0.8, juce::sendNotificationSync);
    }

    EXPECT_EQ (processor.channelsParameters[1]->getCurrentValueAsText(), "Left");
    const std::vector<std::string> dragged { "begin 25", "25 = 0.75", "end 25" };
    EXPECT_EQ (host.events, dragged);
}

TEST_F (ChannelsEditorTest, PaintsTheChannelsLabelAboveEachRowOnItsBandsColour)
{
    editor->timerCallback();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    for (int b = 0; b < numBands; ++b)
    {
        SCOPED_TRACE ("band " + std::to_string (b + 1));
        const auto slider = editor->getChannelsSlider (b)->getBounds();

        // White text in the 10-pixel strip above the slider, on the band's colour.
        auto white = 0, panel = 0;

        for (int y = slider.getY() - 10; y < slider.getY(); ++y)
            for (int x = slider.getX(); x < slider.getX() + 60; ++x)
            {
                const auto colour = image.getPixelAt (x, y);
                white += colour.getBrightness() > 0.8f ? 1 : 0;
                panel += colour == MainAudioProcessorEditor::bandColours[(size_t) b] ? 1 : 0;
            }

        EXPECT_GT (white, 20);
        EXPECT_GT (panel, 200);

        // The panel has grown with the row: its frame reaches a pixel below the slider, as it
        // does below the mode slider in the first edition.
        EXPECT_EQ (image.getPixelAt (slider.getX() + 2, slider.getBottom()), MainAudioProcessorEditor::bandColours[(size_t) b]);
        EXPECT_EQ (image.getPixelAt (slider.getX() + 2, slider.getBottom() + 2), juce::Colour (0xff000000));
    }
}
} // namespace
