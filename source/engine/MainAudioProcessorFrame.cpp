// The per-frame engine: one frame through the four bands, the readable definition of the
// sound that the band chain is checked against.

#include "engine/BandShaper.h"
#include "engine/MainAudioProcessor.h"

bool MainAudioProcessor::takeParameterChanges() noexcept
{
    auto changed = false;

    // At most one changed parameter of a band is taken per frame; another one that changed at
    // the same time is seen at the next frame.
    for (size_t band = 0; band < (size_t) numBands; ++band)
        if (boostParameters[band]->hasChanged() || frequencyParameters[band]->hasChanged() || bandwidthParameters[band]->hasChanged() || driveParameters[band]->hasChanged())
            changed = true;

    if (changed)
        controlsDirty.store (true, std::memory_order_relaxed);

    return changed;
}

juce::StereoFrame MainAudioProcessor::processFrame (juce::StereoFrame in)
{
    // The signal runs from band to band in double precision (see BandChain).
    auto left = (double) in.left * BandChain::internalLevel;
    auto right = (double) in.right * BandChain::internalLevel;

    takeParameterChanges();

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        auto& boostParameter = *boostParameters[band];
        auto& driveParameter = *driveParameters[band];

        // A band below the bypass boost (or with a NaN boost) does nothing.
        if (! BandTable::isActive (boostParameter.get()))
        {
            meters.countBypassed (band, 2);
            continue;
        }

        const auto xLeft = left;
        const auto xRight = right;

        // The bell (what the filter adds to its input) from its own recursion, summed in double
        // precision and rounded to a float once for the shaping (see BandFilter).
        auto& filter = bandFilters[band];
        const auto& c = normalisedFilters[band];

        auto bellOf = [&c] (BandFilter::History& h, double x)
        {
            const auto feed = c.c0 * x + c.c2 * h.x2;
            const auto bell = feed - c.a1 * h.bell1 - c.a2 * h.bell2;
            h.x2 = h.x1;
            h.x1 = x;
            h.bell2 = h.bell1;
            h.bell1 = bell;
            return bell;
        };

        const auto bellLeft = bellOf (filter.left, xLeft);
        const auto bellRight = bellOf (filter.right, xRight);
        const auto sLeft = (float) bellLeft;
        const auto sRight = (float) bellRight;

        const auto d = valueOf (driveParameter);
        const auto d3 = d * d * d;
        const auto m = BandTable::modeIndex (modeParameters[band]->get());

        float shapedLeft, shapedRight;

        // What the band adds goes back in double precision; the meters take it as a float.
        double addedLeft, addedRight;

        switch (m)
        {
            case BandTable::transistor:
                shapedLeft = BandShaper::transistor (sLeft, d3);
                shapedRight = BandShaper::transistor (sRight, d3);
                break;

            case BandTable::tubesOne:
                shapedLeft = BandShaper::tubesOne (sLeft, d3);
                shapedRight = BandShaper::tubesOne (sRight, d3);
                break;

            case BandTable::tubesTwo:
                // Without the arctangent (drive 0) the ratio is added in double precision.
                addedLeft = BandShaper::tubesTwo (bellLeft, d, d3);
                addedRight = BandShaper::tubesTwo (bellRight, d, d3);
                shapedLeft = (float) addedLeft;
                shapedRight = (float) addedRight;
                break;

            default:
            {
                auto& compressor = m == BandTable::compressorFast ? fastCompressors[band] : slowCompressors[band];
                shapedLeft = BandShaper::compress (compressor, 0, sLeft);
                shapedRight = BandShaper::compress (compressor, 1, sRight);
                break;
            }
        }

        if (m != BandTable::tubesTwo)
        {
            addedLeft = (double) shapedLeft;
            addedRight = (double) shapedRight;
        }

        if (darkParameters[band]->get())
        {
            addedLeft = BandShaper::darken (darkFilters[band], 0, addedLeft);
            addedRight = BandShaper::darken (darkFilters[band], 1, addedRight);
            shapedLeft = (float) addedLeft;
            shapedRight = (float) addedRight;
        }

        left = xLeft + addedLeft;
        right = xRight + addedRight;

        auto errorLeft = shapedLeft - sLeft;
        auto errorRight = shapedRight - sRight;

        if (m >= BandTable::compressorFast)
        {
            errorLeft *= d;
            errorRight *= d;
        }

        meters.add (band,
                    shapedLeft * shapedLeft + shapedRight * shapedRight,
                    errorLeft * errorLeft + errorRight * errorRight,
                    2);
    }

    return { (float) (left * BandChain::outputLevel), (float) (right * BandChain::outputLevel) };
}
