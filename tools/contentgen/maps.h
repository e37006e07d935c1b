#pragma once
// The 17 built-in maps: their layouts (the counts their tables must have are in
// content/builtin_maps.h).

#include <memory>
#include <vector>

#include "bsp_build.h"
#include "content/builtin_maps.h"
#include "layout.h"

namespace gen {

using MapEntry = drov::BuiltInMap;

struct MapDesign {
    MapEntry entry;
    std::unique_ptr<MapPlan> plan;
    BuildSpec spec;
};

// Lays out every map (in table order; a later stage copies its arrival area from the
// map before it).
std::vector<MapDesign> design_maps();

}  // namespace gen
