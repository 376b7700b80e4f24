// `veltrane render IN... --out-dir DIR`: many files in one call, on several threads, each output
// byte for byte what a render of that file alone writes; a file that fails does not stop the
// others but is listed and makes the exit status 1; outputs are only replaced with --overwrite;
// mistakes that would spoil the batch are refused before anything is written.

#include "SoundFiles.h"
#include "ToolRunner.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{

using veltrane::test::runTool;

juce::String pluginArgument()
{
    // Every render in this file loads the built bundle explicitly.
    return "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName();
}

// Used by both the batch and the single renders, so their outputs can be compared byte for byte.
const juce::StringArray settings { "--set", "boost1=0.7", "--set", "drive1=60%", "--set", "mode1=Comp.fast",
                                   "--set", "boost3=0.4", "--set", "freq3=3kHz" };

// A test input: the file name, which also gives the output name in the batch folder; a libsndfile
// format code; and the rate and channel count to write it with.
struct InputFile
{
    const char* name;
    int format;
    int sampleRate;
    int numChannels;
};

/** One of each kind, at different rates and channel counts. */
const std::vector<InputFile> inputFiles {
    { "drums.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2 },
    { "voice.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1 },
    { "bass.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 96000, 1 },
    { "pad.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 48000, 2 },
    { "keys.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2 },
    { "room.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2 },
    { "strings.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 32000, 2 },
};

// Lengths grow by 0.1 s per file, from 0.4 s for the first to 1.0 s for the seventh. Each output
// therefore has its own length, and a mixed-up output shows up as a wrong frame count.
void writeInputs (const juce::File& folder)
{
    auto seconds = 0.4;

    for (const auto& input : inputFiles)
    {
        veltrane::test::writeSoundFile (folder.getChildFile (input.name), input.format,
                                        veltrane::test::makeMusicLikeSignal (input.numChannels, input.sampleRate, seconds, 0.3f), input.sampleRate);
        seconds += 0.1;
    }
}

// Gives render, then each input path, then --out-dir, the plugin and the shared settings. Callers
// append further flags.
juce::StringArray batchArguments (const juce::File& inputs, const juce::StringArray& names, const juce::File& outDir)
{
    juce::StringArray arguments { "render" };

    for (const auto& name : names)
        arguments.add (inputs.getChildFile (name).getFullPathName());

    arguments.addArray ({ "--out-dir", outDir.getFullPathName(), pluginArgument() });
    arguments.addArray (settings);
    return arguments;
}

// The names in inputFiles order. Tests sort a copy wherever order matters.
juce::StringArray allInputNames()
{
    juce::StringArray names;

    for (const auto& input : inputFiles)
        names.add (input.name);

    return names;
}

/** Ogg streams carry a random serial number, so two renders of the same file are never the same
    bytes: for those the samples are compared.
*/
bool isOgg (int format)
{
    // Masks off the subtype, so Vorbis and Opus both count as Ogg.
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
}

/** The lines of standard error without the notes libmpg123 prints itself on a damaged MP3. */
juce::StringArray linesOfTheTool (const juce::String& standardError)
{
    auto lines = juce::StringArray::fromLines (standardError.trimEnd());

    // Walks backwards so that removing a line does not shift the lines still to be checked.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("Note: ") || lines[i].startsWith ("Warning: "))
            lines.remove (i);

    return lines;
}

juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock data;
    // A failed read is recorded, and an empty block is returned, so the comparison after it fails
    // as well.
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
    return data;
}

//==============================================================================
class RenderBatchJobsTest : public ::testing::TestWithParam<int>
{
};

TEST_P (RenderBatchJobsTest, WritesTheSameBytesAsRendersOfEachFileAlone)
{
    veltrane::test::ScratchFolder scratch;
    const auto inputs = scratch["in"];
    ASSERT_TRUE (inputs.createDirectory());
    writeInputs (inputs);

    auto arguments = batchArguments (inputs, allInputNames(), scratch["batch"]);

    // A parameter of 0 adds no --jobs flag, so the tool's default worker count is used.
    if (GetParam() > 0)
        arguments.addArray ({ "--jobs", juce::String (GetParam()) });

    const auto batch = runTool (arguments);
    ASSERT_EQ (batch.exitStatus, 0) << batch.standardError;
    // A clean batch must print nothing on standard error.
    EXPECT_TRUE (batch.standardError.isEmpty()) << batch.standardError;
    // The summary counts all seven inputs of inputFiles.
    EXPECT_TRUE (batch.standardOutput.contains ("rendered 7 of 7 files into " + scratch["batch"].getFullPathName())) << batch.standardOutput;

    ASSERT_TRUE (scratch["single"].createDirectory());
    auto names = allInputNames();
    // Case-sensitive sort, so the names compare exactly with the sorted listing below.
    names.sort (false);

    juce::StringArray written;

    // Lists folders as well as files, so a stray temporary file or folder left by a worker would
    // break the equality.
    for (const auto& entry : juce::RangedDirectoryIterator (scratch["batch"], false, "*", juce::File::findFilesAndDirectories))
        written.add (entry.getFile().getFileName());

    written.sort (false);
    EXPECT_EQ (written, names);

    for (const auto& input : inputFiles)
    {
        SCOPED_TRACE (input.name);
        // The same input and settings, rendered alone into another folder, give the reference
        // output.
        juce::StringArray single { "render", inputs.getChildFile (input.name).getFullPathName(),
                                   scratch["single"].getChildFile (input.name).getFullPathName(), pluginArgument() };
        single.addArray (settings);
        const auto result = runTool (single);
        ASSERT_EQ (result.exitStatus, 0) << result.standardError;

        const auto fromBatch = scratch["batch"].getChildFile (input.name);
        const auto alone = scratch["single"].getChildFile (input.name);

        // Ogg output is compared by samples, because its stream serial number differs between
        // runs.
        if (isOgg (input.format))
            EXPECT_EQ (veltrane::test::readSoundFile (fromBatch).samples, veltrane::test::readSoundFile (alone).samples);
        else
            EXPECT_TRUE (load (fromBatch) == load (alone));

        // Each input must be reported with its own output path.
        EXPECT_TRUE (batch.standardOutput.contains ("rendered " + inputs.getChildFile (input.name).getFullPathName() + " -> " + scratch["batch"].getChildFile (input.name).getFullPathName()));

        const auto output = veltrane::test::readSoundFile (scratch["batch"].getChildFile (input.name));
        // The endianness bits are masked off, so the check covers only container and sample
        // format, which must equal the input's.
        EXPECT_EQ (output.format & ~SF_FORMAT_ENDMASK, input.format);
        EXPECT_EQ (output.sampleRate, input.sampleRate);
    }
}

// One worker, two and more workers than files (all files at once); 0: one per processor core.
INSTANTIATE_TEST_SUITE_P (Workers, RenderBatchJobsTest, ::testing::Values (0, 1, 2, 16));

//==============================================================================
TEST (RenderBatchTest, GoesOnPastABrokenFileAndListsIt)
{
    veltrane::test::ScratchFolder scratch;
    const auto inputs = scratch["in"];
    ASSERT_TRUE (inputs.createDirectory());
    writeInputs (inputs);

    // A FLAC file cut short: its header promises more than it holds, which shows only while it
    // renders; and a file that is no audio at all, which shows when it is opened.
    juce::MemoryBlock flac = load (inputs.getChildFile ("drums.flac"));
    // Keeps the first half of the valid FLAC bytes, so the header still opens but the frames run
    // out part way through.
    inputs.getChildFile ("broken.flac").replaceWithData (flac.getData(), flac.getSize() / 2);
    // Plain text with an audio extension, which fails when opened.
    inputs.getChildFile ("notes.mp3").replaceWithText ("shopping list: strings, picks, a capo\n");

    // The broken files sit between good ones, to show that a failure does not end the batch.
    const auto result = runTool (batchArguments (inputs, { "voice.wav", "broken.flac", "drums.flac", "notes.mp3", "pad.w64" }, scratch["out"]));

    EXPECT_EQ (result.exitStatus, 1);
    // Five inputs, two of which fail, give 3 of 5 rendered and exit status 1.
    EXPECT_TRUE (result.standardOutput.contains ("rendered 3 of 5 files into")) << result.standardOutput;

    const auto lines = linesOfTheTool (result.standardError);
    // One heading plus one line per failed file. The decoder's own notes have already been dropped
    // by linesOfTheTool.
    ASSERT_EQ (lines.size(), 3) << result.standardError;
    EXPECT_EQ (lines[0], "veltrane: 2 of 5 files failed:");
    // The failures are listed in the order they were given on the command line.
    EXPECT_TRUE (lines[1].startsWith ("  cannot read " + inputs.getChildFile ("broken.flac").getFullPathName() + " at frame ")) << lines[1];
    EXPECT_TRUE (lines[2].startsWith ("  " + inputs.getChildFile ("notes.mp3").getFullPathName() + " is not an audio file veltrane can read"))
        << lines[2];

    // The good files are there, whole; of the broken ones nothing, not even a temporary file.
    juce::StringArray written;

    for (const auto& entry : juce::RangedDirectoryIterator (scratch["out"], false, "*", juce::File::findFilesAndDirectories))
        written.add (entry.getFile().getFileName());

    written.sort (false);
    // Only the three good outputs may exist; a half-written output of a broken file would break
    // this equality.
    EXPECT_EQ (written, juce::StringArray ({ "drums.flac", "pad.w64", "voice.wav" }));

    for (const auto* name : { "drums.flac", "pad.w64", "voice.wav" })
        EXPECT_EQ (veltrane::test::readSoundFile (scratch["out"].getChildFile (name)).numFrames,
                   veltrane::test::readSoundFile (inputs.getChildFile (name)).numFrames)
            << name;
}

TEST (RenderBatchTest, ReplacesExistingFilesOnlyWithOverwrite)
{
    veltrane::test::ScratchFolder scratch;
    const auto inputs = scratch["in"];
    ASSERT_TRUE (inputs.createDirectory());
    writeInputs (inputs);
    ASSERT_TRUE (scratch["out"].createDirectory());

    // Two of the three outputs exist before the run, with text that no render would produce.
    ASSERT_TRUE (scratch["out"].getChildFile ("voice.wav").replaceWithText ("an earlier result that must survive\n"));
    ASSERT_TRUE (scratch["out"].getChildFile ("pad.w64").replaceWithText ("an earlier result that must survive\n"));
    const auto earlier = scratch["out"].getChildFile ("voice.wav").loadFileAsString();

    const auto names = juce::StringArray { "drums.flac", "voice.wav", "pad.w64" };
    const auto refused = runTool (batchArguments (inputs, names, scratch["out"]));

    EXPECT_EQ (refused.exitStatus, 1);
    EXPECT_TRUE (refused.standardOutput.isEmpty()) << refused.standardOutput;
    // One error line names every output that is in the way, joined with "and".
    EXPECT_EQ (refused.standardError.trimEnd(), "veltrane: " + scratch["out"].getChildFile ("voice.wav").getFullPathName() + " and " + scratch["out"].getChildFile ("pad.w64").getFullPathName() + " exist already; give --overwrite to replace them");

    // Nothing written: not the file that did not exist, and the others as they were.
    EXPECT_FALSE (scratch["out"].getChildFile ("drums.flac").exists());
    EXPECT_EQ (scratch["out"].getChildFile ("voice.wav").loadFileAsString(), earlier);
    EXPECT_EQ (scratch["out"].getChildFile ("pad.w64").loadFileAsString(), earlier);

    auto arguments = batchArguments (inputs, names, scratch["out"]);
    arguments.add ("--overwrite");
    // The same batch with --overwrite must now replace both old files and write the new one.
    const auto replaced = runTool (arguments);
    ASSERT_EQ (replaced.exitStatus, 0) << replaced.standardError;

    for (const auto& name : names)
        EXPECT_EQ (veltrane::test::readSoundFile (scratch["out"].getChildFile (name)).numFrames,
                   veltrane::test::readSoundFile (inputs.getChildFile (name)).numFrames)
            << name;
}

//==============================================================================
/** Mistakes refused before anything is rendered. */
struct RefusalCase
{
    const char* name;
    std::vector<juce::String> arguments; // "{in}" stands for the inputs' folder, "{dir}" for the scratch folder
    // 2 for a command line that is malformed, 1 for one that is well formed but whose request
    // cannot be carried out.
    int exitStatus;
    const char* message;
};

std::ostream& operator<< (std::ostream& stream, const RefusalCase& refusal)
{
    // Prints only the case name, which also names the instantiated test.
    return stream << refusal.name;
}

class RenderBatchRefusalTest : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P (RenderBatchRefusalTest, RefusesBeforeWritingAnything)
{
    const auto& refusal = GetParam();
    veltrane::test::ScratchFolder scratch;
    const auto inputs = scratch["in"];
    ASSERT_TRUE (inputs.createDirectory());
    writeInputs (inputs);
    // A second voice.wav in another folder, so that two inputs can share a file name.
    ASSERT_TRUE (scratch["other"].createDirectory());
    ASSERT_TRUE (inputs.getChildFile ("voice.wav").copyFileTo (scratch["other"].getChildFile ("voice.wav")));

    const auto expand = [&] (const juce::String& text)
    { return text.replace ("{in}", inputs.getFullPathName()).replace ("{dir}", scratch.get().getFullPathName()); };

    juce::StringArray arguments;

    for (const auto& argument : refusal.arguments)
        arguments.add (expand (argument));

    arguments.add (pluginArgument());

    // A snapshot of the whole scratch folder. The refusal must add, remove or change nothing in
    // it.
    const auto filesBefore = scratch.listFiles();
    const auto result = runTool (arguments);

    EXPECT_EQ (result.exitStatus, refusal.exitStatus) << result.standardError;
    EXPECT_TRUE (result.standardOutput.isEmpty()) << result.standardOutput;

    const auto lines = juce::StringArray::fromLines (result.standardError.trimEnd());
    // A refusal must be a single line, with nothing printed by a partly started render.
    EXPECT_EQ (lines.size(), 1) << result.standardError;
    EXPECT_TRUE (lines[0].startsWith ("veltrane: ")) << lines[0];
    EXPECT_TRUE (lines[0].contains (expand (refusal.message))) << lines[0];

    EXPECT_EQ (scratch.listFiles(), filesBefore) << "files written";
    // The inputs folder still holds exactly the seven files writeInputs made.
    EXPECT_EQ (inputs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) inputFiles.size());
}

INSTANTIATE_TEST_SUITE_P (
    Batch, RenderBatchRefusalTest,
    ::testing::Values (
        RefusalCase { "InputGivenTwice", { "render", "{in}/voice.wav", "{in}/drums.flac", "{in}/../in/voice.wav", "--out-dir", "{dir}/out" }, 2, "{in}/voice.wav is given twice" },
        RefusalCase { "TwoInputsOfOneName", { "render", "{in}/voice.wav", "{dir}/other/voice.wav", "--out-dir", "{dir}/out" }, 2, "{in}/voice.wav and {dir}/other/voice.wav would both be written to {dir}/out/voice.wav" },
        RefusalCase { "OutputWouldReplaceAnInput", { "render", "{dir}/other/voice.wav", "{in}/drums.flac", "--out-dir", "{in}" }, 1, "the output {in}/drums.flac would replace the input {in}/drums.flac; choose another --out-dir" },
        RefusalCase { "OutputOverAnInputEvenWithOverwrite", { "render", "{in}/drums.flac", "--out-dir", "{in}", "--overwrite" }, 1, "the output {in}/drums.flac would replace the input {in}/drums.flac" },
        RefusalCase { "PresetOverAnOutput", { "render", "{in}/drums.flac", "--out-dir", "{dir}/out", "--save-preset", "{dir}/out/drums.flac" }, 1, "the preset {dir}/out/drums.flac would overwrite an audio file of this render" },
        RefusalCase { "UnknownParameter", { "render", "{in}/drums.flac", "--out-dir", "{dir}/out", "--set", "boost7=1" }, 1, "unknown parameter \"boost7\"" },
        RefusalCase { "NoInput", { "render", "--out-dir", "{dir}/out" }, 2, "render --out-dir DIR needs at least one input file" },
        RefusalCase { "ThreeArgumentsWithoutFolder", { "render", "{in}/drums.flac", "{in}/voice.wav", "{dir}/x.wav" }, 2, "render several files with --out-dir DIR" },
        RefusalCase { "JobsWithoutFolder", { "render", "{in}/voice.wav", "{dir}/out.wav", "--jobs", "2" }, 2, "--jobs goes with render --out-dir DIR" },
        RefusalCase { "OverwriteWithoutFolder", { "render", "{in}/voice.wav", "{dir}/out.wav", "--overwrite" }, 2, "--overwrite goes with render --out-dir DIR" },
        RefusalCase { "OverwriteWithAValue", { "render", "{in}/voice.wav", "--out-dir", "{dir}/out", "--overwrite=yes" }, 2, "--overwrite takes no value" },
        RefusalCase { "NoJobs", { "render", "{in}/voice.wav", "--out-dir", "{dir}/out", "--jobs", "0" }, 2, "--jobs must be from 1 to 256, not 0" },
        RefusalCase { "JobsNotANumber", { "render", "{in}/voice.wav", "--out-dir", "{dir}/out", "--jobs=all" }, 2, "--jobs needs a whole number" }),
    [] (const ::testing::TestParamInfo<RefusalCase>& caseInfo)
    { return std::string (caseInfo.param.name); });

} // namespace
