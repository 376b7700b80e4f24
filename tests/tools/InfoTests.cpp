// `veltrane info` and `veltrane demo`: what a host sees of the built module, and the demo's files.

#include "ToolRunner.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{

using veltrane::test::runTool;

// Builds the `--plugin` option from the full path of the built VST3 bundle, so every tool run in
// these tests inspects the module produced by the build.
juce::String pluginArgument()
{
    return "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName();
}

/** The lines of the parameter table: those that start with a row index. */
juce::StringArray parameterRows (const juce::String& report)
{
    juce::StringArray rows;

    // A line counts as a row when, after leading whitespace, it begins with at least one digit.
    // For example, "  3  width1 ..." is kept, while headings and blank lines are dropped.
    for (const auto& line : juce::StringArray::fromLines (report))
        if (line.trimStart().initialSectionContainingOnly ("0123456789").isNotEmpty())
            rows.add (line.trim());

    return rows;
}

TEST (InfoTest, ListsTheParametersInTheHostsOrder)
{
    const auto result = runTool ({ "info", pluginArgument() });
    ASSERT_EQ (result.exitStatus, 0) << result.standardError;

    const auto rows = parameterRows (result.standardOutput);
    juce::StringArray expected;

    // Produces 24 names in band-major order, so the index is (band - 1) * 6 + kind position. Band
    // 4's mode is 3 * 6 + 4 = 22 and band 1's drive is 1, which the checks below rely on.
    for (int band = 1; band <= 4; ++band)
        for (const auto* kind : { "boost", "drive", "freq", "width", "mode", "dark" })
            expected.add (kind + juce::String (band));

    // Guards the indexed loop against reading past the table; extra rows after the 24 are allowed.
    ASSERT_GE (rows.size(), expected.size()) << result.standardOutput;

    for (int index = 0; index < expected.size(); ++index)
    {
        // Quoted values such as "Tubes II" stay one token despite the space. Runs of spaces yield
        // empty tokens, so these are removed before field 0 (the index) and field 1 (the name) are
        // compared.
        auto fields = juce::StringArray::fromTokens (rows[index], " ", "\"");
        fields.removeEmptyStrings();
        EXPECT_EQ (fields[0], juce::String (index));
        EXPECT_EQ (fields[1], expected[index]);
    }

    // Band 1's mode starts on "Transistor", band 4's on "Tubes II"; the drive reads 25 %.
    EXPECT_TRUE (rows[4].endsWith ("\"Transistor\"")) << rows[4];
    EXPECT_TRUE (rows[22].endsWith ("\"Tubes II\"")) << rows[22];
    EXPECT_TRUE (rows[1].endsWith ("\"25 %\"")) << rows[1];

    EXPECT_TRUE (result.standardOutput.contains ("Tavrel Veltrane EQ"));
    // Compared verbatim, so any change to the spacing or wording of the layouts line fails here.
    EXPECT_TRUE (result.standardOutput.contains ("layouts:    mono -> mono, stereo -> stereo (refused: mono -> stereo, stereo -> mono)"))
        << result.standardOutput;
    EXPECT_TRUE (result.standardOutput.contains ("input \"Input\"")) << result.standardOutput;
    EXPECT_TRUE (result.standardOutput.contains ("output \"Output\"")) << result.standardOutput;
}

// Pairs a sample rate with whether the plugin should report nonzero oversampler latency at that
// rate.
struct LatencyCase
{
    double sampleRate;
    bool oversampled;
};

class InfoLatencyTest : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P (InfoLatencyTest, ReportsTheOversamplersLatencyAtTheRate)
{
    const auto result = runTool ({ "info", pluginArgument(), "--rate", juce::String (GetParam().sampleRate) });
    ASSERT_EQ (result.exitStatus, 0) << result.standardError;

    // If "latency:" is absent, this yields an empty string, so the assertion below fails instead
    // of reading a bogus zero. Otherwise the first word after it must be the sample count.
    const auto line = result.standardOutput.fromFirstOccurrenceOf ("latency:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    const auto samples = line.trim().upToFirstOccurrenceOf (" ", false, false);
    ASSERT_TRUE (samples.containsOnly ("0123456789") && samples.isNotEmpty()) << line;

    if (GetParam().oversampled)
        EXPECT_GT (samples.getIntValue(), 0) << line;
    else
        EXPECT_EQ (samples.getIntValue(), 0) << line;
}

// 44100 and 70000 expect latency, while 88200 and 192000 expect none, so the switch lies somewhere
// between 70000 and 88200.
INSTANTIATE_TEST_SUITE_P (Rates, InfoLatencyTest,
                          ::testing::Values (LatencyCase { 44100.0, true }, LatencyCase { 70000.0, true }, LatencyCase { 88200.0, false },
                                             LatencyCase { 192000.0, false }));

TEST (DemoTest, WritesTheInputTheRenderingAndThePlot)
{
    veltrane::test::ScratchFolder scratch;
    const auto folder = scratch["demo"];

    const auto result = runTool ({ "demo", folder.getFullPathName(), pluginArgument() });
    ASSERT_EQ (result.exitStatus, 0) << result.standardError;

    const auto input = veltrane::test::readWav (folder.getChildFile ("input.wav"));
    const auto output = veltrane::test::readWav (folder.getChildFile ("output.wav"));

    EXPECT_EQ (input.samples.getNumChannels(), 2);
    EXPECT_EQ (input.sampleRate, 48000.0);
    EXPECT_EQ (output.samples.getNumSamples(), input.samples.getNumSamples());
    EXPECT_EQ (output.bitsPerSample, input.bitsPerSample);
    // Ensures the input is not near-silent, otherwise the difference check below could not show
    // the bands' effect.
    EXPECT_GT (input.samples.getMagnitude (0, input.samples.getNumSamples()), 0.1f);

    // All four bands are in use, so the output differs from the input, and stays unclipped.
    auto difference = 0.0f;

    // Tracks the largest absolute per-sample change across both channels, matching the two
    // channels asserted above.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.samples.getNumSamples(); ++i)
            difference = std::max (difference, std::abs (output.samples.getSample (c, i) - input.samples.getSample (c, i)));

    EXPECT_GT (difference, 0.01f);
    // A peak below 1.0 shows the rendering stays within full scale.
    EXPECT_LT (output.samples.getMagnitude (0, output.samples.getNumSamples()), 1.0f);

    // An invalid image means the plot is missing or unreadable as a supported image format.
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (folder.getChildFile ("response.png")).isValid());

    // The tool must report each file it wrote with the file's full path.
    for (const auto* name : { "input.wav", "output.wav", "response.png" })
        EXPECT_TRUE (result.standardOutput.contains ("wrote " + folder.getChildFile (name).getFullPathName())) << name;
}

} // namespace
