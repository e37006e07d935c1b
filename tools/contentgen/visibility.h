#pragma once
// Leaf-to-leaf visibility of a built map, found with the runtime's own segment trace
// between sample points of the map's cells, and the leaves' light colours.

#include <cstdint>
#include <vector>

#include "bsp_build.h"
#include "collision.h"

namespace gen {

// The LeafVisibility bytes. Two leaves see each other when they were cut from one
// cell of the natural tree, when some segment between nine sample points of their two
// natural cells runs through open space, or when the segment from the centre of the
// lower-numbered leaf to the centre of the other does (trace_segment in that
// direction). A clear bit thus promises that none of those segments is open; it
// promises nothing about other points of the two leaves.
//
// The centre of a leaf: x and z the middle of its box, y halfway between its ceiling
// and its floor plane there (leaf_centre_height).
std::vector<std::uint8_t> compute_visibility(const MapPlan& plan, const BuiltMap& built,
                                             drov::StageMap& map);

// Height of a leaf's centre at (x, z): the floor from the stored floats of the floor
// plane, -((n.x x + n.z z) + offset) / n.y in double precision, then the middle
// between it and the ceiling, rounded to float.
float leaf_centre_height(const LeafInfo& leaf, double x, double z);

std::vector<drov::BspLeaf> compute_lights(const MapPlan& plan, const BuiltMap& built);

}  // namespace gen
