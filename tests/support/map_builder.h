#pragma once
// Small hand-built maps for the geometry tests and benchmarks.
//
// A map is described as a tree: a split by a plane with a front and a back part, an
// open leaf, or solid. Planes face the open side: a point whose distance is below 0
// lies behind. build_map lays the tree out in pre-order as the runtime expects.

#include <cstdint>
#include <memory>
#include <vector>

#include "collision.h"

namespace drov::test {

struct Plane {
    float nx = 0.0f;
    float ny = 0.0f;
    float nz = 0.0f;
    float offset = 0.0f;
};

// Axis planes, each with its open side named: open above y, below y, and so on.
Plane above_y(float y);
Plane below_y(float y);
Plane above_x(float x);  // x >= value in front
Plane below_x(float x);  // x <= value in front
Plane above_z(float z);
Plane below_z(float z);

struct Tree {
    enum class Kind { leaf, solid, split } kind = Kind::solid;
    Plane plane;
    std::shared_ptr<const Tree> front;
    std::shared_ptr<const Tree> back;
    BspLeaf light;

    static Tree open(BspLeaf light = {});
    static Tree solid();
    // front must be a leaf or a split, back solid or a split.
    static Tree split(Plane plane, Tree front, Tree back);
    // A convex open cell: every plane's back is solid, the last plane's front the leaf.
    static Tree cell(const std::vector<Plane>& planes, BspLeaf light = {});
    // An axis-aligned open box, bounded on all six sides.
    static Tree box(float x0, float y0, float z0, float x1, float y1, float z1, BspLeaf light = {});
};

// Nodes, leaves (numbered in pre-order), zeroed visibility bytes of the right size,
// and the given start and exit points.
StageMap build_map(const Tree& root, std::int32_t start_x = 0, std::int32_t start_y = 10,
                   std::int32_t start_z = 0);

// One room: open for -1000 < x, z < 1000 and 0 < y < 500. One leaf.
StageMap room_map();

// The room cut by a full-height wall for -16 < x < 16. Leaf 0 is the part with
// x <= -16, leaf 1 the part with x >= 16.
StageMap wall_map();

// The room with its floor raised to 24 for x >= 0 (leaf 0); the lower part is leaf 1.
StageMap step_map();

// The room with a floating slab, solid for -200 < x, z < 200 and 100 < y < 108.
// Leaf 0 lies above the slab (y >= 108), leaf 1 below it (y <= 100); leaves 2 to 5
// lie beside it.
StageMap slab_map();

// A square hall 256 * n units wide and 400 high with a pillar of 64 * 64 units in the
// middle of each of its n * n cells, split down to the cells by halves.
StageMap pillar_map(int n);

}  // namespace drov::test
