// The LV2 bundle as LV2 hosts and tools meet it: Debian's validator, lv2info, lv2file and a lilv
// host in this process, against the VST3 module rendered by the veltrane program.

#include "shell/Lv2TestHost.h"

#include "PreRoll.h"
#include "engine/MainAudioProcessor.h"
#include "engine/ParameterQuantities.h"
#include "framework/ExactlyEqualTavrel.h"
#include "framework/QuantityTavrel.h"
#include "shell/Lv2Plugin.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/units/units.h>

#include <cstdlib>

namespace veltrane::test
{
namespace
{
    // The plug-in's URI. lv2info, lv2file and lv2apply are given it as their last argument, and it
    // prefixes the key the saved state is stored under (checked at 1015).
    const juce::String pluginUri = "https://www.tavrel.com/plugins/veltrane-eq";

    /** Runs a command-line LV2 tool with LV2_PATH naming the bundle's copy. */
    ToolResult runLv2Tool (const Lv2TestHost& host, juce::StringArray commandLine)
    {
        // The two inserts at the front go in reverse order, so the command becomes "env
        // LV2_PATH=<bundle copy> <tool> …". The variable reaches only the child tool, and this
        // process's own environment is not changed.
        commandLine.insert (0, "LV2_PATH=" + host.getLv2Path());
        commandLine.insert (0, "env");
        return runCommand (commandLine);
    }

    /** The largest difference between two signals, b shifted later by `shift` frames in a. */
    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int shift)
    {
        // With shift s, frame i + s of a is compared with frame i of b. For example, a of 48100
        // frames, s = 100 and b of 48000 frames give n = 48000 pairs.
        auto largest = 0.0f;
        const auto n = juce::jmin (a.getNumSamples() - shift, b.getNumSamples());

        // Only channels 0 and 1 are read, so both buffers need at least two channels. If s leaves
        // no overlap, n is not positive and the result stays 0.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (channel, i + shift) - b.getSample (channel, i)));

        return largest;
    }

    /** One control as an LV2 port value and as `veltrane --set` reads the same setting. */
    struct Setting
    {
        // The LV2 port symbol, which is also the name veltrane --set takes.
        const char* symbol;
        // The value written to the control port, in the readable units lv2info lists (dB, %, Hz,
        // octaves, a mode index, or 0/1).
        float portValue;
        // The same setting as text for veltrane --set. It must describe the same value as
        // portValue, or the LV2 and VST3 renders differ.
        const char* veltraneValue;
    };

    // One parameterised render case: a readable name (also used for the test name), the controls
    // to set, and the rate at which input is made and rendered.
    struct SettingsCase
    {
        const char* name;
        std::vector<Setting> settings;
        double sampleRate;
    };

    // Built once on first call and kept for the whole run. INSTANTIATE_TEST_SUITE_P reads it
    // before any test runs. An empty settings list means every control is left at its default.
    const std::vector<SettingsCase>& settingsCases()
    {
        static const std::vector<SettingsCase> cases {
            { "defaults", {}, 48000.0 },
            { "band 2, Tubes II, dark", { { "boost2", 9.0f, "9dB" }, { "freq2", 1000.0f, "1000Hz" }, { "mode2", 2.0f, "Tubes II" }, { "drive2", 40.0f, "40%" }, { "dark2", 1.0f, "On" } }, 48000.0 },
            { "four bands, every mode",
              { { "boost1", 6.0f, "6dB" }, { "freq1", 8000.0f, "8kHz" }, { "width1", 1.0f, "1oct" }, { "mode1", 0.0f, "Transistor" }, { "boost2", 12.0f, "12dB" }, { "freq2", 250.0f, "250Hz" }, { "mode2", 3.0f, "Comp.fast" }, { "drive2", 80.0f, "80%" }, { "boost3", 15.0f, "15dB" }, { "freq3", 2500.0f, "2500Hz" }, { "mode3", 4.0f, "Comp.slow" }, { "dark3", 1.0f, "On" }, { "boost4", 3.0f, "3dB" }, { "freq4", 60.0f, "60Hz" }, { "mode4", 1.0f, "Tubes I" }, { "width4", 4.0f, "4oct" } },
              48000.0 },
            { "96 kHz, no oversampling", { { "boost1", 10.0f, "10dB" }, { "freq1", 3000.0f, "3kHz" }, { "drive1", 100.0f, "100%" }, { "mode1", 2.0f, "Tubes II" } }, 96000.0 },
        };

        return cases;
    }

    /** A test input at a rate: the demo input (48 kHz), or one second of a chord with noise. */
    juce::File makeInput (const ScratchFolder& folder, double sampleRate, bool demoInput)
    {
        // The demo is written by `veltrane demo` into its own subfolder. EXPECT rather than ASSERT
        // lets the function still return the path; the caller's readWav then meets whatever is
        // there.
        if (demoInput)
        {
            const auto demo = runTool ({ "demo", folder["demo"].getFullPathName() });
            EXPECT_EQ (demo.exitStatus, 0) << demo.standardError;
            return folder["demo"].getChildFile ("input.wav");
        }

        // One second of frames at any rate: 96000 at 96 kHz. The fixed seed makes every call write
        // the same samples, so repeated inputs match.
        const auto numFrames = (int) sampleRate;
        juce::AudioBuffer<float> samples (2, numFrames);
        juce::Random random (16);

        for (int i = 0; i < numFrames; ++i)
        {
            const auto t = (double) i / sampleRate;
            // Two sines, 220 Hz and 2750 Hz, each at 0.1, so the chord peaks at 0.2.
            const auto chord = 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 2750.0 * t);
            // Each channel gets its own noise in [-0.025, 0.025), so left and right differ
            // slightly and the input peaks at about 0.225.
            samples.setSample (0, i, (float) chord + 0.05f * (random.nextFloat() - 0.5f));
            samples.setSample (1, i, (float) chord + 0.05f * (random.nextFloat() - 0.5f));
        }

        const auto file = folder["input.wav"];
        // Written as 24-bit WAV at the requested rate. The renders read it back from this file.
        writeWav (file, samples, sampleRate, 24);
        return file;
    }
} // namespace

//==============================================================================
TEST (Lv2Bundle, ValidatesAgainstTheLv2SchemasWithoutErrors)
{
    Lv2TestHost host;

    // manifest.ttl, dsp.ttl, ui.ttl and presets.ttl.
    ASSERT_EQ (host.getBundle().findChildFiles (juce::File::findFiles, false, "*.ttl").size(), 4);

    const auto result = host.validate();
    // Both streams are joined because a finding may be printed on either one.
    const auto output = result.standardOutput + result.standardError;

    EXPECT_EQ (result.exitStatus, 0) << output;
    // Exit status 0 alone is not enough: the summary must report zero errors, and any "error:" or
    // "warning:" line fails the test as well.
    EXPECT_TRUE (output.contains ("Found 0 errors")) << output;
    EXPECT_FALSE (output.contains ("error:")) << output;
    EXPECT_FALSE (output.contains ("warning:")) << output;
}

TEST (Lv2Bundle, HostsReadTheProductsMinorVersionAsAReleaseInBothPlugIns)
{
    for (const auto edition : { Lv2Plugin::Edition::stereo, Lv2Plugin::Edition::channels })
    {
        Lv2TestHost host (edition);
        ASSERT_NE (host.getPlugin(), nullptr);
        auto* world = host.getWorld();

        // A property that is missing, or that has more than one value, yields -1, which fails
        // every check below. The query nodes are freed before returning.
        const auto versionPart = [&] (const char* predicate)
        {
            auto* uri = lilv_new_uri (world, predicate);
            auto* values = lilv_plugin_get_value (host.getPlugin(), uri);
            const auto value = values != nullptr && lilv_nodes_size (values) == 1 ? lilv_node_as_int (lilv_nodes_get_first (values)) : -1;
            lilv_nodes_free (values);
            lilv_node_free (uri);
            return value;
        };

        // 33.242: LV2's minor.micro is the product's minor version (even: a release), micro 0.
        EXPECT_EQ (versionPart (LV2_CORE__minorVersion), VELTRANE_PLUGIN_VERSION_NUMBER);
        EXPECT_EQ (versionPart (LV2_CORE__minorVersion) % 2, 0);
        EXPECT_EQ (versionPart (LV2_CORE__microVersion), 0);
    }
}

TEST (Lv2Bundle, Lv2InfoListsEveryParameterAsAControlPortInReadableUnits)
{
    Lv2TestHost host;
    const auto result = runLv2Tool (host, { "lv2info", pluginUri });
    ASSERT_EQ (result.exitStatus, 0) << result.standardError;

    const auto& output = result.standardOutput;
    EXPECT_TRUE (output.contains ("Class:             Equaliser Plugin")) << output;
    // No feature is required: lv2apply and other hosts that pass none can run it.
    EXPECT_FALSE (output.contains ("Required Features")) << output;
    // The trailing newline makes the URID map the whole Optional Features line, so no other
    // optional feature can be listed after it.
    EXPECT_TRUE (output.contains ("Optional Features: http://lv2plug.in/ns/ext/urid#map\n")) << output;
    EXPECT_TRUE (output.contains ("http://lv2plug.in/ns/lv2core#hardRTCapable")) << output;
    EXPECT_TRUE (output.contains ("Author Email:      mailto:plugins@tavrel.com")) << output;
    EXPECT_TRUE (output.contains ("Has latency:       yes, reported by port 29")) << output;

    // lv2info's port blocks, by symbol.
    std::map<juce::String, juce::String> blocks;

    // Splits lv2info's output into one block per port, from "\tPort N:" up to the next such
    // header. The last block runs to the end of the output.
    for (auto rest = output.fromFirstOccurrenceOf ("\tPort 0:", true, false); rest.isNotEmpty();)
    {
        // The search starts at index 1 because, after the first pass, rest begins with "\n\tPort
        // ". A match at 0 would give an empty block and never advance.
        const auto next = rest.indexOf (1, "\n\tPort ");
        const auto block = next < 0 ? rest : rest.substring (0, next);
        rest = next < 0 ? juce::String() : rest.substring (next);

        const auto symbol = block.fromFirstOccurrenceOf ("Symbol:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
        // Blocks are keyed by the Symbol field. A repeated symbol would overwrite the earlier
        // block, and the count checks below would then not see it.
        blocks[symbol] = block;
    }

    // The rest of the first line that starts with "<name>:", trimmed. It is empty when the block
    // has no such field, which fails the numeric checks below.
    auto field = [] (const juce::String& block, const char* name)
    {
        return block.fromFirstOccurrenceOf (juce::String (name) + ":", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    };

    // The ranges a person reads; the defaults are the parameters' own, through the product's mappings.
    struct Range
    {
        const char* kind;
        double minimum, maximum;
    };

    const Range ranges[] = { { "boost", 0.0, 15.0 }, { "drive", 0.0, 100.0 }, { "freq", 20.0, 20000.0 }, { "width", 0.1, 5.0 }, { "mode", 0.0, 4.0 }, { "dark", 0.0, 1.0 } };

    // A processor built directly gives the parameter list the bundle's ports must mirror, one
    // control port per parameter ID.
    MainAudioProcessor processor;
    int numControls = 0;

    for (auto* parameter : processor.getParameters())
    {
        // A reference cast throws std::bad_cast, failing the test, if a parameter carries no ID.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameter).getParameterID();
        SCOPED_TRACE (id.toStdString());
        ASSERT_EQ (blocks.count (id), 1u);

        const auto& block = blocks[id];
        ++numControls;

        EXPECT_TRUE (block.contains ("lv2core#ControlPort") && block.contains ("lv2core#InputPort")) << block;
        EXPECT_EQ (field (block, "Name"), parameter->getName (64));

        // For example, "freq3" becomes "freq", so each of the four bands is checked against the
        // same range.
        const auto kind = id.trimCharactersAtEnd ("0123456789");
        const auto* range = std::find_if (std::begin (ranges), std::end (ranges), [&] (const Range& r)
                                          { return kind == r.kind; });
        ASSERT_NE (range, std::end (ranges));

        EXPECT_NEAR (field (block, "Minimum").getDoubleValue(), range->minimum, 1.0e-6);
        EXPECT_NEAR (field (block, "Maximum").getDoubleValue(), range->maximum, 1.0e-6);

        const auto* quantity = ParameterQuantities::forParameter (id);
        // The normalised default is mapped into the port's readable unit when a quantity mapping
        // exists. Otherwise the normalised value itself is expected.
        const auto expectedDefault = quantity != nullptr ? quantity->toQuantity (parameter->getDefaultValue()) : (double) parameter->getDefaultValue();
        // The tolerance is relative above 1 and absolute below it: a 1000 Hz default may differ by
        // 0.1 Hz, and a 0.5 default by 0.0001.
        EXPECT_NEAR (field (block, "Default").getDoubleValue(), expectedDefault, 1.0e-4 * std::max (1.0, expectedDefault));

        if (kind == "mode")
        {
            EXPECT_TRUE (block.contains ("lv2core#enumeration")) << block;

            // One scale point per mode name, written as "<index>.0 = \"<name>\"". The port value
            // 2.0, for example, must be labelled with the list's third name.
            for (size_t i = 0; i < BandTable::modeNameList().size(); ++i)
                EXPECT_TRUE (block.contains (juce::String (i) + ".0 = \"" + BandTable::modeNameList()[i] + "\"")) << block;
        }
        else if (kind == "dark")
        {
            EXPECT_TRUE (block.contains ("lv2core#toggled")) << block;
            EXPECT_TRUE (block.contains ("0.0 = \"Off\"") && block.contains ("1.0 = \"On\"")) << block;
        }
        else
        {
            // Boost, drive, freq and width are continuous, so no scale points may be listed for
            // them.
            EXPECT_FALSE (block.contains ("Scale Points")) << block;
        }
    }

    // Every parameter was found as a port above. This count pins the parameter total at four bands
    // of six kinds.
    EXPECT_EQ (numControls, 24);

    ASSERT_EQ (blocks.count ("enabled"), 1u);
    // The bypass port must carry lv2core's enabled designation; the bypass test below writes 0 to
    // it.
    EXPECT_TRUE (blocks["enabled"].contains ("Designation: http://lv2plug.in/ns/lv2core#enabled")) << blocks["enabled"];
    ASSERT_EQ (blocks.count ("latency"), 1u);
    // The latency port must be marked as reporting latency, since hosts align audio by it.
    EXPECT_TRUE (blocks["latency"].contains ("lv2core#reportsLatency")) << blocks["latency"];
}

TEST (Lv2Bundle, ControlPortsCarryUnitsAndScales)
{
    Lv2TestHost host;
    ASSERT_NE (host.getPlugin(), nullptr);

    auto* world = host.getWorld();
    // Made once for the whole loop and freed at the end of the test.
    auto* unitNode = lilv_new_uri (world, LV2_UNITS__unit);
    auto* logarithmic = lilv_new_uri (world, LV2_PORT_PROPS__logarithmic);

    // Mode and dark expect no unit at all, which compares as an empty string. Width uses a unit
    // URI built under the LV2 units prefix.
    const std::pair<const char*, const char*> expectedUnits[] = {
        { "boost", LV2_UNITS__db },
        { "drive", LV2_UNITS__pc },
        { "freq", LV2_UNITS__hz },
        { "width", LV2_UNITS_PREFIX "oct" },
        { "mode", "" },
        { "dark", "" },
    };

    for (int band = 1; band <= 4; ++band)
    {
        for (const auto& [kind, unit] : expectedUnits)
        {
            const auto symbol = juce::String (kind) + juce::String (band);
            SCOPED_TRACE (symbol.toStdString());

            auto* symbolNode = lilv_new_string (world, symbol.toRawUTF8());
            const auto* port = lilv_plugin_get_port_by_symbol (host.getPlugin(), symbolNode);
            lilv_node_free (symbolNode);
            ASSERT_NE (port, nullptr);

            auto* units = lilv_port_get_value (host.getPlugin(), port, unitNode);
            // Only the first unit is read; a port without one gives an empty string.
            const juce::String found = lilv_nodes_size (units) > 0 ? lilv_node_as_uri (lilv_nodes_get_first (units)) : "";
            lilv_nodes_free (units);

            EXPECT_EQ (found, juce::String (unit));
            // Only the frequency ports may be logarithmic. Any other port marked so, or a freq
            // port without it, fails.
            EXPECT_EQ (lilv_port_has_property (host.getPlugin(), port, logarithmic), juce::String (kind) == "freq");
        }
    }

    lilv_node_free (unitNode);
    lilv_node_free (logarithmic);
}

//==============================================================================
class Lv2FileRender : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P (Lv2FileRender, GivesTheVst3sOutputOnceAlignedForLatency)
{
    const auto& settingsCase = GetParam();
    Lv2TestHost host;
    ScratchFolder folder;

    // Only the 48 kHz cases use the demo input. The 96 kHz case gets the generated chord at its
    // own rate.
    const auto input = makeInput (folder, settingsCase.sampleRate, juce::exactlyEqual (settingsCase.sampleRate, 48000.0));
    const auto lv2Output = folder["lv2file.wav"];
    const auto vst3Output = folder["veltrane.wav"];

    // veltrane runs its pre-roll of silence through the module before the input, in which the
    // compressors' gains move; lv2file is given the same silence ahead of the input.
    const auto primingFrames = veltrane::cli::preRollFrames (settingsCase.sampleRate);
    const auto original = readWav (input);
    juce::AudioBuffer<float> primed (original.samples.getNumChannels(), primingFrames + original.samples.getNumSamples());
    // A new AudioBuffer's contents are not zeroed by JUCE, so it is cleared here to make the
    // lead-in true silence.
    primed.clear();

    for (int channel = 0; channel < primed.getNumChannels(); ++channel)
        primed.copyFrom (channel, primingFrames, original.samples, channel, 0, original.samples.getNumSamples());

    const auto primedInput = folder["primed.wav"];
    // Keeps the original's bit depth, so the two renders start from the same quantised samples.
    writeWav (primedInput, primed, settingsCase.sampleRate, original.bitsPerSample);

    juce::StringArray lv2file { "lv2file", "-i", primedInput.getFullPathName(), "-o", lv2Output.getFullPathName() };
    juce::StringArray veltrane { "render", input.getFullPathName(), vst3Output.getFullPathName() };
    std::map<juce::String, float> controls;

    for (const auto& setting : settingsCase.settings)
    {
        // lv2file takes "-p symbol:value" in port units, while veltrane takes "--set symbol=text".
        // The same Setting feeds both.
        lv2file.addArray ({ "-p", juce::String (setting.symbol) + ":" + juce::String (setting.portValue) });
        veltrane.addArray ({ "--set", juce::String (setting.symbol) + "=" + setting.veltraneValue });
        controls[setting.symbol] = setting.portValue;
    }

    lv2file.add (pluginUri);

    const auto lv2Run = runLv2Tool (host, lv2file);
    ASSERT_EQ (lv2Run.exitStatus, 0) << lv2Run.standardOutput << lv2Run.standardError;

    const auto vst3Run = runTool (veltrane);
    ASSERT_EQ (vst3Run.exitStatus, 0) << vst3Run.standardError;

    const auto fromLv2 = readWav (lv2Output);
    const auto fromVst3 = readWav (vst3Output);

    // lv2file keeps the pre-roll and the latency in its output, so its length is that of the
    // primed input. veltrane's output has the original input's length.
    ASSERT_EQ (fromLv2.samples.getNumSamples(), primed.getNumSamples());
    ASSERT_EQ (fromVst3.samples.getNumSamples(), original.samples.getNumSamples());
    ASSERT_EQ (fromLv2.samples.getNumChannels(), 2);

    // The same input through the plug-in at its defaults, and the latency it reports to hosts
    // at this rate, which lv2file leaves in.
    Lv2TestHost::Run atDefaults;
    atDefaults.input = primed;
    atDefaults.sampleRate = settingsCase.sampleRate;
    // A run at the defaults in the in-process host, on the same primed input. It supplies the
    // reported latency at this rate and a baseline sound.
    const auto defaults = host.run (atDefaults);
    ASSERT_GE (defaults.latency, 0);

    // veltrane's frame i should match lv2file's frame i + pre-roll + latency. With a latency of
    // 49, for example, lv2file's output is read from 49 frames past the end of the pre-roll.
    EXPECT_LE (largestDifference (fromLv2.samples, fromVst3.samples, primingFrames + defaults.latency), 1.0e-6f);

    // The settings reached the plug-in: anything but the defaults changes the sound.
    const auto change = largestDifference (fromLv2.samples, defaults.output, 0);

    // Equal output for the defaults case. Any other case must move the output by more than 0.01,
    // which shows the -p values took effect.
    if (settingsCase.settings.empty())
        EXPECT_LE (change, 1.0e-6f);
    else
        EXPECT_GT (change, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Settings, Lv2FileRender, ::testing::ValuesIn (settingsCases()),
                          [] (const auto& testCase)
                          {
                              // Test names may hold only letters, digits and underscores. "band 2,
                              // Tubes II, dark", for example, becomes "band2TubesIIdark".
                              return juce::String (testCase.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
                          });

//==============================================================================
/** A lilv host over a second of test input. */
class Lv2Instance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Always the generated 48 kHz chord. gtest builds a new fixture for each test, so changes
        // a test makes to run stay within that test.
        input = makeInput (folder, 48000.0, false);
        run.input = readWav (input).samples;
    }

    /** The veltrane program's render of the input with these --set values. */
    juce::AudioBuffer<float> renderThroughVst3 (const juce::StringArray& sets)
    {
        // Each call overwrites the same output file, which is read back at once.
        juce::StringArray arguments { "render", input.getFullPathName(), folder["vst3.wav"].getFullPathName() };

        for (const auto& set : sets)
            arguments.addArray ({ "--set", set });

        const auto result = runTool (arguments);
        // EXPECT lets the file still be read, so a failed render shows up as a failed comparison
        // as well.
        EXPECT_EQ (result.exitStatus, 0) << result.standardError;
        return readWav (folder["vst3.wav"]).samples;
    }

    Lv2TestHost host;
    ScratchFolder folder;
    juce::File input;
    Lv2TestHost::Run run;
};

TEST_F (Lv2Instance, ProcessesAnyBlockLengthAlike)
{
    // The sizes range from single frames and odd lengths to one block of 48000 frames, which is
    // the whole second of input. Every run must give the 512-frame reference's output and latency.
    run.controls = { { "boost2", 9.0f }, { "freq2", 1000.0f }, { "mode2", 3.0f }, { "boost4", 12.0f }, { "mode4", 2.0f }, { "dark4", 1.0f } };
    run.blockSize = 512;
    const auto reference = host.run (run);
    ASSERT_TRUE (reference.instantiated);

    for (const auto blockSize : { 1, 7, 100, 4096, 4097, 10000, 48000 })
    {
        SCOPED_TRACE (blockSize);
        run.blockSize = blockSize;
        const auto result = host.run (run);
        EXPECT_EQ (result.latency, reference.latency);
        EXPECT_LE (largestDifference (result.output, reference.output, 0), 1.0e-6f);
    }
}

TEST_F (Lv2Instance, BypassPassesTheInputAtTheReportedLatency)
{
    // Boost is set to the top so that any processing would be plain in the output, while enabled 0
    // bypasses the plug-in.
    run.controls = { { "boost1", 15.0f }, { "enabled", 0.0f } };
    const auto result = host.run (run);
    ASSERT_TRUE (result.instantiated);
    ASSERT_GT (result.latency, 0);

    // Exactly equal: the output must be the input delayed by the reported latency, with no change
    // to the signal.
    EXPECT_EQ (largestDifference (result.output, run.input, result.latency), 0.0f);
    // The first latency frames, on both channels, must be silent.
    EXPECT_EQ (result.output.getMagnitude (0, result.latency), 0.0f);
}

TEST_F (Lv2Instance, StateSavedByTheJuceMadeBundleLoads)
{
    // The settings tests/shell/lv2/juce-saved-state/README.md lists, as normalised values.
    const auto expected = renderThroughVst3 ({ "drive1=0.4", "boost2=0.6", "freq2=0.5", "mode2=0.5", "dark3=On", "width4=0.3" });
    // Run before restoreFrom is set, so this output reflects the defaults.
    const auto defaults = host.run (run);

    run.restoreFrom = getSourceRoot().getChildFile ("tests/shell/lv2/juce-saved-state/state.ttl");
    const auto restored = host.run (run);
    ASSERT_TRUE (restored.instantiated);

    // veltrane's render has the latency removed and the host's output has it in, hence the shift
    // by restored.latency.
    EXPECT_LE (largestDifference (restored.output, expected, restored.latency), 1.0e-6f);
    EXPECT_GT (largestDifference (restored.output, defaults.output, 0), 0.01f);
}

TEST_F (Lv2Instance, SavedStateRestoresTheSameSound)
{
    run.controls = { { "boost3", 7.5f }, { "freq3", 440.0f }, { "mode3", 1.0f }, { "drive3", 65.0f }, { "width3", 0.5f } };
    run.saveInto = folder["saved"];
    // With saveInto set, the host writes state.ttl into that folder after the run.
    const auto original = host.run (run);
    ASSERT_TRUE (original.instantiated);

    const auto saved = folder["saved"].getChildFile ("state.ttl");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (saved.loadFileAsString().contains (pluginUri + ":StateString")) << saved.loadFileAsString();

    // A fresh Run sets no controls, so only the restored state can bring the settings back.
    Lv2TestHost::Run again;
    again.input = run.input;
    again.restoreFrom = saved;
    const auto restored = host.run (again);

    // Same host and no shift, so the restored run must match the original bit for bit.
    EXPECT_EQ (largestDifference (restored.output, original.output, 0), 0.0f);

    const auto expected = renderThroughVst3 ({ "boost3=7.5dB", "freq3=440Hz", "mode3=Tubes I", "drive3=65%", "width3=0.5oct" });
    EXPECT_LE (largestDifference (restored.output, expected, restored.latency), 1.0e-6f);
}

TEST_F (Lv2Instance, MalformedStateChangesNothing)
{
    const auto defaults = host.run (run);
    const auto fixture = getSourceRoot().getChildFile ("tests/shell/lv2/juce-saved-state/state.ttl").loadFileAsString();
    // The state document is the text between "StateString> \"" and the next quote in the fixture.
    const auto document = fixture.fromFirstOccurrenceOf ("StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (document.isNotEmpty());

    // Three replacements for the quoted literal: text that is not the expected encoding, the first
    // half of the document (200 of 400 characters, say), and a typed integer.
    const std::pair<const char*, juce::String> variants[] = {
        { "not base 64", "\"this is not a settings document\"" },
        { "cut short", "\"" + document.substring (0, document.length() / 2) + juce::String ("\"") },
        { "a number", "\"12\"^^<http://www.w3.org/2001/XMLSchema#int>" },
    };

    for (const auto& [name, value] : variants)
    {
        SCOPED_TRACE (name);
        // For example, "not base 64" is written to malformed-not-base-64.ttl.
        const auto file = folder[juce::String ("malformed-") + juce::String (name).replaceCharacter (' ', '-') + ".ttl"];
        ASSERT_TRUE (file.replaceWithText (fixture.replace ("\"" + document + "\"", value)));

        run.restoreFrom = file;
        const auto restored = host.run (run);
        ASSERT_TRUE (restored.instantiated);
        // Exactly the defaults' sound: a state that cannot be read leaves every control as it was.
        EXPECT_EQ (largestDifference (restored.output, defaults.output, 0), 0.0f);
    }
}

TEST_F (Lv2Instance, ProcessesAndKeepsItsStateWithoutHostFeatures)
{
    run.controls = { { "boost1", 6.0f }, { "mode1", 2.0f }, { "drive1", 40.0f } };
    const auto withMap = host.run (run);

    // As lv2apply makes it: no feature at all. The state calls still get lilv's map.
    run.withoutFeatures = true;
    run.saveInto = folder["saved"];
    const auto withoutMap = host.run (run);
    ASSERT_TRUE (withoutMap.instantiated);
    // Without any feature the plug-in must still load, process and report latency exactly as it
    // does with the map.
    EXPECT_EQ (largestDifference (withoutMap.output, withMap.output, 0), 0.0f);
    EXPECT_EQ (withoutMap.latency, withMap.latency);

    // Restores, again without features, from the state saved in the run above.
    Lv2TestHost::Run again;
    again.input = run.input;
    again.withoutFeatures = true;
    again.restoreFrom = folder["saved"].getChildFile ("state.ttl");
    ASSERT_TRUE (again.restoreFrom.existsAsFile());
    const auto restored = host.run (again);
    EXPECT_EQ (largestDifference (restored.output, withMap.output, 0), 0.0f);
}

TEST_F (Lv2Instance, Lv2applyRendersWithAControlSet)
{
    const auto output = folder["lv2apply.wav"];
    const auto result = runLv2Tool (host, { "lv2apply", "-i", input.getFullPathName(), "-o", output.getFullPathName(), "-c", "boost1", "6", pluginUri });
    ASSERT_EQ (result.exitStatus, 0) << result.standardOutput << result.standardError;

    const auto rendered = readWav (output).samples;
    // lv2apply adds no pre-roll and keeps the input's length. Its output is compared unshifted
    // with the in-process host, which also leaves the latency in.
    ASSERT_EQ (rendered.getNumSamples(), run.input.getNumSamples());

    run.controls = { { "boost1", 6.0f } };
    const auto expected = host.run (run);
    EXPECT_LE (largestDifference (rendered, expected.output, 0), 1.0e-6f);

    run.controls.clear();
    const auto defaults = host.run (run);
    EXPECT_GT (largestDifference (rendered, defaults.output, 0), 0.01f) << "the control reached the plug-in";
}

TEST (Lv2Plugin, StartsWithoutHostFeaturesAndKeepsStateOnlyWithAMap)
{
    auto* descriptor = &Lv2Plugin::getDescriptor();
    // An empty, null-terminated feature list. The loop also tries a null pointer in its place.
    const LV2_Feature* none[] = { nullptr };

    // The casts give both list entries the same type, so the braced list can be deduced.
    for (const auto* const* features : { static_cast<const LV2_Feature* const*> (none), static_cast<const LV2_Feature* const*> (nullptr) })
    {
        auto* handle = descriptor->instantiate (descriptor, 48000.0, "", features);
        ASSERT_NE (handle, nullptr);

        // Saving needs a map: from the call's features, or else the instance's, and it has none.
        const auto* state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        ASSERT_NE (state, nullptr);
        // A captureless lambda converts to the store function pointer. It stores nothing, because
        // save must fail before calling it.
        const auto store = [] (LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t)
        { return LV2_STATE_SUCCESS; };
        // With no map in the call's features or the instance's, save returns
        // LV2_STATE_ERR_NO_FEATURE rather than writing anything.
        EXPECT_EQ (state->save (handle, store, nullptr, 0, features), LV2_STATE_ERR_NO_FEATURE);

        descriptor->cleanup (handle);
    }

    // A rate of 0 must make instantiate return null.
    EXPECT_EQ (descriptor->instantiate (descriptor, 0.0, "", none), nullptr) << "an unusable rate";
}

} // namespace veltrane::test
