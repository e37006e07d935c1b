#pragma once
// Leaf-to-leaf visibility of a built map, found with the runtime's own segment trace
// between sample points of the map's cells, and the leaves' light colours.

#include <cstdint>
#include <vector>

#include "bsp_build.h"
#include "collision.h"

namespace gen {

// The LeafVisibility bytes: leaves of one cell see each other; leaves of two cells
// do when some sampled segment between the cells runs through open space.
std::vector<std::uint8_t> compute_visibility(const MapPlan& plan, const BuiltMap& built,
                                             drov::StageMap& map);

std::vector<drov::BspLeaf> compute_lights(const MapPlan& plan, const BuiltMap& built);

}  // namespace gen
