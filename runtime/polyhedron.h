#pragma once
// The exact box test's pieces, open to the tests: convex polyhedra as polygon lists,
// their split by a plane, and their classification against the BSP. The game calls
// only box_is_free / box_is_free_offset (collision.h).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "collision.h"

namespace drov {

struct World;

struct Vec3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    bool operator==(const Vec3d&) const = default;
};

// Convex polygons, each a list of vertices in cyclic order, relative to a reference
// point.
struct Polyhedron {
    std::vector<std::vector<Vec3d>> polygons;

    bool operator==(const Polyhedron&) const = default;
};

// The player's box for the given lifts: 8 corners, 6 faces.
Polyhedron box_polyhedron(const World& world, double bottom_lift, double top_lift);

// The part of `p` in front of the plane (keep_front) or behind it, closed by a cap.
Polyhedron split_polyhedron(const Polyhedron& p, const double normal[3], double offset,
                            bool keep_front);

// True when `p`, placed at `reference`, touches solid below `node`. `counter` counts
// the nodes visited, shared by all steps of one classification.
bool classify_polyhedron(const StageMap& map, std::int32_t node, const Polyhedron& p,
                         const double reference[3], int depth, std::int64_t& counter);

// Room the box test keeps on the call stack for its pieces; pieces that do not fit go
// to the heap instead, with the same results.
inline constexpr std::size_t kBoxScratchVertices = 2048;
inline constexpr std::size_t kBoxScratchPolygons = 512;
inline constexpr std::size_t kBoxScratchCapPoints = 512;

struct BoxScratchUse {
    std::size_t peak_vertices = 0;
    std::size_t peak_polygons = 0;
    std::size_t heap_pieces = 0;  // pieces that did not fit on the stack
};

// box_is_free_offset's classification (without its finiteness check) with the stack
// room limited to `vertex_room` vertices (at most kBoxScratchVertices) and `polygon_room`
// polygons, reporting how much of it was used. True when the box touches solid.
bool box_touches_solid(const World& world, const double position[3], double bottom_lift,
                       double top_lift, std::size_t vertex_room, std::size_t polygon_room,
                       BoxScratchUse* use);

}  // namespace drov
