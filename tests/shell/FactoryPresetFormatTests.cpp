// The factory presets where users meet them: the built .vstpreset files loaded into the VST3
// module and measured with `veltrane response`, the LV2 bundle's presets as lilv and lv2info
// list them and as a lilv host loads them. Each preset must set the same values in both formats
// and sound as its description says.

#include "shell/Lv2TestHost.h"
#include "shell/ProductPresets.h"

#include "engine/MainAudioProcessor.h"
#include "shell/FactoryPreset.h"
#include "shell/Lv2ControlPort.h"
#include "support/HostedPlugin.h"
#include "support/MessagePump.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>

namespace veltrane::test
{
namespace
{
    using Edition = MainAudioProcessor::Edition;

    /** Each plug-in's LV2 URI, as hosts' sessions name it. */
    juce::String pluginUri (Edition edition = Edition::stereo)
    {
        return edition == Edition::channels ? "https://www.tavrel.com/plugins/veltrane-eq-ms" : "https://www.tavrel.com/plugins/veltrane-eq";
    }

    /** Each plug-in's VST3 bundle. */
    juce::File vst3Bundle (Edition edition)
    {
        return edition == Edition::channels ? getBuiltChannelsVst3Bundle() : getBuiltVst3Bundle();
    }

    /** What a preset's description says about its sound, as a measurable claim: the gain at one
        frequency, for a sine at one level, lies within a range.
    */
    struct Claim
    {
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

    /** Read from each description: a lift "of N dB" or "about N dB" is N within about a dB
        (drive and the band's shaping change it a little), "untouched", "nothing" or "flat" is
        within 0.5 dB. A band that compresses or saturates ("holds back", "pulls back", "grit",
        "squashed") gives at least 1 dB less on a loud passage (-3 dBFS) than on a quiet one
        (-20 dBFS); its claims at both levels say how much is left.
    */
    const std::vector<PresetClaims>& presetClaims()
    {
        static const std::vector<PresetClaims> claims {
            { "Vocal Presence", { { 3500.0, -20.0, 4.0, 6.0 }, { 100.0, -20.0, -0.5, 0.5 } } },
            { "Kick Weight", { { 60.0, -20.0, 5.0, 7.0 }, { 2000.0, -20.0, -0.5, 0.5 } } },
            { "Bus Warmth", { { 250.0, -20.0, 2.0, 4.0 }, { 5000.0, -20.0, -0.5, 0.5 } } },
            { "Mix Air", { { 14000.0, -20.0, 3.0, 5.0 }, { 1000.0, -20.0, -0.5, 0.5 } } },
            { "Guitar Bite", { { 2000.0, -20.0, 5.0, 7.0 }, { 200.0, -20.0, -0.5, 0.5 }, { 2000.0, -3.0, 0.0, 3.0 } } },
            { "Gentle Glue", { { 50.0, -20.0, 4.0, 6.0 }, { 120.0, -20.0, 4.0, 6.0 }, { 3000.0, -20.0, 4.0, 6.0 }, { 5000.0, -20.0, 4.0, 6.0 }, { 120.0, -3.0, 0.0, 2.0 }, { 3000.0, -3.0, 0.0, 2.0 } } },
            { "Dark Drum Room", { { 300.0, -20.0, 7.0, 9.0 }, { 300.0, -3.0, 2.5, 4.5 }, { 5000.0, -20.0, -0.5, 0.5 } } },
            { "Snare Crack", { { 5000.0, -20.0, 4.0, 6.0 }, { 5000.0, -3.0, 0.0, 2.0 }, { 200.0, -20.0, 2.0, 4.0 } } },
            { "Bass Growl", { { 100.0, -20.0, 4.0, 6.0 }, { 800.0, -20.0, 4.0, 6.0 }, { 800.0, -3.0, 0.0, 3.5 }, { 10000.0, -20.0, -0.5, 0.5 } } },
            { "Smile", { { 50.0, -20.0, 3.0, 5.0 }, { 12000.0, -20.0, 3.0, 5.0 }, { 1000.0, -20.0, -0.5, 0.5 } } },
        };

        return claims;
    }

    juce::File builtVst3Presets (Edition edition)
    {
        return juce::File (edition == Edition::channels ? VELTRANE_TEST_CHANNELS_VST3_PRESETS_DIR : VELTRANE_TEST_VST3_PRESETS_DIR);
    }

    juce::File builtVst3Preset (const juce::String& name, Edition edition = Edition::stereo)
    {
        return builtVst3Presets (edition).getChildFile (name + ".vstpreset");
    }

    juce::String lv2PresetUri (const FactoryPreset& preset, Edition edition = Edition::stereo)
    {
        return pluginUri (edition) + "#preset-" + preset.key;
    }

    /** The tests that hold each plug-in's preset files to their sources, for both plug-ins. */
    class FactoryPresetFiles : public testing::TestWithParam<Edition>
    {
    };

    /** A sine at a level and frequency, long enough for the slow compressor to settle. */
    juce::AudioBuffer<float> sine (double frequency, double levelDb, double sampleRate, int numFrames)
    {
        juce::AudioBuffer<float> buffer (2, numFrames);
        const auto amplitude = juce::Decibels::decibelsToGain (levelDb);

        for (int i = 0; i < numFrames; ++i)
        {
            const auto value = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }

        return buffer;
    }

    /** The first response curve of `veltrane response` (the module as set), by frequency. */
    std::map<double, double> measureVst3Response (const juce::File& preset, double levelDb, const ScratchFolder& scratch)
    {
        const auto result = runTool ({ "response", "--plugin=" + getBuiltVst3Bundle().getFullPathName(), "--preset", preset.getFullPathName(),
                                       "--level", juce::String (levelDb), "--png", scratch["response.png"].getFullPathName(), "--csv",
                                       scratch["response.csv"].getFullPathName() });
        EXPECT_EQ (result.exitStatus, 0) << result.standardError;

        std::map<double, double> response;
        auto lines = juce::StringArray::fromLines (scratch["response.csv"].loadFileAsString().trim());
        lines.remove (0);

        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, ",", {});
            response[fields[0].getDoubleValue()] = fields[1].getDoubleValue();
        }

        return response;
    }

    /** The measured point nearest to a frequency on a log scale. */
    std::pair<double, double> nearestPoint (const std::map<double, double>& response, double frequency)
    {
        std::pair<double, double> nearest { 0.0, 0.0 };
        auto distance = 1e9;

        for (const auto& point : response)
            if (const auto d = std::abs (std::log (point.first / frequency)); d < distance)
            {
                distance = d;
                nearest = point;
            }

        return nearest;
    }

    TEST (FactoryPresets, EveryPresetHasClaimsFromItsDescription)
    {
        const ProductPresets product;
        ASSERT_EQ (product.presets.size(), presetClaims().size());

        for (size_t i = 0; i < product.presets.size(); ++i)
            EXPECT_TRUE (std::any_of (presetClaims().begin(), presetClaims().end(), [&] (const PresetClaims& c)
                                      { return product.presets[i].name == c.name; }))
                << product.presets[i].name << " has no claims here";
    }

    TEST_P (FactoryPresetFiles, TheBuildWroteOneVst3PresetFilePerPreset)
    {
        const ProductPresets product (GetParam());
        const auto files = builtVst3Presets (GetParam()).findChildFiles (juce::File::findFiles, false, "*.vstpreset");
        EXPECT_EQ ((size_t) files.size(), product.presets.size());

        for (const auto& preset : product.presets)
        {
            juce::MemoryBlock data;
            ASSERT_TRUE (builtVst3Preset (preset.name, GetParam()).loadFileAsData (data)) << preset.name;
            // The VST3 preset file's header, as hosts write it.
            EXPECT_TRUE (data.toString().startsWith ("VST3")) << preset.name;
        }
    }

    TEST_P (FactoryPresetFiles, EachSetsTheSameValuesInTheVst3ModuleAndTheLv2Bundle)
    {
        const ProductPresets product (GetParam());
        Lv2TestHost lv2 (GetParam());

        for (const auto& preset : product.presets)
        {
            SCOPED_TRACE (preset.name.toStdString());

            // The VST3 module after a host loaded the preset file.
            auto vst3 = loadBuiltPlugin (48000.0, 512, vst3Bundle (GetParam()));
            ASSERT_NE (vst3, nullptr);
            juce::MemoryBlock data;
            ASSERT_TRUE (builtVst3Preset (preset.name, GetParam()).loadFileAsData (data));
            ASSERT_TRUE (setVst3Preset (*vst3, data));

            // After a preset file JUCE's hosting takes the module's values when the module asks
            // it to (restartComponent), which the module does from its message loop once the
            // load has returned; JUCE's hosting then reads them on this thread's message loop.
            // So the loop runs until the values have come, or the time is up and the checks
            // below name the values that did not.
            const auto vst3HasThePresetsValues = [&]
            {
                for (size_t i = 0; i < product.ports.size(); ++i)
                    if (std::abs (vst3->getParameters()[(int) i]->getValue() - preset.parameterValues[i]) > 1e-6f)
                        return false;
                return true;
            };
            pumpMessagesUntil (vst3HasThePresetsValues, 2000);

            // The LV2 preset's port values as lilv reads them.
            auto portValues = lv2.presetPortValues (lv2PresetUri (preset, GetParam()));
            ASSERT_EQ (portValues.size(), product.ports.size());

            for (size_t i = 0; i < product.ports.size(); ++i)
            {
                const auto& port = product.ports[i];
                ASSERT_EQ (portValues.count (port.symbol), 1u) << port.symbol;
                EXPECT_NEAR (vst3->getParameters()[(int) i]->getValue(), preset.parameterValues[i], 1e-6f) << port.symbol;
                EXPECT_NEAR (port.toParameterValue (portValues[port.symbol]), preset.parameterValues[i], 1e-6f) << port.symbol;
            }
        }
    }

    TEST_P (FactoryPresetFiles, LilvAndLv2InfoListEveryPresetWithItsLabel)
    {
        const ProductPresets product (GetParam());
        Lv2TestHost lv2 (GetParam());
        auto* presetClass = lilv_new_uri (lv2.getWorld(), "http://lv2plug.in/ns/ext/presets#Preset");
        auto* label = lilv_new_uri (lv2.getWorld(), "http://www.w3.org/2000/01/rdf-schema#label");
        auto* related = lilv_plugin_get_related (lv2.getPlugin(), presetClass);

        std::map<juce::String, juce::String> labels;

        LILV_FOREACH (nodes, i, related)
        {
            const auto* preset = lilv_nodes_get (related, i);
            lilv_world_load_resource (lv2.getWorld(), preset);
            auto* value = lilv_world_get (lv2.getWorld(), preset, label, nullptr);
            labels[lilv_node_as_uri (preset)] = value != nullptr ? lilv_node_as_string (value) : "";
            lilv_node_free (value);
        }

        lilv_nodes_free (related);
        lilv_node_free (label);
        lilv_node_free (presetClass);

        EXPECT_EQ (labels.size(), product.presets.size());

        const auto lv2info = runCommand ({ "env", "LV2_PATH=" + lv2.getLv2Path(), "lv2info", pluginUri (GetParam()) });
        ASSERT_EQ (lv2info.exitStatus, 0) << lv2info.standardError;
        const auto listed = lv2info.standardOutput.fromFirstOccurrenceOf ("Presets:", false, false);

        for (const auto& preset : product.presets)
        {
            EXPECT_EQ (labels[lv2PresetUri (preset, GetParam())], preset.name);
            EXPECT_TRUE (listed.contains (preset.name)) << preset.name << " is not in lv2info's presets";
        }
    }

    TEST (FactoryPresets, EachSoundsAsItsDescriptionSaysInBothFormats)
    {
        const ProductPresets product;
        Lv2TestHost lv2;
        ScratchFolder scratch;
        constexpr double rate = 48000.0;

        for (const auto& [name, claims] : presetClaims())
        {
            SCOPED_TRACE (name);
            const auto preset = std::find_if (product.presets.begin(), product.presets.end(), [&] (const FactoryPreset& p)
                                              { return p.name == name; });
            ASSERT_NE (preset, product.presets.end());

            std::map<double, std::map<double, double>> vst3ByLevel;

            for (const auto& claim : claims)
            {
                if (vst3ByLevel.count (claim.levelDb) == 0)
                    vst3ByLevel[claim.levelDb] = measureVst3Response (builtVst3Preset (name), claim.levelDb, scratch);

                const auto [frequency, vst3Db] = nearestPoint (vst3ByLevel[claim.levelDb], claim.frequency);
                EXPECT_GE (vst3Db, claim.minimumDb) << "VST3 at " << frequency << " Hz, " << claim.levelDb << " dBFS";
                EXPECT_LE (vst3Db, claim.maximumDb) << "VST3 at " << frequency << " Hz, " << claim.levelDb << " dBFS";

                // The LV2 preset loaded by lilv, at the frequency the VST3 was measured at. A
                // steady sine from silence rather than the program's sweep, whose compressors
                // carry their state from one frequency to the next: the two agree within the
                // claim, not to the last hundredth of a dB (the LV2 bundle's own tests compare its
                // samples with the VST3 module's).
                Lv2TestHost::Run run;
                run.sampleRate = rate;
                run.input = sine (frequency, claim.levelDb, rate, (int) rate);
                run.presetUri = lv2PresetUri (*preset);
                const auto result = lv2.run (run);
                ASSERT_TRUE (result.instantiated);

                const auto lv2Db = fundamentalGainDb (run.input, result.output, frequency, rate, (int) (0.7 * rate), result.latency);
                EXPECT_GE (lv2Db, claim.minimumDb) << "LV2 at " << frequency << " Hz, " << claim.levelDb << " dBFS";
                EXPECT_LE (lv2Db, claim.maximumDb) << "LV2 at " << frequency << " Hz, " << claim.levelDb << " dBFS";
            }

            // A compressing or saturating band holds back at least 1 dB more on a loud passage.
            for (const auto& loud : claims)
                for (const auto& quiet : claims)
                {
                    if (loud.frequency == quiet.frequency && loud.levelDb > quiet.levelDb)
                    {
                        EXPECT_LE (nearestPoint (vst3ByLevel[loud.levelDb], loud.frequency).second,
                                   nearestPoint (vst3ByLevel[quiet.levelDb], quiet.frequency).second - 1.0)
                            << "no compression at " << loud.frequency << " Hz";
                    }
                }
        }
    }
    INSTANTIATE_TEST_SUITE_P (PlugIns,
                              FactoryPresetFiles,
                              testing::Values (Edition::stereo, Edition::channels),
                              [] (const testing::TestParamInfo<Edition>& info)
                              { return info.param == Edition::channels ? "Second" : "First"; });
} // namespace
} // namespace veltrane::test
