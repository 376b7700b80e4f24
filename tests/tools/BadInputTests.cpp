// Bad input to the veltrane program: every case must end with one line on standard error and a
// non-zero exit status, and must leave the files it would have written as they were: not
// created when they did not exist, untouched when they did, and no temporary file behind.

#include "ToolRunner.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using veltrane::test::runTool;

// One bad command line: what it runs with, the exit status and part of the error line it must
// give, and the file it must leave as it was.
struct BadInputCase
{
    const char* name;
    std::vector<juce::String> arguments; // "{dir}" stands for the scratch folder, "{plugin}" for --plugin=<built module>
    int exitStatus;
    const char* message;     // part of the error line
    const char* guardedFile; // the file that must stay as it was, relative to the folder
    bool canPreExist = true; // whether the guarded file may exist before the run
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<< (std::ostream& stream, const BadInputCase& badCase)
{
    return stream << badCase.name;
}

// Each case gets a fresh scratch folder, which SetUp fills with every input that the cases name.
class BadInputTest : public ::testing::TestWithParam<BadInputCase>
{
protected:
    // Writes the inputs. Two are 24-bit WAVs of 4800 frames at 48 kHz holding seeded noise within
    // ±0.25, one stereo and one with three channels. There is also a text file named like a WAV, a
    // 512-byte junk file named like a preset, and an empty folder.
    void SetUp() override
    {
        juce::AudioBuffer<float> stereo (2, 4800), threeChannels (3, 4800);
        juce::Random random (3);

        for (auto* buffer : { &stereo, &threeChannels })
            for (int c = 0; c < buffer->getNumChannels(); ++c)
                for (int i = 0; i < buffer->getNumSamples(); ++i)
                    buffer->setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));

        veltrane::test::writeWav (scratch["in.wav"], stereo, 48000.0, 24);
        veltrane::test::writeWav (scratch["three.wav"], threeChannels, 48000.0, 24);
        scratch["text.wav"].replaceWithText ("This is not audio, whatever its name says.\n");

        juce::MemoryBlock junk;

        // Appends one byte of each int i's storage, 512 bytes in all.
        for (int i = 0; i < 512; ++i)
            junk.append (&i, 1);

        scratch["junk.vstpreset"].replaceWithData (junk.getData(), junk.getSize());
        scratch["folder"].createDirectory();
    }

    // Replaces the placeholders in each argument; {plugin} becomes a single "--plugin=<path>"
    // argument, not two.
    juce::StringArray expandArguments (const std::vector<juce::String>& arguments) const
    {
        juce::StringArray expanded;

        for (const auto& argument : arguments)
            expanded.add (argument.replace ("{dir}", scratch.get().getFullPathName())
                              .replace ("{plugin}", "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName()));

        return expanded;
    }

    veltrane::test::ScratchFolder scratch;
};

TEST_P (BadInputTest, FailsWithOneLineAndWritesNothing)
{
    const auto& badCase = GetParam();
    // guardedFile is relative to the scratch folder; scratch[...] gives the full path.
    const auto guarded = scratch[badCase.guardedFile];

    // Each case runs once with the guarded file absent and, when canPreExist allows, again with it
    // present, so that both "not created" and "left untouched" are checked.
    for (const auto preExisting : { false, true })
    {
        if (preExisting && ! badCase.canPreExist)
            continue;

        SCOPED_TRACE (preExisting ? "with an existing output" : "without an existing output");

        const auto marker = juce::String ("an earlier result that must survive\n");

        // A guarded file that SetUp already made, such as in.wav or the folder, is kept as it is;
        // only a missing one is written with the marker.
        if (preExisting && ! guarded.exists())
            guarded.replaceWithText (marker);

        // Content is read only from a plain file; for a folder or a missing file it stays an empty
        // string.
        const auto contentBefore = guarded.existsAsFile() ? guarded.loadFileAsString() : juce::String();
        const auto existedBefore = guarded.exists();
        // The whole listing is taken, so a temporary file left beside the output is caught and not
        // only a change to the guarded one.
        const auto filesBefore = scratch.listFiles();

        const auto result = runTool (expandArguments (badCase.arguments));

        EXPECT_EQ (result.exitStatus, badCase.exitStatus) << result.standardError;
        EXPECT_TRUE (result.standardOutput.isEmpty()) << result.standardOutput;

        // trimEnd drops the final newline, so that one error line counts as one line rather than a
        // line and an empty one.
        const auto lines = juce::StringArray::fromLines (result.standardError.trimEnd());
        EXPECT_EQ (lines.size(), 1) << result.standardError;
        EXPECT_TRUE (lines[0].startsWith ("veltrane: ")) << lines[0];
        EXPECT_TRUE (lines[0].contains (badCase.message)) << lines[0];

        EXPECT_EQ (guarded.exists(), existedBefore);

        if (guarded.existsAsFile())
        {
            EXPECT_EQ (guarded.loadFileAsString(), contentBefore);
        }

        EXPECT_EQ (scratch.listFiles(), filesBefore) << "files left behind";

        // Removes only a file that this loop filled with the marker; inputs such as in.wav keep
        // their content.
        if (preExisting && guarded.existsAsFile() && contentBefore == marker)
            guarded.deleteFile();
    }
}

// Exit status 2 goes with command lines malformed in themselves (unknown options, missing
// arguments, option values out of range), and 1 with files, modules, presets and parameter values
// that fail. canPreExist is false where the guarded path must stay missing or already exists from
// SetUp. Each case's name becomes its test name, so names must be unique and usable as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P (
    RenderAndResponse, BadInputTest,
    ::testing::Values (
        BadInputCase { "MissingInput", { "render", "{dir}/missing.wav", "{dir}/out.wav", "{plugin}" }, 1, "missing.wav: no such file", "out.wav" },
        BadInputCase { "InputIsAFolder", { "render", "{dir}/folder", "{dir}/out.wav", "{plugin}" }, 1, "folder: it is a folder", "out.wav" },
        BadInputCase { "InputIsNotAudio", { "render", "{dir}/text.wav", "{dir}/out.wav", "{plugin}" }, 1, "text.wav is not an audio file veltrane can read", "out.wav" },
        BadInputCase { "ThreeChannels", { "render", "{dir}/three.wav", "{dir}/out.wav", "{plugin}" }, 1, "has 3 channels", "out.wav" },
        BadInputCase { "UnknownParameter", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--set", "boost9=0.5" }, 1, "unknown parameter \"boost9\"", "out.wav" },
        BadInputCase { "ValueAboveOne", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--set", "boost1=1.5" }, 1, "boost1=1.5 is outside 0..1", "out.wav" },
        BadInputCase { "NegativeValue", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--set", "drive2=-0.1" }, 1, "drive2=-0.1 is outside 0..1", "out.wav" },
        BadInputCase { "TextMatchingNoValue", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--set", "mode1=Tubes III" }, 1, "no value of mode1 reads \"Tubes III\"", "out.wav" },
        BadInputCase { "FrequencyOutOfRange", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--set", "freq1=25kHz" }, 1, "is outside 20 Hz .. 20 kHz", "out.wav" },
        BadInputCase { "LaterSettingBad", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--set", "boost1=0.5", "--set", "width1=7oct" }, 1, "width1=7oct is outside", "out.wav" },
        BadInputCase { "SettingWithoutValue", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--set", "boost1" }, 2, "--set needs ID=VALUE", "out.wav" },
        BadInputCase { "OutputFolderMissing", { "render", "{dir}/in.wav", "{dir}/nowhere/out.wav", "{plugin}" }, 1, "does not exist", "nowhere", false },
        BadInputCase { "OutputIsAFolder", { "render", "{dir}/in.wav", "{dir}/folder", "{plugin}" }, 1, "folder: it is a folder", "folder", false },
        BadInputCase { "OutputIsTheInput", { "render", "{dir}/in.wav", "{dir}/in.wav", "{plugin}" }, 1, "is the input file", "in.wav", false },
        BadInputCase { "PresetMissing", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--preset", "{dir}/missing.vstpreset" }, 1, "missing.vstpreset: no such file", "out.wav" },
        BadInputCase { "PresetIsNotAPreset", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--preset", "{dir}/junk.vstpreset" }, 1, "is not a preset of Tavrel Veltrane EQ", "out.wav" },
        BadInputCase { "FactoryPresetUnknown", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--preset", "Vocal Absence" }, 1, "no preset called \"Vocal Absence\"; the factory presets are: Bass Growl, Bus Warmth", "out.wav" },
        BadInputCase { "FactoryPresetNameEmpty", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--preset", " " }, 2, "--preset needs a file or a preset name", "out.wav" },
        BadInputCase { "PresetOutputFolderMissing", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--save-preset", "{dir}/nowhere/p.vstpreset" }, 1, "does not exist", "out.wav" },
        BadInputCase { "BlockSizeZero", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--block", "0" }, 2, "--block must be from 1 to 32768", "out.wav" },
        BadInputCase { "BlockSizeNotANumber", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--block=abc" }, 2, "--block needs a whole number", "out.wav" },
        BadInputCase { "UnknownOption", { "render", "{dir}/in.wav", "{dir}/out.wav", "{plugin}", "--gain", "3" }, 2, "unknown option --gain", "out.wav" },
        BadInputCase { "MissingArgument", { "render", "{dir}/in.wav", "{plugin}" }, 2, "render needs 2 argument(s)", "out.wav" },
        BadInputCase { "PluginIsNotAModule", { "render", "{dir}/in.wav", "{dir}/out.wav", "--plugin", "{dir}/text.wav" }, 1, "is not a VST3 module", "out.wav" },
        BadInputCase { "PluginMissing", { "render", "{dir}/in.wav", "{dir}/out.wav", "--plugin", "{dir}/missing.vst3" }, 1, "no VST3 module at", "out.wav" },
        BadInputCase { "ResponseWithoutPicture", { "response", "{plugin}", "--csv", "{dir}/out.csv" }, 2, "response needs --png", "out.csv" },
        BadInputCase { "ResponsePictureFolderMissing", { "response", "{plugin}", "--png", "{dir}/nowhere/out.png" }, 1, "does not exist", "nowhere", false },
        BadInputCase { "ResponseUnknownParameter", { "response", "{plugin}", "--set", "dark5=On", "--png", "{dir}/out.png" }, 1, "unknown parameter \"dark5\"", "out.png" },
        BadInputCase { "ResponseRateTooLow", { "response", "{plugin}", "--rate", "1000", "--png", "{dir}/out.png" }, 2, "--rate must be from 8000 to 384000 Hz", "out.png" },
        BadInputCase { "ResponseTooFewPoints", { "response", "{plugin}", "--points", "1", "--png", "{dir}/out.png" }, 2, "--points must be from 2", "out.png" }),
    [] (const ::testing::TestParamInfo<BadInputCase>& caseInfo)
    { return std::string (caseInfo.param.name); });

//==============================================================================
TEST (BadInputTest, UnreadableInputIsReportedAndNothingIsWritten)
{
    // Skipped when running as root, since mode 0 would not stop the tool from reading the file.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop the superuser";

    veltrane::test::ScratchFolder scratch;
    juce::AudioBuffer<float> mono (1, 480);
    mono.clear();
    veltrane::test::writeWav (scratch["in.wav"], mono, 48000.0, 16);
    // Mode 0 removes every permission, so the tool's attempt to open the input must fail.
    ASSERT_EQ (::chmod (scratch["in.wav"].getFullPathName().toRawUTF8(), 0), 0);

    const auto result = runTool ({ "render", scratch["in.wav"].getFullPathName(), scratch["out.wav"].getFullPathName(),
                                   "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName() });

    EXPECT_EQ (result.exitStatus, 1);
    EXPECT_TRUE (result.standardError.startsWith ("veltrane: cannot read ")) << result.standardError;
    EXPECT_FALSE (scratch["out.wav"].exists());
}

TEST (BadInputTest, AKilledRenderLeavesTheEarlierOutputWhole)
{
    // A long render, stopped while it runs: the earlier output must be exactly as it was, as
    // if the run had never started.
    veltrane::test::ScratchFolder scratch;
    // 120 seconds of stereo 32-bit audio is 48000 × 120 × 2 × 4 = 46,080,000 bytes, long enough
    // for the render to be caught while it writes.
    juce::AudioBuffer<float> longInput (2, 48000 * 120);
    juce::Random random (9);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < longInput.getNumSamples(); ++i)
            longInput.setSample (c, i, 0.25f * (random.nextFloat() - 0.5f));

    veltrane::test::writeWav (scratch["long.wav"], longInput, 48000.0, 32);
    scratch["out.wav"].replaceWithText ("an earlier result that must survive\n");
    juce::MemoryBlock earlier;
    // The exact bytes that out.wav must still hold after the kill.
    scratch["out.wav"].loadFileAsData (earlier);

    juce::ChildProcess render;
    // Started directly rather than through runTool, so that it can be watched and killed while it
    // runs; the stream flags of 0 ask for none of its output to be read.
    ASSERT_TRUE (render.start (juce::StringArray { VELTRANE_TOOL_PATH, "render", scratch["long.wav"].getFullPathName(),
                                                   scratch["out.wav"].getFullPathName(), "--set", "boost1=1",
                                                   "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName() },
                               0));

    // Wait until the render writes its temporary file, then stop it.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    auto writing = false;

    // Polls every 5 ms for up to 20 seconds for a file whose name starts with ".out" and that is
    // larger than 1,000,000 bytes. The loop also ends as soon as the render exits on its own.
    while (! writing && render.isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        for (const auto& name : scratch.listFiles())
            if (name.startsWith (".out") && scratch[name].getSize() > 1000000)
                writing = true;

        juce::Thread::sleep (5);
    }

    ASSERT_TRUE (writing) << "the render ended or never wrote before it could be stopped";
    ASSERT_TRUE (render.kill());
    // Waits up to 5 seconds for the killed process to end, so that it is no longer writing when
    // out.wav is read back.
    render.waitForProcessToFinish (5000);

    juce::MemoryBlock after;
    scratch["out.wav"].loadFileAsData (after);
    // Only out.wav is compared; a temporary file left after the kill is not checked here.
    EXPECT_TRUE (after == earlier);
}

} // namespace
