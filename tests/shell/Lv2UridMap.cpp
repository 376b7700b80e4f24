/*
 * Numbers each URI by its one-based place in a growing list, appending unknown ones.
 */
#include "shell/Lv2UridMap.h"

namespace veltrane::test
{

LV2_URID Lv2UridMap::map (const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i + 1;

    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

} // namespace veltrane::test
