#pragma once
// The 17 built-in maps: their layouts and the counts their tables must have.

#include <memory>
#include <vector>

#include "bsp_build.h"
#include "layout.h"

namespace gen {

struct MapEntry {
    int id;
    int level, stage;
    int nodes, leaves, vis_bytes;
    int start[3], exit[3];
    bool large;
};

const std::vector<MapEntry>& map_table();

struct MapDesign {
    MapEntry entry;
    std::unique_ptr<MapPlan> plan;
    BuildSpec spec;
};

// Lays out every map (in table order; a later stage copies its arrival area from the
// map before it).
std::vector<MapDesign> design_maps();

}  // namespace gen
