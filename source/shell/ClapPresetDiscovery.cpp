// The CLAP plug-in's preset-discovery factory and its one provider, which lists the factory
// presets inside the plug-in: see ClapPresetDiscovery.h.

#include "shell/ClapPresetDiscovery.h"

#include "shell/ClapFactoryPresets.h"

#include <cstring>

// String-literal concatenation appends ".factory-presets" to CLAP_ID; createProvider accepts only
// this id.
const char* const ClapPresetDiscovery::providerId = CLAP_ID ".factory-presets";

namespace
{
// A single descriptor with static storage, returned by getProviderDescriptor and pointed to by
// every provider made.
const clap_preset_discovery_provider_descriptor providerDescriptor {
    CLAP_VERSION_INIT, ClapPresetDiscovery::providerId, JucePlugin_Name " factory presets", JucePlugin_Manufacturer
};

/** A provider made for one indexer. */
struct Provider
{
    // The CLAP provider comes first, and its provider_data points back at this Provider, so each
    // callback can reach the indexer it was made for.
    clap_preset_discovery_provider provider;
    const clap_preset_discovery_indexer* indexer;
};

const Provider& providerOf (const clap_preset_discovery_provider* provider)
{
    return *static_cast<const Provider*> (provider->provider_data);
}

bool initProvider (const clap_preset_discovery_provider* provider)
{
    // A single location: factory content inside the plug-in itself, which is why its location
    // string is null.
    const clap_preset_discovery_location location {
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, ClapPresetDiscovery::locationName, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr
    };

    const auto* indexer = providerOf (provider).indexer;
    // Initialisation succeeds only if the indexer accepts the location.
    return indexer->declare_location (indexer, &location);
}

void destroyProvider (const clap_preset_discovery_provider* provider)
{
    // Frees the Provider allocated by createProvider; the provider pointer points into it and must
    // not be used afterwards.
    delete &providerOf (provider);
}

bool getMetadata (const clap_preset_discovery_provider*, uint32_t locationKind, const char* location,
                  const clap_preset_discovery_metadata_receiver* receiver)
{
    // Only the location declared at initialisation is answered: the plug-in kind with a null
    // location.
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr || receiver == nullptr)
        return false;

    juce::StringArray errors;
    // The listings are read again on every call, and a file that fails is reported through
    // on_error with error code 0 rather than stopping the scan.
    const auto presets = ClapFactoryPresets::readListings (errors);

    for (const auto& error : errors)
        receiver->on_error (receiver, 0, error.toRawUTF8());

    const clap_universal_plugin_id plugin { "clap", CLAP_ID };

    for (const auto& preset : presets)
    {
        // The receiver answers false when it wants no more presets.
        if (! receiver->begin_preset (receiver, preset.name.toRawUTF8(), preset.key.toRawUTF8()))
            break;

        receiver->add_plugin_id (receiver, &plugin);
        receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        receiver->add_creator (receiver, JucePlugin_Manufacturer);
        receiver->set_description (receiver, preset.description.toRawUTF8());
    }

    // True even when the receiver stopped early or some files failed, since the readable presets
    // were still listed.
    return true;
}

const void* getProviderExtension (const clap_preset_discovery_provider*, const char*)
{
    return nullptr;
}

//==============================================================================
uint32_t countProviders (const clap_preset_discovery_factory*)
{
    // Exactly one provider, at index 0; any other index has no descriptor.
    return 1;
}

const clap_preset_discovery_provider_descriptor* getProviderDescriptor (const clap_preset_discovery_factory*, uint32_t index)
{
    return index == 0 ? &providerDescriptor : nullptr;
}

const clap_preset_discovery_provider* createProvider (const clap_preset_discovery_factory*,
                                                      const clap_preset_discovery_indexer* indexer,
                                                      const char* providerId)
{
    // Requests without an indexer, or for another provider's id, make nothing.
    if (indexer == nullptr || providerId == nullptr || std::strcmp (providerId, providerDescriptor.id) != 0)
        return nullptr;

    // The Provider stays allocated until the host calls destroy, which reaches destroyProvider.
    auto* made = new Provider {};
    made->provider = { &providerDescriptor, made, &initProvider, &destroyProvider, &getMetadata, &getProviderExtension };
    made->indexer = indexer;
    return &made->provider;
}

const clap_preset_discovery_factory factory { &countProviders, &getProviderDescriptor, &createProvider };
} // namespace

const clap_preset_discovery_factory* ClapPresetDiscovery::getFactory (const char* factoryId) noexcept
{
    // Either the current preset-discovery factory ID or its compat ID gets the same static
    // factory; any other ID gets null.
    if (factoryId != nullptr && (std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 || std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0))
        return &factory;

    return nullptr;
}
