// The settings document: the state chunk that hosts keep for the plug-in, how it is written,
// how it is read back, and what happens to chunks that are not a settings document.

#include "SettingsTestProcessor.h"
#include "StateCheck.h"

#include "engine/MainAudioProcessor.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace
{

using veltrane::test::SettingsTestProcessor;
using namespace veltrane::fuzz;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// The XML declaration that every hand-built document here starts with; the helpers put one blank
// between it and the element, as the saved documents do.
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// The information attributes that follow the parameters in a saved document, in the name order
// they are written in.
const std::vector<std::string> informationNames { "date_modified", "daw", "plugin", "pluginversion", "samplerate", "username" };

/** A chunk as the framework's XML wrapper lays it out, with the length field as given. */
juce::MemoryBlock chunkWithLength (const std::string& text, juce::uint32 lengthField)
{
    // Layout: a four-byte magic number, a four-byte length, the text, and one zero byte. For a
    // 20-byte text the chunk is 4 + 4 + 20 + 1 = 29 bytes.
    juce::MemoryBlock chunk;
    // The stream writes into `chunk` from its start instead of appending to it.
    juce::MemoryOutputStream out (chunk, false);
    out.writeInt (0x21324356);
    // Written through an int so that lengths with the top bit set, such as 0xffffffff, keep their
    // bit pattern.
    out.writeInt ((int) lengthField);
    out.write (text.data(), text.size());
    // The trailing zero is not counted in the length field.
    out.writeByte (0);
    // Trims the block to the bytes written before it is handed back.
    out.flush();
    return chunk;
}

juce::MemoryBlock chunkOf (const std::string& text)
{
    // The length field matches the text exactly, so only the text's content decides how the chunk
    // is read.
    return chunkWithLength (text, (juce::uint32) text.size());
}

/** A chunk holding a document with the given attributes and tag name. */
juce::MemoryBlock documentChunk (const std::string& attributes, const std::string& tag = "settings")
{
    // With the defaults, `documentChunk ("a=\"1\"")` gives the declaration, a blank, then
    // `<settings a="1"/>`. Other tags let the refusal tests try near-miss element names.
    return chunkOf (std::string (declaration) + " <" + tag + " " + attributes + "/>");
}

/** Sets a value as the settings code does: plainly, without telling a host. */
void setValue (juce::AudioProcessorParameter& parameter, float value)
{
    // Tests use this so that a value change leaves no pending host notification that could be
    // mistaken for the settings code's own behaviour.
    parameter.setValue (value);
}

// Gives the root element's attributes in document order, so the tests can check both the names and
// the order they were written in.
Attributes attributesOf (const juce::MemoryBlock& chunk)
{
    Attributes result;
    auto xml = juce::parseXML (juce::String::fromUTF8 (chunkText (chunk).c_str()));

    // A chunk that does not parse fails the test but yields an empty list, so later comparisons
    // fail too and the test still runs to its end.
    if (xml == nullptr)
    {
        ADD_FAILURE() << "the saved chunk does not parse: " << chunkText (chunk);
        return result;
    }

    // Only the root's attributes are read; attributes of any child element are left out.
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        result.emplace_back (xml->getAttributeName (i).toStdString(), xml->getAttributeValue (i).toStdString());

    return result;
}

std::vector<std::string> namesOf (const Attributes& attributes)
{
    std::vector<std::string> names;

    for (const auto& attribute : attributes)
        names.push_back (attribute.first);

    return names;
}

// Returns the first attribute with that name, which matches the rule that the first of two twins
// counts.
std::string valueOf (const Attributes& attributes, const std::string& name)
{
    for (const auto& attribute : attributes)
        if (attribute.first == name)
            return attribute.second;

    // A missing attribute is a failure; the empty string returned then makes the caller's
    // comparison fail as well.
    ADD_FAILURE() << "no attribute " << name;
    return {};
}

/** The account name as the password database has it, read here independently. */
std::string accountName()
{
    // Looks up the effective user in the password database. When no entry exists the result is
    // empty, which the user-name test rejects.
    if (auto* entry = getpwuid (geteuid()))
        return entry->pw_name;

    return {};
}

//==============================================================================
class SettingsDocumentTest : public ::testing::Test
{
protected:
    // Each TEST_F gets its own fresh test processor, so values and stored attributes never carry
    // over from one test to the next.
    SettingsTestProcessor processor;
};

//==============================================================================
TEST (SettingsDocumentOfTheEqualiser, FreshProcessorWritesEveryParameterThenTheInformation)
{
    // A fresh equaliser: every parameter is at its default and no sample rate has been set yet.
    MainAudioProcessor processor;
    const auto chunk = saveState (processor);
    const auto attributes = attributesOf (chunk);

    std::vector<std::string> expectedNames;

    // 4 bands times 6 kinds gives 24 names, band by band, from "boost1" through "dark4", with the
    // information names after them.
    for (int band = 1; band <= 4; ++band)
        for (auto* kind : { "boost", "drive", "freq", "width", "mode", "dark" })
            expectedNames.push_back (kind + std::to_string (band));

    expectedNames.insert (expectedNames.end(), informationNames.begin(), informationNames.end());
    EXPECT_EQ (namesOf (attributes), expectedNames);

    // Bands one and four differ only in "freq" and "mode", so checking both shows that each band
    // gets its own default.
    const Attributes bandOneAndFour {
        { "boost1", "0.0000" },
        { "drive1", "0.2500" },
        { "freq1", "0.8000" },
        { "width1", "0.6300" },
        { "mode1", "0.0000" },
        { "dark1", "0.0000" },
        { "boost4", "0.0000" },
        { "drive4", "0.2500" },
        { "freq4", "0.2000" },
        { "width4", "0.6300" },
        { "mode4", "0.5000" },
        { "dark4", "0.0000" },
    };

    for (const auto& [name, value] : bandOneAndFour)
        EXPECT_EQ (valueOf (attributes, name), value) << name;

    EXPECT_EQ (valueOf (attributes, "plugin"), "Tavrel Veltrane EQ");
    EXPECT_EQ (valueOf (attributes, "pluginversion"), "242");
    // No sample rate has been set on a fresh processor, so "0" is written.
    EXPECT_EQ (valueOf (attributes, "samplerate"), "0");
    EXPECT_EQ (valueOf (attributes, "username"), accountName());
}

TEST (SettingsDocumentOfTheEqualiser, ChunkLayoutIsMagicLengthOneLineOfXmlAndAZero)
{
    MainAudioProcessor processor;
    // A rate with a fraction: the expected text below has "44100", so the fraction is cut off
    // rather than rounded up to 44101.
    processor.setRateAndBufferSizeDetails (44100.7, 256);
    const auto chunk = saveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());
    const auto size = chunk.getSize();

    // At least the 8-byte header and the trailing zero, plus some text.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");

    // The length field is read byte by byte as little-endian, so the check holds whatever the
    // machine's byte order.
    const auto length = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16) | ((juce::uint32) bytes[7] << 24);
    // Magic (4) + length (4) + trailing zero (1) = 9 bytes that the length field does not count.
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = chunkText (chunk);
    // The trailing zero is the only zero byte; the text itself holds none.
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    // Every byte, with the three values that depend on the moment and the machine taken from
    // the document itself.
    const auto attributes = attributesOf (chunk);
    // Escapes a value the way the framework's XML writer does. For example, `a&b` comes out as
    // `a&amp;b`.
    const auto escaped = [] (const std::string& value)
    {
        juce::MemoryOutputStream out;
        juce::XmlElement element ("x");
        element.setAttribute ("v", juce::String::fromUTF8 (value.c_str()));
        element.writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
        const auto written = out.toString().toStdString();
        // The output has the form `<x v="..."/>`: six characters before the value (`<x v="`) and
        // three after it (`"/>`), so 9 are removed in all.
        return written.substr (6, written.size() - 9);
    };

    // The date, host and user values depend on the run, so they are taken from the saved document
    // itself. Every other byte is fixed, including single blanks and the order of the names.
    const auto expected = std::string (declaration) + " <settings boost1=\"0.0000\" drive1=\"0.2500\" freq1=\"0.8000\" width1=\"0.6300\" mode1=\"0.0000\" dark1=\"0.0000\""
                                                      " boost2=\"0.0000\" drive2=\"0.2500\" freq2=\"0.6000\" width2=\"0.6300\" mode2=\"0.2500\" dark2=\"0.0000\""
                                                      " boost3=\"0.0000\" drive3=\"0.2500\" freq3=\"0.4000\" width3=\"0.6300\" mode3=\"0.2500\" dark3=\"0.0000\""
                                                      " boost4=\"0.0000\" drive4=\"0.2500\" freq4=\"0.2000\" width4=\"0.6300\" mode4=\"0.5000\" dark4=\"0.0000\""
                                                      " date_modified=\"" +
                          valueOf (attributes, "date_modified") + "\""
                                                                  " daw=\"" +
                          escaped (valueOf (attributes, "daw")) + "\""
                                                                  " plugin=\"Tavrel Veltrane EQ\" pluginversion=\"242\" samplerate=\"44100\""
                                                                  " username=\"" +
                          escaped (accountName()) + "\"/>";

    EXPECT_EQ (text, expected);
}

TEST (SettingsDocumentOfTheEqualiser, TimeStampIsTheMomentOfSavingInUtc)
{
    MainAudioProcessor processor;
    // The stamp has whole seconds, so it must fall between the two clock readings taken around the
    // save.
    const auto before = std::time (nullptr);
    const auto stamp = valueOf (attributesOf (saveState (processor)), "date_modified");
    const auto after = std::time (nullptr);

    ASSERT_TRUE (std::regex_match (stamp, std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << stamp;

    std::tm utc {};
    // Reads the fields back without the "Z"; timegm then treats them as UTC, so a local time
    // written by mistake would fall outside the bracket in most time zones.
    ASSERT_NE (strptime (stamp.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc), nullptr);
    const auto saved = timegm (&utc);
    EXPECT_GE (saved, before);
    EXPECT_LE (saved, after);
}

TEST (SettingsDocumentOfTheEqualiser, DawIsTheTailOfTheHostProgramsPath)
{
    MainAudioProcessor processor;
    // The test program is the host here, so its own path is what "daw" must be derived from.
    const auto hostPath = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
    const auto daw = valueOf (attributesOf (saveState (processor)), "daw");

    // The test program is the host here; its path has more than two parts, so "daw" is a
    // non-empty tail of it that ends with the program's file name.
    ASSERT_TRUE (hostPath.startsWithChar ('/')) << hostPath;
    EXPECT_FALSE (daw.empty());
    // "daw" must be a whole trailing run of path parts, cut at a slash, not a partial name.
    EXPECT_TRUE (hostPath.endsWith ("/" + juce::String (daw))) << hostPath << " / " << daw;
    EXPECT_TRUE (juce::String (daw).endsWith (juce::File (hostPath).getFileName()));
}

TEST (SettingsDocumentOfTheEqualiser, TwoSavesDifferOnlyInTheTimeStamp)
{
    MainAudioProcessor processor;
    // A non-default value, so the two saves compare more than the defaults.
    processor.getParameters()[7]->setValue (0.3f);
    const auto first = saveState (processor);
    const auto second = saveState (processor);

    // An empty difference means the two documents are equal apart from the value of
    // "date_modified".
    EXPECT_EQ (documentDifference (first, second), "");
}

TEST (SettingsDocumentComparison, OnlyTheTimeStampsValueIsLeftOut)
{
    // An unknown attribute whose name ends in the time stamp's name sorts before it; it used
    // to be taken for the time stamp, hiding its own value and comparing the real stamp.
    const auto document = [] (const std::string& attributes)
    {
        // Every case document starts with the same "alpha" attribute, so the cases differ only in
        // the attributes given.
        return chunkOf (std::string (declaration) + " <settings alpha=\"0.5000\" " + attributes + "/>");
    };

    struct Case
    {
        const char* first;
        const char* second;
        bool same;
    };

    // The cases check that: stamps alone may differ; a look-alike name such as "bodate_modified"
    // or "zdate_modified" is compared like any other attribute; a different order or an extra
    // attribute counts as a difference; and so do child elements.
    const Case cases[] {
        { "date_modified=\"2026-01-01T00:00:00Z\"", "date_modified=\"2026-01-01T00:00:01Z\"", true },
        { "bodate_modified=\"x\" date_modified=\"2026-01-01T00:00:00Z\"",
          "bodate_modified=\"x\" date_modified=\"2026-01-01T00:00:01Z\"", true },
        { "bodate_modified=\"x\" date_modified=\"2026-01-01T00:00:00Z\"",
          "bodate_modified=\"y\" date_modified=\"2026-01-01T00:00:00Z\"", false },
        { "date_modified=\"a\" zdate_modified=\"x\"", "date_modified=\"b\" zdate_modified=\"y\"", false },
        { "date_modified=\"a\" daw=\"host\"", "date_modified=\"a\" daw=\"other\"", false },
        { "date_modified=\"a\" daw=\"host\"", "daw=\"host\" date_modified=\"a\"", false },
        { "date_modified=\"a\"", "date_modified=\"a\" daw=\"host\"", false },
        { "date_modified=\"a\"", "date_modified=\"a\"><child/></settings", false },
    };

    // Each pair is also compared the other way round, so the result does not depend on which
    // document comes first.
    for (const auto& c : cases)
    {
        const auto difference = documentDifference (document (c.first), document (c.second));
        EXPECT_EQ (difference.empty(), c.same) << c.first << " / " << c.second << ": " << difference;
        EXPECT_EQ (documentDifference (document (c.second), document (c.first)).empty(), c.same) << c.second << " / " << c.first;
    }

    // Texts that do not parse are compared as they are.
    EXPECT_EQ (documentDifference (chunkOf ("no document"), chunkOf ("no document")), "");
    // The only change is one trailing blank; it is still found because text that does not parse is
    // compared byte for byte.
    EXPECT_NE (documentDifference (chunkOf ("no document"), chunkOf ("no document ")), "");
}

TEST (SettingsDocumentComparison, StateCheckTakesAnAttributeEndingInTheTimeStampsNameAsAnyOther)
{
    // Saved twice around a change of the clock's second, a loaded document with such an
    // attribute gives two documents that differ in the time stamp alone.
    MainAudioProcessor processor;
    // The loaded unknown attribute is kept and written back out, next to the real "date_modified".
    loadState (processor, documentChunk ("bodate_modified=\"kept\" boost1=\"0.5\""));

    const auto first = saveState (processor);
    const auto stamp = valueOf (attributesOf (first), "date_modified");
    EXPECT_EQ (valueOf (attributesOf (first), "bodate_modified"), "kept");

    auto second = saveState (processor);

    // Saves again at most 30 times, 100 ms apart, about 3 s in all, until the second has moved on,
    // so that the two stamps really differ.
    for (int i = 0; i < 30 && valueOf (attributesOf (second), "date_modified") == stamp; ++i)
    {
        juce::Thread::sleep (100);
        second = saveState (processor);
    }

    ASSERT_NE (valueOf (attributesOf (second), "date_modified"), stamp) << "the clock did not move";
    // Only the stamps differ, so the look-alike attribute's equal values must not hide that the
    // stamps were left out.
    EXPECT_EQ (documentDifference (first, second), "");
}

TEST (SettingsDocumentOfTheEqualiser, RoundTripKeepsFourDecimals)
{
    MainAudioProcessor source;
    // 0.123456 rounds at the fourth decimal to 0.1235, since the fifth digit is 5 followed by more
    // digits.
    source.getParameters()[1]->setValue (0.123456f);
    const auto chunk = saveState (source);
    EXPECT_EQ (valueOf (attributesOf (chunk), "drive1"), "0.1235");

    MainAudioProcessor target;
    loadState (target, chunk);
    // The loaded value is the rounded 0.1235, not the source's 0.123456, and it saves as the same
    // text again.
    EXPECT_FLOAT_EQ (target.getParameters()[1]->getValue(), 0.1235f);
    EXPECT_EQ (valueOf (attributesOf (saveState (target)), "drive1"), "0.1235");
}

TEST (SettingsDocumentOfTheEqualiser, StateMovesEveryParameterToAnotherInstance)
{
    MainAudioProcessor source;
    const auto parameters = source.getParameters();
    // 24 parameters: four bands of six.
    ASSERT_EQ (parameters.size(), 24);

    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValue (i % 6 == 5 ? 1.0f : (float) ((i * 7) % 16 + 1) / 17.0f);

    MainAudioProcessor target;
    loadState (target, saveState (source));

    // The tolerance is half a step of the fourth decimal, the most that rounding to four decimals
    // can move a value.
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (target.getParameters()[i]->getValue(), parameters[i]->getValue(), 0.00005f) << i;
}

TEST (SettingsDocumentOfTheEqualiser, ProgramListIsOneUnnamedProgramAndSelectingChangesNothing)
{
    MainAudioProcessor processor;
    processor.getParameters()[2]->setValue (0.33f);
    const auto before = saveState (processor);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());

    // One index in the list, one past its end and one negative. None of them changes the selected
    // program, its name or the saved state.
    for (auto index : { 0, 1, -1 })
    {
        processor.setCurrentProgram (index);
        processor.changeProgramName (index, "Renamed");
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (0), juce::String());
        EXPECT_EQ (documentDifference (saveState (processor), before), "");
    }
}

//==============================================================================
TEST_F (SettingsDocumentTest, ParametersWithoutIdentifierAreNeitherWrittenNorRead)
{
    // Set directly on the parameter, since it has no identifier by which a document could reach
    // it.
    processor.unnamed->value = 0.9f;
    const auto names = namesOf (attributesOf (saveState (processor)));

    std::vector<std::string> expected { "alpha", "beta", "gate" };
    expected.insert (expected.end(), informationNames.begin(), informationNames.end());
    EXPECT_EQ (names, expected);

    // "Unnamed" in a document reaches no parameter: the value stays 0.9, while "alpha" in the same
    // document is still applied.
    loadState (processor, documentChunk ("alpha=\"0.1\" Unnamed=\"0.2\""));
    EXPECT_FLOAT_EQ (processor.unnamed->value, 0.9f);
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.1f);
}

TEST_F (SettingsDocumentTest, ValuesAreWrittenAsPrintfWritesThemWithFourDecimals)
{
    // The expected texts come from the C runtime itself, in the "C" locale.
    for (auto value : { 0.0f, 1.0f, 0.123456f, 0.03125f, 0.96875f, 0.00005f, 0.99995f, 0.5f, 1.0f / 3.0f })
    {
        setValue (*processor.alpha, value);
        char expected[32];
        // Formats the value the parameter reports after setValue, through the base class. Halfway
        // cases such as 0.00005 or 0.99995 then round however the float actually stored rounds.
        std::snprintf (expected, sizeof (expected), "%.4f", (double) static_cast<juce::AudioProcessorParameter*> (processor.alpha)->getValue());
        EXPECT_EQ (valueOf (attributesOf (saveState (processor)), "alpha"), expected) << value;
    }

    setValue (*processor.gate, 1.0f);
    // A value of exactly 1 is written with four decimals, not as "1".
    EXPECT_EQ (valueOf (attributesOf (saveState (processor)), "gate"), "1.0000");
}

/** Builds a locale whose decimal separator is a comma, from the system's locale sources, in
    a folder of its own. Empty when the system cannot build one.
*/
juce::File buildCommaLocale (const juce::File& folder)
{
    // Compiles the locale sources into the given folder. The test then points the C runtime at
    // that folder, so nothing on the system is changed.
    juce::ChildProcess localedef;
    const juce::StringArray command { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                      folder.getChildFile ("de_DE.UTF-8").getFullPathName() };

    if (! localedef.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    // Drains the output until the process closes it, so that the exit code is read after localedef
    // has finished.
    localedef.readAllProcessOutput();

    if (localedef.getExitCode() > 1) // 1 only reports warnings
        return {};

    // The compiled locale is a folder inside the given one; the caller checks that it exists.
    return folder.getChildFile ("de_DE.UTF-8");
}

TEST_F (SettingsDocumentTest, DecimalPointDoesNotFollowTheProcessLocale)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    if (! buildCommaLocale (folder.getFile()).isDirectory())
        GTEST_SKIP() << "this system cannot build a locale with a decimal comma";

    // LOCPATH makes the C runtime look for locales in the temporary folder first, so the name
    // below finds the locale just built.
    setenv ("LOCPATH", folder.getFile().getFullPathName().toRawUTF8(), 1);

    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "the built locale could not be selected";

    char probe[16];
    // Tests whether the runtime's separator has really changed. The assertion on it waits until
    // the locale and the environment have been put back, because an early failure would leave them
    // changed.
    std::snprintf (probe, sizeof (probe), "%.1f", 0.5);
    const std::string commaProbe = probe;

    setValue (*processor.alpha, 0.123456f);
    // Saved while the process formats numbers with a comma.
    const auto chunk = saveState (processor);

    // Restored before any assertion, so a failure cannot leak the locale into later tests.
    std::setlocale (LC_NUMERIC, "C");
    unsetenv ("LOCPATH");
    folder.getFile().deleteRecursively();

    ASSERT_EQ (commaProbe, "0,5") << "the locale does not switch the C runtime's decimal separator";
    EXPECT_EQ (valueOf (attributesOf (chunk), "alpha"), "0.1235");
    // "beta" is checked as well, so a second value written in the same document also keeps the
    // point.
    EXPECT_EQ (valueOf (attributesOf (chunk), "beta"), "0.5000");

    SettingsTestProcessor target;
    loadState (target, chunk);
    // Reading does not follow the process locale either: "0.1235" written with a point is read
    // back as 0.1235.
    EXPECT_FLOAT_EQ (target.alpha->get(), 0.1235f);
}

TEST_F (SettingsDocumentTest, LoadedValuesAreReadAsNumbersAndClamped)
{
    struct Case
    {
        const char* text;
        float expected;
    };

    // Values are read from their leading number and clamped to 0..1. Text without a number gives
    // 0, and "nan" gives 0. "inf" and exponents past the float range give 1 or 0 by sign.
    // Exponents of many digits, even ones padded with zeros such as "e-00…01", still read.
    const Case cases[] {
        { "2", 1.0f },
        { "-1", 0.0f },
        { "text", 0.0f },
        { "0.5", 0.5f },
        { "1e-1", 0.1f },
        { "+0.75", 0.75f },
        { "0.3abc", 0.3f },
        { " 0.6", 0.6f },
        { "nan", 0.0f },
        { "inf", 1.0f },
        { "-inf", 0.0f },
        { "1e999", 1.0f },
        { "-1e999", 0.0f },
        { "", 0.0f },
        { "1.00001", 1.0f },
        { ".25", 0.25f },
        { "0.2E55555555555555555555", 1.0f },
        { "0.2e-55555555555555555555", 0.0f },
        { "5e-00000000000000000001", 0.5f },
        { "0.25e+0000000000000000000", 0.25f },
    };

    for (const auto& c : cases)
    {
        // Reset before each case, so that a result of 0 shows the text was read as 0 rather than
        // left alone.
        setValue (*processor.alpha, 0.42f);
        loadState (processor, documentChunk (std::string ("alpha=\"") + c.text + "\""));
        EXPECT_FLOAT_EQ (processor.alpha->get(), c.expected) << "\"" << c.text << "\"";
    }
}

TEST_F (SettingsDocumentTest, MissingAttributeKeepsTheValueAndTheFirstOfTwinsCounts)
{
    setValue (*processor.alpha, 0.42f);
    setValue (*processor.beta, 0.17f);

    // Only "beta" is given, twice: "alpha" keeps 0.42, and beta takes 0.2, the first of the twins.
    loadState (processor, documentChunk ("beta=\"0.2\" beta=\"0.9\""));

    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.42f);
    EXPECT_FLOAT_EQ (processor.beta->get(), 0.2f);
}

TEST_F (SettingsDocumentTest, TwinsAnywhereKeepTheDocumentReadable)
{
    // Of twins the first sets the parameter and the last with a value is kept; twins in
    // child elements, many of them, and names like the reader's own markers change nothing.
    std::string many;

    // 3000 attributes named "m"; the last one has the value "2999".
    for (int i = 0; i < 3000; ++i)
        many += "m=\"" + std::to_string (i) + "\" ";

    loadState (processor, chunkOf (std::string (declaration) + " <settings alpha=\"0.3\" x=\"1\" x=\"\" " + many + "y=\"\" y=\"2\" alpha=\"0.9\" note=\"_\xc2\xb7"
                                                                                                                   "0\xc2\xb7\">"
                                                                                                                   "<c q='1' q='2'/><d r=\"1\" s='2' r=\"3\" s=\"4\"><e t=\"\" t=\"\"/></d></settings>"));

    // The parameter takes the first "alpha" (0.3), while the stored copy below keeps the last
    // (0.9).
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.3f);

    // For each name the last non-empty value is stored, so x keeps "1" and y gets "2". The note is
    // kept byte for byte, and nothing from the child elements is stored.
    const std::map<juce::String, juce::String> expected { { "alpha", "0.9" }, { "m", "2999" }, { "note", juce::String::fromUTF8 ("_\xc2\xb7"
                                                                                                                                 "0\xc2\xb7") },
                                                          { "x", "1" },
                                                          { "y", "2" } };
    EXPECT_EQ (processor.getStoredAttributes(), expected);
}

TEST_F (SettingsDocumentTest, UnknownAttributesSurviveAtTheirPlaceInNameOrder)
{
    // "empty" has an empty value and is dropped. "plugin" gets the current name on the next save,
    // so the old value is replaced.
    loadState (processor, documentChunk ("alpha=\"0.3\" zzz=\"last\" outgain=\"0.7\" Zed=\"upper case first\""
                                         " pluginv=\"between\" plugin=\"Old name\" empty=\"\""));

    const auto attributes = attributesOf (saveState (processor));
    // Parameters come first. All other names follow in plain character-code order, so "Zed" comes
    // before the lower-case names and "pluginv" falls between "plugin" and "pluginversion".
    // Unknown and information attributes are mixed in that one order.
    const std::vector<std::string> expected { "alpha", "beta", "gate",
                                              "Zed", "date_modified", "daw", "outgain", "plugin",
                                              "pluginv", "pluginversion", "samplerate", "username", "zzz" };
    EXPECT_EQ (namesOf (attributes), expected);
    EXPECT_EQ (valueOf (attributes, "outgain"), "0.7");
    EXPECT_EQ (valueOf (attributes, "Zed"), "upper case first");
    EXPECT_EQ (valueOf (attributes, "plugin"), "Tavrel Veltrane EQ");

    // ...and they keep surviving, whatever the next documents are.
    SettingsTestProcessor next;
    // A second round through a new instance gives the same names, so the kept attributes neither
    // pile up nor get lost.
    loadState (next, saveState (processor));
    EXPECT_EQ (namesOf (attributesOf (saveState (next))), expected);
}

TEST_F (SettingsDocumentTest, LoadReplacesStoredAttributesAndDropsEmptyValues)
{
    loadState (processor, documentChunk ("first=\"1\" second=\"2\""));
    // The second load replaces the stored attributes entirely: "first" goes, and "third" is
    // dropped because its value is empty.
    loadState (processor, documentChunk ("second=\"two\" third=\"\" alpha=\"0.5\""));

    const std::map<juce::String, juce::String> expected { { "alpha", "0.5" }, { "second", "two" } };
    EXPECT_EQ (processor.getStoredAttributes(), expected);

    // The parameter's copy goes at the next save; the parameter itself is written once.
    const auto names = namesOf (attributesOf (saveState (processor)));
    EXPECT_EQ (std::count (names.begin(), names.end(), "alpha"), 1);
    EXPECT_EQ (processor.getStoredAttributes().count ("alpha"), 0u);
}

TEST_F (SettingsDocumentTest, SetStoredAttributeInsertsOrReplacesAndKeepsTheDocumentReadable)
{
    processor.setStoredAttribute ("colour", "red");
    // Replaces the earlier value. The characters XML must escape are escaped when the document is
    // written, and they read back unchanged.
    processor.setStoredAttribute ("colour", "blue & \"green\" <b>");
    processor.setStoredAttribute ("ns:x-y.z_1", "ok");

    // Names that would not read back as one attribute name are not taken.
    for (auto* bad : { "", "two words", "a=b", "quote\"", "<tag>", "semi;colon" })
        processor.setStoredAttribute (bad, "x");

    const std::map<juce::String, juce::String> expected { { "colour", "blue & \"green\" <b>" }, { "ns:x-y.z_1", "ok" } };
    EXPECT_EQ (processor.getStoredAttributes(), expected);

    SettingsTestProcessor target;
    loadState (target, saveState (processor));
    EXPECT_EQ (target.getStoredAttributes().at ("colour"), "blue & \"green\" <b>");
}

TEST_F (SettingsDocumentTest, StoredValuesWithCharactersXmlCannotHoldStillSaveAReadableDocument)
{
    // A value from the system (a host path, an account name) with a control character in it
    // would be written as a character reference that no XML reader takes back.
    const auto withControl = juce::String ("a") + juce::String::charToString ((juce::juce_wchar) 1) + "b\tc" + juce::String::charToString ((juce::juce_wchar) 0xffff);
    processor.setStoredAttribute ("note", withControl);
    // Notifying the host here checks that a pending notification does not stop the document from
    // being saved or loaded.
    processor.alpha->setValueNotifyingHost (0.75f);

    SettingsTestProcessor target;
    loadState (target, saveState (processor));
    EXPECT_FLOAT_EQ (target.alpha->get(), 0.75f) << "the saved document must load";

    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    // The two characters XML cannot hold come back as U+FFFD, and the tab is kept as it is.
    EXPECT_EQ (target.getStoredAttributes().at ("note"), "a" + replacement + "b\tc" + replacement);
}

TEST_F (SettingsDocumentTest, SuccessfulLoadRequestsAControlUpdate)
{
    // Cleared first, so that only the load below can set the request.
    processor.clearControlRequest();
    loadState (processor, documentChunk ("alpha=\"0.5\""));
    EXPECT_TRUE (processor.isControlUpdatePending());
}

TEST_F (SettingsDocumentTest, LengthFieldBeyondTheChunkReadsWhatIsThere)
{
    const std::string text = std::string (declaration) + " <settings alpha=\"0.6\"/>";

    // A length 1000 bytes past the chunk: the text that is there is read, and alpha becomes 0.6.
    loadState (processor, chunkWithLength (text, (juce::uint32) text.size() + 1000));
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.6f);

    // A length that cuts the element short leaves text that is not a document.
    loadState (processor, chunkWithLength (std::string (declaration) + " <settings alpha=\"0.9\"/>", (juce::uint32) text.size() - 3));
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.6f);
}

TEST_F (SettingsDocumentTest, ChildElementsDoNotStopTheDocument)
{
    std::string children;

    // 100 levels of children, well under the nesting limit, then character data before the closing
    // tag.
    for (int i = 0; i < 100; ++i)
        children += "<c>";

    for (int i = 0; i < 100; ++i)
        children += "</c>";

    loadState (processor, chunkOf (std::string (declaration) + " <settings alpha=\"0.3\">" + children + "text</settings>"));
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.3f);
}

//==============================================================================
struct RefusedChunk
{
    // Shown in failure messages, so each refused case can be told apart.
    std::string name;
    juce::MemoryBlock bytes;
    // Passes a null pointer instead of the block's data.
    bool nullData = false;
    // Left empty, the block's own size is passed along.
    std::optional<int> size {}; // the size passed along, when it is not the block's
};

// Builds a document whose root holds `depth` nested `<a>` elements, with "alpha" set to 0.9 on the
// root.
std::string nested (int depth)
{
    std::string text = std::string (declaration) + " <settings alpha=\"0.9\">";

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text + "</settings>";
}

std::vector<RefusedChunk> refusedChunks()
{
    // Valid on its own. "marker" gives two positions where the text can be cut: after an attribute
    // and inside a value.
    const auto valid = documentChunk ("alpha=\"0.9\" marker=\"refused\"");
    const auto validText = chunkText (valid);
    std::vector<RefusedChunk> chunks;

    // The tag must be exactly "settings": other letter cases, shorter or longer names, and other
    // names are all refused.
    for (auto tag : { "Settings", "SETTINGS", "setting", "settingsx", "other" })
        chunks.push_back ({ std::string ("tag ") + tag, documentChunk ("alpha=\"0.9\"", tag) });

    // Three length fields: zero, the real length with the top bit set, and all ones.
    chunks.push_back ({ "length field 0", chunkWithLength (validText, 0) });
    chunks.push_back ({ "length field with top bit", chunkWithLength (validText, 0x80000000u | (juce::uint32) validText.size()) });
    chunks.push_back ({ "length field all ones", chunkWithLength (validText, 0xffffffffu) });

    // Sizes 0 to 8 cover less than the header and the trailing zero, so no text can be found in
    // them.
    for (int size = 0; size <= 8; ++size)
        chunks.push_back ({ "first " + std::to_string (size) + " bytes", valid, false, size });

    chunks.push_back ({ "negative size", valid, false, -5 });
    chunks.push_back ({ "null data with a size", {}, true, 4096 });
    chunks.push_back ({ "null data without a size", {}, true, 0 });

    auto wrongMagic = valid;
    // Changing the first byte is enough for the magic number to be refused.
    static_cast<char*> (wrongMagic.getData())[0] = 'W';
    chunks.push_back ({ "wrong magic number", wrongMagic });

    chunks.push_back ({ "text is not xml", chunkOf ("settings alpha=0.9") });
    chunks.push_back ({ "unterminated element", chunkOf (std::string (declaration) + " <settings alpha=\"0.9\"") });
    // Cut just after `alpha="0.9"`, which leaves an element with no end.
    chunks.push_back ({ "cut after an attribute", chunkWithLength (validText, (juce::uint32) validText.find (" marker")) });
    chunks.push_back ({ "cut inside a value", chunkWithLength (validText, (juce::uint32) validText.find ("refused")) });
    chunks.push_back ({ "text after the element", chunkOf (validText + " trailing") });
    chunks.push_back ({ "unquoted value", chunkOf (std::string (declaration) + " <settings alpha=0.9/>") });
    chunks.push_back ({ "unclosed child", chunkOf (std::string (declaration) + " <settings alpha=\"0.9\"><a></settings>") });
    chunks.push_back ({ "only the declaration", chunkOf (declaration) });
    chunks.push_back ({ "attributes without space between", documentChunk ("alpha=\"0.9\"beta=\"0.9\"") });
    chunks.push_back ({ "closing tag of another name", chunkOf (std::string (declaration) + " <settings alpha=\"0.9\"><a></b></settings>") });
    chunks.push_back ({ "undeclared entity", documentChunk ("alpha=\"0.9\" note=\"&foo;\"") });
    chunks.push_back ({ "entity name in capitals", documentChunk ("alpha=\"0.9\" note=\"&AMP;\"") });
    chunks.push_back ({ "character reference without digits", documentChunk ("alpha=\"0.9\" note=\"&#;\"") });
    chunks.push_back ({ "character reference zero", documentChunk ("alpha=\"0.9\" note=\"&#0;\"") });
    chunks.push_back ({ "character reference past Unicode", documentChunk ("alpha=\"0.9\" note=\"&#x110000;\"") });
    chunks.push_back ({ "character reference without end", documentChunk ("alpha=\"0.9\" note=\"&#65\"") });
    chunks.push_back ({ "two elements", chunkOf (std::string (declaration) + " <settings alpha=\"0.9\"/><settings/>") });
    chunks.push_back ({ "unterminated comment after the element", chunkOf (validText + "<!-- open") });
    chunks.push_back ({ "blank before the tag name", chunkOf (std::string (declaration) + " < settings alpha=\"0.9\"/>") });
    chunks.push_back ({ "character data outside the element", chunkOf (std::string (declaration) + "<![CDATA[x]]> <settings alpha=\"0.9\"/>") });
    chunks.push_back ({ "broken UTF-8 in the declaration",
                        chunkOf ("<?xml version=\"1.0\" " + std::string (100, '\xe8') + " encoding=\"UTF-8\"?> <settings alpha=\"0.9\"/>") });
    chunks.push_back ({ "UTF-8 sequence cut by the end of a value", documentChunk ("alpha=\"0.9\" note=\"\xe2\x82\"") });
    chunks.push_back ({ "byte that starts no UTF-8 sequence", documentChunk ("alpha=\"0.9\" note=\"\xff\"") });
    chunks.push_back ({ "processing instruction before text inside the element",
                        chunkOf (std::string (declaration) + " <settings alpha=\"0.9\"><?p?>text</settings>") });
    chunks.push_back ({ "processing instruction inside the element",
                        chunkOf (std::string (declaration) + " <settings alpha=\"0.9\"><?p?><a/></settings>") });
    chunks.push_back ({ "comment inside the tag", chunkOf (std::string (declaration) + " <settings alpha=\"0.9\" <!-- c -->/>") });
    chunks.push_back ({ "zero byte before the element", chunkOf (std::string (declaration) + std::string (1, '\0') + " <settings alpha=\"0.9\"/>") });
    // A byte order mark is refused, although leading blanks are read (see the shapes test).
    chunks.push_back ({ "byte order mark", chunkOf ("\xef\xbb\xbf" + validText) });

    std::string twins = std::string (declaration) + " <settings alpha=\"0.9\">";

    // 65 elements that hold twins, one more than the 64 the limits test shows are read.
    for (int i = 0; i < 65; ++i)
        twins += "<t a=\"1\" a=\"2\"/>";

    chunks.push_back ({ "more elements with twins than any settings document", chunkOf (twins + "</settings>") });

    // Chunks that the framework's parser would spend unbounded stack or time on.
    chunks.push_back ({ "deeply nested children", chunkOf (nested (300)) });
    chunks.push_back ({ "very deeply nested children", chunkOf (nested (35000)) });
    chunks.push_back ({ "document type with recursive entity",
                        chunkOf (std::string (declaration) + "<!DOCTYPE settings [<!ENTITY e \"<a>&e;</a>\">]>"
                                                             " <settings alpha=\"0.9\">&e;</settings>") });
    chunks.push_back ({ "ampersand without reference end",
                        chunkOf (std::string (declaration) + " <settings alpha=\"0.9\" b=\"x&y\"/>") });

    std::string large = std::string (declaration) + " <settings alpha=\"0.9\" long=\"";
    // A value of 300 × 1024 = 307200 bytes, more than the roughly 250 kB document the limits test
    // reads.
    large += std::string (300 * 1024, 'v');
    chunks.push_back ({ "larger than any settings document", chunkOf (large + "\"/>") });

    std::string many = std::string (declaration) + " <settings alpha=\"0.9\"";

    // 4096 extra attributes, 4097 with "alpha", against the 4000 the limits test reads.
    for (int i = 0; i < 4096; ++i)
        many += " a" + std::to_string (i) + "=\"1\"";

    chunks.push_back ({ "more attributes than any settings document", chunkOf (many + "/>") });
    return chunks;
}

TEST (SettingsDocumentRefusal, RefusedChunksChangeNothingButRequestAControlUpdate)
{
    for (const auto& chunk : refusedChunks())
    {
        SettingsTestProcessor processor;
        // Gives each processor a known state: a loaded value, a stored attribute, and two values
        // set afterwards.
        loadState (processor, documentChunk ("alpha=\"0.3\" kept=\"yes\""));
        setValue (*processor.beta, 0.6f);
        setValue (*processor.gate, 1.0f);

        const auto values = parameterValues (processor);
        const auto stored = processor.getStoredAttributes();
        // Cleared so that the refused load alone decides whether a control update is requested.
        processor.clearControlRequest();

        const void* data = chunk.nullData ? nullptr : chunk.bytes.getData();
        // Called directly rather than through loadState, so that a null pointer and sizes that do
        // not match the block can be passed.
        processor.setStateInformation (data, chunk.size.value_or ((int) chunk.bytes.getSize()));

        EXPECT_EQ (parameterValues (processor), values) << chunk.name;
        EXPECT_EQ (processor.getStoredAttributes(), stored) << chunk.name;
        // A refused chunk changes no value and no stored attribute, yet it still requests a
        // control update.
        EXPECT_TRUE (processor.isControlUpdatePending()) << chunk.name;
    }
}

TEST (SettingsDocumentShapes, WellFormedDocumentsOfEveryShapeAreRead)
{
    // Has all five named entities, a decimal and a hexadecimal character reference, and a bare
    // ">". The reference "&#65;&#x42;" decodes to "AB".
    const std::string note = "a &amp; b &lt;&gt; &quot;q&quot; &apos; &#65;&#x42; Gr\xc3\xbc\xc3\x9f > e";
    const std::vector<std::pair<std::string, std::string>> documents {
        { "no declaration", "<settings alpha=\"0.4\" note=\"" + note + "\"/>" },
        { "single quotes", std::string (declaration) + "<settings alpha='0.4' note='" + note + "'/>" },
        { "blanks around the equals sign", std::string (declaration) + "<settings alpha = \"0.4\"\n\tnote\r\n=\"" + note + "\" />" },
        { "comments and instructions around", std::string (declaration) + "<!-- c --> <?pi x?>\n<settings alpha=\"0.4\" note=\"" + note + "\"/>\n<!-- end --> <?end?>\n" },
        { "blanks before the declaration", " \n\t" + std::string (declaration) + "<settings alpha=\"0.4\" note=\"" + note + "\"/>" },
        { "children of every kind", std::string (declaration) + "<settings alpha=\"0.4\" note=\"" + note + "\"><a x=\"1\">t &amp; <![CDATA[<raw & text>]]><!-- c -->\n<b/>u</a ></settings >" },
    };

    for (const auto& [name, text] : documents)
    {
        // A fresh processor for each shape, so nothing from an earlier shape can make a later one
        // pass.
        SettingsTestProcessor processor;
        loadState (processor, chunkOf (text));
        EXPECT_FLOAT_EQ (processor.alpha->get(), 0.4f) << name;
        EXPECT_EQ (processor.getStoredAttributes().count ("note"), 1u) << name;
        EXPECT_EQ (processor.getStoredAttributes().at ("note").toStdString(), "a & b <> \"q\" ' AB Gr\xc3\xbc\xc3\x9f > e") << name;
    }
}

TEST_F (SettingsDocumentTest, NestingAndSizeLimitsLeaveRoomForEveryRealDocument)
{
    // 200 nested levels are read, against the 300 that are refused.
    loadState (processor, chunkOf (nested (200)));
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.9f);

    // Elements written as one tag open nothing, so they may stand deeper than the limit; and
    // twins in up to 64 elements are read.
    std::string deepest = std::string (declaration) + " <settings alpha=\"0.7\">";

    // The root plus 255 open `<a>` elements gives 256 open levels. `<b/>` stands one level deeper
    // but opens nothing. The first 64 elements hold twins, the most that are read.
    for (int i = 1; i < 256; ++i)
        deepest += i <= 64 ? "<a t=\"1\" t=\"2\">" : "<a>";

    deepest += "<b/>";

    for (int i = 1; i < 256; ++i)
        deepest += "</a>";

    loadState (processor, chunkOf (deepest + "</settings>"));
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.7f);

    // 4000 attributes with long values, about 250 kB.
    std::string large = std::string (declaration) + " <settings alpha=\"0.8\"";
    const std::string filler (50, 'v');

    // 3999 filler attributes plus "alpha" make 4000 attributes in all.
    for (int i = 0; i < 3999; ++i)
        large += " a" + std::to_string (i) + "=\"" + filler + "\"";

    loadState (processor, chunkOf (large + "/>"));
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.8f);
    // All 4000 are stored, "alpha" among them, since the stored attributes include the parameters'
    // names until the next save.
    EXPECT_EQ (processor.getStoredAttributes().size(), 4000u);

    // What such a document saves is read again: its 3999 extra attributes, the three
    // parameters (kept until the next save) and the information.
    SettingsTestProcessor target;
    loadState (target, saveState (processor));
    // 3999 filler + 3 parameters + 6 information names = 4008 attributes.
    EXPECT_EQ (target.getStoredAttributes().size(), 3999u + 3u + informationNames.size());
}

//==============================================================================
TEST (SettingsDocumentPaths, SplitStringCutsAtEverySlash)
{
    using Parts = std::vector<std::string>;

    // The text is cut at every slash. An empty text gives no parts, and only one empty part after
    // a final slash is dropped: "a/" gives {"a"}, while "//" gives two empty parts.
    const std::vector<std::pair<std::string, Parts>> cases {
        { "", {} },
        { "a", { "a" } },
        { "a/b", { "a", "b" } },
        { "a//b/", { "a", "", "b" } },
        { "/a", { "", "a" } },
        { "/", { "" } },
        { "//", { "", "" } },
        { "a/", { "a" } },
        { "C:/Program Files/Studio", { "C:", "Program Files", "Studio" } },
    };

    for (const auto& [text, parts] : cases)
        EXPECT_EQ (juce::AudioProcessorTavrel::splitString (text), parts) << "\"" << text << "\"";
}

TEST (SettingsDocumentPaths, DawKeepsTheTrailingPartsOfTheHostPath)
{
    // Both kinds of slash split the path, and the joined result uses "/". A bare file name gives
    // an empty result. The expected tails run from the file name alone up to three parts,
    // depending on how deep the path is.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "Studio.exe", "" },
        { "", "" },
        { "C:\\Studio.exe", "Studio.exe" },
        { "C:\\Studio\\Studio.exe", "Studio/Studio.exe" },
        { "C:\\Program Files\\Studio\\Studio.exe", "Studio/Studio.exe" },
        { "C:\\Program Files\\Vendor\\Studio\\Studio.exe", "Vendor/Studio/Studio.exe" },
        { "C:/Program Files\\Vendor/Studio\\Studio.exe", "Vendor/Studio/Studio.exe" },
        { "/usr/bin/studio", "bin/studio" },
        { "/opt/Vendor Studio/bin/studio", "Vendor Studio/bin/studio" },
        { "\\\\server\\share\\Studio.exe", "server/share/Studio.exe" },
    };

    for (const auto& [path, daw] : cases)
        EXPECT_EQ (juce::AudioProcessorTavrel::dawFromHostPath (path), daw) << path;
}

TEST (SettingsDocumentPaths, UserNameIsTheAccountThatRunsTheHost)
{
    // Compared with the password database entry read independently. An empty entry would make the
    // comparison meaningless, so it is rejected first.
    const auto expected = accountName();
    ASSERT_FALSE (expected.empty());
    EXPECT_EQ (juce::AudioProcessorTavrel::currentUserName().toStdString(), expected);
}

//==============================================================================
TEST_F (SettingsDocumentTest, BaseProgramListStartsWithOneDefaultProgram)
{
    // The base class starts with a single program named "Default".
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Renaming is ignored, and indices outside the list have an empty name.
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (1), juce::String());
    EXPECT_EQ (processor.getProgramName (-1), juce::String());

    // With one program, selecting loads nothing.
    processor.clearControlRequest();
    setValue (*processor.alpha, 0.42f);
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.42f);
    EXPECT_FALSE (processor.isControlUpdatePending());
}

TEST_F (SettingsDocumentTest, BaseProgramSelectionLoadsTheProgramsAttributes)
{
    ASSERT_EQ (processor.getNumPrograms(), 1);
    // "Broken" has an unquoted value, so its text does not parse as a document.
    processor.addProgram ("Bright", "alpha=\"0.7\"");
    processor.addProgram ("Dark", "alpha=\"0.2\" beta=\"0.1\" note=\"x\"");
    processor.addProgram ("Broken", "alpha=0.9");
    // The default program plus three added ones.
    EXPECT_EQ (processor.getNumPrograms(), 4);
    EXPECT_EQ (processor.getProgramName (2), "Dark");

    processor.clearControlRequest();
    // Applies "Dark": alpha and beta change, "note" is stored, and a control update is requested.
    processor.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (processor.getLastLoadedProgram(), 2);
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.2f);
    EXPECT_FLOAT_EQ (processor.beta->get(), 0.1f);
    EXPECT_EQ (processor.getStoredAttributes().count ("note"), 1u);
    EXPECT_TRUE (processor.isControlUpdatePending());

    // Not again while the last load has not been picked up, nor the same program twice.
    setValue (*processor.alpha, 0.5f);
    // The index changes, but nothing loads while the last load's control update is still pending.
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.5f);

    processor.clearControlRequest();
    // With the request cleared, selecting the last loaded program again still loads nothing.
    processor.setCurrentProgram (2);
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.5f);

    processor.setCurrentProgram (1);
    // Program 1 sets only alpha, so beta keeps 0.1 from "Dark".
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.7f);
    EXPECT_FLOAT_EQ (processor.beta->get(), 0.1f);

    // A program whose text is not a document applies nothing; an index past the list neither.
    processor.clearControlRequest();
    // The broken program changes no value, but a control update is still requested.
    processor.setCurrentProgram (3);
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.7f);
    EXPECT_TRUE (processor.isControlUpdatePending());

    processor.clearControlRequest();
    // An index past the list is kept as the current program, but nothing is loaded.
    processor.setCurrentProgram (9);
    EXPECT_EQ (processor.getCurrentProgram(), 9);
    EXPECT_FLOAT_EQ (processor.alpha->get(), 0.7f);
}

} // namespace
