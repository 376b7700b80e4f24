#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <string>
#include <vector>

namespace veltrane::test
{

/** A host's URID map and unmap, as the features LV2 plug-ins and UIs are given. */
class Lv2UridMap final
{
public:
    Lv2UridMap() = default;
    Lv2UridMap (const Lv2UridMap&) = delete;
    Lv2UridMap& operator= (const Lv2UridMap&) = delete;

    /** The number that stands for a URI, the same for the same URI every time. */
    LV2_URID map (const char* uri);

    LV2_URID_Map* getMap() noexcept { return &mapData; }
    LV2_URID_Unmap* getUnmap() noexcept { return &unmapData; }
    const LV2_Feature* getMapFeature() const noexcept { return &mapFeature; }
    const LV2_Feature* getUnmapFeature() const noexcept { return &unmapFeature; }

private:
    std::vector<std::string> uris;
    LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle self, const char* uri)
                           { return static_cast<Lv2UridMap*> (self)->map (uri); } };
    LV2_URID_Unmap unmapData { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) -> const char*
                               {
                                   const auto& known = static_cast<Lv2UridMap*> (self)->uris;
                                   return urid >= 1 && urid <= known.size() ? known[urid - 1].c_str() : nullptr;
                               } };
    LV2_Feature mapFeature { LV2_URID__map, &mapData };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmapData };
};

} // namespace veltrane::test
