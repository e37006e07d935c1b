#pragma once
// Leaf-to-leaf visibility of a built map, found exactly over the cells of its layout,
// and the leaves' light colours.

#include <cstdint>
#include <vector>

#include "bsp_build.h"
#include "collision.h"

namespace gen {

// Which cells of the natural tree (BuiltMap::origins) see each other: row-major,
// cells x cells, 1 where some segment from a point of one cell to a point of the
// other may run through open space, 1 on the diagonal.
//
// It never misses a segment that the runtime's trace calls clear. The trace lets a
// segment pass up to its band (0.01) plus rounding behind any plane, so open space is
// taken as the layout's cells grown by a margin well beyond that (a little sideways
// and up, more down past floors, which ramps tilt), and the search over that space
// only ever errs toward visible: where it cannot decide, the pair is visible. Cells
// that touch, at an edge or a corner, see each other.
std::vector<std::uint8_t> cell_visibility(const std::vector<CellInfo>& cells);

// The LeafVisibility bytes: two leaves see each other when the cells of the natural
// tree they were cut from do (cell_visibility), so leaves of one cell always do.
std::vector<std::uint8_t> compute_visibility(const BuiltMap& built);

std::vector<drov::BspLeaf> compute_lights(const MapPlan& plan, const BuiltMap& built);

}  // namespace gen
