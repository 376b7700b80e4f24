#pragma once

#include "engine/BandShaper.h"
#include "engine/MainAudioProcessor.h"

#include <array>
#include <cmath>

namespace veltrane::test
{

/**
    The engine's design computed without rounding to single precision: one frame at a time,
    every sum, product, sine and arctangent a double (the C library's), which tells how far the
    engine is from the arithmetic it stands for.

    The design's numbers are the processor's own: its filter coefficients (taken after a control
    update, divided by a0 in single precision) and the saturators' g and scale (worked out in
    single precision from the drive), so it runs the very same design.
*/
class ExactEngine
{
public:
    using T = double;

    /** Copies every band's coefficients and state, and the values it runs with. */
    explicit ExactEngine (const MainAudioProcessor& processor)
    {
        for (size_t b = 0; b < bands.size(); ++b)
        {
            auto& band = bands[b];
            const auto& filter = processor.bandFilters[b];
            const auto k = 1.0f / filter.a0;

            band.b0 = filter.b0 * k;
            band.b1 = filter.b1 * k;
            band.b2 = filter.b2 * k;
            band.a1 = filter.a1 * k;
            band.a2 = filter.a2 * k;

            const BandFilter::History* histories[] { &filter.left, &filter.right };

            for (int c = 0; c < 2; ++c)
            {
                band.x1[c] = histories[c]->x1;
                band.x2[c] = histories[c]->x2;
                band.y1[c] = T (histories[c]->x1) + T (histories[c]->bell1);
                band.y2[c] = T (histories[c]->x2) + T (histories[c]->bell2);
                band.darkState[c] = processor.darkFilters[b].state[c];
            }

            band.darkCoeff = processor.darkFilters[b].coeff;
            band.darkComplement = processor.darkFilters[b].complement;
            band.compressors[0] = Compressor (processor.fastCompressors[b]);
            band.compressors[1] = Compressor (processor.slowCompressors[b]);

            band.active = BandTable::isActive (processor.boostParameters[b]->get());
            band.drive = std::max (0.0f, processor.driveParameters[b]->get());
            band.mode = BandTable::modeIndex (processor.modeParameters[b]->get());
            band.dark = processor.darkParameters[b]->get();
        }
    }

    /** One frame on the plug-in's scale, in place. */
    void process (T& left, T& right)
    {
        T l = left * T (10), r = right * T (10);

        for (auto& band : bands)
        {
            if (! band.active)
                continue;

            const T x[2] { l, r };
            T shaped[2];

            for (int c = 0; c < 2; ++c)
            {
                const auto y = band.b0 * x[c] + band.b1 * band.x1[c] + band.b2 * band.x2[c] - band.a1 * band.y1[c] - band.a2 * band.y2[c];
                band.x2[c] = band.x1[c];
                band.x1[c] = x[c];
                band.y2[c] = band.y1[c];
                band.y1[c] = y;

                shaped[c] = shape (band, c, y - x[c]);

                if (band.dark)
                {
                    const auto limited = shaped[c] >= T (-20) ? std::min (shaped[c], T (20)) : T (-20);
                    band.darkState[c] = limited * band.darkCoeff + band.darkComplement * band.darkState[c];
                    shaped[c] = band.darkState[c];
                }
            }

            l = x[0] + shaped[0];
            r = x[1] + shaped[1];
        }

        left = l * T (0.1);
        right = r * T (0.1);
    }

    /** How many compressor decisions so far compared levels closer than 1e-6 to the threshold,
        where any rounding may tip the decision the other way.
    */
    int getCompressorNearTies() const noexcept { return compressorNearTies; }

private:
    struct Compressor
    {
        Compressor() = default;

        explicit Compressor (const BandCompressor& c)
            : threshold (c.threshold)
            , attack (c.attack)
            , release (c.release)
            , wet (c.wet)
            , dry (c.dry)
            , makeup (c.makeup)
            , gain { T (c.gain[0]), T (c.gain[1]) }
        {
        }

        T threshold {}, attack {}, release {}, wet {}, dry {}, makeup {};
        T gain[2] {};
    };

    struct Band
    {
        T b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
        T x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {};
        T darkCoeff {}, darkComplement {}, darkState[2] {};
        Compressor compressors[2];
        bool active = false, dark = false;
        T drive {};
        int mode = 0;
    };

    T shape (Band& band, int channel, T s)
    {
        const T halfPi = T (1.5707963267948966), quarterPi = T (0.7853981633974483);
        // g and the scale of a saturator are worked out once per drive in single precision, as
        // the product does: they are the design's numbers, like the filter coefficients.
        const auto d = band.drive;
        const auto d3 = (float) d * (float) d * (float) d;

        switch (band.mode)
        {
            case 0:
            {
                const auto saturation = BandShaper::transistorSaturation (d3);
                const auto g = T (saturation.gain);
                return std::sin (std::max (-halfPi, std::min (halfPi, g * s))) * T (saturation.scale);
            }

            case 1:
            {
                const auto saturation = BandShaper::tubesOneSaturation (d3);
                const auto g = T (saturation.gain);
                return (std::atan (g * s + T (1)) - quarterPi) * T (saturation.scale);
            }

            case 2:
            {
                const auto saturation = BandShaper::tubesTwoSaturation (d3);
                const auto g = T (saturation.gain);
                auto u = T (1) / std::max (T (1) - g * s, T (0.05)) - T (1);

                if (d > T (0))
                    u = std::atan (u);

                return u * T (saturation.scale);
            }

            default:
            {
                auto& c = band.compressors[band.mode - 3];
                auto& gain = c.gain[channel];

                if (std::abs (std::abs (s * gain) - c.threshold) < T (1.0e-6))
                    ++compressorNearTies;

                if (std::abs (s * gain) > c.threshold)
                {
                    gain = gain / (std::abs (s / c.threshold) * c.attack + T (1));
                }
                else
                {
                    gain = gain + (T (1) - gain) * c.release;

                    if (gain > T (1))
                        gain = T (1);
                }

                return (c.wet * gain + c.dry) * s * c.makeup;
            }
        }
    }

    std::array<Band, MainAudioProcessor::numBands> bands;
    int compressorNearTies = 0;
};

} // namespace veltrane::test
