// Presets through `veltrane render`: a state saved with --save-preset reproduces the render it
// came from, and --set values apply on top of a loaded preset.

#include "ToolRunner.h"
#include "framework/ExactlyEqualTavrel.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{

using veltrane::test::runTool;

// True only when both buffers have the same shape and every sample is bitwise equal; no tolerance
// is allowed.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // A mismatched channel count or length counts as different, so a render of the wrong size
    // cannot pass as a match.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! juce::exactlyEqual (a.getSample (c, i), b.getSample (c, i)))
                return false;

    return true;
}

class PresetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two channels of 24000 samples, which is half a second at the 48 kHz written below.
        juce::AudioBuffer<float> input (2, 24000);
        // A fixed seed makes the noise, and so every render of it, the same on each run.
        juce::Random random (5);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, 0.3f * (random.nextFloat() - 0.5f));

        veltrane::test::writeWav (scratch["in.wav"], input, 48000.0, 32);
    }

    // Builds render IN OUT --plugin=BUNDLE, then appends the test's options. Both paths resolve
    // inside the scratch folder.
    veltrane::test::ToolResult render (const juce::String& output, const juce::StringArray& options)
    {
        juce::StringArray arguments { "render", scratch["in.wav"].getFullPathName(), scratch[output].getFullPathName(),
                                      "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName() };
        arguments.addArray (options);
        return runTool (arguments);
    }

    veltrane::test::ScratchFolder scratch;
};

TEST_F (PresetTest, ASavedPresetReproducesTheRender)
{
    const auto preset = scratch["bands.vstpreset"].getFullPathName();
    // Values that the state document's four decimals hold exactly, so the renders can match
    // sample for sample.
    const juce::StringArray settings { "--set", "boost2=0.7", "--set", "freq2=0.35", "--set", "mode2=Tubes II",
                                       "--set", "boost4=0.5", "--set", "dark4=On", "--set", "mode4=Comp.fast" };

    // A copy, so the --save-preset options stay out of settings.
    auto withSettings = settings;
    withSettings.addArray ({ "--save-preset", preset });
    const auto first = render ("first.wav", withSettings);
    ASSERT_EQ (first.exitStatus, 0) << first.standardError;
    // The preset must exist before the second render can load it.
    ASSERT_TRUE (scratch["bands.vstpreset"].existsAsFile());

    // The standard VST3 preset file, as hosts write it.
    juce::MemoryBlock presetData;
    scratch["bands.vstpreset"].loadFileAsData (presetData);
    // Checks the container signature at the start of the file.
    EXPECT_TRUE (presetData.toString().startsWith ("VST3"));

    // Only the preset is given here, so any match with the first render comes from the saved
    // state.
    const auto second = render ("second.wav", { "--preset", preset });
    ASSERT_EQ (second.exitStatus, 0) << second.standardError;

    const auto unprocessed = veltrane::test::readWav (scratch["in.wav"]);
    const auto firstOut = veltrane::test::readWav (scratch["first.wav"]);
    const auto secondOut = veltrane::test::readWav (scratch["second.wav"]);

    // Without this check, two renders that both ignored the settings would also match.
    EXPECT_FALSE (sameSamples (firstOut.samples, unprocessed.samples)) << "the settings changed nothing";
    EXPECT_TRUE (sameSamples (firstOut.samples, secondOut.samples));
}

TEST_F (PresetTest, SettingsApplyOnTopOfAPreset)
{
    const auto preset = scratch["loud.vstpreset"].getFullPathName();
    // Saves a state with bands 1 and 3 boosted.
    ASSERT_EQ (render ("a.wav", { "--set", "boost1=0.8", "--set", "boost3=0.6", "--save-preset", preset }).exitStatus, 0);

    // The preset with band 1 switched off again must sound like band 3 alone.
    ASSERT_EQ (render ("b.wav", { "--preset", preset, "--set", "boost1=0" }).exitStatus, 0);
    // Starts from the default state, so b and c can match only if --set boost1=0 is applied after
    // the preset loads, and if the default boost1 renders like 0.
    ASSERT_EQ (render ("c.wav", { "--set", "boost3=0.6" }).exitStatus, 0);

    const auto b = veltrane::test::readWav (scratch["b.wav"]);
    const auto c = veltrane::test::readWav (scratch["c.wav"]);
    const auto a = veltrane::test::readWav (scratch["a.wav"]);

    EXPECT_TRUE (sameSamples (b.samples, c.samples));
    // Shows that the override changed the sound, not merely that all three renders were alike.
    EXPECT_FALSE (sameSamples (a.samples, b.samples));
}

TEST_F (PresetTest, AFactoryPresetLoadsByItsName)
{
    // The preset is named without a path or extension, so the tool has to resolve the name itself.
    ASSERT_EQ (render ("by-name.wav", { "--preset", "Kick Weight" }).exitStatus, 0);
    // The same preset loaded as a file from the test presets folder serves as the reference for
    // the lookup by name.
    ASSERT_EQ (render ("by-file.wav", { "--preset", juce::File (VELTRANE_TEST_VST3_PRESETS_DIR).getChildFile ("Kick Weight.vstpreset").getFullPathName() }).exitStatus, 0);
    ASSERT_EQ (render ("plain.wav", {}).exitStatus, 0);

    const auto byName = veltrane::test::readWav (scratch["by-name.wav"]);
    EXPECT_TRUE (sameSamples (byName.samples, veltrane::test::readWav (scratch["by-file.wav"]).samples));
    // Proves the preset took effect rather than falling back silently to the default state.
    EXPECT_FALSE (sameSamples (byName.samples, veltrane::test::readWav (scratch["plain.wav"]).samples));
}

} // namespace
