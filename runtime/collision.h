#pragma once
// Map geometry of the current stage and the queries on it: BSP leaf lookup, segment
// traces, leaf-to-leaf visibility, segment clearance against entity boxes, and the
// exact player box test with unsticking.
//
// A point p lies behind a plane (normal n, offset c) when n.p + c < 0 and in front
// otherwise; solid lies behind.

#include <cstdint>
#include <span>
#include <vector>

#include "entities.h"

namespace drov {

struct World;

struct BspNode {
    std::int32_t front_is_leaf = 0;  // 1: `front` is a leaf index
    std::int32_t front = 0;          // node index, or leaf index when front_is_leaf
    std::int32_t back = 0;           // node index, or -1 = solid
    float normal[3] = {};
    float offset = 0.0f;

    bool operator==(const BspNode&) const = default;
};

struct BspLeaf {
    std::uint8_t light[3] = {};  // red, green, blue

    bool operator==(const BspLeaf&) const = default;
};

// One bit per unordered pair of distinct leaves (see leaf_pair_bit); a set bit means
// the two leaves see each other.
using LeafVisibility = std::vector<std::uint8_t>;

// What the queries derive from one node when the map is loaded (see
// collision_bounds.cpp): a box holding every solid cell below the node, each cell
// widened a little across its planes (empty, lo above hi, when no solid lies below),
// and the plane in the form the traces use.
struct alignas(16) NodeData {
    float solid_lo[4] = {};  // x, y, z, and 0 (a lane for vector compares)
    float solid_hi[4] = {};
    // A plane whose normal is +-1 on one axis and zero on the others: the axis (0 to
    // 2) and the sign; 3 for any other plane.
    std::int32_t axis = 3;
    float sign = 0.0f;
    float offset = 0.0f;
    std::int32_t front_code = 0;  // the front child, -2 for a leaf
    std::int32_t back = 0;

    bool operator==(const NodeData&) const = default;
};

struct StageMap {
    float hit_plane[4] = {};     // plane that blocked the last trace; zero after a clear one
    float cross_plane[4] = {};   // scratch of the traces
    std::vector<BspNode> nodes;  // pre-order, node 0 is the root
    std::vector<BspLeaf> leaves;
    LeafVisibility visibility;  // empty on the large maps
    std::int32_t leaf_count = 0;
    std::uint8_t large_map = 0;
    std::int32_t player_leaf = -1;
    std::int32_t start_point[3] = {};
    std::int32_t exit_point[3] = {};
    // Derived from `nodes` by derive_node_data, which load_map calls: one entry per
    // node, or none (the queries then go without). Not part of any snapshot. Whoever
    // changes `nodes` derives them anew.
    std::vector<NodeData> node_data;

    bool operator==(const StageMap&) const = default;
};

// Fills map.node_data for the current nodes, or empties it when the table is not a
// tree that it can serve (too deep, too large, shared or backward children, planes
// outside the admitted range).
void derive_node_data(StageMap& map);

// The largest segment coordinate and plane offset the bounds serve
// (collision_bounds.cpp gives the reason).
inline constexpr double kBoundsCoordinateLimit = 1e7;

// Whether a segment's coordinates are small enough for the bounds to serve its trace
// (finite and within kBoundsCoordinateLimit of the origin).
inline bool segment_admits_bounds(const double a[3], const double b[3]) {
    constexpr double kLimit = kBoundsCoordinateLimit;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        // Written so that a coordinate that is not a number is refused too.
        inside = inside && a[k] <= kLimit && a[k] >= -kLimit && b[k] <= kLimit && b[k] >= -kLimit;
    }
    return inside;
}

// --- BSP queries ---------------------------------------------------------------

// Leaf containing the point, or -1 in solid. A descent that passes 100 nodes without
// reaching a leaf or solid (impossible on a map within the depth limit), or that meets
// a node index outside the table, also answers -1: such a point is treated as solid.
std::int32_t locate_leaf(const StageMap& map, float x, float y, float z);
std::int32_t locate_leaf(std::span<const BspNode> nodes, float x, float y, float z);

// True when the segment a -> b runs through open space; hands over to the stack form
// on large maps. Leaves the blocking plane in map.hit_plane.
bool trace_segment(StageMap& map, const float a[3], const float b[3]);

// Double-precision iterative form used on the large maps.
bool trace_segment_stack(StageMap& map, const double a[3], const double b[3]);

// The way from the root to solid that a blocked double-precision trace took: the nodes
// it passed, the last one's back child being solid.
struct SolidRoute {
    static constexpr std::int32_t kCapacity = 128;
    std::int32_t length = 0;  // 0: no route
    std::int32_t node[kCapacity];
};

// trace_segment_stack that, when it is blocked by solid, also leaves the way there in
// `route` (length 0 when it is blocked for another reason or the way is too long).
bool trace_segment_stack_routed(StageMap& map, const double a[3], const double b[3],
                                SolidRoute& route);

// Whether some part of the segment a -> b follows `route` down to its solid: the parts
// cut from the segment node by node as trace_segment_stack cuts them. When it does,
// trace_segment_stack finds the segment blocked (it may meet solid sooner); when it
// does not, nothing follows. Reads the map only: the planes are left alone. Any route
// may be given, also one from another map; a route that the tree does not hold fails.
bool route_blocks(const StageMap& map, const double a[3], const double b[3],
                  const SolidRoute& route);

// Whether leaf b can be seen from leaf a (true for anything the bits do not cover).
bool leaf_pair_visible(const StageMap& map, std::int32_t a, std::int32_t b);

// Bit index of the leaf pair lo < hi among n leaves: row lo of the strict upper
// triangle, rows one after another. The bit lies in byte k / 8 at position k % 8.
constexpr std::int64_t leaf_pair_bit(std::int32_t n, std::int32_t lo, std::int32_t hi) {
    return static_cast<std::int64_t>(lo) * (2 * static_cast<std::int64_t>(n) - lo - 1) / 2 +
           (hi - lo - 1);
}

// Bytes of visibility bits for n leaves: ceil(n (n - 1) / 16).
constexpr std::int64_t visibility_byte_count(std::int32_t n) {
    const std::int64_t pairs_twice = static_cast<std::int64_t>(n) * (n - 1);
    return pairs_twice <= 0 ? 0 : (pairs_twice + 15) / 16;
}

// --- Segment clearance ---------------------------------------------------------

// Half sizes of the box around the map's start point that segment_clear may test.
inline constexpr std::int32_t kStartBoxHalfSize[3] = {300, 200, 300};

// Segment test against the map, the boxes of the current stage's obstacles and,
// with start_box, the box around the map's start point.
bool segment_clear(World& world, const float a[3], const float b[3], std::int32_t skip_entity,
                   bool start_box);

// The boxes of the current stage's obstacles that reach into a region, gathered once
// for a run of segment tests during which no entity changes (the player's push-out
// probes), in slot order.
struct ObstacleBoxes {
    float region_lo[3] = {};
    float region_hi[3] = {};
    int count = 0;
    std::int16_t slot[kEntitySlots];
    float lo[kEntitySlots][3];
    float hi[kEntitySlots][3];
};
void gather_obstacles(const World& world, const float region_lo[3], const float region_hi[3],
                      ObstacleBoxes& boxes);

// segment_clear with the same result and plane, testing only the gathered boxes when
// the segment stays within their region (and every slot, as segment_clear does, when
// it does not).
bool segment_clear(World& world, const float a[3], const float b[3], std::int32_t skip_entity,
                   bool start_box, const ObstacleBoxes& boxes);

// The slots of the entities that take part in the current stage, in slot order, for a
// run of tests during which neither the stage nor the slots in use change (an entity
// update): only they can be obstacles.
struct StageSlots {
    int count = 0;
    std::uint8_t slot[kEntitySlots];
};
void gather_stage_slots(const World& world, StageSlots& slots);

// The solid cell at the end of a route whose planes all lie on one axis each: a box,
// unbounded where no plane bounds it, shrunk on every side by a margin that the map's
// trace cannot err by (1e-3 for the stack trace; 0.5 for the single-precision trace,
// whose planes must also lie within 16384 of the origin). False for any other route.
bool solid_cell_box(const StageMap& map, const SolidRoute& route, double lo[3], double hi[3]);

// Whether some point of the segment a -> b lies inside such a box of the map. Then the
// part of the segment that holds the point follows the cell's route to solid however
// the trace cuts the segment, so trace_segment finds the segment blocked. False for a
// segment whose coordinates are too large for the margin to hold (see
// segment_admits_bounds; 8192 on the maps with the single-precision trace).
bool segment_enters_cell(const StageMap& map, const double a[3], const double b[3],
                         const double lo[3], const double hi[3]);

// trace_segment that, when solid blocks the segment, also leaves the way there in
// `route` (length 0 when it is blocked for another reason or the way is too long).
bool trace_segment_routed(StageMap& map, const float a[3], const float b[3], SolidRoute& route);

// Routes to solid of the latest blocked traces of a caller that casts many segments
// from one point, newest first (see segment_clear_routed), with their solid cells
// where those are boxes.
struct BlockingRoutes {
    static constexpr int kRoutes = 4;
    int count = 0;
    int order[kRoutes] = {};
    SolidRoute routes[kRoutes];
    bool boxed[kRoutes] = {};
    double cell_lo[kRoutes][3] = {};
    double cell_hi[kRoutes][3] = {};
    // The box tests of the segments the map lets through look at these slots only
    // when given, with the types' largest extents (obstacle_extent) found once.
    const StageSlots* stage_slots = nullptr;
    bool extent_known = false;
    float side = 0.0f;
    float up = 0.0f;
};

// segment_clear with the same result, for callers that read no plane after a blocked
// segment: on a large map a segment that enters the solid cell of one of `routes`, or
// follows a route to solid, is blocked without a trace, and the planes are then left
// as they were. A trace that solid blocks adds its route. Segments cast from one point
// in one direction tend to meet the same wall.
bool segment_clear_routed(World& world, const float a[3], const float b[3],
                          std::int32_t skip_entity, bool start_box, BlockingRoutes& routes);

// The largest extents of the entity types' boxes about their positions: across (x
// and z, either way) and up (y). Extents that are not numbers are passed over; the
// boxes of such types block nothing.
void obstacle_extent(const World& world, float& side, float& up);

// The box of an entity that is an obstacle of the current stage; false for one that
// is not (another stage's, a pick-up, a dead one of the vanishing kinds).
bool entity_box(const World& world, std::int32_t slot, float lo[3], float hi[3]);

// Slab test of one segment against one box; raises `farthest` and sets hit_plane
// when a face is crossed farther from a.
void segment_box_hit(World& world, const float a[3], const float b[3], const float box_min[3],
                     const float box_max[3], float& farthest);

// --- Player box test and unsticking --------------------------------------------

bool box_is_free(const World& world, const double position[3]);
bool box_is_free_offset(const World& world, const double position[3], double bottom_lift,
                        double top_lift);

// Level 9 only: moves a player whose box is in solid back into the open.
void unstick_player(World& world, const double free_position[3]);

}  // namespace drov
