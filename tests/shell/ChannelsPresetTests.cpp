// The second plug-in's factory presets as its LV2 bundle offers them, loaded by lilv and measured
// on the part of the signal each description names: the mid, the side, the left or the right
// channel, each fed on its own.

#include "shell/Lv2TestHost.h"
#include "shell/ProductPresets.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace veltrane::test
{
namespace
{
    /** A part of a stereo signal: what a band on one of the channels lists works on. */
    enum class Part
    {
        mid,
        side,
        left,
        right
    };

    const char* nameOf (Part part)
    {
        const char* names[] { "mid", "side", "left", "right" };
        return names[(int) part];
    }

    /** A claim of a description: a sine on one part alone, at a level, comes out of that part
        with a gain within a range. "Untouched" is within 0.5 dB.
    */
    struct Claim
    {
        Part part;
        double frequency;
        double levelDb;
        double minimumDb;
        double maximumDb;
    };

    struct PresetClaims
    {
        const char* name;
        std::vector<Claim> claims;
    };

    /** Read from each description: a lift "of N dB" is N within about a dB; a band that
        compresses ("held back") gives at least 1 dB less on a loud passage (-3 dBFS).
    */
    const std::vector<PresetClaims>& presetClaims()
    {
        static const std::vector<PresetClaims> claims {
            { "Mid Warmth", { { Part::mid, 200.0, -20.0, 3.0, 5.0 }, { Part::side, 200.0, -20.0, -0.5, 0.5 } } },
            { "Side Air", { { Part::side, 12000.0, -20.0, 4.0, 6.0 }, { Part::mid, 12000.0, -20.0, -0.5, 0.5 } } },
            { "Wide Presence", { { Part::side, 3000.0, -20.0, 3.0, 5.0 }, { Part::mid, 3000.0, -20.0, -0.5, 0.5 }, { Part::mid, 100.0, -20.0, 1.0, 3.0 }, { Part::side, 100.0, -20.0, -0.5, 0.5 } } },
            { "Centre Glue", { { Part::mid, 600.0, -20.0, 3.0, 5.0 }, { Part::mid, 600.0, -3.0, 0.0, 3.0 }, { Part::side, 600.0, -20.0, -0.5, 0.5 } } },
            { "Left Guitar Bite", { { Part::left, 2000.0, -20.0, 5.0, 7.0 }, { Part::right, 2000.0, -20.0, -0.5, 0.5 } } },
            { "Right Guitar Body", { { Part::right, 400.0, -20.0, 4.0, 6.0 }, { Part::left, 400.0, -20.0, -0.5, 0.5 } } },
        };

        return claims;
    }

    /** A sine on one part alone: both channels for the mid, opposite ones for the side. */
    juce::AudioBuffer<float> sineOn (Part part, double frequency, double levelDb, double sampleRate)
    {
        const auto numFrames = (int) sampleRate;
        juce::AudioBuffer<float> buffer (2, numFrames);
        const auto amplitude = juce::Decibels::decibelsToGain (levelDb);
        const float left[] { 1.0f, 1.0f, 1.0f, 0.0f };
        const float right[] { 1.0f, -1.0f, 0.0f, 1.0f };

        for (int i = 0; i < numFrames; ++i)
        {
            const auto value = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
            buffer.setSample (0, i, left[(int) part] * value);
            buffer.setSample (1, i, right[(int) part] * value);
        }

        return buffer;
    }

    /** One part of a stereo signal, as a one-channel signal. */
    juce::AudioBuffer<float> partOf (const juce::AudioBuffer<float>& signal, Part part)
    {
        juce::AudioBuffer<float> result (1, signal.getNumSamples());

        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const auto l = signal.getSample (0, i);
            const auto r = signal.getSample (1, i);
            const float values[] { (l + r) * 0.5f, (l - r) * 0.5f, l, r };
            result.setSample (0, i, values[(int) part]);
        }

        return result;
    }
} // namespace

TEST (ChannelsFactoryPresets, EveryPresetHasClaimsFromItsDescription)
{
    const ProductPresets product (MainAudioProcessor::Edition::channels);
    ASSERT_EQ (product.presets.size(), presetClaims().size());

    for (const auto& preset : product.presets)
        EXPECT_TRUE (std::any_of (presetClaims().begin(), presetClaims().end(), [&] (const PresetClaims& c)
                                  { return preset.name == c.name; }))
            << preset.name;
}

TEST (ChannelsFactoryPresets, EachSoundsAsItsDescriptionSaysOnItsPartOfTheSignal)
{
    const ProductPresets product (MainAudioProcessor::Edition::channels);
    Lv2TestHost lv2 (MainAudioProcessor::Edition::channels);
    constexpr double rate = 48000.0;

    for (const auto& [name, claims] : presetClaims())
    {
        SCOPED_TRACE (name);
        const auto preset = std::find_if (product.presets.begin(), product.presets.end(), [&] (const FactoryPreset& p)
                                          { return p.name == name; });
        ASSERT_NE (preset, product.presets.end());
        std::map<std::pair<int, double>, double> quietGain;

        for (const auto& claim : claims)
        {
            Lv2TestHost::Run run;
            run.sampleRate = rate;
            run.input = sineOn (claim.part, claim.frequency, claim.levelDb, rate);
            run.presetUri = juce::String (Lv2Plugin::getUri (MainAudioProcessor::Edition::channels)) + "#preset-" + preset->key;
            const auto result = lv2.run (run);
            ASSERT_TRUE (result.instantiated);

            const auto gainDb = fundamentalGainDb (partOf (run.input, claim.part), partOf (result.output, claim.part), claim.frequency,
                                                   rate, (int) (0.7 * rate), result.latency);
            EXPECT_GE (gainDb, claim.minimumDb) << nameOf (claim.part) << " at " << claim.frequency << " Hz, " << claim.levelDb << " dBFS";
            EXPECT_LE (gainDb, claim.maximumDb) << nameOf (claim.part) << " at " << claim.frequency << " Hz, " << claim.levelDb << " dBFS";

            // A band that compresses holds a loud passage back by at least 1 dB more.
            const auto key = std::pair { (int) claim.part, claim.frequency };

            if (claim.levelDb < -10.0)
                quietGain[key] = gainDb;
            else if (quietGain.count (key) != 0)
                EXPECT_LE (gainDb, quietGain[key] - 1.0) << "no compression on the " << nameOf (claim.part) << " at " << claim.frequency << " Hz";
        }
    }
}
} // namespace veltrane::test
