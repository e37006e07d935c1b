#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "collision.h"
#include "support/map_builder.h"

namespace drov {
namespace {

using test::Plane;
using test::Tree;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Plane4 = std::array<float, 4>;

Plane4 plane_of(const float p[4]) { return {p[0], p[1], p[2], p[3]}; }
Plane4 plane_of(const Plane& p) { return {p.nx, p.ny, p.nz, p.offset}; }
Plane4 flipped(const Plane& p) { return {-p.nx, -p.ny, -p.nz, -p.offset}; }
const Plane4 kZero = {0.0f, 0.0f, 0.0f, 0.0f};

// A root plane whose side is decided by float rounding: with the distance summed as
// ((nx x + ny y) + nz z) + offset in single precision the point below lies exactly on
// the plane, while double precision or another order of the sum puts it behind.
const Plane kTiltedPlane = {0.6f, 0.8f, 0.0f, 1000.25f};
constexpr float kOnTiltedX = -1623.5f;
constexpr float kOnTiltedY = -0x1.057ffcp+5f;

StageMap tilted_map() {
    return test::build_map(Tree::split(kTiltedPlane, Tree::open(), Tree::solid()));
}

struct LocateCase {
    std::string name;
    StageMap map;
    float x, y, z;
    std::int32_t leaf;
};

TEST(LocateLeaf, FindsTheLeafOrSolid) {
    const LocateCase cases[] = {
        {"room centre", test::room_map(), 0, 100, 0, 0},
        {"on the room's floor plane", test::room_map(), 0, 0, 0, 0},
        {"just under the floor", test::room_map(), 0, -0.001f, 0, -1},
        {"outside the room", test::room_map(), 1500, 100, 0, -1},
        {"left of the wall", test::wall_map(), -500, 100, 0, 0},
        {"right of the wall", test::wall_map(), 500, 100, 0, 1},
        {"inside the wall", test::wall_map(), 0, 100, 0, -1},
        {"on the wall's left face", test::wall_map(), -16, 100, 0, 0},
        {"on the wall's right face", test::wall_map(), 16, 100, 0, 1},
        {"on the step's riser plane", test::step_map(), 0, 30, 0, 0},
        {"inside the step", test::step_map(), 10, 10, 0, -1},
        {"below the step", test::step_map(), -10, 10, 0, 1},
        {"above the slab", test::slab_map(), 0, 108, 0, 0},
        {"inside the slab", test::slab_map(), 0, 104, 0, -1},
        {"below the slab", test::slab_map(), 0, 100, 0, 1},
        {"beside the slab", test::slab_map(), 300, 104, 0, 3},
        {"float sum of the side test is exactly 0", tilted_map(), kOnTiltedX, kOnTiltedY, 0, 0},
        {"a little behind that", tilted_map(), kOnTiltedX, kOnTiltedY - 0.001f, 0, -1},
        {"not a number in the wall map", test::wall_map(), kNaN, 100, 0, 0},
        {"not a number in the slab map", test::slab_map(), 0, kNaN, kNaN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(locate_leaf(c.map, c.x, c.y, c.z), c.leaf) << c.name;
    }
}

TEST(LocateLeaf, TheFloatOrderOfTheSideTestDecides) {
    // The same point measured in double precision would lie behind.
    const double d =
        0.6f * static_cast<double>(kOnTiltedX) + 0.8f * static_cast<double>(kOnTiltedY) + 1000.25;
    EXPECT_LT(d, 0.0);
    EXPECT_EQ(locate_leaf(tilted_map(), kOnTiltedX, kOnTiltedY, 0), 0);
}

// A chain of `length` nodes whose planes every point lies in front of; the last one's
// front is leaf 0 unless `ends_in_leaf` is false.
StageMap front_chain(std::size_t length, bool ends_in_leaf = true) {
    StageMap map;
    map.nodes.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
        BspNode& n = map.nodes[i];
        n.normal[1] = 1.0f;
        n.offset = 1.0e6f;
        n.front = static_cast<std::int32_t>(i + 1);
        n.back = -1;
    }
    if (ends_in_leaf) {
        map.nodes.back().front_is_leaf = 1;
        map.nodes.back().front = 0;
    }
    map.leaves.resize(1);
    map.leaf_count = 1;
    return map;
}

TEST(LocateLeaf, GivesSolidWhenTheDescentRunsOut) {
    EXPECT_EQ(locate_leaf(front_chain(100), 0, 0, 0), 0);
    EXPECT_EQ(locate_leaf(front_chain(101), 0, 0, 0), -1);
    // A chain that leads out of the table, and an empty table.
    EXPECT_EQ(locate_leaf(front_chain(5, false), 0, 0, 0), -1);
    EXPECT_EQ(locate_leaf(StageMap{}, 0, 0, 0), -1);
}

struct TraceCase {
    std::string name;
    StageMap map;
    std::array<float, 3> a, b;
    bool clear;
    Plane4 hit;                  // recursive form
    Plane4 cross;                // recursive form: the innermost split still open when it blocked
    Plane4 hit_stack;            // stack form on the same map
    bool stack_differs = false;  // the stack form, having no band, gives the other answer
};

std::vector<TraceCase> trace_cases() {
    const Plane floor = test::above_y(0);
    const Plane wall_left = test::below_x(-16);
    const Plane wall_right = test::above_x(16);
    const Plane riser = test::above_x(0);
    const Plane slab_top = test::above_y(108);
    const Plane slab_bottom = test::below_y(100);
    // The band's edge is the single-precision -0.01f, a little nearer the plane than
    // the double -0.01: a point at distance -0.01f lies in the band, not in front.
    constexpr float kBandEdge = -0.01f;
    // clang-format off
    return {
        {"within one leaf", test::room_map(), {-500, 100, -500}, {500, 300, 700}, true, kZero, kZero,
         kZero},
        {"across the wall map's left cell", test::wall_map(), {-900, 10, 0}, {-16, 490, 900}, true,
         kZero, kZero, kZero},
        {"zero length in solid", test::room_map(), {0, -50, 0}, {0, -50, 0}, false, kZero, kZero,
         kZero},
        {"down through the floor", test::room_map(), {0, 100, 0}, {0, -100, 0}, false,
         plane_of(floor), kZero, plane_of(floor)},
        {"into the wall from the left", test::wall_map(), {-500, 100, 0}, {0, 100, 0}, false,
         plane_of(wall_left), plane_of(wall_left), plane_of(wall_left)},
        {"into the wall from the right", test::wall_map(), {500, 100, 0}, {0, 100, 0}, false,
         plane_of(wall_right), kZero, plane_of(wall_right)},
        // The recursive form names the node whose solid back the rest straddles; the
        // split at the wall's left face stays in cross_plane.
        {"through the wall", test::wall_map(), {-500, 100, 0}, {500, 100, 0}, false,
         plane_of(wall_right), plane_of(wall_left), plane_of(wall_left)},
        // The recursive form reports the split it made before the rest lay in solid;
        // the stack form turns it toward where the segment came from.
        {"into the step from below", test::step_map(), {-500, 10, 0}, {500, 10, 0}, false,
         plane_of(riser), plane_of(riser), flipped(riser)},
        {"out of the wall", test::wall_map(), {0, 100, 0}, {-500, 100, 0}, false,
         plane_of(wall_left), plane_of(wall_left), kZero},
        {"up into the slab", test::slab_map(), {0, 50, 0}, {0, 104, 0}, false,
         plane_of(slab_bottom), plane_of(slab_bottom), plane_of(slab_bottom)},
        {"down into the slab", test::slab_map(), {0, 300, 0}, {0, 104, 0}, false,
         plane_of(slab_top), plane_of(slab_top), plane_of(slab_top)},
        {"past the slab's side", test::slab_map(), {300, 50, 0}, {300, 300, 0}, true, kZero, kZero,
         kZero},
        {"0.005 behind the floor, parallel", test::room_map(), {-500, -0.005f, 0}, {500, -0.005f, 0},
         true, kZero, kZero, kZero, true},
        {"0.02 behind the floor, parallel", test::room_map(), {-500, -0.02f, 0}, {500, -0.02f, 0},
         false, kZero, kZero, kZero},
        {"down to the band's edge", test::room_map(), {0, 100, 0}, {0, kBandEdge, 0}, false,
         plane_of(floor), kZero, plane_of(floor)},
        {"on the band's edge, parallel", test::room_map(), {-500, kBandEdge, 0}, {500, kBandEdge, 0},
         false, plane_of(floor), kZero, kZero},
        {"from the band into the floor", test::room_map(), {0, -0.005f, 0}, {0, -50, 0}, false,
         plane_of(floor), kZero, kZero},
        {"not a number", test::room_map(), {kNaN, 100, 0}, {0, 100, 0}, false, plane_of(floor),
         kZero, kZero},
    };
    // clang-format on
}

TEST(TraceSegment, ClearOrBlockedWithThePlane) {
    for (auto c : trace_cases()) {
        c.map.hit_plane[0] = 7.0f;  // stale values must not survive
        c.map.cross_plane[3] = 7.0f;
        const bool clear = trace_segment(c.map, c.a.data(), c.b.data());
        EXPECT_EQ(clear, c.clear) << c.name;
        EXPECT_EQ(plane_of(c.map.hit_plane), c.hit) << c.name;
        EXPECT_EQ(plane_of(c.map.cross_plane), clear ? kZero : c.cross) << c.name;
    }
}

TEST(TraceSegmentStack, ClearOrBlockedWithThePlaneTurnedTowardTheStart) {
    for (auto c : trace_cases()) {
        c.map.hit_plane[0] = 7.0f;
        c.map.cross_plane[3] = 7.0f;
        const double a[3] = {c.a[0], c.a[1], c.a[2]};
        const double b[3] = {c.b[0], c.b[1], c.b[2]};
        const bool clear = trace_segment_stack(c.map, a, b);
        EXPECT_EQ(clear, c.clear != c.stack_differs) << c.name;
        EXPECT_EQ(plane_of(c.map.hit_plane), c.hit_stack) << c.name;
        EXPECT_EQ(plane_of(c.map.cross_plane), clear ? kZero : c.hit_stack) << c.name;
    }
}

TEST(TraceSegment, CrossingPointInSinglePrecision) {
    // Open everywhere for x < 0, above the floor y = 0 for x >= 0. The segment crosses
    // x = 0 just under the floor; the part beyond starts there.
    StageMap map = test::build_map(Tree::split(test::above_x(0), Tree::cell({test::above_y(0)}),
                                               Tree::cell({test::above_y(-1.0e6f)})));
    const float a[3] = {-646.75f, -1269.296875f, 0.0f};
    const float b[3] = {160.0f, 314.0f, 0.0f};
    // In single precision the crossing lies at y = -0.010009765625, past the band; in
    // double precision it would lie at about -0.00992, inside it, and the trace would
    // be clear.
    const double t = -static_cast<double>(a[0]) / (static_cast<double>(b[0]) - a[0]);
    const double y = a[1] + t * (static_cast<double>(b[1]) - a[1]);
    ASSERT_GT(static_cast<float>(y), -0.01f);
    EXPECT_FALSE(trace_segment(map, a, b));
    EXPECT_EQ(plane_of(map.hit_plane), plane_of(test::above_y(0)));
    EXPECT_EQ(plane_of(map.cross_plane), plane_of(test::above_x(0)));
}

TEST(TraceSegment, AnEndOnTheBandsEdgeKeepsThePartsOnTheirSides) {
    // Open for 0 <= x <= 100 in front of x = 0 and for -100 <= x < 0 behind it; solid
    // beyond. A point at x = -0.01f lies exactly on the band's edge of x = 0.
    const Plane root = test::above_x(0);
    const Plane far_front = test::below_x(100);
    const Plane far_back = test::above_x(-100);
    StageMap map =
        test::build_map(Tree::split(root, Tree::cell({far_front}), Tree::cell({far_back})));
    constexpr float kEdge = -0.01f;
    struct Case {
        std::string name;
        std::array<float, 3> a, b;
        bool clear;
        Plane4 hit;
    };
    // clang-format off
    const Case cases[] = {
        {"from the edge out to the front", {kEdge, 100, 0}, {50, 100, 0}, true, kZero},
        {"from the front in to the edge", {50, 100, 0}, {kEdge, 100, 0}, true, kZero},
        {"from the edge a little way behind", {kEdge, 100, 0}, {-50, 100, 0}, true, kZero},
        {"from the edge into the solid behind", {kEdge, 100, 0}, {-500, 100, 0}, false,
         plane_of(far_back)},
        {"from the solid in front to the edge", {500, 100, 0}, {kEdge, 100, 0}, false,
         plane_of(far_front)},
        {"from the solid behind to the edge", {-500, 100, 0}, {kEdge, 100, 0}, false,
         plane_of(far_back)},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(trace_segment(map, c.a.data(), c.b.data()), c.clear) << c.name;
        EXPECT_EQ(plane_of(map.hit_plane), c.hit) << c.name;
    }
}

TEST(TraceSegment, HandsOverToTheStackFormOnLargeMaps) {
    StageMap map = test::step_map();
    map.large_map = 1;
    const float a[3] = {-500, 10, 0};
    const float b[3] = {500, 10, 0};
    EXPECT_FALSE(trace_segment(map, a, b));
    EXPECT_EQ(plane_of(map.hit_plane), flipped(test::above_x(0)));

    // 0.005 units behind the floor is behind there: no band.
    StageMap room = test::room_map();
    room.large_map = 1;
    const float c[3] = {-500, -0.005f, 0};
    const float d[3] = {500, -0.005f, 0};
    EXPECT_FALSE(trace_segment(room, c, d));
}

TEST(TraceSegment, BlocksOutsideTheNodeTable) {
    StageMap broken = front_chain(5, false);
    const float a[3] = {0, 0, 0};
    const float b[3] = {10, 0, 0};
    EXPECT_FALSE(trace_segment(broken, a, b));
    StageMap empty;
    EXPECT_FALSE(trace_segment(empty, a, b));
    const double da[3] = {0, 0, 0};
    const double db[3] = {10, 0, 0};
    EXPECT_FALSE(trace_segment_stack(broken, da, db));
    EXPECT_FALSE(trace_segment_stack(empty, da, db));
}

TEST(TraceSegment, EndsOnACyclicTable) {
    StageMap map = test::room_map();
    map.nodes[3].front = 1;  // the chain loops back
    const float a[3] = {0, 100, 0};
    const float b[3] = {10, 100, 0};
    EXPECT_FALSE(trace_segment(map, a, b));
}

// `crossings` nodes whose planes x = 995 - 5 i all cut the segment from x = 0 to x =
// 1000, each nearer part going on to the next node; every farther part ends in a
// shared open node at the end of the table.
StageMap nested_crossings(int crossings) {
    StageMap map;
    const auto open_node = static_cast<std::int32_t>(crossings + 1);
    for (int i = 0; i < crossings; ++i) {
        BspNode n;
        n.normal[0] = -1.0f;
        n.offset = 995.0f - 5.0f * static_cast<float>(i);
        n.front = i + 1;
        n.back = open_node;
        map.nodes.push_back(n);
    }
    BspNode last;  // the nearest part
    last.normal[1] = 1.0f;
    last.offset = 1.0e6f;
    last.front_is_leaf = 1;
    last.back = -1;
    map.nodes.push_back(last);
    map.nodes.push_back(last);  // the shared open node
    map.leaves.resize(1);
    map.leaf_count = 1;
    map.large_map = 1;
    return map;
}

TEST(TraceSegmentStack, HoldsAtMost128Entries) {
    const double a[3] = {0, 0, 0};
    const double b[3] = {1000, 0, 0};
    StageMap fits = nested_crossings(127);
    EXPECT_TRUE(trace_segment_stack(fits, a, b));
    StageMap too_deep = nested_crossings(128);
    EXPECT_FALSE(trace_segment_stack(too_deep, a, b));
    EXPECT_EQ(plane_of(too_deep.hit_plane), kZero);
}

TEST(TraceSegmentStack, VisitsAtMost100000Nodes) {
    const double a[3] = {0, 0, 0};
    const double b[3] = {10, 0, 0};
    StageMap fits = front_chain(100000);
    EXPECT_TRUE(trace_segment_stack(fits, a, b));
    StageMap too_long = front_chain(100001);
    EXPECT_FALSE(trace_segment_stack(too_long, a, b));
    EXPECT_EQ(plane_of(too_long.hit_plane), kZero);
}

TEST(TraceSegmentStack, ACrossingIsHeldWithinThePartItCuts) {
    // Three planes through the origin whose back sides share no point: the map has no
    // solid. Each segment runs from v to -8 v through the origin, where all three
    // crossings lie at t = 1/9; in double precision they come out a unit in the last
    // place apart, one of them outside the part it cuts. Held at that part's end the
    // trace stays clear.
    struct Case {
        std::string name;
        Plane planes[3];
        std::array<double, 3> v;
    };
    // clang-format off
    const Case cases[] = {
        {"a crossing before the part's start", {{0.6f, 0.8f, 0, 0}, {0, 0, 1, 0}, {-0.6f, -0.8f, 0, 0}},
         {0x1.a7030ep+9, 0x1.cf5d7ap+6, 0x1.7107dep+8}},
        {"a crossing after the part's end", {{-1, 0, 0, 0}, {-0.6f, -0.8f, 0, 0}, {1, 0, 0, 0}},
         {0x1.a88b9cp+9, 0x1.047612p+5, 0x1.a82822p+8}},
    };
    // clang-format on
    for (const auto& c : cases) {
        StageMap map = test::build_map(
            Tree::split(c.planes[0], Tree::open(),
                        Tree::split(c.planes[1], Tree::open(),
                                    Tree::split(c.planes[2], Tree::open(), Tree::solid()))));
        const double b[3] = {-8 * c.v[0], -8 * c.v[1], -8 * c.v[2]};
        EXPECT_TRUE(trace_segment_stack(map, c.v.data(), b)) << c.name;
        EXPECT_EQ(plane_of(map.hit_plane), kZero) << c.name;
    }
}

StageMap leaves_with_bits(std::int32_t n) {
    StageMap map;
    map.leaf_count = n;
    map.visibility.assign(static_cast<std::size_t>(visibility_byte_count(n)), 0);
    return map;
}

void set_bit(StageMap& map, std::int64_t k) {
    map.visibility[static_cast<std::size_t>(k / 8)] |= static_cast<std::uint8_t>(1u << (k % 8));
}

TEST(LeafPairVisible, ReadsTheBitOfEachPair) {
    constexpr std::int32_t n = 11;
    // Pair bits run row by row through the strict upper triangle.
    std::int64_t k = 0;
    for (std::int32_t lo = 0; lo < n; ++lo) {
        for (std::int32_t hi = lo + 1; hi < n; ++hi, ++k) {
            ASSERT_EQ(leaf_pair_bit(n, lo, hi), k) << lo << " " << hi;
            StageMap map = leaves_with_bits(n);
            set_bit(map, k);
            EXPECT_TRUE(leaf_pair_visible(map, lo, hi));
            EXPECT_TRUE(leaf_pair_visible(map, hi, lo));
            for (std::int32_t a = 0; a < n; ++a) {
                for (std::int32_t b = 0; b < n; ++b) {
                    if (a == b || (a == lo && b == hi) || (a == hi && b == lo)) continue;
                    ASSERT_FALSE(leaf_pair_visible(map, a, b)) << a << " " << b;
                }
            }
        }
    }
    EXPECT_EQ(k * 2, static_cast<std::int64_t>(n) * (n - 1));
}

TEST(LeafPairVisible, KnownBitPositions) {
    constexpr std::int32_t n = 9;
    StageMap map = leaves_with_bits(n);
    map.visibility[0] = 0x01;  // bit 0: leaves 0 and 1
    EXPECT_TRUE(leaf_pair_visible(map, 0, 1));
    EXPECT_FALSE(leaf_pair_visible(map, 1, 2));
    map.visibility[0] = 0;
    map.visibility[(n - 1) / 8] = static_cast<std::uint8_t>(1u << ((n - 1) % 8));  // leaves 1, 2
    EXPECT_TRUE(leaf_pair_visible(map, 2, 1));
    EXPECT_FALSE(leaf_pair_visible(map, 0, 1));
}

TEST(LeafPairVisible, TrueWhereNoBitApplies) {
    StageMap map = leaves_with_bits(9);  // every bit clear
    EXPECT_TRUE(leaf_pair_visible(map, -1, 5));
    EXPECT_TRUE(leaf_pair_visible(map, 5, -1));
    EXPECT_TRUE(leaf_pair_visible(map, 7, 7));
    EXPECT_TRUE(leaf_pair_visible(map, 9, 2));
    EXPECT_TRUE(leaf_pair_visible(map, 2, 9));
    EXPECT_FALSE(leaf_pair_visible(map, 2, 8));
    StageMap large = leaves_with_bits(9);
    large.visibility.clear();
    large.large_map = 1;
    EXPECT_TRUE(leaf_pair_visible(large, 2, 8));
    StageMap short_bits = leaves_with_bits(9);
    short_bits.visibility.resize(2);  // bits of the last pairs missing
    EXPECT_TRUE(leaf_pair_visible(short_bits, 7, 8));
    EXPECT_FALSE(leaf_pair_visible(short_bits, 0, 1));
}

TEST(VisibilityByteCount, RoundsUp) {
    EXPECT_EQ(visibility_byte_count(0), 0);
    EXPECT_EQ(visibility_byte_count(1), 0);
    EXPECT_EQ(visibility_byte_count(2), 1);
    EXPECT_EQ(visibility_byte_count(877), 48016);
    EXPECT_EQ(visibility_byte_count(2300), 330482);
}

}  // namespace
}  // namespace drov
