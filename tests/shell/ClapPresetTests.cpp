// The CLAP plug-in's presets and states as a host's browser and sessions meet them, in our CLAP
// host: the factory presets indexed through the preset-discovery factory (each with its name,
// description and plug-in, against the preset files of the source), each loaded by its key
// through the preset-load extension and setting the 24 values its file gives, what a failed
// load reports; the remote controls pages; and the state saved and loaded for each context.

#include "shell/ClapHostFixture.h"

#include "engine/BandTable.h"
#include "shell/ProductPresets.h"
#include "support/HostedPlugin.h"

#include <gtest/gtest.h>

using namespace veltrane::test;

namespace
{
/** The settings document at the start of a state: its header (a magic number and the text's
    length, little-endian) and its text.
*/
std::string documentOf (const std::string& state)
{
    // A state shorter than eight bytes cannot hold the header, so it yields an empty document
    // rather than reading past the end.
    if (state.size() < 8)
        return {};

    // The text's length sits in bytes four to seven after the magic number; the document is those
    // eight header bytes plus the text. A length of 100 gives the first 108 bytes. If the state is
    // shorter than that, substr stops at its end.
    const auto length = juce::ByteOrder::littleEndianInt (state.data() + 4);
    return state.substr (0, 8 + (size_t) length);
}

// Tests of presets, remote controls and per-context states. The fixture's source gives each
// preset's name, key, description and normalised values, and the ports whose symbols label
// failures.
class ClapPresets : public ClapHostFixture
{
protected:
    /** The product's 24 values of an instance, normalised, in host order. */
    static std::vector<double> productValuesOf (const ClapTestHost::Instance& instance)
    {
        // Values are read by host index from zero up to numProductParameters, so position i lines
        // up with preset.parameterValues[i] and with source.ports[i].
        std::vector<double> values;

        for (int index = 0; index < numProductParameters; ++index)
            values.push_back (normalisedValueOf (instance, index));

        return values;
    }

    ProductPresets source;
};
} // namespace

//==============================================================================
TEST_F (ClapPresets, TheDiscoveryFactoryListsEveryFactoryPresetInsideThePlugin)
{
    // With no source presets, every per-preset loop below would pass without checking anything, so
    // at least ten are required.
    ASSERT_GE (source.presets.size(), 10u);

    // Hosts of CLAP 1.2 ask for the factory by its id, earlier ones by its draft's.
    for (const auto* factoryId : { CLAP_PRESET_DISCOVERY_FACTORY_ID, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT })
    {
        // Both factory ids must produce the same provider, location and listing, so one set of
        // checks covers both.
        SCOPED_TRACE (factoryId);
        const auto found = host.discoverPresets (factoryId);
        ASSERT_TRUE (found.hasFactory);
        EXPECT_EQ (found.errors, std::vector<std::string>());
        EXPECT_EQ (found.providerIds, std::vector<std::string> { "com.tavrel.veltrane-eq.factory-presets" });
        // The presets live inside the plug-in rather than in files, so the provider declares no
        // file extensions and its one location has no path.
        EXPECT_TRUE (found.fileExtensions.empty());

        // One location, inside the plug-in (no path), of factory content.
        ASSERT_EQ (found.locations.size(), 1u);
        EXPECT_EQ (found.locations[0].kind, (uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
        EXPECT_EQ (found.locations[0].location, std::nullopt);
        EXPECT_EQ (found.locations[0].flags, (uint32_t) CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        EXPECT_EQ (found.locations[0].name, "Factory presets");

        // Listed presets are compared with source presets by index, so they must also come in the
        // source's order.
        ASSERT_EQ (found.presets.size(), source.presets.size());

        for (size_t i = 0; i < source.presets.size(); ++i)
        {
            const auto& listed = found.presets[i];
            const auto& preset = source.presets[i];
            SCOPED_TRACE (preset.name);
            EXPECT_EQ (listed.name, preset.name.toStdString());
            EXPECT_EQ (listed.loadKey, preset.key.toStdString());
            EXPECT_EQ (listed.description, preset.description.toStdString());
            EXPECT_EQ (listed.pluginIds, (std::vector<std::pair<std::string, std::string>> { { "clap", clapPluginId } }));
            EXPECT_EQ (listed.creators, std::vector<std::string> { "Tavrel" });
            EXPECT_EQ (listed.flags, (uint32_t) CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
            EXPECT_EQ (listed.locationIndex, 0u);
        }
    }

    // No other factory, and no provider of another id.
    EXPECT_FALSE (host.discoverPresets ("clap.preset-discovery-factory/7").hasFactory);
    // The factory reached through the entry holds exactly one provider; asking for descriptor 1 is
    // past the end and must give null.
    const auto* factory = static_cast<const clap_preset_discovery_factory*> (host.getEntry().get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID));
    ASSERT_NE (factory, nullptr);
    ASSERT_EQ (factory->count (factory), 1u);
    EXPECT_EQ (factory->get_descriptor (factory, 1), nullptr);
}

TEST_F (ClapPresets, EachLoadsByItsKeyAndSetsTheValuesOfItsFile)
{
    for (const auto& preset : source.presets)
    {
        SCOPED_TRACE (preset.name);
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);

        // Other values and the bypass on before: the preset sets all 24, the bypass is the host's.
        instance->flushValues (eventsFor (*instance, bandsAtWork()));
        instance->flushValues ({ { 0, bypassIdOf (*instance), 1.0 } });
        const auto rescansBefore = instance->getValueRescans();

        // Factory presets use the plug-in location kind with a null location, and they are found
        // by key alone.
        ASSERT_TRUE (instance->loadPreset (CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, preset.key.toRawUTF8()));

        ASSERT_EQ (instance->getPresetLoadReports().size(), 1u);
        const auto& report = instance->getPresetLoadReports()[0];
        EXPECT_TRUE (report.loaded) << report.message;
        EXPECT_EQ (report.locationKind, (uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
        EXPECT_EQ (report.location, std::nullopt);
        EXPECT_EQ (report.loadKey, preset.key.toStdString());
        // A successful load asks the host for exactly one rescan of parameter values.
        EXPECT_EQ (instance->getValueRescans(), rescansBefore + 1);

        const auto values = productValuesOf (*instance);
        ASSERT_EQ (values.size(), preset.parameterValues.size());

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], preset.parameterValues[i], 1e-6) << source.ports[i].symbol;

        // The bypass is still on, because a preset sets only the product's values.
        EXPECT_EQ (instance->paramValue (bypassIdOf (*instance)), 1.0);
    }
}

// Two active instances are compared. At block three, one loads the preset and the other receives
// the preset's values as events at that block's first frame. The outputs must match exactly, so a
// load must take effect at the start of the next processed block.
TEST_F (ClapPresets, ALoadWhileProcessingSoundsAsTheSameValuesSentAsEvents)
{
    constexpr int blockSize = 256;
    const auto input = makeInput (8 * blockSize);
    constexpr int loadAtBlock = 3;

    for (const auto& preset : source.presets)
    {
        SCOPED_TRACE (preset.name);
        auto loaded = makeActiveInstance (48000.0, blockSize);
        auto sent = makeActiveInstance (48000.0, blockSize);
        ASSERT_NE (loaded, nullptr);
        ASSERT_NE (sent, nullptr);

        // The preset's values as events at the block where the other instance loads it.
        std::map<int, float> presetValues;

        for (size_t i = 0; i < preset.parameterValues.size(); ++i)
            presetValues[(int) i] = preset.parameterValues[i];

        auto loadedOutput = input;
        auto sentOutput = input;
        const auto events = eventsFor (*sent, presetValues);
        // The events are built in full before their headers are taken. If made grew after the
        // headers point into it, those pointers could be left dangling.
        std::vector<clap_event_param_value> made;

        for (const auto& event : events)
            made.push_back (makeParamValueEvent (0, event.id, event.value));

        std::vector<const clap_event_header*> headers;

        for (const auto& event : made)
            headers.push_back (&event.header);

        for (int block = 0; block < 8; ++block)
        {
            if (block == loadAtBlock)
            {
                ASSERT_TRUE (loaded->loadPreset (CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, preset.key.toRawUTF8()));
            }

            // Each call processes blockSize frames of the buffer, starting at frame block times
            // blockSize. Only the sent instance receives events, and only at the loading block.
            loaded->process (loadedOutput, block * blockSize, blockSize, {});
            sent->process (sentOutput, block * blockSize, blockSize, block == loadAtBlock ? headers : std::vector<const clap_event_header*> {});
        }

        EXPECT_EQ (maxDifference (loadedOutput, sentOutput), 0.0f);
        // A preset whose values left the sound unchanged would make the exact match above trivial,
        // so the output must differ from the input.
        EXPECT_GT (maxDifference (loadedOutput, input), 0.01f) << "the preset changed nothing";
    }
}

TEST_F (ClapPresets, ALoadThatFailsSaysWhyAndChangesNothing)
{
    struct Case
    {
        const char* what;
        uint32_t kind;
        const char* location;
        const char* key;
        // Only part of the message has to match, so a message may add detail around it.
        const char* reason; // part of the message
    };

    const Case cases[] {
        { "an unknown key", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "no-such-preset", "no factory preset has the key \"no-such-preset\"" },
        { "a name instead of the key", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "Vocal Presence", "no factory preset has the key" },
        { "no key", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr, "no preset key" },
        { "a file", CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/vocal-presence.xml", "vocal-presence", "not a preset at /tmp/vocal-presence.xml" },
        { "a location inside the plug-in with a path", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "/tmp", "vocal-presence", "only the factory presets" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        instance->flushValues (eventsFor (*instance, bandsAtWork()));
        // Values and the rescan count are taken after the bands are set, so a failed load must
        // leave both untouched. It still files one report, with loaded false.
        const auto before = valuesOf (*instance);
        const auto rescansBefore = instance->getValueRescans();

        EXPECT_FALSE (instance->loadPreset (c.kind, c.location, c.key));

        ASSERT_EQ (instance->getPresetLoadReports().size(), 1u);
        const auto& report = instance->getPresetLoadReports()[0];
        EXPECT_FALSE (report.loaded);
        EXPECT_EQ (report.locationKind, c.kind);
        EXPECT_NE (report.message.find (c.reason), std::string::npos) << report.message;
        EXPECT_EQ (valuesOf (*instance), before);
        EXPECT_EQ (instance->getValueRescans(), rescansBefore);
    }
}

//==============================================================================
TEST_F (ClapPresets, RemoteControlsHaveOnePagePerBandWithItsSixControls)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    // There is one page per band. The static_assert ties the six expected names to the number of
    // controls a band has.
    const auto pages = instance->remoteControlsPages();
    ASSERT_EQ (pages.size(), (size_t) BandTable::numBands);

    const char* const controls[] { "Boost", "Drive", "Frequency", "Bandwidth", "Mode", "Dark" };
    static_assert (std::size (controls) == (size_t) BandTable::numControls, "a name for each of a band's controls");

    for (int band = 1; band <= BandTable::numBands; ++band)
    {
        SCOPED_TRACE (band);
        const auto& page = pages[(size_t) band - 1];
        EXPECT_STREQ (page.section_name, "Bands");
        EXPECT_EQ (page.page_id, (clap_id) band);
        EXPECT_EQ (juce::String (page.page_name), "Band " + juce::String (band));
        EXPECT_FALSE (page.is_for_preset);

        // A band's control at host slot s fills page slot s, in the order of the names. Every slot
        // past the sixth must hold CLAP_INVALID_ID.
        for (size_t slot = 0; slot < CLAP_REMOTE_CONTROLS_COUNT; ++slot)
        {
            if (slot < std::size (controls))
            {
                const auto info = instance->paramInfo ((uint32_t) hostIndex (band, (int) slot));
                EXPECT_EQ (page.param_ids[slot], info.id) << slot;
                EXPECT_EQ (juce::String (info.name), juce::String (controls[slot]) + " " + juce::String (band));
            }
            else
            {
                EXPECT_EQ (page.param_ids[slot], CLAP_INVALID_ID) << slot;
            }
        }
    }

    const auto* remoteControls = instance->extension<clap_plugin_remote_controls> (CLAP_EXT_REMOTE_CONTROLS);
    ASSERT_NE (remoteControls, nullptr);
    clap_remote_controls_page page {};
    // Pages are indexed from zero to numBands minus one, so index numBands is one past the last
    // and get must refuse it.
    EXPECT_FALSE (remoteControls->get (instance->get(), (uint32_t) BandTable::numBands, &page));
}

//==============================================================================
TEST_F (ClapPresets, EachContextsStateRestoresTheValuesAndOnlyAPresetLeavesTheBypass)
{
    struct Case
    {
        const char* what;
        uint32_t context;
        bool carriesBypass;
    };

    // Only a state saved for a preset leaves out the bypass block; states saved for duplicate and
    // project carry it.
    const Case cases[] {
        { "preset", CLAP_STATE_CONTEXT_FOR_PRESET, false },
        { "duplicate", CLAP_STATE_CONTEXT_FOR_DUPLICATE, true },
        { "project", CLAP_STATE_CONTEXT_FOR_PROJECT, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Saved with the bypass on, loaded into an instance with other values and the bypass
        // off; then an instance with the bypass on takes a state saved with it off.
        for (const auto savedBypass : { 1.0, 0.0 })
        {
            auto saved = makeInstance();
            auto loaded = makeInstance();
            ASSERT_NE (saved, nullptr);
            ASSERT_NE (loaded, nullptr);
            saved->flushValues (eventsFor (*saved, bandsAtWork()));
            saved->flushValues ({ { 0, bypassIdOf (*saved), savedBypass } });
            loaded->flushValues ({ { 0, bypassIdOf (*loaded), 1.0 - savedBypass } });

            const auto state = saved->saveStateFor (c.context);
            ASSERT_TRUE (state.has_value());
            // The framework's identifier appears in a state exactly when the state carries the
            // bypass block.
            EXPECT_EQ (state->find ("JUCEPrivateData") != std::string::npos, c.carriesBypass);

            const auto rescansBefore = loaded->getValueRescans();
            ASSERT_TRUE (loaded->loadStateFor (*state, c.context));
            EXPECT_EQ (productValuesOf (*loaded), productValuesOf (*saved));
            EXPECT_EQ (loaded->getValueRescans(), rescansBefore + 1);
            // For example, if the bypass was saved at 1.0 and the loading instance starts at 0.0,
            // the preset context leaves it at 0.0, while duplicate and project set it to 1.0.
            EXPECT_EQ (loaded->paramValue (bypassIdOf (*loaded)), c.carriesBypass ? savedBypass : 1.0 - savedBypass);

            // The context's state reads as the state extension's, and the other way round; a
            // preset load leaves the bypass even where the state holds it.
            auto plain = makeInstance();
            ASSERT_NE (plain, nullptr);
            ASSERT_TRUE (plain->loadState (*state));
            EXPECT_EQ (productValuesOf (*plain), productValuesOf (*saved));

            auto fromPlain = makeInstance();
            ASSERT_NE (fromPlain, nullptr);
            fromPlain->flushValues ({ { 0, bypassIdOf (*fromPlain), 1.0 - savedBypass } });
            // A plain state always holds the bypass block. Loaded for the preset context, it must
            // still leave fromPlain's bypass as it was.
            ASSERT_TRUE (fromPlain->loadStateFor (saved->saveState().value_or (""), c.context));
            EXPECT_EQ (productValuesOf (*fromPlain), productValuesOf (*saved));
            EXPECT_EQ (fromPlain->paramValue (bypassIdOf (*fromPlain)), c.carriesBypass ? savedBypass : 1.0 - savedBypass);

            // Every context saves the settings document the state extension saves.
            EXPECT_EQ (withoutSaveTime (documentOf (*state)), withoutSaveTime (documentOf (saved->saveState().value_or (""))));
        }
    }
}

TEST_F (ClapPresets, AnUnknownContextIsRefusedAndChangesNothing)
{
    auto saved = makeInstance();
    auto instance = makeInstance();
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (instance, nullptr);
    saved->flushValues (eventsFor (*saved, bandsAtWork()));
    const auto state = saved->saveState().value_or ("");
    const auto before = valuesOf (*instance);

    // The values 0, 4 and 1000 lie outside CLAP's three state contexts. For each one, saving
    // returns nothing, loading fails, and the instance's values stay as they were.
    for (const uint32_t context : { 0u, 4u, 1000u })
    {
        SCOPED_TRACE (context);
        EXPECT_EQ (saved->saveStateFor (context), std::nullopt);
        EXPECT_FALSE (instance->loadStateFor (state, context));
        EXPECT_EQ (valuesOf (*instance), before);
    }
}
