// The guide to the five modes, measured from the hosted module: what each mode does to one
// band's gain, harmonics and response as the level rises.

#pragma once

#include "HarmonicMeter.h"
#include "engine/BandTable.h"

#include <functional>
#include <vector>

namespace veltrane::cli
{

/**
    The guide to the five modes, measured from the hosted module: what each mode does to one
    band's gain, harmonics and response as the level rises.

    Band 1 alone is used, at full boost (+15 dB) and 2 octaves wide, at 48 kHz; the other bands
    stay bypassed. For each mode:
    - the band's gain at its centre (1 kHz), a sine at the centre stepping up from -40 to +6 dBFS
      in 2 dB steps, at drive 0, 25, 50 and 100 %;
    - the harmonics 1 to 10 of a 100 Hz sine with the band centred at 100 Hz, at -12 and 0 dBFS,
      at the default drive (25 %), with dark off and on;
    - the magnitude response from 20 Hz to 20 kHz with the band at 1 kHz and the default drive,
      at -30, -12 and 0 dBFS, and at 0 dBFS with dark on.

    The harmonics and responses take the default drive because there the modes differ most: at
    full drive and these levels every saturator clips the bell nearly square, and every mode's
    added harmonics are then mostly odd.

    Each curve is measured on a freshly loaded instance, which first runs the host's second of
    silence (see PreRoll.h). Everything here is in the order of BandTable::modeNames.
*/
class ModeGuide final
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr double bandwidthOctaves = 2.0;
    static constexpr double boostDb = 15.0;

    /** The band's centre for the level sweeps and the responses, and for the harmonics. */
    static constexpr double centreHz = 1000.0;
    static constexpr double harmonicsCentreHz = 100.0;

    /** The drive of the harmonics and the responses: a band's default drive. */
    static constexpr double drivePercent = 100.0 * (double) BandTable::defaultDrive;

    /** The drives of the level sweeps, the last of them full drive. */
    static std::vector<double> getSweepDrives() { return { 0.0, 25.0, 50.0, fullDrivePercent }; }
    static constexpr double fullDrivePercent = 100.0;

    /** -40 to +6 dBFS in steps of 2 dB. */
    static std::vector<double> getSweepLevels();
    static std::vector<double> getHarmonicLevels() { return { -12.0, 0.0 }; }
    static std::vector<double> getResponseLevels() { return { -30.0, -12.0, 0.0 }; }

    static constexpr int numHarmonics = 10;
    static constexpr int numResponsePoints = 61;

    /** What one mode gave. */
    struct ModeResults
    {
        juce::String name;

        /** For each sweep drive, each sweep level. */
        std::vector<std::vector<HarmonicMeter::Measurement>> sweeps;

        /** For each harmonic level, with dark off and with dark on. */
        std::vector<HarmonicMeter::Measurement> harmonics, darkHarmonics;

        /** For each response level (dark off), the gain in dB at each of `frequencies`. */
        std::vector<std::vector<double>> responses;

        /** At the last response level, dark on. */
        std::vector<double> darkResponse;
    };

    struct Results
    {
        std::vector<double> frequencies;
        std::vector<ModeResults> modes;
    };

    /** Measures every mode through the module `bundle`; `progress` is told the fraction done. */
    static Results measure (const juce::File& bundle, const std::function<void (double)>& progress = {});

    /** A setting as the guide's texts write it: at most two decimals, none that are 0 ("2",
        "1.5", "-12").
    */
    static juce::String formatSetting (double value);

    /** A mode's name as a file name: "Tubes II" is "tubes-ii", "Comp.fast" "comp-fast". */
    static juce::String fileNameOf (const juce::String& modeName);

    /** The CSV tables, each with a header line. */
    static juce::String makeSweepCsv (const Results& results);
    static juce::String makeHarmonicsCsv (const Results& results);
    static juce::String makeResponseCsv (const Results& results);
};

} // namespace veltrane::cli
