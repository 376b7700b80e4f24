// The key numbers of the guide to the modes and the README's sentence about each mode, drawn
// from them.

#pragma once

#include "ModeGuide.h"

#include <vector>

namespace veltrane::cli
{

/**
    The key numbers of the guide to the modes, one set per mode, and the sentence about each
    mode that is drawn from them.

    The sentences are what the README says about the modes: the guide writes them to
    summary.md, and the tests hold the README to them and each claim to the guide's tables. A
    word in a sentence is chosen by a threshold on the numbers (see describe()), so a claim
    changes with the measurement rather than staying true by wording.
*/
class ModeGuideSummary final
{
public:
    /** How far the odd harmonics' power must lie above the even ones' (or below) for a mode to
        add "mostly odd" ("mostly even") harmonics, in dB; between, it adds both.
    */
    static constexpr double dominanceMarginDb = 6.0;

    /** Within this, the band's gain "moves" rather than "falls" or "rises", in dB. */
    static constexpr double steadyGainDb = 0.5;

    /** Within this, dark "changes the 5th to 10th harmonics by less than" it, in dB. */
    static constexpr double darkEffectDb = 1.0;

    /** Below this a harmonic is told as "below -120 dB", not by its level, in dB against the
        fundamental: what a band leaves there is the rounding of its arithmetic, which another
        build or processor may round otherwise.
    */
    static constexpr double harmonicFloorDb = -120.0;

    /** The longest line of summary.md's paragraphs. */
    static constexpr int lineWidth = 100;

    /** The harmonics that "the 5th to 10th" sums. */
    static constexpr int firstHighHarmonic = 5;

    /** The level at which the harmonics' character and dark's effect are told, dBFS: loud
        enough to colour, below the clipping of 0 dBFS.
    */
    static constexpr double characterLevelDb = -12.0;

    struct ModeNumbers
    {
        juce::String name;

        /** For each sweep drive: the band's gain at the centre at the lowest sweep level
            (-40 dBFS) and at 0 dBFS, in dB.
        */
        std::vector<double> lowestLevelGainDb, fullScaleGainDb;

        /** At the guide's drive, harmonics 2 .. 10 against the fundamental: at -12 and 0 dBFS,
            and at -12 dBFS with dark on, in %.
        */
        double thdPercentAtMinus12 = 0.0, thdPercentAtZero = 0.0, darkThdPercentAtMinus12 = 0.0;

        /** At -12 dBFS (characterLevelDb), the guide's drive, dark off, against the fundamental
            in dB: the 2nd and 3rd harmonics, the summed power of the even ones (2, 4 .. 10) and
            of the odd ones (3 .. 9).
        */
        double secondDb = 0.0, thirdDb = 0.0, evenDb = 0.0, oddDb = 0.0;

        /** The summed power of the 5th to 10th harmonics at -12 dBFS, the guide's drive, with
            dark off and on, against the fundamental in dB.
        */
        double highDb = 0.0, darkHighDb = 0.0;

        /** "odd", "even" or "both", from evenDb and oddDb with dominanceMarginDb. */
        juce::String getCharacter() const;
    };

    /** The key numbers of one mode's measurements. */
    static ModeNumbers summarise (const ModeGuide::ModeResults& mode);

    /** The sentence about a mode, a paragraph of its own in Markdown: "**Transistor**: at
        drive 25 % mostly odd harmonics (at -12 dBFS the 3rd at -25 dB, the 2nd at -156 dB), THD ... ".
    */
    static juce::String describe (const ModeNumbers& numbers);

    /** summary.csv: a header and a row per mode. */
    static juce::String makeCsv (const std::vector<ModeNumbers>& modes);

    /** summary.md: the README's text about the modes: what was measured, then for each mode
        its sentence and its picture (linked as docs/guide/NAME.png, where the README finds it).
        The paragraphs are broken into lines of at most lineWidth characters, as the README's are.
    */
    static juce::String makeMarkdown (const std::vector<ModeNumbers>& modes);

    /** THD as the sentences write it: two significant figures below 10 %, else whole. */
    static juce::String formatPercent (double percent);
};

} // namespace veltrane::cli
