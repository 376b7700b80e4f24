// The second edition's parameters and settings documents: the first edition's 24 parameters,
// then a channels list per band; documents that travel between the two editions.

#include "engine/MainAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Edition = MainAudioProcessor::Edition;

// Reads the parameter at a position of the processor's list through the interface that carries its
// ID, so the tests can compare IDs, names and steps position by position.
juce::AudioProcessorParameterWithID& parameterAt (MainAudioProcessor& processor, int index)
{
    return *dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
}

/** A settings document in the host's state wrapper, from its attributes' text. */
juce::MemoryBlock chunkOf (const juce::String& attributes)
{
    // Wraps the attribute text in one empty settings element and packs it into the host's binary
    // state, so setStateInformation reads it as it would a saved document.
    const auto xml = juce::parseXML ("<settings " + attributes + "/>");
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    return chunk;
}

/** The attributes of a processor's saved document, name and value, in document order. */
std::vector<std::pair<juce::String, juce::String>> savedAttributes (MainAudioProcessor& processor)
{
    // Saves the processor's state and unpacks it again, so the attributes come out in the order
    // the processor wrote them.
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    std::vector<std::pair<juce::String, juce::String>> attributes;

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.emplace_back (xml->getAttributeName (i), xml->getAttributeValue (i));

    return attributes;
}

//==============================================================================
TEST (ChannelsEdition, HasTheFirstEditionsParametersThenAChannelsListPerBand)
{
    // The default-constructed processor serves as the first edition: 24 parameters and no channels
    // lists.
    MainAudioProcessor first;
    MainAudioProcessor second (Edition::channels);

    EXPECT_EQ (first.getName(), "Tavrel Veltrane EQ");
    EXPECT_EQ (second.getName(), "Tavrel Veltrane EQ MS");
    ASSERT_EQ (first.getParameters().size(), 24);
    ASSERT_EQ (second.getParameters().size(), 28);

    // The shared parameters must match one for one in ID, name, default, steps and current text,
    // so they line up by position and by ID in either edition.
    for (int i = 0; i < 24; ++i)
    {
        auto& a = parameterAt (first, i);
        auto& b = parameterAt (second, i);
        EXPECT_EQ (a.paramID, b.paramID) << "index " << i;
        EXPECT_EQ (a.getName (64), b.getName (64)) << a.paramID;
        EXPECT_EQ (a.getDefaultValue(), b.getDefaultValue()) << a.paramID;
        EXPECT_EQ (a.getNumSteps(), b.getNumSteps()) << a.paramID;
        EXPECT_EQ (a.getCurrentValueAsText(), b.getCurrentValueAsText()) << a.paramID;
    }

    // The first edition leaves every channels slot null; render in the routing tests checks for
    // null before setting one.
    for (auto* parameter : first.channelsParameters)
        EXPECT_EQ (parameter, nullptr);

    const juce::StringArray names { "Stereo", "Mid", "Side", "Left", "Right" };

    // Each channels list follows the 24 shared parameters in band order, and is the same object
    // the processor keeps in channelsParameters.
    for (int band = 0; band < 4; ++band)
    {
        auto& channels = parameterAt (second, 24 + band);
        const auto n = juce::String (band + 1);
        EXPECT_EQ (&channels, second.channelsParameters[(size_t) band]);
        EXPECT_EQ (channels.paramID, "channels" + n);
        EXPECT_EQ (channels.getName (64), "Channels " + n);
        EXPECT_EQ (channels.getVersionHint(), 0);
        EXPECT_TRUE (channels.isAutomatable());

        // A list of five, as the modes are: one step per name, and each stored value reads as
        // its name and selects it.
        EXPECT_EQ (channels.getDefaultValue(), 0.0f);
        EXPECT_EQ (channels.getCurrentValueAsText(), "Stereo");
        EXPECT_EQ (channels.getNumSteps(), 5);
        EXPECT_TRUE (channels.isDiscrete());

        // Round trip for each of the five choices: the stored value shows its name, reads back as
        // the same index, and the name gives back the same value.
        for (int choice = 0; choice < 5; ++choice)
        {
            const auto value = BandTable::valueOfChannels (choice);
            EXPECT_EQ (channels.getText (value, 64), names[choice]);
            EXPECT_EQ (BandTable::channelsIndex (value), choice);
            EXPECT_EQ (channels.getValueForText (names[choice]), value);
        }
    }
}

// Probes the reading at the border between the first two choices, at both ends and below the
// range.
TEST (ChannelsEdition, TheChannelsValuesAreReadAsTheModesAre)
{
    // floor (value * 4.999), held to the list.
    const std::array<std::pair<float, BandTable::Channels>, 7> table { {
        { 0.0f, BandTable::stereo },
        { 0.2f, BandTable::stereo },
        { 0.2001f, BandTable::mid },
        { 0.5f, BandTable::side },
        { 0.75f, BandTable::left },
        { 1.0f, BandTable::right },
        { -1.0f, BandTable::stereo },
    } };

    // Worked through the rule: 0.2 * 4.999 = 0.9998 floors to 0, Stereo; 0.2001 * 4.999 is about
    // 1.0003, Mid; 0.5 gives 2.4995, Side; 0.75 gives 3.749, Left; 1.0 gives 4.999, Right; -1.0
    // gives -4.999 and is held up to Stereo.
    for (const auto& [value, expected] : table)
        EXPECT_EQ (BandTable::channelsIndex (value), expected) << value;
}

//==============================================================================
TEST (ChannelsEditionDocuments, TheSecondEditionSavesTheFirstsAttributesThenTheFourChannels)
{
    MainAudioProcessor first;
    MainAudioProcessor second (Edition::channels);
    // Only band 3 leaves Stereo; Side is choice 2 of 0 to 4, stored as 2 / 4 = 0.5, which the
    // document writes as 0.5000 while the others stay 0.0000.
    second.channelsParameters[2]->setValueNotifyingHost (BandTable::valueOfChannels (BandTable::side));

    const auto firstAttributes = savedAttributes (first);
    const auto secondAttributes = savedAttributes (second);
    // Four more attributes than the first edition, and the first 24 are the same names and values
    // in the same order.
    ASSERT_EQ (secondAttributes.size(), firstAttributes.size() + 4);

    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ (secondAttributes[i], firstAttributes[i]);

    const std::vector<std::pair<juce::String, juce::String>> channels {
        { "channels1", "0.0000" }, { "channels2", "0.0000" }, { "channels3", "0.5000" }, { "channels4", "0.0000" }
    };

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (secondAttributes[24 + i], channels[i]);

    // Finds an attribute by name, giving empty text when it is absent.
    auto valueOf = [] (const auto& attributes, const char* name)
    {
        for (const auto& [n, v] : attributes)
            if (n == name)
                return v;

        return juce::String();
    };

    // The plugin attribute carries the processor's name, so each document records the edition that
    // wrote it.
    EXPECT_EQ (valueOf (firstAttributes, "plugin"), "Tavrel Veltrane EQ");
    EXPECT_EQ (valueOf (secondAttributes, "plugin"), "Tavrel Veltrane EQ MS");
}

TEST (ChannelsEditionDocuments, AFirstEditionDocumentPutsEveryBandOnStereo)
{
    MainAudioProcessor first;
    // Two shared parameters leave their defaults so the load has values to carry.
    first.boostParameters[0]->setValueNotifyingHost (0.6f);
    first.modeParameters[3]->setValueNotifyingHost (1.0f);
    juce::MemoryBlock chunk;
    first.getStateInformation (chunk);

    MainAudioProcessor second (Edition::channels);

    // Every band is put on Left first, so a load that left the channels untouched would show Left,
    // not Stereo.
    for (auto* channels : second.channelsParameters)
        channels->setValueNotifyingHost (BandTable::valueOfChannels (BandTable::left));

    second.setStateInformation (chunk.getData(), (int) chunk.getSize());

    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (parameterAt (second, i).getValue(), parameterAt (first, i).getValue()) << parameterAt (first, i).paramID;

    for (auto* channels : second.channelsParameters)
        EXPECT_EQ (channels->getCurrentValueAsText(), "Stereo") << channels->paramID;
}

TEST (ChannelsEditionDocuments, AFirstEditionLoadsASecondEditionDocumentWithoutItsChannels)
{
    MainAudioProcessor second (Edition::channels);
    // Both a shared value and a channels choice are set, so the document holds one of each kind.
    second.boostParameters[1]->setValueNotifyingHost (0.75f);
    second.channelsParameters[1]->setValueNotifyingHost (BandTable::valueOfChannels (BandTable::mid));
    juce::MemoryBlock chunk;
    second.getStateInformation (chunk);

    MainAudioProcessor first;
    first.setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Loading the longer document adds no parameters to the first edition.
    ASSERT_EQ (first.getParameters().size(), 24);

    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (parameterAt (first, i).getValue(), parameterAt (second, i).getValue()) << parameterAt (first, i).paramID;

    // The first edition does not act on them; it keeps them for a later swap back, as it keeps
    // any attribute it does not know.
    juce::MemoryBlock again;
    // Saving from the first edition and loading into a fresh second edition is what shows band 2's
    // Mid was carried through.
    first.getStateInformation (again);
    MainAudioProcessor secondAgain (Edition::channels);
    secondAgain.setStateInformation (again.getData(), (int) again.getSize());
    EXPECT_EQ (secondAgain.channelsParameters[1]->getCurrentValueAsText(), "Mid");
}

TEST (ChannelsEditionDocuments, ABadChannelsValueLeavesThatBandsChannelsAsTheyWere)
{
    // Empty text, a name instead of a number, trailing characters, values outside 0 to 1,
    // non-finite words, a comma decimal and hex notation.
    const std::vector<std::string> badTexts { "", "Mid", "0.5x", "1.5", "-0.25", "nan", "inf", "0,5", "0x1" };

    for (const auto& bad : badTexts)
    {
        SCOPED_TRACE ("channels2=\"" + bad + "\"");
        MainAudioProcessor second (Edition::channels);
        // Band 2 starts on Right, so any change made by the bad value shows as another name.
        second.channelsParameters[1]->setValueNotifyingHost (BandTable::valueOfChannels (BandTable::right));

        // A valid channels1 and boost1 sit beside the bad channels2 in one document.
        const auto chunk = chunkOf ("boost1=\"0.5000\" channels1=\"0.2500\" channels2=\"" + juce::String (bad) + "\"");
        second.setStateInformation (chunk.getData(), (int) chunk.getSize());

        EXPECT_EQ (second.channelsParameters[1]->getCurrentValueAsText(), "Right");

        // The rest of the document loads.
        EXPECT_EQ (second.boostParameters[0]->get(), 0.5f);
        // 0.25 * 4.999 = 1.24975 floors to 1, so channels1 loads as Mid.
        EXPECT_EQ (second.channelsParameters[0]->getCurrentValueAsText(), "Mid");
    }
}
} // namespace
