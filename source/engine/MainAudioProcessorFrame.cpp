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

        // The band's two signals: left and right, or mid and side. It runs on both, so that its
        // state follows both whatever its channels, and changes one of them or both (see
        // BandTable::Channels); its records keep the first's state where they keep the left
        // channel's, and the second's where they keep the right's.
        const auto channels = channelsOf (band);
        const auto midSide = BandTable::isMidSide (channels);
        const double x[2] { midSide ? (right + left) * 0.5 : left, midSide ? (left - right) * 0.5 : right };
        const bool changes[2] { BandTable::changesFirst (channels), BandTable::changesSecond (channels) };

        auto& filter = bandFilters[band];
        const auto& c = normalisedFilters[band];
        const auto d = valueOf (driveParameter);
        const auto d3 = d * d * d;
        const auto m = BandTable::modeIndex (modeParameters[band]->get());
        const auto dark = darkParameters[band]->get();

        double y[2] { x[0], x[1] };
        float energy = 0.0f, distortion = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
        {
            // The bell (what the filter adds to its input) from its own recursion, summed in
            // double precision and rounded to a float once for the shaping (see BandFilter).
            auto& h = channel == 0 ? filter.left : filter.right;
            const auto feed = c.c0 * x[channel] + c.c2 * h.x2;
            const auto bell = feed - c.a1 * h.bell1 - c.a2 * h.bell2;
            h.x2 = h.x1;
            h.x1 = x[channel];
            h.bell2 = h.bell1;
            h.bell1 = bell;

            const auto s = (float) bell;
            float shaped;

            // What the band adds goes back in double precision; the meters take it as a float.
            double added;

            switch (m)
            {
                case BandTable::transistor:
                    shaped = BandShaper::transistor (s, d3);
                    added = (double) shaped;
                    break;

                case BandTable::tubesOne:
                    shaped = BandShaper::tubesOne (s, d3);
                    added = (double) shaped;
                    break;

                case BandTable::tubesTwo:
                    // Without the arctangent (drive 0) the ratio is added in double precision.
                    added = BandShaper::tubesTwo (bell, d, d3);
                    shaped = (float) added;
                    break;

                default:
                {
                    auto& compressor = m == BandTable::compressorFast ? fastCompressors[band] : slowCompressors[band];
                    shaped = BandShaper::compress (compressor, channel, s);
                    added = (double) shaped;
                    break;
                }
            }

            if (dark)
            {
                added = BandShaper::darken (darkFilters[band], channel, added);
                shaped = (float) added;
            }

            if (! changes[channel])
                continue;

            y[channel] = x[channel] + added;

            auto error = shaped - s;

            if (m >= BandTable::compressorFast)
                error *= d;

            energy += shaped * shaped;
            distortion += error * error;
        }

        left = midSide ? y[1] + y[0] : y[0];
        right = midSide ? y[0] - y[1] : y[1];

        meters.add (band, energy, distortion, BandTable::changedSignals (channels));
    }

    return { (float) (left * BandChain::outputLevel), (float) (right * BandChain::outputLevel) };
}
