// The factory presets' source files as the build reads them, and the LV2 Turtle written from
// them: every preset in presets/ reads, values become what the settings document stores, and
// each kind of mistake in a file is refused with a reason that names it.

#include "engine/MainAudioProcessor.h"
#include "shell/FactoryPreset.h"
#include "shell/Lv2TurtleWriter.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace veltrane::test
{
namespace
{
    // Each test gets its own processor, the LV2 control ports built from it, and a scratch folder,
    // so files one test writes never reach another.
    class FactoryPresetTest : public ::testing::Test
    {
    protected:
        /** Writes a preset file with this settings element and reads it. */
        juce::Result readPreset (const juce::String& settings, FactoryPreset& preset,
                                 const juce::String& attributes = "name=\"Test\" description=\"A test.\"",
                                 const juce::String& fileName = "test.xml")
        {
            // The bracket operator only names a file in the test's folder, and replaceWithText
            // creates or overwrites it, so cases in a loop can reuse one file name.
            const auto file = scratch[fileName];
            // The settings text goes verbatim inside the preset element: an empty string gives a
            // preset with no settings element, and two elements give two.
            file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preset " + attributes + ">" + settings + "</preset>\n");
            return FactoryPreset::read (file, ports, preset);
        }

        // Finds the port by symbol and converts the stored parameter value at the same index into
        // the port's units (dB, Hz, octaves). This relies on parameterValues following the order
        // of ports.
        float portValueOf (const FactoryPreset& preset, const juce::String& symbol) const
        {
            for (size_t i = 0; i < ports.size(); ++i)
                if (ports[i].symbol == symbol)
                    return ports[i].toPortValue (preset.parameterValues[i]);

            // An unknown symbol is a mistake in the test itself. It is reported without stopping
            // the test, and 0.0f only lets the calling expectation run.
            ADD_FAILURE() << "no port " << symbol;
            return 0.0f;
        }

        /** A fresh folder for the test's files. */
        struct Scratch
        {
            Scratch() { folder.createDirectory(); }
            ~Scratch() { folder.deleteRecursively(); }
            const juce::File& get() const noexcept { return folder; }
            juce::File operator[] (const juce::String& name) const { return folder.getChildFile (name); }

            // The UUID keeps each fixture's folder distinct, so no two tests share files; the
            // destructor deletes it with everything in it.
            juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veltrane-presets-" + juce::Uuid().toString());
        };

        MainAudioProcessor processor;
        // Members initialise in declaration order, so the processor exists before forProcessor
        // reads it. Tests dereference ports[i].parameter, so processor must stay declared first.
        std::vector<Lv2ControlPort> ports = Lv2ControlPort::forProcessor (processor);
        Scratch scratch;
    };

    TEST_F (FactoryPresetTest, ValuesAreReadInTheEditorsUnitsAndStoredAsTheDocumentStoresThem)
    {
        FactoryPreset preset;
        const auto read = readPreset ("<settings boost2=\"6 dB\" freq2=\"1000\" width2=\"1.5 oct\" drive2=\"40 %\" "
                                      "mode2=\"Tubes II\" dark2=\"On\"/>",
                                      preset);
        ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

        EXPECT_EQ (preset.name, "Test");
        EXPECT_EQ (preset.description, "A test.");
        // The key equals the file name test.xml without its extension, while the name attribute is
        // Test. The LV2 preset URIs are built from this key.
        EXPECT_EQ (preset.key, "test");
        // One value per band parameter: bands 1 to 4 (boost5 is refused below), each with boost,
        // freq, width, drive, mode and dark, so 4 × 6 = 24.
        ASSERT_EQ (preset.parameterValues.size(), 24u);

        // Every value is one the settings document writes with four decimals.
        for (const auto value : preset.parameterValues)
            EXPECT_EQ (value, juce::String (value, FactoryPreset::storedDecimals).getFloatValue());

        // Boost spans 0 to 15 dB, so rounding the stored value to four decimals (at most 0.00005)
        // moves it by at most 15 × 0.00005 = 0.00075 dB.
        EXPECT_NEAR (portValueOf (preset, "boost2"), 6.0f, 15.0f * 0.5e-4f);
        // Frequency is 20 × 1000^value. Its slope at 1000 Hz is 1000 × ln 1000 ≈ 6908 Hz per unit,
        // so four-decimal rounding allows about 0.35 Hz.
        EXPECT_NEAR (portValueOf (preset, "freq2"), 1000.0f, 1000.0f * std::log (1000.0f) * 0.5e-4f);
        // Width is 0.1 + 4.9 × value², whose slope is at most 9.8 octaves per unit, so rounding
        // moves it by under 0.0005 octaves.
        EXPECT_NEAR (portValueOf (preset, "width2"), 1.5f, 4.9f * 2.0f * 0.5e-4f);
        // 40 % is the value 0.4, which needs no rounding at four decimals, so a tight tolerance
        // holds.
        EXPECT_NEAR (portValueOf (preset, "drive2"), 40.0f, 1e-3f);
        // Mode port values count the five choices from zero, so Tubes II is 2; as a parameter
        // value it is step 2 of 0 to 4, which is 0.5.
        EXPECT_EQ (portValueOf (preset, "mode2"), 2.0f);
        EXPECT_EQ (portValueOf (preset, "dark2"), 1.0f);

        // What the file does not name keeps its default.
        for (size_t i = 0; i < ports.size(); ++i)
        {
            // Only band 2 was set, and all its symbols end in "2". Every other parameter must stay
            // at its default, within four-decimal rounding.
            if (! ports[i].symbol.endsWith ("2"))
                EXPECT_NEAR (preset.parameterValues[i], ports[i].parameter->getDefaultValue(), 0.5e-4f) << ports[i].symbol;
        }
    }

    // One malformed preset file, together with the fragment its error message must contain.
    struct BadFile
    {
        const char* what;
        const char* attributes;
        const char* settings;
        // Each error must also name the file, and in one case the file name is itself the mistake.
        const char* fileName;
        const char* reason; // part of the error message
    };

    TEST_F (FactoryPresetTest, MistakesInAFileAreRefusedWithTheirReason)
    {
        // The attributes of a valid preset, shared by every case whose mistake lies elsewhere.
        const char* const named = "name=\"Test\" description=\"A test.\"";
        // Range cases sit just outside the limits: 16 dB is above 0 to 15 dB, and 10 Hz is below
        // 20 Hz. "Vocal Presence.xml" fails while the name attribute is Test, so the file name
        // itself is checked.
        const BadFile cases[] = {
            { "unknown parameter", named, "<settings boost5=\"3 dB\"/>", "a.xml", "no parameter is called boost5" },
            { "out of range", named, "<settings boost1=\"16 dB\"/>", "a.xml", "boost1=\"16 dB\" is outside 0 to 15 dB" },
            { "below range", named, "<settings freq1=\"10 Hz\"/>", "a.xml", "outside 20 to 20000 Hz" },
            { "another quantity's unit", named, "<settings freq1=\"3 dB\"/>", "a.xml", "freq1=\"3 dB\" is not a number of Hz" },
            { "not a number", named, "<settings drive1=\"much\"/>", "a.xml", "is not a number of %" },
            { "unknown mode", named, "<settings mode1=\"Tubes III\"/>", "a.xml", "mode1=\"Tubes III\" is not one of \"Transistor\"" },
            { "a switch as a number", named, "<settings dark1=\"1\"/>", "a.xml", "is not one of \"Off\", \"On\"" },
            { "no name", "description=\"A test.\"", "<settings/>", "a.xml", "needs a name" },
            { "a name that is no file name", "name=\"A/B\" description=\"A test.\"", "<settings/>", "a.xml", "valid file name" },
            { "no description", "name=\"Test\"", "<settings/>", "a.xml", "has no description" },
            { "no settings", named, "", "a.xml", "exactly one <settings>" },
            { "two settings", named, "<settings/><settings/>", "a.xml", "exactly one <settings>" },
            { "a file name that is no URI part", named, "<settings/>", "Vocal Presence.xml", "only lower-case letters" },
        };

        for (const auto& bad : cases)
        {
            FactoryPreset preset;
            // A marker value: a refused file must leave the preset as it was, not half filled.
            preset.name = "untouched";
            // Every case writes a.xml in the same folder, overwriting the previous case's file.
            const auto read = readPreset (bad.settings, preset, bad.attributes, bad.fileName);

            EXPECT_TRUE (read.failed()) << bad.what;
            EXPECT_TRUE (read.getErrorMessage().contains (bad.reason)) << bad.what << ": " << read.getErrorMessage();
            EXPECT_TRUE (read.getErrorMessage().contains (bad.fileName)) << bad.what << ": " << read.getErrorMessage();
            EXPECT_EQ (preset.name, "untouched") << bad.what;
        }
    }

    TEST_F (FactoryPresetTest, AFolderIsReadInFileNameOrderAndNeedsDistinctNames)
    {
        std::vector<FactoryPreset> presets;
        // An empty folder is an error, not an empty list of presets.
        EXPECT_TRUE (FactoryPreset::readFolder (scratch.get(), ports, presets).getErrorMessage().contains ("no presets"));

        // b.xml holds First and a.xml holds Second, and a.xml is written after it. The order
        // checked below can therefore only come from the file names, not from the preset names or
        // the order of writing.
        scratch["b.xml"].replaceWithText ("<preset name=\"First\" description=\"d\"><settings/></preset>");
        scratch["a.xml"].replaceWithText ("<preset name=\"Second\" description=\"d\"><settings/></preset>");
        ASSERT_TRUE (FactoryPreset::readFolder (scratch.get(), ports, presets).wasOk());
        ASSERT_EQ (presets.size(), 2u);
        EXPECT_EQ (presets[0].name, "Second");
        EXPECT_EQ (presets[1].name, "First");

        // c.xml repeats First under another file name, so duplicate names are refused even when
        // the files differ.
        scratch["c.xml"].replaceWithText ("<preset name=\"First\" description=\"d\"><settings/></preset>");
        const auto twice = FactoryPreset::readFolder (scratch.get(), ports, presets);
        EXPECT_TRUE (twice.getErrorMessage().contains ("another preset is also called First")) << twice.getErrorMessage();
        // Only rules out a third entry. Two entries match both keeping the previous list and
        // stopping at the duplicate.
        EXPECT_EQ (presets.size(), 2u);
    }

    TEST_F (FactoryPresetTest, EveryPresetOfTheProductReadsAndTheLv2TurtleCarriesAllOfIt)
    {
        std::vector<FactoryPreset> presets;
        // Reads the source tree's presets folder itself, so a faulty preset file added there fails
        // this test.
        const auto read = FactoryPreset::readFolder (getSourceRoot().getChildFile ("presets"), ports, presets);
        ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();
        EXPECT_GE (presets.size(), 8u);

        const Lv2TurtleWriter writer (ports, "veltrane-eq.so", presets);
        const auto manifest = writer.getManifest();
        const auto turtle = writer.getPresets();

        for (const auto& preset : presets)
        {
            const auto uri = "<" + Lv2TurtleWriter::getPresetUri (preset) + ">";
            // When indexOf equals lastIndexOf, the URI appears at most once; the next check rules
            // out it being absent.
            EXPECT_EQ (manifest.indexOf (uri), manifest.lastIndexOf (uri)) << preset.name;
            EXPECT_TRUE (manifest.contains (uri + "\n\ta pset:Preset ;")) << preset.name;

            const auto start = turtle.indexOf (uri);
            ASSERT_GE (start, 0) << preset.name;
            // The entry runs from this preset's URI to the first " .\n", which ends the Turtle
            // statement, so the checks below see only this preset.
            const auto entry = turtle.substring (start, turtle.indexOf (start, " .\n"));
            EXPECT_TRUE (entry.contains ("rdfs:label \"" + preset.name + "\"")) << entry;
            // The name and description must appear verbatim as the label and comment that lilv and
            // lv2info report.
            EXPECT_TRUE (entry.contains ("rdfs:comment \"" + preset.description + "\"")) << entry;

            // Every control port, with the value the preset gives it.
            for (size_t i = 0; i < ports.size(); ++i)
                EXPECT_TRUE (entry.contains ("lv2:symbol \"" + ports[i].symbol + "\" ;\n\t\tpset:value " + Lv2TurtleWriter::decimal (ports[i].toPortValue (preset.parameterValues[i])) + " ;"))
                    << preset.name << " " << ports[i].symbol;
        }

        // Without presets the bundle has no presets.ttl.
        EXPECT_TRUE (Lv2TurtleWriter (ports, "veltrane-eq.so").getPresets().isEmpty());
    }
} // namespace
} // namespace veltrane::test
