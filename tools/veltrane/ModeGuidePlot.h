// Draws one mode's page of the guide to the modes, four panels on one picture, with the same
// ranges for every mode.

#pragma once

#include "ModeGuide.h"
#include "ModeGuideSummary.h"

#include <juce_graphics/juce_graphics.h>

namespace veltrane::cli
{

/**
    Draws one mode's page of the guide: four panels on one picture, (a) the band's gain at its
    centre against the input level for each sweep drive, (b) the harmonics at the harmonic
    levels, (c) the magnitude responses at the response levels and with dark on, (d) the
    harmonics at the summary's character level (-12 dBFS) with dark off and on.

    Every mode's picture is drawn with the same ranges (see fitRanges()), so that the pictures
    of two modes compare at a glance.
*/
class ModeGuidePlot final
{
public:
    /** The axes' ranges, shared by the pictures of all modes. */
    struct Ranges
    {
        juce::Range<double> gainDb, harmonicsDb, responseDb;
    };

    /** Ranges that hold every mode's measurements. */
    static Ranges fitRanges (const ModeGuide::Results& results);

    /** One mode's picture. */
    static juce::Image draw (const ModeGuide::ModeResults& mode, const std::vector<double>& frequencies, const Ranges& ranges,
                             int width = 1200, int height = 900);
};

} // namespace veltrane::cli
