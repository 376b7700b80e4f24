// `veltrane guide`: the guide to the modes, run on the built module. The files it writes and
// their contents; the README's sentences about the modes, held to the text the guide writes and
// each claim in them to the guide's own tables; the copies of the guide under docs/guide; and
// bad input, which must leave nothing behind.

#include "ToolRunner.h"
#include "engine/BandTable.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <tuple>

namespace
{

using veltrane::test::runTool;

// The --plugin argument naming the first plug-in's built bundle, as one argument.
juce::String pluginArgument()
{
    return "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName();
}

// The mode names from BandTable, built once on first use; the tests expect the guide's rows and
// sentences in this order.
const juce::StringArray& modeNames()
{
    static const auto names = []
    {
        juce::StringArray result;

        for (const auto* name : BandTable::modeNames)
            result.add (name);

        return result;
    }();

    return names;
}

/** A mode's picture: "Tubes II" is tubes-ii.png. */
juce::String pictureOf (const juce::String& mode)
{
    // replaceCharacters maps each character of " ." to the one at the same place in "--", so both
    // spaces and dots become hyphens.
    return mode.toLowerCase().replaceCharacters (" .", "--") + ".png";
}

juce::StringArray expectedFiles()
{
    // The four CSV tables and summary.md, then one picture per mode, sorted case-sensitively so
    // that the list compares equal to a directory listing sorted the same way.
    juce::StringArray names { "gain-vs-level.csv", "harmonics.csv", "response.csv", "summary.csv", "summary.md" };

    for (const auto& mode : modeNames())
        names.add (pictureOf (mode));

    names.sort (false);
    return names;
}

//==============================================================================
/** A CSV file: its header's column names and its rows. */
struct Table
{
    juce::StringArray header;
    std::vector<juce::StringArray> rows;

    // A missing name adds a failure and returns -1, which reads as an empty field when used as a
    // row index.
    int column (const juce::String& name) const
    {
        const auto index = header.indexOf (name);
        EXPECT_GE (index, 0) << "no column " << name;
        return index;
    }

    /** The number in a column of the one row whose other columns hold the given texts. */
    double find (const std::map<juce::String, juce::String>& where, const juce::String& wanted) const
    {
        // A missing row gives NaN, so any EXPECT_NEAR against the result fails.
        const auto* row = findRow (where);
        return row == nullptr ? std::nan ("") : (*row)[column (wanted)].getDoubleValue();
    }

    // Every row is tested against all the conditions. More than one match adds a failure and the
    // last match is returned. No match adds a failure and gives null.
    const juce::StringArray* findRow (const std::map<juce::String, juce::String>& where) const
    {
        const juce::StringArray* found = nullptr;

        for (const auto& row : rows)
        {
            auto matches = true;

            for (const auto& [name, value] : where)
                matches = matches && row[column (name)] == value;

            if (matches)
            {
                EXPECT_EQ (found, nullptr) << "several rows match";
                found = &row;
            }
        }

        EXPECT_NE (found, nullptr) << "no row matches";
        return found;
    }
};

Table readTable (const juce::File& file)
{
    Table table;
    // trimEnd keeps a trailing newline from making an empty last row. Fields split on commas with
    // no quote characters, so no field may hold a comma.
    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    table.header = juce::StringArray::fromTokens (lines[0], ",", {});

    for (int i = 1; i < lines.size(); ++i)
        table.rows.push_back (juce::StringArray::fromTokens (lines[i], ",", {}));

    return table;
}

// True only when strtod reads the whole text as a finite number: "1.5" passes, while "1.5x", "",
// "nan" and "inf" do not.
bool isNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);
    return ! utf8.empty() && end == utf8.c_str() + utf8.size() && std::isfinite (value);
}

//==============================================================================
/** The guide, written once per test program into a folder of its own. */
struct GuideRun
{
    // The scratch folder holds the guide's output and lives as long as the static run that owns
    // it.
    veltrane::test::ScratchFolder scratch;
    juce::File folder;
    veltrane::test::ToolResult result;
};

const GuideRun& getGuide()
{
    // The guide tool runs once, the first time any test asks for it, and its result is kept for
    // the rest of the program. A failed run is kept too, and each test then reports it through its
    // exit-status assertion.
    static const auto run = []
    {
        auto guide = std::make_unique<GuideRun>();
        guide->folder = guide->scratch["guide"];
        guide->result = runTool ({ "guide", guide->folder.getFullPathName(), pluginArgument() });
        return guide;
    }();

    return *run;
}

juce::File guideFile (const juce::String& name)
{
    return getGuide().folder.getChildFile (name);
}

//==============================================================================
/** What the guide's tables say about one mode, worked out here from the tables themselves. */
struct MeasuredMode
{
    double gainAtMinus40 = 0.0, gainAtZero = 0.0; // full drive
    double thdAtMinus12 = 0.0, thdAtZero = 0.0;   // %

    // At -12 dBFS, where the sentences tell the harmonics' character and dark's effect.
    double secondDb = 0.0, thirdDb = 0.0, evenDb = 0.0, oddDb = 0.0, highDb = 0.0, darkHighDb = 0.0;
};

/** The summed power of the listed harmonics at a level, against the fundamental, in dB. */
double sumHarmonics (const Table& harmonics, const juce::String& mode, const juce::String& dark, const juce::String& level,
                     std::initializer_list<int> which)
{
    // Each harmonic's level in dB is turned into power, 10^(dB/10), and the powers are summed
    // before going back to dB. Two harmonics at -40 dB give 10 log10(2e-4), about -37 dB. A
    // harmonic missing from the table is NaN and makes the whole sum NaN.
    auto power = 0.0;

    for (const auto k : which)
        power += std::pow (10.0, harmonics.find ({ { "mode", mode }, { "dark", dark }, { "input_dbfs", level }, { "harmonic", juce::String (k) } },
                                                 "level_db") /
                                     10.0);

    return 10.0 * std::log10 (power);
}

// Reads both tables afresh for each call. Gains are taken at 100 % drive; harmonics are taken with
// dark off, except darkHighDb, which is taken with dark on.
MeasuredMode measureMode (const juce::String& mode)
{
    const auto gains = readTable (guideFile ("gain-vs-level.csv"));
    const auto harmonics = readTable (guideFile ("harmonics.csv"));

    MeasuredMode measured;
    measured.gainAtMinus40 = gains.find ({ { "mode", mode }, { "drive_percent", "100" }, { "input_dbfs", "-40.0" } }, "gain_db");
    measured.gainAtZero = gains.find ({ { "mode", mode }, { "drive_percent", "100" }, { "input_dbfs", "0.0" } }, "gain_db");

    // THD in percent: the summed power of harmonics 2 to 10 turned back into amplitude,
    // 10^(dB/20), times 100. Harmonics summing to -40 dB give 1 %.
    const auto thd = [&] (const juce::String& level)
    { return 100.0 * std::pow (10.0, sumHarmonics (harmonics, mode, "off", level, { 2, 3, 4, 5, 6, 7, 8, 9, 10 }) / 20.0); };

    measured.thdAtMinus12 = thd ("-12.0");
    measured.thdAtZero = thd ("0.0");
    measured.secondDb = sumHarmonics (harmonics, mode, "off", "-12.0", { 2 });
    measured.thirdDb = sumHarmonics (harmonics, mode, "off", "-12.0", { 3 });
    measured.evenDb = sumHarmonics (harmonics, mode, "off", "-12.0", { 2, 4, 6, 8, 10 });
    measured.oddDb = sumHarmonics (harmonics, mode, "off", "-12.0", { 3, 5, 7, 9 });
    measured.highDb = sumHarmonics (harmonics, mode, "off", "-12.0", { 5, 6, 7, 8, 9, 10 });
    measured.darkHighDb = sumHarmonics (harmonics, mode, "on", "-12.0", { 5, 6, 7, 8, 9, 10 });
    return measured;
}

/** The text between the README's marks of the guide's section. */
juce::String readReadmeSection()
{
    // The section starts after the begin mark and its newline and ends just before the end mark.
    // With the begin mark missing, the text returned is empty, so the comparisons that use it fail
    // too.
    const auto readme = veltrane::test::getSourceRoot().getChildFile ("README.md").loadFileAsString();
    const juce::String begin ("<!-- mode-guide:begin -->\n"), end ("<!-- mode-guide:end -->");
    EXPECT_TRUE (readme.contains (begin) && readme.contains (end)) << "README.md lacks the marks of the guide's section";
    return readme.fromFirstOccurrenceOf (begin, false, false).upToFirstOccurrenceOf (end, false, false);
}

/** The unit of a number's last printed digit: 0.01 for "0.52", 1 for "-24". */
double lastDigit (const juce::String& number)
{
    // For "12.345": length 6 and the point at index 2, so 6 - 1 - 2 = 3 digits after it and a unit
    // of 0.001.
    return number.containsChar ('.') ? std::pow (10.0, -(number.length() - 1 - number.indexOfChar ('.'))) : 1.0;
}

/** Whether a printed (rounded) number stands for a measured one: within its last digit. */
::testing::AssertionResult stands (const juce::String& printed, double measured)
{
    const auto value = printed.getDoubleValue();

    // A whole unit of the last digit is allowed, not half of one, plus 1e-9 for the error of
    // reading the text into binary. So "0.52" stands for anything from 0.51 to 0.53.
    if (std::abs (value - measured) <= lastDigit (printed) + 1.0e-9)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "\"" << printed << "\" but the tables give " << measured;
}

//==============================================================================
TEST (GuideTest, WritesEveryFileItNamesAndNothingElse)
{
    const auto& guide = getGuide();
    ASSERT_EQ (guide.result.exitStatus, 0) << guide.result.standardError;

    juce::StringArray written;

    // Lists files and folders without recursing, so any stray entry, a hidden one included, makes
    // the list differ.
    for (const auto& entry : juce::RangedDirectoryIterator (guide.folder, false, "*", juce::File::findFilesAndDirectories))
        written.add (entry.getFile().getFileName());

    written.sort (false);
    EXPECT_EQ (written, expectedFiles()) << "hidden temporary files count too";

    // Each file must also be reported on standard output as "wrote " followed by its full path.
    for (const auto& name : expectedFiles())
        EXPECT_TRUE (guide.result.standardOutput.contains ("wrote " + guideFile (name).getFullPathName())) << name;

    // The report tells each mode's sentence, as the README does but without the Markdown.
    for (const auto& mode : modeNames())
        EXPECT_TRUE (guide.result.standardOutput.contains ("\n  " + mode + ": ")) << mode;
}

TEST (GuideTest, TablesHaveTheirColumnsARowPerMeasurementAndFiniteNumbers)
{
    ASSERT_EQ (getGuide().result.exitStatus, 0) << getGuide().result.standardError;

    struct Case
    {
        const char* file;
        const char* header;
        size_t rows;
        juce::StringArray textColumns;
    };

    // Five modes; 4 drives x 24 levels; 2 dark settings x 2 levels x 10 harmonics; 3 levels and
    // one with dark on x 61 frequencies; a summary row per mode.
    const Case cases[] {
        { "gain-vs-level.csv", "mode,drive_percent,input_dbfs,gain_db", 5 * 4 * 24, { "mode" } },
        { "harmonics.csv", "mode,dark,input_dbfs,harmonic,frequency_hz,level_db", 5 * 2 * 2 * 10, { "mode", "dark" } },
        { "response.csv", "mode,dark,input_dbfs,frequency_hz,gain_db", 5 * 4 * 61, { "mode", "dark" } },
        { "summary.csv",
          "mode,gain_db_at_-40_dbfs_drive_0,gain_db_at_0_dbfs_drive_0,gain_db_at_-40_dbfs_drive_25,gain_db_at_0_dbfs_drive_25,"
          "gain_db_at_-40_dbfs_drive_50,gain_db_at_0_dbfs_drive_50,gain_db_at_-40_dbfs_drive_100,gain_db_at_0_dbfs_drive_100,"
          "thd_percent_at_-12_dbfs,thd_percent_at_0_dbfs,thd_percent_at_-12_dbfs_dark,h2_db_at_-12_dbfs,h3_db_at_-12_dbfs,"
          "even_db_at_-12_dbfs,odd_db_at_-12_dbfs,character,h5_to_h10_db_at_-12_dbfs,h5_to_h10_db_at_-12_dbfs_dark",
          5,
          { "mode", "character" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto table = readTable (guideFile (c.file));

        // The header must match exactly, column for column and in order.
        EXPECT_EQ (table.header.joinIntoString (","), juce::String (c.header));
        EXPECT_EQ (table.rows.size(), c.rows);

        juce::StringArray modesSeen;

        for (const auto& row : table.rows)
        {
            // Asserted, because a short row would make the column checks below read empty fields.
            ASSERT_EQ (row.size(), table.header.size()) << row.joinIntoString (",");
            // Modes are collected in order of first appearance, so each table must list the modes
            // in BandTable's order.
            modesSeen.addIfNotAlreadyThere (row[0]);

            for (int i = 0; i < row.size(); ++i)
                if (! c.textColumns.contains (table.header[i]))
                    EXPECT_TRUE (isNumber (row[i])) << table.header[i] << " = \"" << row[i] << "\"";
        }

        EXPECT_EQ (modesSeen, modeNames());
    }

    // The fundamental is the reference of the harmonics' levels; the others lie below it.
    const auto harmonics = readTable (guideFile ("harmonics.csv"));

    for (const auto& row : harmonics.rows)
    {
        if (row[harmonics.column ("harmonic")] == "1")
            EXPECT_NEAR (row[harmonics.column ("level_db")].getDoubleValue(), 0.0, 1.0e-9) << row.joinIntoString (",");
        else
            EXPECT_LT (row[harmonics.column ("level_db")].getDoubleValue(), 0.0) << row.joinIntoString (",");
    }

    const auto summary = readTable (guideFile ("summary.csv"));

    for (const auto& row : summary.rows)
        EXPECT_TRUE (juce::StringArray ({ "odd", "even", "both" }).contains (row[summary.column ("character")])) << row[0];
}

TEST (GuideTest, DrawsAFourPanelPicturePerMode)
{
    ASSERT_EQ (getGuide().result.exitStatus, 0) << getGuide().result.standardError;

    for (const auto& mode : modeNames())
    {
        SCOPED_TRACE (mode);
        const auto image = juce::ImageFileFormat::loadFrom (guideFile (pictureOf (mode)));
        ASSERT_TRUE (image.isValid());
        // The picture is 1200 by 900. Below a 40-pixel strip at the top it divides into four
        // quarters of 600 by 430.
        EXPECT_EQ (image.getWidth(), 1200);
        EXPECT_EQ (image.getHeight(), 900);

        // Each quarter holds a panel: its grid, labels, curves or bars differ from the background.
        const auto background = image.getPixelAt (2, 2);

        for (const auto& quarter : { juce::Rectangle<int> (0, 40, 600, 430), juce::Rectangle<int> (600, 40, 600, 430),
                                     juce::Rectangle<int> (0, 470, 600, 430), juce::Rectangle<int> (600, 470, 600, 430) })
        {
            auto drawn = 0;

            // Every second pixel in each direction is sampled, a quarter of the pixels in all.
            for (int y = quarter.getY(); y < quarter.getBottom(); y += 2)
                for (int x = quarter.getX(); x < quarter.getRight(); x += 2)
                    drawn += image.getPixelAt (x, y) != background ? 1 : 0;

            // At least one in fifty of the sampled pixels must differ from the background: for 600
            // by 430 that is 258000 / 4 / 50 = 1290.
            EXPECT_GT (drawn, quarter.getWidth() * quarter.getHeight() / 4 / 50) << "quarter at " << quarter.toString();
        }
    }
}

TEST (GuideTest, MeasurementsBehaveAsABellAtItsCentre)
{
    ASSERT_EQ (getGuide().result.exitStatus, 0) << getGuide().result.standardError;
    const auto response = readTable (guideFile ("response.csv"));

    for (const auto& mode : modeNames())
    {
        for (const auto* dark : { "off", "on" })
        {
            for (const auto* level : { "-30.0", "-12.0", "0.0" })
            {
                // With dark on only 0 dBFS is measured, so the two lower levels are skipped,
                // leaving the four series that response.csv holds.
                if (juce::String (dark) == "on" && juce::String (level) != "0.0")
                    continue;

                SCOPED_TRACE (mode + ", dark " + dark + ", " + level + " dBFS");
                auto peakDb = -1000.0, peakHz = 0.0;

                for (const auto& row : response.rows)
                {
                    // Columns by position: mode, dark, input_dbfs, frequency_hz, gain_db, as the
                    // header test requires.
                    if (row[0] != mode || row[1] != dark || row[2] != level)
                        continue;

                    const auto hz = row[3].getDoubleValue(), db = row[4].getDoubleValue();

                    // Keeps the frequency of the highest gain; a later equal gain does not replace
                    // it.
                    if (db > peakDb)
                        std::tie (peakDb, peakHz) = std::tie (db, hz);

                    // Two decades away from the band the signal passes as it is.
                    if (hz < 30.0 || hz > 15000.0)
                        EXPECT_NEAR (db, 0.0, 0.5) << "at " << hz << " Hz";
                }

                // The peak must rise more than 0.5 dB and lie within an octave of 1 kHz, that is,
                // between 500 Hz and 2 kHz.
                EXPECT_GT (peakDb, 0.5);
                EXPECT_LT (std::abs (std::log2 (peakHz / 1000.0)), 1.0) << "peak at " << peakHz << " Hz";
            }
        }
    }
}

TEST (GuideTest, SummaryHoldsTheTablesNumbers)
{
    ASSERT_EQ (getGuide().result.exitStatus, 0) << getGuide().result.standardError;
    const auto summary = readTable (guideFile ("summary.csv"));
    const auto gains = readTable (guideFile ("gain-vs-level.csv"));

    for (const auto& mode : modeNames())
    {
        SCOPED_TRACE (mode);
        const auto measured = measureMode (mode);
        // Looks a column up in the mode's single summary row.
        const auto value = [&] (const char* column)
        { return summary.find ({ { "mode", mode } }, column); };

        for (const auto* drive : { "0", "25", "50", "100" })
        {
            // The summary's gains must match gain-vs-level.csv to within 0.001 dB at each of the
            // four drives, at both -40 and 0 dBFS.
            EXPECT_NEAR (value (("gain_db_at_-40_dbfs_drive_" + std::string (drive)).c_str()),
                         gains.find ({ { "mode", mode }, { "drive_percent", drive }, { "input_dbfs", "-40.0" } }, "gain_db"), 1.0e-3);
            EXPECT_NEAR (value (("gain_db_at_0_dbfs_drive_" + std::string (drive)).c_str()),
                         gains.find ({ { "mode", mode }, { "drive_percent", drive }, { "input_dbfs", "0.0" } }, "gain_db"), 1.0e-3);
        }

        // THD gets a relative tolerance of 0.1 % plus 1e-6 for values near zero; the dB columns
        // get 0.001 dB.
        EXPECT_NEAR (value ("thd_percent_at_-12_dbfs"), measured.thdAtMinus12, 1.0e-3 * measured.thdAtMinus12 + 1.0e-6);
        EXPECT_NEAR (value ("thd_percent_at_0_dbfs"), measured.thdAtZero, 1.0e-3 * measured.thdAtZero + 1.0e-6);
        EXPECT_NEAR (value ("h2_db_at_-12_dbfs"), measured.secondDb, 1.0e-3);
        EXPECT_NEAR (value ("h3_db_at_-12_dbfs"), measured.thirdDb, 1.0e-3);
        EXPECT_NEAR (value ("even_db_at_-12_dbfs"), measured.evenDb, 1.0e-3);
        EXPECT_NEAR (value ("odd_db_at_-12_dbfs"), measured.oddDb, 1.0e-3);
        EXPECT_NEAR (value ("h5_to_h10_db_at_-12_dbfs"), measured.highDb, 1.0e-3);
        EXPECT_NEAR (value ("h5_to_h10_db_at_-12_dbfs_dark"), measured.darkHighDb, 1.0e-3);
    }
}

//==============================================================================
TEST (GuideTest, ReadmeSectionIsTheTextTheGuideWrites)
{
    ASSERT_EQ (getGuide().result.exitStatus, 0) << getGuide().result.standardError;

    // The same words; each number the same to within its last printed digit, so that a
    // rounding that falls the other way on another processor does not count, nor where that
    // breaks a line.
    const std::regex number (R"([-+]?[0-9]+(\.[0-9]+)?)"), space (R"(\s+)");
    const auto readme = readReadmeSection().toStdString();
    const auto written = guideFile ("summary.md").loadFileAsString().toStdString();

    // Every number becomes "#" and every run of white space one space, so only the words, and the
    // places where numbers sit, are compared.
    const auto words = [&] (const std::string& text)
    { return std::regex_replace (std::regex_replace (text, number, "#"), space, " "); };
    EXPECT_EQ (words (readme), words (written)) << "README.md's section on the modes is out of date: run `make guide-docs`";

    std::vector<std::string> readmeNumbers, writtenNumbers;

    // Both texts' numbers are collected in order, so the i-th number of one is held against the
    // i-th number of the other.
    for (auto [text, numbers] : { std::pair { &readme, &readmeNumbers }, std::pair { &written, &writtenNumbers } })
        for (std::sregex_iterator it (text->begin(), text->end(), number), end; it != end; ++it)
            numbers->push_back (it->str());

    // Asserted, because the loop below indexes both lists together.
    ASSERT_EQ (readmeNumbers.size(), writtenNumbers.size());

    // The README's printed number must lie within its own last digit of the guide's value: "0.52"
    // against 0.53 passes, against 0.55 it fails.
    for (size_t i = 0; i < readmeNumbers.size(); ++i)
        EXPECT_TRUE (stands (readmeNumbers[i], juce::String (writtenNumbers[i]).getDoubleValue()))
            << "number " << i << " of README.md's section on the modes; run `make guide-docs`";
}

TEST (GuideTest, EachReadmeClaimHoldsForTheMeasuredNumbers)
{
    ASSERT_EQ (getGuide().result.exitStatus, 0) << getGuide().result.standardError;

    // The sentence about a mode, as the README writes it; every group is a claim checked below.
    const std::regex sentence (R"(\*\*([^*]+)\*\*: at drive 25 % (mostly odd|mostly even|both even and odd) harmonics \(at -12 dBFS the (2nd|3rd) (at|below) (-?[0-9]+) dB, )"
                               R"(the (2nd|3rd) (at|below) (-?[0-9]+) dB\), THD ([0-9.]+) % at -12 dBFS and ([0-9.]+) % at 0 dBFS; )"
                               R"(at full drive the band's gain at 1 kHz (falls|rises|moves) from ([-+][0-9.]+) dB at -40 dBFS to ([-+][0-9.]+) dB at 0 dBFS; )"
                               R"(dark (lowers|raises|changes) the 5th to 10th harmonics by (less than )?([0-9.]+) dB\.)");

    // The section as one line: the sentences are broken into lines where they are long.
    const auto section = std::regex_replace (readReadmeSection().toStdString(), std::regex (R"(\s+)"), " ");
    juce::StringArray described;

    // Each match is one mode's sentence. Group 1 is the mode and 2 the character. Groups 3-5 and
    // 6-8 are the two harmonic claims (ordinal, "at" or "below", level). Groups 9 and 10 are the
    // two THDs, 11-13 the gain's direction and its two values, and 14-16 dark's verb, an optional
    // "less than " and the amount.
    for (std::sregex_iterator it (section.begin(), section.end(), sentence), end; it != end; ++it)
    {
        const auto& m = *it;
        const auto group = [&m] (int i)
        { return juce::String (m[(size_t) i].str()); };
        const auto mode = group (1);
        SCOPED_TRACE (m.str());
        ASSERT_TRUE (modeNames().contains (mode));
        described.add (mode);

        const auto measured = measureMode (mode);

        // "mostly odd": the odd harmonics' power at least 6 dB above the even ones'; "mostly
        // even" the other way round; "both" within 6 dB.
        const auto character = group (2);
        const auto oddOverEven = measured.oddDb - measured.evenDb;
        // Odd at -50 dB and even at -58 dB give 8 ≥ 6, which is "mostly odd".
        EXPECT_EQ (character, juce::String (oddOverEven >= 6.0 ? "mostly odd" : oddOverEven <= -6.0 ? "mostly even"
                                                                                                    : "both even and odd"))
            << "odd " << measured.oddDb << " dB, even " << measured.evenDb << " dB";

        // The 2nd and 3rd harmonics, the stronger first, each "at" its level or "below" a floor.
        const auto levelOf = [&] (const juce::String& ordinal)
        { return ordinal == "2nd" ? measured.secondDb : measured.thirdDb; };
        // The two claims must name different harmonics, and the first must be at least as strong
        // as the second.
        EXPECT_NE (group (3), group (6));
        EXPECT_GE (levelOf (group (3)), levelOf (group (6)));

        for (const auto first : { 3, 6 })
        {
            // An "at" claim must stand for the measured level; a "below" claim only needs the
            // level to lie under the printed floor.
            if (group (first + 1) == "at")
                EXPECT_TRUE (stands (group (first + 2), levelOf (group (first)))) << group (first);
            else
                EXPECT_LT (levelOf (group (first)), group (first + 2).getDoubleValue()) << group (first);
        }

        EXPECT_TRUE (stands (group (9), measured.thdAtMinus12));
        EXPECT_TRUE (stands (group (10), measured.thdAtZero));

        // The gain at the centre at full drive, and which way it goes (0.5 dB either way is "moves").
        EXPECT_TRUE (stands (group (12), measured.gainAtMinus40));
        EXPECT_TRUE (stands (group (13), measured.gainAtZero));
        // A gain going from -0.3 to -1.2 dB is a change of -0.9, which is "falls".
        const auto change = measured.gainAtZero - measured.gainAtMinus40;
        EXPECT_EQ (group (11), juce::String (change < -0.5 ? "falls" : change > 0.5 ? "rises"
                                                                                    : "moves"))
            << change << " dB";

        // Dark's effect on the 5th to 10th harmonics at -12 dBFS.
        const auto darkChange = measured.darkHighDb - measured.highDb;

        // "changes" must come with "less than " and a bound on the size of the change. "lowers" or
        // "raises" must give the right direction and the size itself, which must be at least 1 dB.
        if (group (14) == "changes")
        {
            EXPECT_EQ (group (15), juce::String ("less than "));
            EXPECT_LT (std::abs (darkChange), group (16).getDoubleValue()) << darkChange << " dB";
        }
        else
        {
            EXPECT_EQ (group (14), juce::String (darkChange < 0.0 ? "lowers" : "raises")) << darkChange << " dB";
            EXPECT_TRUE (group (15).isEmpty());
            EXPECT_TRUE (stands (group (16), std::abs (darkChange)));
            EXPECT_GE (std::abs (darkChange), 1.0);
        }
    }

    // A mode whose sentence does not fit the pattern is missing from this list, so changed wording
    // fails here.
    EXPECT_EQ (described, modeNames()) << "a sentence per mode, in the modes' order";
}

TEST (GuideTest, CommittedCopiesUnderDocsAreTheGuides)
{
    ASSERT_EQ (getGuide().result.exitStatus, 0) << getGuide().result.standardError;
    const auto docs = veltrane::test::getSourceRoot().getChildFile ("docs/guide");

    for (const auto& name : expectedFiles())
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (docs.getChildFile (name).existsAsFile());

        if (name.endsWith (".png"))
        {
            const auto committed = juce::ImageFileFormat::loadFrom (docs.getChildFile (name));
            const auto fresh = juce::ImageFileFormat::loadFrom (guideFile (name));
            ASSERT_TRUE (committed.isValid());
            EXPECT_EQ (committed.getBounds(), fresh.getBounds());
        }
        else if (name.endsWith (".csv"))
        {
            // The numbers the committed pictures and sentences were made from are today's.
            const auto committed = readTable (docs.getChildFile (name));
            const auto fresh = readTable (guideFile (name));
            EXPECT_EQ (committed.header, fresh.header);
            ASSERT_EQ (committed.rows.size(), fresh.rows.size());

            // Where both values are numbers below -120 dB they are not compared; where either is
            // text the two must be equal; otherwise they must agree within 0.001 plus 0.01 % of
            // the fresh value.
            for (size_t r = 0; r < fresh.rows.size(); ++r)
                for (int i = 0; i < fresh.rows[r].size(); ++i)
                {
                    const auto& was = committed.rows[r][i];
                    const auto& is = fresh.rows[r][i];

                    // Harmonics below -120 dB are the rounding of the band's arithmetic: both
                    // being there is enough.
                    if (isNumber (is) && isNumber (was) && (was.getDoubleValue() >= -120.0 || is.getDoubleValue() >= -120.0))
                        EXPECT_NEAR (was.getDoubleValue(), is.getDoubleValue(), 1.0e-3 + 1.0e-4 * std::abs (is.getDoubleValue()))
                            << "row " << r << ", " << fresh.header[i] << ": run `make guide-docs`";
                    else if (! isNumber (is) || ! isNumber (was))
                        EXPECT_EQ (was, is) << "row " << r << ", " << fresh.header[i] << ": run `make guide-docs`";
                }
        }
        else
        {
            // summary.md is held to the README's section; the README test holds that section to
            // the fresh guide.
            EXPECT_EQ (docs.getChildFile (name).loadFileAsString(), readReadmeSection()) << "docs/guide/summary.md is the README's section";
        }
    }
}

//==============================================================================
struct BadGuideCase
{
    const char* name;
    std::vector<juce::String> arguments; // "{dir}" stands for the scratch folder, "{plugin}" for --plugin=<built module>
    int exitStatus;
    const char* message;
};

std::ostream& operator<< (std::ostream& stream, const BadGuideCase& badCase)
{
    return stream << badCase.name;
}

// An empty fixture; each case makes its own scratch folder in the test body.
class BadGuideTest : public ::testing::TestWithParam<BadGuideCase>
{
};

TEST_P (BadGuideTest, FailsWithOneLineAndLeavesTheFolderAsItWas)
{
    veltrane::test::ScratchFolder scratch;
    scratch["a-file"].replaceWithText ("not a folder\n");

    // A guide folder with an earlier result, where one output's name is taken by a folder.
    scratch["earlier"].createDirectory();
    scratch["earlier/summary.md"].replaceWithText ("an earlier result that must survive\n");
    scratch["earlier/harmonics.csv"].createDirectory();

    // Lists every file and folder under the scratch folder recursively, by relative path and
    // sorted, so anything made or removed at any depth shows up.
    const auto listAll = [&]
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (scratch.get(), true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (scratch.get()));

        names.sort (false);
        return names;
    };

    const auto before = listAll();
    const auto fileBefore = scratch["a-file"].loadFileAsString();
    const auto summaryBefore = scratch["earlier/summary.md"].loadFileAsString();
    juce::StringArray arguments;

    for (const auto& argument : GetParam().arguments)
        arguments.add (argument.replace ("{dir}", scratch.get().getFullPathName()).replace ("{plugin}", pluginArgument()));

    const auto result = runTool (arguments);

    EXPECT_EQ (result.exitStatus, GetParam().exitStatus) << result.standardError;
    EXPECT_TRUE (result.standardOutput.isEmpty()) << result.standardOutput;

    const auto lines = juce::StringArray::fromLines (result.standardError.trimEnd());
    EXPECT_EQ (lines.size(), 1) << result.standardError;
    EXPECT_TRUE (lines[0].startsWith ("veltrane: ")) << lines[0];
    EXPECT_TRUE (lines[0].contains (GetParam().message)) << lines[0];

    EXPECT_EQ (listAll(), before) << "files made or removed";
    EXPECT_EQ (scratch["a-file"].loadFileAsString(), fileBefore);
    EXPECT_EQ (scratch["earlier/summary.md"].loadFileAsString(), summaryBefore);
}

// Exit status 2 goes with a wrong number of folders or an option that guide does not take; 1 goes
// with folders and modules that fail. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P (
    Guide, BadGuideTest,
    ::testing::Values (BadGuideCase { "FolderIsAFile", { "guide", "{dir}/a-file", "{plugin}" }, 1, "a-file: it is a file" },
                       BadGuideCase { "FolderUnderAFile", { "guide", "{dir}/a-file/guide", "{plugin}" }, 1, "cannot create the folder" },
                       BadGuideCase { "AnOutputIsAFolder", { "guide", "{dir}/earlier", "{plugin}" }, 1, "harmonics.csv: it is a folder" },
                       BadGuideCase { "PluginMissing", { "guide", "{dir}/new", "--plugin", "{dir}/missing.vst3" }, 1, "no VST3 module at" },
                       BadGuideCase { "PluginIsNotAModule", { "guide", "{dir}/new", "--plugin", "{dir}/a-file" }, 1, "is not a VST3 module" },
                       BadGuideCase { "NoFolder", { "guide", "{plugin}" }, 2, "guide needs 1 argument(s)" },
                       BadGuideCase { "TwoFolders", { "guide", "{dir}/one", "{dir}/two", "{plugin}" }, 2, "unexpected" },
                       BadGuideCase { "OptionItDoesNotTake", { "guide", "{dir}/new", "{plugin}", "--rate", "44100" }, 2, "guide does not take --rate" }),
    [] (const ::testing::TestParamInfo<BadGuideCase>& caseInfo)
    { return std::string (caseInfo.param.name); });

} // namespace
