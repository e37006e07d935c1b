#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "collision.h"
#include "polyhedron.h"
#include "support/map_builder.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

using test::Tree;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The box reaches 89.95 below the eye and 14.95 above it and to each side.
const double kBelow = 90.0 - 0.05;
const double kSide = 15.0 - 0.05;

std::unique_ptr<World> world_on(StageMap map) {
    auto w = test::make_world();
    w->map = std::move(map);
    return w;
}

// ---- Splitting ----------------------------------------------------------------

double distance(const Vec3d& v, const double n[3], double offset) {
    return ((v.x * n[0] + v.y * n[1]) + v.z * n[2]) + offset;
}

TEST(SplitPolyhedron, CutsTheBoxIntoTwoPartsClosedByTheSameCap) {
    auto w = test::make_world();
    const Polyhedron box = box_polyhedron(*w, 0.0, 0.0);
    ASSERT_EQ(box.polygons.size(), 6u);
    const double n[3] = {0.0, 1.0, 0.0};
    const double offset = 20.0;  // cuts at y = -20
    const Polyhedron front = split_polyhedron(box, n, offset, true);
    const Polyhedron back = split_polyhedron(box, n, offset, false);
    // The face beyond the cut is dropped, the four sides are cut, the cap closes it.
    ASSERT_EQ(front.polygons.size(), 6u);
    ASSERT_EQ(back.polygons.size(), 6u);
    for (const auto& polygon : front.polygons) {
        for (const Vec3d& v : polygon) EXPECT_GE(distance(v, n, offset), -1e-12);
    }
    for (const auto& polygon : back.polygons) {
        for (const Vec3d& v : polygon) EXPECT_LE(distance(v, n, offset), 1e-12);
    }
    EXPECT_EQ(front.polygons.back(), back.polygons.back());
    ASSERT_EQ(front.polygons.back().size(), 4u);
    for (const Vec3d& v : front.polygons.back()) {
        EXPECT_NEAR(v.y, -20.0, 1e-12);
        EXPECT_EQ(std::fabs(v.x), kSide);
        EXPECT_EQ(std::fabs(v.z), kSide);
    }
    // The cap runs around its centre: consecutive points share an x or a z.
    const auto& cap = front.polygons.back();
    for (std::size_t k = 0; k < 4; ++k) {
        const Vec3d& p = cap[k];
        const Vec3d& q = cap[(k + 1) % 4];
        EXPECT_TRUE(p.x == q.x || p.z == q.z) << k;
    }
}

// An axis-aligned box from lo to hi, its corners and faces laid out as the player's.
Polyhedron cuboid(Vec3d lo, Vec3d hi) {
    const Vec3d c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z},
                        {lo.x, lo.y, hi.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                        {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    Polyhedron p;
    for (const auto& face : faces)
        p.polygons.push_back({c[face[0]], c[face[1]], c[face[2]], c[face[3]]});
    return p;
}

TEST(SplitPolyhedron, TheCapRunsByAscendingAngleAroundItsCentroid) {
    // The angle of a cap point p is atan2((p - c).w, (p - c).u) around the centroid c,
    // with u = (-n.z, 0, n.x) when |n.x| >= 0.8 and u = (0, n.z, -n.y) otherwise, and
    // w = n x u. The boxes lie away from the origin, so that the sum of the points
    // would not serve as the centre.
    struct Case {
        std::string name;
        Polyhedron p;
        std::array<double, 3> n;
        double offset;
        std::vector<Vec3d> cap;
    };
    const Polyhedron far_box = cuboid({100, 50, -30}, {140, 80, -10});
    const Case cases[] = {
        // u = (0, 0, 1), w = (0, -1, 0): the angle is atan2(-(y - 15), z - 15).
        {"across x",
         cuboid({10, 10, 10}, {20, 20, 20}),
         {1, 0, 0},
         -15,
         {{15, 20, 10}, {15, 20, 20}, {15, 10, 20}, {15, 10, 10}}},
        // n.x = 0.8 takes the first axis: u = (0, 0, 0.8), w = (0.48, -0.64, 0). The
        // plane meets the top edge at x = 110 and the bottom edge at x = 132.5; around
        // (121.25, 65, -20) the angles are -118, -62, 62 and 118 degrees.
        {"|n.x| of 0.8",
         far_box,
         {0.8, 0.6, 0},
         -136,
         {{110, 80, -30}, {110, 80, -10}, {132.5, 50, -10}, {132.5, 50, -30}}},
        // n.x = 0.6 takes the second: u = (0, 0, -0.8), w = (-0.64, 0.48, 0). The plane
        // meets the top edge at x = 104 and the +x side at y = 53; around (122, 66.5,
        // -20) the angles are -114, -66, 66 and 114 degrees.
        {"|n.x| of 0.6",
         far_box,
         {0.6, 0.8, 0},
         -126.4,
         {{140, 53, -10}, {140, 53, -30}, {104, 80, -30}, {104, 80, -10}}},
        // Facing -x the first axis still serves: u = (0, 0, -1), w = (0, -1, 0), the
        // angle atan2(-(y - 15), -(z - 15)).
        {"across x, facing -x",
         cuboid({10, 10, 10}, {20, 20, 20}),
         {-1, 0, 0},
         15,
         {{15, 20, 20}, {15, 20, 10}, {15, 10, 10}, {15, 10, 20}}},
    };
    for (const auto& c : cases) {
        for (const bool keep_front : {true, false}) {
            const Polyhedron part = split_polyhedron(c.p, c.n.data(), c.offset, keep_front);
            ASSERT_FALSE(part.polygons.empty()) << c.name;
            const auto& cap = part.polygons.back();
            ASSERT_EQ(cap.size(), c.cap.size()) << c.name;
            for (std::size_t k = 0; k < cap.size(); ++k) {
                EXPECT_NEAR(cap[k].x, c.cap[k].x, 1e-9) << c.name << " point " << k;
                EXPECT_NEAR(cap[k].y, c.cap[k].y, 1e-9) << c.name << " point " << k;
                EXPECT_NEAR(cap[k].z, c.cap[k].z, 1e-9) << c.name << " point " << k;
            }
        }
    }
}

TEST(SplitPolyhedron, AVertexOnThePlaneStaysInBothParts) {
    auto w = test::make_world();
    const Polyhedron box = box_polyhedron(*w, 0.0, 0.0);
    // The plane of the box's +x face, facing into the box.
    const double n[3] = {-1.0, 0.0, 0.0};
    const double offset = kSide;
    const Polyhedron front = split_polyhedron(box, n, offset, true);
    EXPECT_EQ(front, box);  // nothing lies behind: no cut, no cap
    const Polyhedron back = split_polyhedron(box, n, offset, false);
    ASSERT_FALSE(back.polygons.empty());
    for (const auto& polygon : back.polygons) {
        for (const Vec3d& v : polygon) EXPECT_EQ(v.x, kSide);
    }
}

TEST(SplitPolyhedron, FewerThanThreeCapPointsAddNoCap) {
    auto w = test::make_world();
    const Polyhedron box = box_polyhedron(*w, 0.0, 0.0);
    // A plane that touches the box along its top +x edge only.
    const double s = std::sqrt(0.5);
    const double n[3] = {s, s, 0.0};
    const double top = kSide;
    const double offset = -((kSide * s + top * s) + 0.0 * 0.0);
    const Polyhedron front = split_polyhedron(box, n, offset, true);
    // The four faces that meet the edge keep degenerate polygons on it; the cap points
    // are the edge's two ends, too few to close anything.
    ASSERT_EQ(front.polygons.size(), 4u);
    for (const auto& polygon : front.polygons) {
        for (const Vec3d& v : polygon) {
            EXPECT_NEAR(v.x, kSide, 1e-12);
            EXPECT_NEAR(v.y, top, 1e-12);
        }
    }
}

// ---- Classification ---------------------------------------------------------------

// A chain of `length` nodes; plane k at x = position(k) relative to the box, with both
// children leading on to the next node. The last node's front is a leaf.
StageMap shared_chain(int length, double (*position)(int)) {
    StageMap map;
    for (int k = 0; k < length; ++k) {
        BspNode n;
        const int axis = k % 3;
        n.normal[axis] = 1.0f;
        n.offset = static_cast<float>(-position(k));
        n.front = k + 1;
        n.back = k + 1;
        map.nodes.push_back(n);
    }
    BspNode last;
    last.normal[1] = 1.0f;
    last.offset = 1.0e6f;
    last.front_is_leaf = 1;
    last.back = -1;
    map.nodes.push_back(last);
    map.leaves.resize(1);
    map.leaf_count = 1;
    return map;
}

// Positions inside the box on each axis, distinct per axis; the y axis spans the
// box's height.
double inside(int k) {
    const int axis = k % 3;
    const double step = static_cast<double>(k / 3 + 1) / 40.0;
    return axis == 1 ? -89.0 + 100.0 * step : -14.0 + 28.0 * step;
}
double outside(int) { return -500.0; }

TEST(ClassifyPolyhedron, DepthAbove90CountsAsSolid) {
    const double origin[3] = {0, 0, 0};
    auto w = test::make_world();
    const Polyhedron box = box_polyhedron(*w, 0.0, 0.0);
    // 91 nodes: the last one sits at depth 90 and its front leaf is reached.
    std::int64_t counter = 0;
    EXPECT_FALSE(classify_polyhedron(shared_chain(90, outside), 0, box, origin, 0, counter));
    counter = 0;
    EXPECT_TRUE(classify_polyhedron(shared_chain(91, outside), 0, box, origin, 0, counter));
}

TEST(ClassifyPolyhedron, AtMost100000Visits) {
    const double origin[3] = {0, 0, 0};
    auto w = test::make_world();
    const Polyhedron box = box_polyhedron(*w, 0.0, 0.0);
    // Planes across the box in all three directions multiply its pieces: 30 per axis
    // make about 900 pieces reach the z planes and far more than 100,000 visits.
    std::int64_t counter = 0;
    EXPECT_TRUE(classify_polyhedron(shared_chain(90, inside), 0, box, origin, 0, counter));
    EXPECT_GT(counter, 100000);
    counter = 0;
    EXPECT_FALSE(classify_polyhedron(shared_chain(30, inside), 0, box, origin, 0, counter));
    EXPECT_GT(counter, 1000);
    EXPECT_LT(counter, 100000);
}

TEST(ClassifyPolyhedron, EdgeCasesOfTheNodeIndex) {
    const double origin[3] = {0, 0, 0};
    auto w = test::make_world();
    const Polyhedron box = box_polyhedron(*w, 0.0, 0.0);
    const StageMap room = test::room_map();
    std::int64_t counter = 0;
    EXPECT_TRUE(classify_polyhedron(room, -1, box, origin, 0, counter));
    EXPECT_TRUE(classify_polyhedron(room, 99, box, origin, 0, counter));
    EXPECT_FALSE(classify_polyhedron(room, -1, Polyhedron{}, origin, 0, counter));
    const double in_room[3] = {0, 200, 0};
    counter = 0;
    EXPECT_FALSE(classify_polyhedron(room, 0, box, in_room, 0, counter));
    EXPECT_EQ(counter, 6);  // the box lies in front of all six planes of the room
}

TEST(ClassifyPolyhedron, TheVisitThatFindsTheCounterAt100000Fails) {
    // The room's classification visits 6 nodes. Started at 99,994 its last visit finds
    // 99,999 and passes; started at 99,995 its last visit finds 100,000 and fails.
    const double in_room[3] = {0, 200, 0};
    auto w = test::make_world();
    const Polyhedron box = box_polyhedron(*w, 0.0, 0.0);
    const StageMap room = test::room_map();
    struct Case {
        std::int64_t start;
        bool solid;
        std::int64_t end;
    };
    for (const Case c : {Case{99994, false, 100000}, Case{99995, true, 100001},
                         Case{99999, true, 100001}, Case{100000, true, 100001}}) {
        std::int64_t counter = c.start;
        EXPECT_EQ(classify_polyhedron(room, 0, box, in_room, 0, counter), c.solid) << c.start;
        EXPECT_EQ(counter, c.end) << c.start;
    }
}

// ---- box_is_free ------------------------------------------------------------------

struct BoxCase {
    std::string name;
    StageMap map;
    std::array<double, 3> position;
    bool free;
};

TEST(BoxIsFree, Cases) {
    const BoxCase cases[] = {
        {"open space", test::room_map(), {0, 200, 0}, true},
        {"standing exactly on the floor", test::room_map(), {0, kBelow, 0}, true},
        {"less than 1e-7 into the floor", test::room_map(), {0, kBelow - 5e-8, 0}, true},
        {"1e-6 into the floor", test::room_map(), {0, kBelow - 1e-6, 0}, false},
        {"feet 10 units below the floor", test::room_map(), {0, 80, 0}, false},
        {"head under the ceiling", test::room_map(), {0, 500 - kSide, 0}, true},
        {"head through the ceiling", test::room_map(), {0, 490, 0}, false},
        {"touching the wall", test::wall_map(), {-16 - kSide, 200, 0}, true},
        {"a little into the wall", test::wall_map(), {-16 - kSide + 1e-5, 200, 0}, false},
        {"touching the wall's other face", test::wall_map(), {16 + kSide, 200, 0}, true},
        {"in the wall", test::wall_map(), {0, 200, 0}, false},
        {"on the slab", test::slab_map(), {0, 108 + kBelow, 0}, true},
        {"sunk into the slab", test::slab_map(), {0, 108 + 80, 0}, false},
        {"beside the slab, across its height", test::slab_map(), {200 + kSide, 150, 0}, true},
        {"overlapping the slab's side", test::slab_map(), {210, 150, 0}, false},
        {"beside the slab's corner", test::slab_map(), {200 + kSide, 150, 200 + kSide}, true},
        {"on the step", test::step_map(), {100, 24 + kBelow, 0}, true},
        {"against the riser", test::step_map(), {-kSide, 100, 0}, true},
        {"into the riser", test::step_map(), {-10, 100, 0}, false},
        {"between pillars", test::pillar_map(4), {128, 200, 128 + 32 + kSide}, true},
        {"grazing a pillar", test::pillar_map(4), {128, 200, 128 + 32 + 10}, false},
        {"not a number", test::room_map(), {0, kNaN, 0}, false},
        {"infinite", test::room_map(), {kInf, 200, 0}, false},
        {"minus infinite", test::room_map(), {0, 200, -kInf}, false},
    };
    for (const auto& c : cases) {
        auto w = world_on(c.map);
        EXPECT_EQ(box_is_free(*w, c.position.data()), c.free) << c.name;
    }
}

TEST(BoxIsFree, LiftsRaiseTheBottomAndTheTop) {
    auto w = world_on(test::room_map());
    const double sunk[3] = {0, 80, 0};  // feet 10 below the floor
    EXPECT_FALSE(box_is_free_offset(*w, sunk, 0, 0));
    EXPECT_TRUE(box_is_free_offset(*w, sunk, 29, 29));
    EXPECT_TRUE(box_is_free_offset(*w, sunk, 10, 0));
    EXPECT_FALSE(box_is_free_offset(*w, sunk, 9.9, 0));
    const double high[3] = {0, 470, 0};  // head 14.95 under the ceiling with 15.05 to spare
    EXPECT_TRUE(box_is_free_offset(*w, high, 0, 15));
    EXPECT_FALSE(box_is_free_offset(*w, high, 29, 29));
}

TEST(BoxIsFree, ChangesNothing) {
    auto w = world_on(test::slab_map());
    const WorldState before = test::capture(*w);
    const double p[3] = {210, 150, 0};
    EXPECT_FALSE(box_is_free(*w, p));
    EXPECT_TRUE(test::unchanged(before, *w));
}

TEST(BoxIsFree, PiecesOnTheHeapGiveTheSameAnswers) {
    const StageMap maps[] = {test::slab_map(), test::pillar_map(4), test::wall_map()};
    int heap_used = 0;
    for (const auto& map : maps) {
        auto w = world_on(map);
        for (double x = -250; x <= 250; x += 23.5) {
            for (double y = 60; y <= 250; y += 17.25) {
                for (double z = -30; z <= 230; z += 41.75) {
                    const double p[3] = {x, y, z};
                    const bool full = box_touches_solid(*w, p, 0, 0, kBoxScratchVertices,
                                                        kBoxScratchPolygons, nullptr);
                    for (const std::size_t room : {std::size_t{0}, std::size_t{40}}) {
                        BoxScratchUse use;
                        EXPECT_EQ(box_touches_solid(*w, p, 0, 0, room, room / 4, &use), full)
                            << x << " " << y << " " << z;
                        if (use.heap_pieces > 0) ++heap_used;
                    }
                }
            }
        }
    }
    EXPECT_GT(heap_used, 0);
}

// ---- unstick_player -------------------------------------------------------------

std::unique_ptr<World> level9_on(StageMap map, std::array<double, 3> position) {
    auto w = world_on(std::move(map));
    w->level = 9;
    for (int i = 0; i < 3; ++i) w->position[i] = position[i];
    w->vertical_speed = -3.5;
    return w;
}

TEST(UnstickPlayer, DoesNothingWhenItNeedNot) {
    struct Case {
        std::string name;
        std::int32_t level;
        std::array<double, 3> position;
        std::array<double, 3> free_position;
    };
    const Case cases[] = {
        {"level 1, stuck in the floor", 1, {0, 80, 0}, {0, 200, 0}},
        {"level 7, stuck in the floor", 7, {0, 80, 0}, {0, 200, 0}},
        {"level 9, already free", 9, {0, 200, 0}, {0, 300, 0}},
        {"level 9, the free position is not free", 9, {0, 80, 0}, {0, 70, 0}},
    };
    for (const auto& c : cases) {
        auto w = level9_on(test::room_map(), c.position);
        w->level = c.level;
        const WorldState before = test::capture(*w);
        unstick_player(*w, c.free_position.data());
        EXPECT_TRUE(test::unchanged(before, *w)) << c.name;
    }
}

TEST(UnstickPlayer, LiftsOutOfTheFloor) {
    // The box's bottom lies 0.05 above the feet. With the feet 10 below the floor 9.95
    // is needed and 10.0 is the first multiple of 0.25 that gives it; 0.1 deeper needs
    // 10.05, so 10.25. With the feet 29 below the floor the last try, 29.00, frees it.
    struct Case {
        double y;
        double lifted;
    };
    for (const Case c : {Case{80.0, 90.0}, Case{79.9, 79.9 + 10.25}, Case{62.0, 62.0 + 28.0},
                         Case{61.0, 61.0 + 29.0}}) {
        auto w = level9_on(test::room_map(), {5, c.y, 7});
        const double free_position[3] = {300, 200, 300};
        unstick_player(*w, free_position);
        EXPECT_EQ(w->position[0], 5.0);
        EXPECT_EQ(w->position[1], c.lifted) << c.y;
        EXPECT_EQ(w->position[2], 7.0);
        EXPECT_EQ(w->vertical_speed, 0.0);
    }
}

TEST(UnstickPlayer, NoLiftUnlessTheBoxRaisedBy29IsFree) {
    struct Case {
        std::string name;
        StageMap map;
        std::array<double, 3> stuck;
        std::array<double, 3> free_position;
        std::array<double, 3> expected;
    };
    const Case cases[] = {
        // A lift of 29.25 would free the box; the lift stops at 29.00.
        {"feet 29.2 below the floor",
         test::room_map(),
         {5, 60.75, 7},
         {300, 200, 300},
         {5, 200, 7}},
        // Under a ceiling at 110 a lift of 10 would free the box, but raised by 29 its
        // top is in the ceiling: no lift is tried.
        {"under a low ceiling",
         test::build_map(Tree::box(-1000, 0, -1000, 1000, 110, 1000)),
         {5, 80, 7},
         {300, 92, 300},
         {5, 92, 7}},
    };
    for (const auto& c : cases) {
        auto w = level9_on(c.map, c.stuck);
        unstick_player(*w, c.free_position.data());
        EXPECT_EQ(w->position[0], c.expected[0]) << c.name;
        EXPECT_EQ(w->position[1], c.expected[1]) << c.name;
        EXPECT_EQ(w->position[2], c.expected[2]) << c.name;
        EXPECT_EQ(w->vertical_speed, 0.0) << c.name;
    }
    auto low = world_on(test::build_map(Tree::box(-1000, 0, -1000, 1000, 110, 1000)));
    const double lifted_by_10[3] = {5, 90, 7};
    EXPECT_TRUE(box_is_free(*low, lifted_by_10));
}

TEST(UnstickPlayer, TheLastLiftTriedIs29) {
    // Over a floor at 424 the box raised by 29 through its lifts is free here, while
    // the box moved up by 29 is not: the two sum their terms in another order and
    // land one rounding apart, on either side of the 1e-7 tolerance. A try of 29.25
    // would free it, but there is none.
    auto w = level9_on(test::build_map(Tree::box(-1000, 424, -1000, 1000, 1000, 1000)),
                       {5, 0x1.e4f3333185b41p+8, 7});
    const double s[3] = {w->position[0], w->position[1], w->position[2]};
    const double up_29[3] = {s[0], s[1] + 29.0, s[2]};
    const double up_29_25[3] = {s[0], s[1] + 29.25, s[2]};
    ASSERT_TRUE(box_is_free_offset(*w, s, 29, 29));
    ASSERT_FALSE(box_is_free(*w, up_29));
    ASSERT_TRUE(box_is_free(*w, up_29_25));
    const double free_position[3] = {300, 600, 300};
    unstick_player(*w, free_position);
    EXPECT_EQ(w->position[0], 5.0);
    EXPECT_EQ(w->position[1], 600.0);
    EXPECT_EQ(w->position[2], 7.0);
    EXPECT_EQ(w->vertical_speed, 0.0);
}

TEST(UnstickPlayer, TakesTheNearestFreeMix) {
    struct Case {
        std::string name;
        StageMap map;
        std::array<double, 3> stuck;
        std::array<double, 3> free_position;
        std::array<double, 3> expected;
        double vertical_speed;
    };
    const Case cases[] = {
        // Pushed sideways into the wall: only the free x frees the box; y and z stay.
        {"into the wall", test::wall_map(), {-25, 200, 5}, {-40, 190, 0}, {-40, 200, 5}, -3.5},
        // Into the wall at the height of the floor, where no lift frees it.
        {"into the wall, low", test::wall_map(), {-25, 80, 5}, {-40, 190, 0}, {-40, 190, 5}, 0.0},
        // Every coordinate of the stuck position is blocked on its own: back to the
        // free position.
        {"into a corner and the floor",
         test::room_map(),
         {990, 50, 990},
         {0, 200, 0},
         {0, 200, 0},
         0.0},
    };
    for (const auto& c : cases) {
        auto w = level9_on(c.map, c.stuck);
        unstick_player(*w, c.free_position.data());
        EXPECT_EQ(w->position[0], c.expected[0]) << c.name;
        EXPECT_EQ(w->position[1], c.expected[1]) << c.name;
        EXPECT_EQ(w->position[2], c.expected[2]) << c.name;
        EXPECT_EQ(w->vertical_speed, c.vertical_speed) << c.name;
    }
}

TEST(UnstickPlayer, AmongEqualDistancesTheFirstCandidateWins) {
    // Stuck 5 units into a pillar's corner; the free position lies 10 back on x and z.
    // Keeping the stuck x (candidate 1) or the stuck z (candidate 4) frees the box at
    // the same distance: candidate 1 comes first.
    const double stuck = 96 - kSide + 5;
    auto w = level9_on(test::pillar_map(4), {stuck, 200, stuck});
    const double free_position[3] = {stuck - 10, 200, stuck - 10};
    unstick_player(*w, free_position);
    EXPECT_EQ(w->position[0], stuck);
    EXPECT_EQ(w->position[1], 200.0);
    EXPECT_EQ(w->position[2], stuck - 10);
    EXPECT_EQ(w->vertical_speed, -3.5);
}

}  // namespace
}  // namespace drov
