// The CLAP plug-in's preset-discovery factory, through which hosts list the factory presets
// without creating the plug-in.

#pragma once

#include <clap/factory/preset-discovery.h>

/**
    The CLAP plug-in's preset-discovery factory, through which hosts index its presets without
    creating the plug-in. It has one provider, which declares the factory presets the plug-in
    carries inside itself (ClapFactoryPresets) as one location of the kind "plug-in" (no file
    or folder) holding factory content, and lists each preset with its name, description,
    creator, the plug-in it belongs to and its key. A host loads a listed preset by that key
    through the plug-in's preset-load extension (ClapProductCapabilities).
*/
class ClapPresetDiscovery final
{
public:
    /** The factory for the factory id CLAP_PRESET_DISCOVERY_FACTORY_ID (or the id of its
        draft, which hosts of CLAP 1.1 ask for), null for any other id.
    */
    static const clap_preset_discovery_factory* getFactory (const char* factoryId) noexcept;

    /** The provider's id: the plug-in's CLAP id with ".factory-presets". */
    static const char* const providerId;

    /** The name hosts show for the location of the factory presets. */
    static constexpr const char* locationName = "Factory presets";
};
