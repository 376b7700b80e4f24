// The key numbers and sentences of the guide to the modes (see ModeGuideSummary.h).

#include "ModeGuideSummary.h"
#include "ResponsePlot.h"

#include <algorithm>
#include <cmath>

namespace veltrane::cli
{

namespace
{
    /** The measurement at a level; the guide always measures the levels it asks for here. */
    const HarmonicMeter::Measurement& atLevel (const std::vector<HarmonicMeter::Measurement>& measurements, double levelDb)
    {
        // Levels are compared within 1e-9 rather than for equality, since they are doubles; the
        // jassert stops debug builds when the level was not measured.
        const auto found = std::find_if (measurements.begin(), measurements.end(),
                                         [levelDb] (const auto& m)
                                         { return std::abs (m.levelDb - levelDb) < 1.0e-9; });
        jassert (found != measurements.end());
        return *found;
    }

    /** The summed power of the harmonics from `first` to the last, every `step`th, in dB. */
    double sumHarmonicsDb (const HarmonicMeter::Measurement& measurement, int first, int step)
    {
        // Each harmonic's dB is turned into power as 10^(dB/10), the powers are summed and turned
        // back: -20 and -30 dB give 0.01 + 0.001 = 0.011, about -19.6 dB.
        auto power = 0.0;

        // k is the 1-based harmonic number: first 2 with step 2 takes 2, 4, 6, 8, 10 (even), first
        // 3 with step 2 takes 3, 5, 7, 9 (odd), so the fundamental never enters.
        for (auto k = first; k <= (int) measurement.harmonicsDb.size(); k += step)
            if (std::isfinite (measurement.harmonicsDb[(size_t) k - 1]))
                power += std::pow (10.0, measurement.harmonicsDb[(size_t) k - 1] / 10.0);

        // With no finite harmonic the result is -200 dB instead of the log of zero.
        return power > 0.0 ? 10.0 * std::log10 (power) : -200.0;
    }

    juce::String formatFixed (double value, int decimals)
    {
        // No decimals gives a rounded integer text, e.g. 12.6 gives "13"; otherwise the given
        // count of decimals.
        return decimals == 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, decimals);
    }

    juce::String formatSignedDb (double db)
    {
        // A minus sign is kept and anything else gets a plus: 3.0 gives "+3.0 dB", -1.5 gives
        // "-1.5 dB".
        const auto text = formatFixed (db, 1);
        return (text.startsWithChar ('-') ? text : "+" + text) + " dB";
    }

    juce::String ordinal (int n)
    {
        // The suffix for harmonic numbers as the texts name them, e.g. 2 gives "2nd", 3 "3rd", 10
        // "10th".
        const auto suffix = n == 1 ? "st" : n == 2 ? "nd"
                                        : n == 3   ? "rd"
                                                   : "th";
        return juce::String (n) + suffix;
    }

    juce::String formatCsvNumber (double value)
    {
        // Four decimals for the gains and the summed high harmonics in the summary CSV.
        return juce::String (value, 4);
    }

    /** "a, b and c". */
    juce::String joinWithAnd (const juce::StringArray& items)
    {
        // No item gives an empty text and one item gives itself; e.g. "0", "25", "50", "100" gives
        // "0, 25, 50 and 100".
        if (items.size() < 2)
            return items.joinIntoString ("");

        return juce::StringArray (items.begin(), items.size() - 1).joinIntoString (", ") + " and " + items[items.size() - 1];
    }

    /** Whether a word would make a line that it starts something else in Markdown: a list
        item ("-", "+", "*", "1." or "1)"), a heading or a quote.
    */
    bool startsMarkup (const juce::String& word)
    {
        // The numbered form needs at least one digit before the final "." or ")": "1." and "12)"
        // count, while "." alone and "-5" do not.
        return word == "-" || word == "+" || word == "*" || word.startsWithChar ('#') || word.startsWithChar ('>') || (word.length() > 1 && word.dropLastCharacters (1).containsOnly ("0123456789") && juce::String (".)").containsChar (word.getLastCharacter()));
    }

    /** A paragraph broken into lines of at most `width` characters where it has spaces (a line
        runs longer rather than start with a word that startsMarkup()).
    */
    juce::String wrap (const juce::String& paragraph, int width)
    {
        juce::StringArray lines;
        juce::String line;

        for (const auto& word : juce::StringArray::fromTokens (paragraph, " ", {}))
        {
            // A line breaks only when it already holds a word and the next would pass the width,
            // so a word longer than the width sits on its own line, and a markup word stays on the
            // current line even past the width.
            if (line.isNotEmpty() && line.length() + 1 + word.length() > width && ! startsMarkup (word))
            {
                lines.add (line);
                line.clear();
            }

            line << (line.isEmpty() ? "" : " ") << word;
        }

        // The last line is always added, so an empty paragraph gives an empty text.
        lines.add (line);
        return lines.joinIntoString ("\n");
    }

    size_t indexOf (const std::vector<double>& values, double wanted)
    {
        // The same 1e-9 match as atLevel(), returning the index; the jassert stops debug builds
        // when the value is absent.
        const auto found = std::find_if (values.begin(), values.end(), [wanted] (double v)
                                         { return std::abs (v - wanted) < 1.0e-9; });
        jassert (found != values.end());
        return (size_t) (found - values.begin());
    }
} // namespace

juce::String ModeGuideSummary::ModeNumbers::getCharacter() const
{
    // Odd or even wins only when it is at least dominanceMarginDb louder than the other; if that
    // margin were 6 dB, odd -30 against even -40 would give "odd", and odd -30 against even -33
    // "both".
    if (oddDb >= evenDb + dominanceMarginDb)
        return "odd";

    if (evenDb >= oddDb + dominanceMarginDb)
        return "even";

    return "both";
}

ModeGuideSummary::ModeNumbers ModeGuideSummary::summarise (const ModeGuide::ModeResults& mode)
{
    ModeNumbers numbers;
    numbers.name = mode.name;

    const auto levels = ModeGuide::getSweepLevels();
    // With levels -40 to +6 in steps of 2, lowest is index 0 and fullScale is index 20.
    const auto lowest = indexOf (levels, levels.front());
    const auto fullScale = indexOf (levels, 0.0);

    for (const auto& sweep : mode.sweeps)
    {
        // One entry per sweep, so both lists line up with getSweepDrives().
        numbers.lowestLevelGainDb.push_back (sweep[lowest].gainDb);
        numbers.fullScaleGainDb.push_back (sweep[fullScale].gainDb);
    }

    // -12 and 0 dBFS must be among the harmonic levels, and characterLevelDb among both the
    // dark-off and dark-on ones, or atLevel() finds nothing.
    const auto& quieter = atLevel (mode.harmonics, -12.0);
    const auto& loud = atLevel (mode.harmonics, 0.0);
    const auto& character = atLevel (mode.harmonics, characterLevelDb);
    const auto& characterDark = atLevel (mode.darkHarmonics, characterLevelDb);

    numbers.thdPercentAtMinus12 = quieter.thdPercent;
    numbers.thdPercentAtZero = loud.thdPercent;
    numbers.darkThdPercentAtMinus12 = atLevel (mode.darkHarmonics, -12.0).thdPercent;
    // Index 0 is the fundamental, so index 1 is the 2nd harmonic and index 2 the 3rd.
    numbers.secondDb = character.harmonicsDb[1];
    numbers.thirdDb = character.harmonicsDb[2];
    numbers.evenDb = sumHarmonicsDb (character, 2, 2);
    numbers.oddDb = sumHarmonicsDb (character, 3, 2);
    numbers.highDb = sumHarmonicsDb (character, firstHighHarmonic, 1);
    // The same high band with dark on; describe() compares it with highDb to tell dark's effect.
    numbers.darkHighDb = sumHarmonicsDb (characterDark, firstHighHarmonic, 1);
    return numbers;
}

juce::String ModeGuideSummary::formatPercent (double percent)
{
    // Zero, negative and NaN all fail the test and are written as "0".
    if (! (percent > 0.0))
        return "0";

    if (percent >= 10.0)
        return formatFixed (percent, 0);

    // Two significant figures.
    const auto decimals = juce::jlimit (1, 8, 1 - (int) std::floor (std::log10 (percent)));
    // Decimals worked: 3.4 has log10 0.53, floor 0, so 1 decimal, "3.4"; 0.042 has log10 -1.38,
    // floor -2, so 3 decimals, "0.042"; the limit stops at 8 decimals for very small values.
    return formatFixed (percent, decimals);
}

juce::String ModeGuideSummary::describe (const ModeNumbers& numbers)
{
    const auto character = numbers.getCharacter();
    juce::String text ("**" + numbers.name + "**: at drive " + ModeGuide::formatSetting (ModeGuide::drivePercent) + " % ");
    text << (character == "odd" ? "mostly odd" : character == "even" ? "mostly even"
                                                                     : "both even and odd")
         << " harmonics";

    // The stronger of the 2nd and 3rd first.
    auto harmonics = std::vector<std::pair<int, double>> { { 2, numbers.secondDb }, { 3, numbers.thirdDb } };

    // The stronger of the two goes first; on a tie the 2nd stays first.
    if (harmonics[1].second > harmonics[0].second)
        std::swap (harmonics[0], harmonics[1]);

    const auto level = [] (double db)
    {
        // A harmonic under harmonicFloorDb is told as below that floor instead of by its own
        // level.
        return db < harmonicFloorDb ? "below " + ModeGuide::formatSetting (harmonicFloorDb) + " dB" : "at " + formatFixed (db, 0) + " dB";
    };

    text << " (at " << ModeGuide::formatSetting (characterLevelDb) << " dBFS the " << ordinal (harmonics[0].first) << " "
         << level (harmonics[0].second) << ", the " << ordinal (harmonics[1].first) << " " << level (harmonics[1].second) << "), THD "
         << formatPercent (numbers.thdPercentAtMinus12) << " % at -12 dBFS and " << formatPercent (numbers.thdPercentAtZero)
         << " % at 0 dBFS; ";

    // The index of full drive among the sweep drives: 3 for 0, 25, 50 and 100.
    const auto full = indexOf (ModeGuide::getSweepDrives(), ModeGuide::fullDrivePercent);
    const auto from = numbers.lowestLevelGainDb[full], to = numbers.fullScaleGainDb[full];
    // Only a change beyond steadyGainDb counts as a fall or a rise; anything within it is told as
    // "moves".
    const auto verb = to < from - steadyGainDb ? "falls" : to > from + steadyGainDb ? "rises"
                                                                                    : "moves";

    text << "at full drive the band's gain at " << ResponsePlot::formatFrequency (ModeGuide::centreHz) << " " << verb << " from "
         << formatSignedDb (from) << " at " << ModeGuide::formatSetting (ModeGuide::getSweepLevels().front()) << " dBFS to " << formatSignedDb (to)
         << " at 0 dBFS; ";

    // A negative change means dark-on harmonics are quieter, so the text says "lowers".
    const auto change = numbers.darkHighDb - numbers.highDb;
    const auto high = "the " + ordinal (firstHighHarmonic) + " to " + ordinal (ModeGuide::numHarmonics) + " harmonics";

    if (std::abs (change) < darkEffectDb)
        text << "dark changes " << high << " by less than " << ModeGuide::formatSetting (darkEffectDb) << " dB.";
    else
        text << "dark " << (change < 0.0 ? "lowers " : "raises ") << high << " by "
             << formatFixed (std::abs (change), std::abs (change) < 10.0 ? 1 : 0) << " dB.";

    return text;
}

juce::String ModeGuideSummary::makeCsv (const std::vector<ModeNumbers>& modes)
{
    juce::String text ("mode");
    // The header names two columns per sweep drive, e.g. "gain_db_at_-40_dbfs_drive_0" and
    // "gain_db_at_0_dbfs_drive_0".
    const auto lowest = ModeGuide::formatSetting (ModeGuide::getSweepLevels().front());

    for (const auto drive : ModeGuide::getSweepDrives())
    {
        const auto percent = ModeGuide::formatSetting (drive);
        text << ",gain_db_at_" << lowest << "_dbfs_drive_" << percent << ",gain_db_at_0_dbfs_drive_" << percent;
    }

    text << ",thd_percent_at_-12_dbfs,thd_percent_at_0_dbfs,thd_percent_at_-12_dbfs_dark"
            ",h2_db_at_-12_dbfs,h3_db_at_-12_dbfs,even_db_at_-12_dbfs,odd_db_at_-12_dbfs,character"
            ",h5_to_h10_db_at_-12_dbfs,h5_to_h10_db_at_-12_dbfs_dark\n";

    for (const auto& mode : modes)
    {
        text << mode.name;

        // The row writes as many gain pairs as the mode holds; they match the header's columns
        // when there is one per sweep drive.
        for (size_t d = 0; d < mode.lowestLevelGainDb.size(); ++d)
            text << "," << formatCsvNumber (mode.lowestLevelGainDb[d]) << "," << formatCsvNumber (mode.fullScaleGainDb[d]);

        // These seven values take six decimals, while the gains and the summed high harmonics take
        // four.
        for (const auto value : { mode.thdPercentAtMinus12, mode.thdPercentAtZero, mode.darkThdPercentAtMinus12, mode.secondDb, mode.thirdDb,
                                  mode.evenDb, mode.oddDb })
            text << "," << juce::String (value, 6);

        text << "," << mode.getCharacter() << "," << formatCsvNumber (mode.highDb) << "," << formatCsvNumber (mode.darkHighDb) << "\n";
    }

    return text;
}

juce::String ModeGuideSummary::makeMarkdown (const std::vector<ModeNumbers>& modes)
{
    const auto drives = ModeGuide::getSweepDrives();
    const auto levels = ModeGuide::getSweepLevels();
    const auto harmonicLevels = ModeGuide::getHarmonicLevels();
    const auto responseLevels = ModeGuide::getResponseLevels();

    juce::StringArray driveTexts, responseTexts;

    for (const auto drive : drives)
        driveTexts.add (ModeGuide::formatSetting (drive));

    for (const auto level : responseLevels)
        responseTexts.add (ModeGuide::formatSetting (level));

    const auto centre = ResponsePlot::formatFrequency (ModeGuide::centreHz);
    juce::String text;

    text << "Measured by `veltrane guide` from the built VST3 module: band 1 alone at +" << ModeGuide::formatSetting (ModeGuide::boostDb) << " dB, "
         << ModeGuide::formatSetting (ModeGuide::bandwidthOctaves) << " octaves wide, at " << ResponsePlot::formatFrequency (ModeGuide::sampleRate)
         << ", at drive " << ModeGuide::formatSetting (ModeGuide::drivePercent) << " % (the default) unless another is named. Each picture shows (a) the band's gain at its centre, " << centre
         << ", for a sine from " << ModeGuide::formatSetting (levels.front()) << " to +" << ModeGuide::formatSetting (levels.back()) << " dBFS at drive "
         << joinWithAnd (driveTexts)
         << " %; (b) harmonics 1 to " << ModeGuide::numHarmonics << " of a "
         << ResponsePlot::formatFrequency (ModeGuide::harmonicsCentreHz) << " sine with the band centred there, at "
         << ModeGuide::formatSetting (harmonicLevels.front()) << " and " << ModeGuide::formatSetting (harmonicLevels.back())
         << " dBFS, in dB against the fundamental; (c) the response with the band at " << centre << " at "
         << joinWithAnd (responseTexts)
         << " dBFS, and at " << responseTexts[responseTexts.size() - 1] << " dBFS with dark on; (d) the harmonics at "
         << ModeGuide::formatSetting (characterLevelDb)
         << " dBFS with dark off and on. Each curve starts from a freshly loaded module; its levels, or the response's "
            "frequencies, step upwards, so a compressor meets each step with the gain it reached at the one before. THD counts "
            "harmonics 2 to "
         << ModeGuide::numHarmonics << "; the harmonics' character and dark's effect are told at " << ModeGuide::formatSetting (characterLevelDb)
         << " dBFS, where \"the " << ordinal (firstHighHarmonic) << " to " << ordinal (ModeGuide::numHarmonics)
         << " harmonics\" is their summed power. `make demo` writes the pictures and their numbers (CSV) to `dist/guide/`.";

    // The opening paragraph is wrapped to lineWidth like each mode's description.
    auto markdown = wrap (text, lineWidth) + "\n";

    for (const auto& mode : modes)
        markdown << "\n"
                 << wrap (describe (mode), lineWidth) << "\n\n![" << mode.name << "](docs/guide/" << ModeGuide::fileNameOf (mode.name)
                 << ".png)\n";

    return markdown;
}

} // namespace veltrane::cli
