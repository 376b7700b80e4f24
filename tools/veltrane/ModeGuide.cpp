// The measurements of the guide to the modes (see ModeGuide.h) and their CSV tables.

#include "ModeGuide.h"
#include "CommandError.h"
#include "ParameterValueParser.h"
#include "ResponseMeter.h"

#include <cmath>
#include <memory>

namespace veltrane::cli
{

namespace
{
    // The block size handed to every HostedModule that makeModule() creates, together with the
    // guide's sample rate.
    constexpr int blockSize = 512;

    /** Settling and analysis per step of the level sweeps and of the harmonics. */
    constexpr double sweepSettleSeconds = 0.15;
    constexpr double sweepWindowSeconds = 0.1;
    // The harmonics runs settle and analyse for longer than the sweep steps; the two meters built
    // in measure() take these pairs, the sweep meter at centreHz and the harmonics meter at
    // harmonicsCentreHz.
    constexpr double harmonicsSettleSeconds = 0.5;
    constexpr double harmonicsWindowSeconds = 0.5;

    // Any non-finite value (NaN or an infinity) is written as "nan", so a CSV cell is never empty;
    // otherwise a fixed count of decimals, e.g. (-3.14159, 1) gives "-3.1".
    juce::String formatNumber (double value, int decimals)
    {
        return std::isfinite (value) ? juce::String (value, decimals) : juce::String ("nan");
    }

    /** A fresh instance with band 1 set as the guide uses it. */
    std::unique_ptr<HostedModule> makeModule (const juce::File& bundle, const juce::String& mode, double centreHz, double drivePercent, bool dark)
    {
        // Each call loads a new instance, so no state from an earlier curve carries into the next;
        // the caller owns it through the unique_ptr, and measure() drops it at the end of each
        // loop pass.
        auto module = std::make_unique<HostedModule> (bundle, ModeGuide::sampleRate, 2, blockSize);

        // Every setting is text with its unit, turned into the parameter's value by
        // ParameterValueParser; e.g. a drive of 25 becomes "25%" and a centre of 1000 becomes
        // "1000 Hz".
        const std::vector<std::pair<BandTable::Control, juce::String>> settings {
            { BandTable::boost, juce::String (ModeGuide::boostDb) + " dB" },
            { BandTable::drive, juce::String (drivePercent) + "%" },
            { BandTable::frequency, juce::String (centreHz) + " Hz" },
            { BandTable::bandwidth, juce::String (ModeGuide::bandwidthOctaves) + " oct" },
            { BandTable::mode, mode },
            { BandTable::dark, dark ? "On" : "Off" },
        };

        for (const auto& [control, text] : settings)
        {
            const juce::String identifier (BandTable::identifierOf (control, 0));
            auto* parameter = module->findParameter (identifier);

            // A parameter that cannot be found stops the whole measurement with a CommandError
            // instead of measuring with that control left at its default.
            if (parameter == nullptr)
                throw CommandError ("the module has no parameter \"" + identifier + "\"");

            parameter->setValue (ParameterValueParser::parse (*parameter, identifier, text));
        }

        return module;
    }
} // namespace

// 24 levels: (6 - (-40)) / 2 + 1, from -40 up to +6 dBFS.
std::vector<double> ModeGuide::getSweepLevels()
{
    std::vector<double> levels;

    for (int level = -40; level <= 6; level += 2)
        levels.push_back ((double) level);

    return levels;
}

juce::String ModeGuide::formatSetting (double value)
{
    // Two decimals, then trailing zeros and a bare point trimmed: 1.50 gives "1.5", 100.00 gives
    // "100"; trimming only when a point is present keeps the zeros of a whole number such as "100"
    // from being cut to "1".
    auto text = juce::String (value, 2);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    // A small negative value such as -0.001 gives "-0.00", trimmed to "-0", which is written as
    // "0".
    return text == "-0" ? juce::String ("0") : text;
}

juce::String ModeGuide::fileNameOf (const juce::String& modeName)
{
    // Spaces and dots map by position onto the two hyphens of the second argument; every other
    // character passes through after lower-casing and trimming.
    return modeName.toLowerCase().trim().replaceCharacters (" .", "--");
}

ModeGuide::Results ModeGuide::measure (const juce::File& bundle, const std::function<void (double)>& progress)
{
    Results results;
    // One grid of frequencies, made once, serves every response curve of every mode and the
    // response CSV.
    results.frequencies = ResponseMeter::makeFrequencies (numResponsePoints);

    const auto drives = getSweepDrives();
    const auto responseLevels = getResponseLevels();
    // One run per sweep drive (4), two harmonics runs (dark off and on), one per response level
    // (3) and one dark response: 10 per mode, so with five modes totalRuns is 50.
    const auto runsPerMode = (int) drives.size() + 2 + (int) responseLevels.size() + 1;
    const auto totalRuns = (double) (runsPerMode * BandTable::numModes);
    auto runsDone = 0;

    // The meters report the fraction of the run under way; adding the finished runs spreads it
    // over the whole job, e.g. runsDone 3 and fraction 0.5 of 50 runs gives 0.07.
    const auto partly = [&] (double fraction)
    {
        if (progress)
            progress (((double) runsDone + fraction) / totalRuns);
    };

    const HarmonicMeter sweepMeter (centreHz, numHarmonics, sweepSettleSeconds, sweepWindowSeconds);
    const HarmonicMeter harmonicsMeter (harmonicsCentreHz, numHarmonics, harmonicsSettleSeconds, harmonicsWindowSeconds);

    // results.modes follows BandTable::modeNames, and the CSV writers and plots rely on that
    // order.
    for (const auto* modeName : BandTable::modeNames)
    {
        ModeResults mode;
        mode.name = modeName;

        for (const auto drive : drives)
        {
            const auto module = makeModule (bundle, mode.name, centreHz, drive, false);
            // sweeps[d] lines up with getSweepDrives()[d], which makeSweepCsv() uses to label each
            // row.
            mode.sweeps.push_back (sweepMeter.measure (*module, getSweepLevels(), partly));
            ++runsDone;
        }

        // Dark off first, then on, filling harmonics and darkHarmonics respectively.
        for (const auto dark : { false, true })
        {
            const auto module = makeModule (bundle, mode.name, harmonicsCentreHz, drivePercent, dark);
            (dark ? mode.darkHarmonics : mode.harmonics) = harmonicsMeter.measure (*module, getHarmonicLevels(), partly);
            ++runsDone;
        }

        // The loop runs one pass more than there are levels: passes 0 to 2 measure -30, -12 and 0
        // dBFS with dark off, and the last pass measures 0 dBFS again with dark on.
        for (size_t i = 0; i <= responseLevels.size(); ++i)
        {
            // The levels with dark off, then the last level again with dark on.
            const auto dark = i == responseLevels.size();
            const auto module = makeModule (bundle, mode.name, centreHz, drivePercent, dark);
            const ResponseMeter meter (dark ? responseLevels.back() : responseLevels[i]);
            // emplace_back appends one curve per dark-off pass, so responses[i] stays aligned with
            // responseLevels[i].
            auto gains = meter.measure (*module, results.frequencies, partly);
            (dark ? mode.darkResponse : mode.responses.emplace_back()) = std::move (gains);
            ++runsDone;
        }

        results.modes.push_back (std::move (mode));
    }

    return results;
}

juce::String ModeGuide::makeSweepCsv (const Results& results)
{
    // One row per mode, sweep drive and input level.
    juce::String text ("mode,drive_percent,input_dbfs,gain_db\n");
    const auto drives = getSweepDrives();

    for (const auto& mode : results.modes)
        for (size_t d = 0; d < mode.sweeps.size(); ++d)
            for (const auto& step : mode.sweeps[d])
                text << mode.name << "," << formatNumber (drives[d], 0) << "," << formatNumber (step.levelDb, 1) << ","
                     << formatNumber (step.gainDb, 4) << "\n";

    return text;
}

juce::String ModeGuide::makeHarmonicsCsv (const Results& results)
{
    // One row per mode, dark state, input level and harmonic; harmonic k + 1 sits at
    // harmonicsCentreHz times k + 1, e.g. k = 2 is the 3rd harmonic at 300.0 Hz.
    juce::String text ("mode,dark,input_dbfs,harmonic,frequency_hz,level_db\n");

    for (const auto& mode : results.modes)
        for (const auto dark : { false, true })
            for (const auto& step : dark ? mode.darkHarmonics : mode.harmonics)
                for (size_t k = 0; k < step.harmonicsDb.size(); ++k)
                    text << mode.name << "," << (dark ? "on" : "off") << "," << formatNumber (step.levelDb, 1) << "," << (int) k + 1 << ","
                         << formatNumber (harmonicsCentreHz * (double) (k + 1), 1) << "," << formatNumber (step.harmonicsDb[k], 4) << "\n";

    return text;
}

juce::String ModeGuide::makeResponseCsv (const Results& results)
{
    // Each mode's dark-off curves come first, then the dark curve, whose level is the last
    // response level.
    juce::String text ("mode,dark,input_dbfs,frequency_hz,gain_db\n");
    const auto levels = getResponseLevels();

    for (const auto& mode : results.modes)
    {
        for (size_t curve = 0; curve <= mode.responses.size(); ++curve)
        {
            // The index one past the dark-off curves selects the dark response; levels[curve]
            // relies on responses having one curve per response level, as measure() builds them.
            const auto dark = curve == mode.responses.size();
            const auto& gains = dark ? mode.darkResponse : mode.responses[curve];
            const auto level = dark ? levels.back() : levels[curve];

            // gains[i] relies on every curve holding one gain per entry of results.frequencies.
            for (size_t i = 0; i < results.frequencies.size(); ++i)
                text << mode.name << "," << (dark ? "on" : "off") << "," << formatNumber (level, 1) << ","
                     << formatNumber (results.frequencies[i], 3) << "," << formatNumber (gains[i], 4) << "\n";
        }
    }

    return text;
}

} // namespace veltrane::cli
