// `veltrane --plugin-name "Tavrel Veltrane EQ MS"`: the second plug-in's module found and hosted
// for info, render (one file and the batch) and response, whose mid and side (or left and right)
// curves are measured each on its own part of the signal.

#include "SoundFiles.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <map>

namespace veltrane::test
{
namespace
{
    // Selects the second plug-in by name instead of by --plugin path, given with "=" so that the
    // spaces stay inside one argument.
    const juce::String secondPlugIn = "--plugin-name=Tavrel Veltrane EQ MS";

    /** Every column of a CSV that `response` wrote, by its header. */
    std::map<juce::String, std::vector<double>> readColumns (const juce::File& file)
    {
        // trim drops blank lines at either end; the first line is the header and every later line
        // is a row.
        auto lines = juce::StringArray::fromLines (file.loadFileAsString().trim());
        const auto header = juce::StringArray::fromTokens (lines[0], ",", {});
        lines.remove (0);
        std::map<juce::String, std::vector<double>> columns;

        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, ",", {});

            // Each header's column gets one value per row; a row with fewer fields reads as 0
            // there, since an out-of-range StringArray index gives an empty string.
            for (int i = 0; i < header.size(); ++i)
                columns[header[i]].push_back (fields[i].getDoubleValue());
        }

        return columns;
    }

    /** The column's value at the frequency nearest to the one given. */
    double valueNear (const std::map<juce::String, std::vector<double>>& columns, const juce::String& column, double frequency)
    {
        const auto& frequencies = columns.at ("frequency_hz");
        size_t nearest = 0;

        // Nearness is by ratio, |log(f / target)|. For a 3000 Hz target, 3500 Hz (0.15) beats 2500
        // Hz (0.18). The strict comparison keeps the first of two equally near points.
        for (size_t i = 0; i < frequencies.size(); ++i)
            if (std::abs (std::log (frequencies[i] / frequency)) < std::abs (std::log (frequencies[nearest] / frequency)))
                nearest = i;

        return columns.at (column)[nearest];
    }

    /** The frames at which one channel of two renders differs. */
    int differingFrames (const SoundFileContents& a, const SoundFileContents& b, int channel)
    {
        // Renders of different lengths or channel counts give -1, which fails both the equality
        // checks and the greater-than checks.
        if (a.numFrames != b.numFrames || a.numChannels != b.numChannels)
            return -1;

        auto count = 0;

        for (juce::int64 frame = 0; frame < a.numFrames; ++frame)
            count += a.getSample (channel, frame) != b.getSample (channel, frame) ? 1 : 0;

        return count;
    }

    class ChannelsToolTest : public ::testing::Test
    {
    protected:
        // Every test starts from the same float WAV at 48000 Hz, written fresh into its own
        // scratch folder.
        void SetUp() override
        {
            writeSoundFile (scratch["in.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT, makeMusicLikeSignal (2, 48000, 0.5), 48000);
        }

        /** Renders in.wav into a file with the second plug-in and band 2 set up. */
        SoundFileContents render (const juce::String& output, const juce::StringArray& settings)
        {
            juce::StringArray arguments { "render", scratch["in.wav"].getFullPathName(), scratch[output].getFullPathName(), secondPlugIn,
                                          "--set=freq2=2kHz", "--set=mode2=Tubes I", "--set=drive2=40%" };
            arguments.addArray (settings);
            const auto result = runTool (arguments);
            EXPECT_EQ (result.exitStatus, 0) << result.standardError;
            return readSoundFile (scratch[output]);
        }

        ScratchFolder scratch;
    };

    TEST_F (ChannelsToolTest, InfoShowsTheSecondPlugInWithItsChannelsLists)
    {
        const auto result = runTool ({ "info", secondPlugIn });
        ASSERT_EQ (result.exitStatus, 0) << result.standardError;
        const auto lines = juce::StringArray::fromLines (result.standardOutput);

        EXPECT_EQ (lines[0], "Tavrel Veltrane EQ MS");
        EXPECT_TRUE (result.standardOutput.contains ("parameters: 29"));

        for (int band = 1; band <= 4; ++band)
            EXPECT_TRUE (result.standardOutput.contains ("channels" + juce::String (band) + "   Channels " + juce::String (band)))
                << result.standardOutput;
    }

    TEST_F (ChannelsToolTest, RenderWithABandOnTheLeftLeavesTheRightAsWithTheBandOff)
    {
        // A boost of 0 dB is the band-off reference that the untouched channel must match.
        const auto bandOff = render ("off.wav", { "--set=boost2=0dB" });
        const auto left = render ("left.wav", { "--set=boost2=9dB", "--set=channels2=Left" });

        // Channel 1, the right, must be identical in every frame; channel 0, the left, must differ
        // in more than half of them.
        EXPECT_EQ (differingFrames (left, bandOff, 1), 0);
        EXPECT_GT (differingFrames (left, bandOff, 0), (int) left.numFrames / 2);
    }

    TEST_F (ChannelsToolTest, BatchRendersAsEachFileAlone)
    {
        const auto alone = render ("alone.wav", { "--set=boost2=9dB", "--set=channels2=Side" });
        // The batch form takes --out-dir in place of an output file, with the same settings; its
        // output keeps the input's file name inside that folder.
        const auto result = runTool ({ "render", scratch["in.wav"].getFullPathName(), "--out-dir", scratch["batch"].getFullPathName(), secondPlugIn,
                                       "--set=freq2=2kHz", "--set=mode2=Tubes I", "--set=drive2=40%", "--set=boost2=9dB", "--set=channels2=Side" });
        ASSERT_EQ (result.exitStatus, 0) << result.standardError;
        const auto batch = readSoundFile (scratch["batch"].getChildFile ("in.wav"));

        EXPECT_EQ (differingFrames (batch, alone, 0), 0);
        EXPECT_EQ (differingFrames (batch, alone, 1), 0);
    }

    TEST_F (ChannelsToolTest, ResponseMeasuresTheMidAndTheSideEachOnItsOwn)
    {
        const auto result = runTool ({ "response", secondPlugIn, "--preset=Wide Presence", "--points=41", "--png", scratch["r.png"].getFullPathName(),
                                       "--csv", scratch["r.csv"].getFullPathName() });
        ASSERT_EQ (result.exitStatus, 0) << result.standardError;
        EXPECT_TRUE (scratch["r.png"].existsAsFile());

        const auto columns = readColumns (scratch["r.csv"]);
        // Three columns: frequency_hz plus one for each part, mid_db and side_db.
        EXPECT_EQ (columns.size(), 3u);

        // The preset: 4 dB at 3 kHz on the side, 2 dB at 100 Hz on the mid.
        EXPECT_NEAR (valueNear (columns, "side_db", 3000.0), 4.0, 1.0);
        EXPECT_NEAR (valueNear (columns, "mid_db", 3000.0), 0.0, 0.5);
        EXPECT_NEAR (valueNear (columns, "mid_db", 100.0), 2.0, 1.0);
        EXPECT_NEAR (valueNear (columns, "side_db", 100.0), 0.0, 0.5);
    }

    TEST_F (ChannelsToolTest, ResponseMeasuresTheLeftAndTheRightEachOnItsOwn)
    {
        const auto result = runTool ({ "response", secondPlugIn, "--preset=Left Guitar Bite", "--points=41", "--png",
                                       scratch["r.png"].getFullPathName(), "--csv", scratch["r.csv"].getFullPathName() });
        ASSERT_EQ (result.exitStatus, 0) << result.standardError;

        const auto columns = readColumns (scratch["r.csv"]);
        // Asserted, so that valueNear's map lookups below cannot throw on a missing column.
        ASSERT_EQ (columns.count ("left_db"), 1u);
        ASSERT_EQ (columns.count ("right_db"), 1u);
        EXPECT_EQ (columns.count ("mid_db"), 0u);
        EXPECT_NEAR (valueNear (columns, "left_db", 2000.0), 6.0, 1.0);
        EXPECT_NEAR (valueNear (columns, "right_db", 2000.0), 0.0, 0.5);
    }

    TEST_F (ChannelsToolTest, AnUnknownNameOrTwoWaysToNameTheModuleAreRefused)
    {
        struct Refusal
        {
            juce::StringArray arguments;
            const char* says;
        };

        // Three refusals, each expected with exit status 2: a name that matches neither plug-in, a
        // name given together with a path, and --plugin-name on demo, which does not take it.
        const Refusal refusals[] {
            { { "info", "--plugin-name=Tavrel Veltrane EQ XL" }, "names no plug-in; the plug-ins are \"Tavrel Veltrane EQ\" and \"Tavrel Veltrane EQ MS\"" },
            { { "info", secondPlugIn, "--plugin=/nowhere.vst3" }, "give one" },
            { { "demo", scratch["demo"].getFullPathName(), secondPlugIn }, "demo does not take --plugin-name" },
        };

        for (const auto& refusal : refusals)
        {
            const auto result = runTool (refusal.arguments);
            EXPECT_EQ (result.exitStatus, 2) << refusal.arguments.joinIntoString (" ");
            EXPECT_TRUE (result.standardError.contains (refusal.says)) << result.standardError;
        }

        // The refused demo must not have created its output folder.
        EXPECT_FALSE (scratch["demo"].exists());
    }
} // namespace
} // namespace veltrane::test
