// The runtime's collision queries against their first, plain form (support/
// reference_collision.h) on every built-in map: the same answers and the same planes
// for many points and segments where the game casts them, and, for the sight rays'
// routes to solid, never a segment blocked that the plain trace finds clear.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collision.h"
#include "entities.h"
#include "level_flow.h"
#include "polyhedron.h"
#include "support/entity_scene.h"
#include "support/map_builder.h"
#include "support/reference_collision.h"
#include "world.h"

namespace drov {
namespace {

using Point = std::array<float, 3>;
using Plane4 = std::array<float, 4>;

constexpr int kMaps[] = {11, 21, 22, 31, 32, 41, 42, 43, 51, 61, 62, 63, 71, 72, 91, 92, 93};

std::unique_ptr<World> world_on(int id) {
    auto w = create_world();
    w->bonus_access = 1;
    begin_level(*w, id / 10, 1, 0, false, id % 10);
    return w;
}

Plane4 hit(const World& w) {
    return {w.map.hit_plane[0], w.map.hit_plane[1], w.map.hit_plane[2], w.map.hit_plane[3]};
}
Plane4 cross(const World& w) {
    return {w.map.cross_plane[0], w.map.cross_plane[1], w.map.cross_plane[2], w.map.cross_plane[3]};
}

struct Rng {
    std::uint32_t s;
    float unit() {  // [-1, 1)
        s = s * 1103515245u + 12345u;
        return static_cast<float>((s >> 8) % 65536u) / 32768.0f - 1.0f;
    }
    int below(int n) {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 8) % static_cast<std::uint32_t>(n));
    }
};

// Places where the game casts: the start and the exit, and the stage's entities.
std::vector<Point> anchors(const World& w) {
    std::vector<Point> out;
    const auto& m = w.map;
    out.push_back({static_cast<float>(m.start_point[0]), static_cast<float>(m.start_point[1]),
                   static_cast<float>(m.start_point[2])});
    out.push_back({static_cast<float>(m.exit_point[0]), static_cast<float>(m.exit_point[1]),
                   static_cast<float>(m.exit_point[2])});
    for (int i = 0; i < w.entity_count; ++i) {
        const Entity& e = w.entities[i];
        if (in_current_stage(w, e)) out.push_back({e.position[0], e.position[1], e.position[2]});
    }
    return out;
}

// Points near the anchors: most within a room's reach, some across the map, some a
// few units off, where the planes of walls and floors lie.
std::vector<Point> sample_points(const World& w, std::uint32_t seed, int count) {
    const auto base = anchors(w);
    Rng r{seed};
    std::vector<Point> out;
    for (int k = 0; k < count; ++k) {
        const Point& a = base[static_cast<std::size_t>(r.below(static_cast<int>(base.size())))];
        const float reach = k % 5 == 0 ? 3000.0f : (k % 5 == 1 ? 40.0f : 700.0f);
        out.push_back({a[0] + reach * r.unit(), a[1] + 60.0f + 0.3f * reach * r.unit(),
                       a[2] + reach * r.unit()});
    }
    return out;
}

class FastQueries : public testing::TestWithParam<int> {};

TEST_P(FastQueries, LocateLeafAnswersAsTheReference) {
    auto w = world_on(GetParam());
    for (const Point& p : sample_points(*w, 11, 20000)) {
        ASSERT_EQ(locate_leaf(w->map, p[0], p[1], p[2]),
                  reference::locate_leaf(w->map, p[0], p[1], p[2]))
            << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST_P(FastQueries, TracesAnswerAsTheReferenceWithTheSamePlanes) {
    auto w = world_on(GetParam());
    const auto points = sample_points(*w, 12, 4000);
    Rng r{99};
    int blocked = 0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const Point& a = points[k];
        // Half to the next point, half a short step as the player's probes make.
        Point b = points[k + 1];
        if (k % 2 == 0) b = {a[0] + 20 * r.unit(), a[1] + 20 * r.unit(), a[2] + 20 * r.unit()};
        StageMap& map = w->map;
        const bool want = reference::trace_segment(map, a.data(), b.data());
        const Plane4 want_hit = hit(*w), want_cross = cross(*w);
        map.hit_plane[0] = map.cross_plane[1] = 5.0f;  // stale values must not survive
        ASSERT_EQ(trace_segment(map, a.data(), b.data()), want) << k;
        ASSERT_EQ(hit(*w), want_hit) << k;
        ASSERT_EQ(cross(*w), want_cross) << k;
        // The stack form on every map, the small ones too.
        const double da[3] = {a[0], a[1], a[2]}, db[3] = {b[0], b[1], b[2]};
        const bool want_stack = reference::trace_segment_stack(map, da, db);
        const Plane4 stack_hit = hit(*w), stack_cross = cross(*w);
        map.hit_plane[0] = map.cross_plane[1] = 5.0f;
        ASSERT_EQ(trace_segment_stack(map, da, db), want_stack) << k;
        ASSERT_EQ(hit(*w), stack_hit) << k;
        ASSERT_EQ(cross(*w), stack_cross) << k;
        blocked += !want;
    }
    EXPECT_GT(blocked, 200);
}

TEST_P(FastQueries, SegmentClearAnswersAsTheReferenceWithTheSamePlane) {
    auto w = world_on(GetParam());
    const auto points = sample_points(*w, 13, 3000);
    Rng r{7};
    int by_boxes = 0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const Point& a = points[k];
        Point b = points[k + 1];
        if (k % 3 == 0) b = {a[0] + 30 * r.unit(), a[1] + 30 * r.unit(), a[2] + 30 * r.unit()};
        const std::int32_t skip = k % 4 == 0 ? r.below(w->entity_count + 1) - 1 : -1;
        const bool start_box = k % 5 == 0;
        const bool want = reference::segment_clear(*w, a.data(), b.data(), skip, start_box);
        const Plane4 want_hit = hit(*w), want_cross = cross(*w);
        by_boxes += !want && reference::trace_segment(w->map, a.data(), b.data());
        w->map.hit_plane[0] = 5.0f;
        ASSERT_EQ(segment_clear(*w, a.data(), b.data(), skip, start_box), want) << k;
        ASSERT_EQ(hit(*w), want_hit) << k;
        ASSERT_EQ(cross(*w), want_cross) << k;
        // With the obstacles gathered around the segment's start: a region that holds
        // the segment, or one too small, where every slot is tested again.
        const float room = k % 2 == 0 ? 600.0f : 8.0f;
        const float lo[3] = {a[0] - room, a[1] - room, a[2] - room};
        const float hi[3] = {a[0] + room, a[1] + room, a[2] + room};
        ObstacleBoxes boxes;
        gather_obstacles(*w, lo, hi, boxes);
        w->map.hit_plane[0] = 5.0f;
        ASSERT_EQ(segment_clear(*w, a.data(), b.data(), skip, start_box, boxes), want) << k;
        ASSERT_EQ(hit(*w), want_hit) << k;
        ASSERT_EQ(cross(*w), want_cross) << k;
    }
    EXPECT_GT(by_boxes, 4);  // boxes, not only walls, blocked some
}

// The sight rays as the entity update casts them: from one eye to nine points of each
// entity's box, one set of routes for all of them.
TEST_P(FastQueries, RoutedSightRaysAnswerAsTheReference) {
    auto w = world_on(GetParam());
    const auto eyes = sample_points(*w, 14, 40);
    int proven = 0;
    int rays = 0;
    StageSlots slots;
    gather_stage_slots(*w, slots);
    bool listed = false;
    for (const Point& eye : eyes) {
        BlockingRoutes routes;
        // Every other eye with the stage's slots given, as the entity update gives them.
        listed = !listed;
        if (listed) routes.stage_slots = &slots;
        for (int i = 0; i < w->entity_count; ++i) {
            const Entity& e = w->entities[i];
            if (!in_current_stage(*w, e)) continue;
            const float h = w->entity_types[e.type].height[0];
            const float s = 0.65f * w->entity_types[e.type].half_width[0];
            const float* p = e.position;
            const Point targets[9] = {
                {p[0], p[1] + h / 2, p[2]},      {p[0] - s, p[1] + 10, p[2] - s},
                {p[0] + s, p[1] + 10, p[2] - s}, {p[0] - s, p[1] + 10, p[2] + s},
                {p[0] + s, p[1] + 10, p[2] + s}, {p[0] - s, p[1] + h, p[2] - s},
                {p[0] + s, p[1] + h, p[2] - s},  {p[0] - s, p[1] + h, p[2] + s},
                {p[0] + s, p[1] + h, p[2] + s},
            };
            for (const Point& t : targets) {
                const bool want = reference::segment_clear(*w, eye.data(), t.data(), i, false);
                const Plane4 want_hit = hit(*w);
                const Plane4 marker = {5.0f, 6.0f, 7.0f, 8.0f};
                for (int k = 0; k < 4; ++k) w->map.hit_plane[k] = marker[k];
                ASSERT_EQ(segment_clear_routed(*w, eye.data(), t.data(), i, false, routes), want);
                // The planes are the reference's, or, for a segment a route showed
                // blocked, left as they were.
                if (hit(*w) == marker) {
                    ASSERT_FALSE(want);
                    ++proven;
                } else {
                    ASSERT_EQ(hit(*w), want_hit);
                }
                ++rays;
            }
        }
    }
    EXPECT_GT(proven, rays / 10);
}

// A route proves nothing it does not hold: whatever route is tried on a segment, also
// one from another segment or another map, or one with a node changed, a segment the
// plain trace finds clear is never called blocked.
TEST_P(FastQueries, ARouteNeverBlocksAClearSegment) {
    auto w = world_on(GetParam());
    auto other = world_on(GetParam() == 92 ? 11 : 92);
    const auto points = sample_points(*w, 15, 2000);
    std::vector<SolidRoute> routes;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const double a[3] = {points[k][0], points[k][1], points[k][2]};
        const double b[3] = {points[k + 1][0], points[k + 1][1], points[k + 1][2]};
        SolidRoute route;
        if (!trace_segment_stack_routed(other->map, a, b, route) && route.length > 0) {
            routes.push_back(route);
        }
        if (!trace_segment_stack_routed(w->map, a, b, route) && route.length > 0) {
            // The trace's own route holds for its segment.
            ASSERT_TRUE(route_blocks(w->map, a, b, route)) << k;
            routes.push_back(route);
            SolidRoute changed = route;
            changed.node[changed.length / 2] += 1;
            routes.push_back(changed);
        }
    }
    ASSERT_GT(routes.size(), 100u);
    Rng r{3};
    int shown = 0;
    int entered = 0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const double a[3] = {points[k][0], points[k][1], points[k][2]};
        const double b[3] = {points[k + 1][0] + r.unit(), points[k + 1][1],
                             points[k + 1][2] + r.unit()};
        const bool clear = reference::trace_segment_stack(w->map, a, b);
        for (int j = 0; j < 20; ++j) {
            const SolidRoute& route =
                routes[static_cast<std::size_t>(r.below(static_cast<int>(routes.size())))];
            const bool blocks = route_blocks(w->map, a, b, route);
            ASSERT_FALSE(clear && blocks) << k;
            shown += blocks;
            // Nor does a segment that enters the route's solid cell.
            double lo[3], hi[3];
            if (solid_cell_box(w->map, route, lo, hi)) {
                const bool enters = segment_enters_cell(w->map, a, b, lo, hi);
                ASSERT_FALSE(clear && enters) << k;
                entered += enters;
            }
        }
    }
    EXPECT_GT(shown, 0);
    if (w->map.large_map == 1) {
        EXPECT_GT(entered, 0);  // their planes all lie on one axis
    }
}

// Every point in solid lies within the solid bounds of each node on its way down.
TEST_P(FastQueries, NodeDataHoldTheSolidBelowEachNode) {
    auto w = world_on(GetParam());
    const StageMap& map = w->map;
    ASSERT_EQ(map.node_data.size(), map.nodes.size());  // built for every built-in map
    int in_solid = 0;
    for (const Point& p : sample_points(*w, 16, 20000)) {
        if (reference::locate_leaf(map, p[0], p[1], p[2]) != -1) continue;
        ++in_solid;
        std::int32_t i = 0;
        for (;;) {
            const NodeData& b = map.node_data[static_cast<std::size_t>(i)];
            for (int k = 0; k < 3; ++k) {
                ASSERT_LE(b.solid_lo[k], p[k]) << "node " << i;
                ASSERT_GE(b.solid_hi[k], p[k]) << "node " << i;
            }
            const BspNode& n = map.nodes[static_cast<std::size_t>(i)];
            const float d =
                ((n.normal[0] * p[0] + n.normal[1] * p[1]) + n.normal[2] * p[2]) + n.offset;
            if (d < 0.0f) {
                if (n.back == -1) break;
                i = n.back;
            } else {
                ASSERT_NE(n.front_is_leaf, 1);
                i = n.front;
            }
        }
    }
    EXPECT_GT(in_solid, 1000);
}

// The same for the map's own trace and the solid cells of its routes: a segment that
// passes through a cell is one the plain trace finds blocked, on every map.
TEST_P(FastQueries, ACellNeverBlocksAClearSegment) {
    auto w = world_on(GetParam());
    const auto points = sample_points(*w, 19, 3000);
    std::vector<std::array<double, 6>> cells;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        SolidRoute route;
        const bool clear = trace_segment_routed(w->map, points[k].data(), points[k + 1].data(), route);
        ASSERT_EQ(clear, reference::trace_segment(w->map, points[k].data(), points[k + 1].data()));
        double lo[3], hi[3];
        if (!clear && solid_cell_box(w->map, route, lo, hi)) {
            cells.push_back({lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
        }
    }
    ASSERT_GT(cells.size(), 50u);
    Rng r{5};
    int entered = 0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        // Segments from each point toward the next, some stopping short or going on,
        // where they end near the walls that the routes met.
        const float f = 1.0f + 0.5f * r.unit();
        const float a[3] = {points[k][0], points[k][1], points[k][2]};
        const float b[3] = {a[0] + f * (points[k + 1][0] - a[0]), a[1] + f * (points[k + 1][1] - a[1]),
                            a[2] + f * (points[k + 1][2] - a[2])};
        const bool clear = reference::trace_segment(w->map, a, b);
        const double da[3] = {a[0], a[1], a[2]};
        const double db[3] = {b[0], b[1], b[2]};
        for (int j = 0; j < 20; ++j) {
            const auto& c = cells[static_cast<std::size_t>(r.below(static_cast<int>(cells.size())))];
            const bool enters = segment_enters_cell(w->map, da, db, c.data(), c.data() + 3);
            ASSERT_FALSE(clear && enters) << k;
            entered += enters;
        }
    }
    EXPECT_GT(entered, 100);
}

// The box test, which starts with the whole box down the planes on one axis, against
// the plain classification from the root.
TEST_P(FastQueries, BoxTestAnswersAsThePlainClassification) {
    auto w = world_on(GetParam());
    Rng r{17};
    int free = 0;
    int tested = 0;
    for (const Point& p : sample_points(*w, 18, 1500)) {
        const double at[3] = {p[0], p[1], p[2]};
        const double lift = r.below(4) == 0 ? 29.0 : 0.0;
        std::int64_t counter = 0;
        const bool want =
            !classify_polyhedron(w->map, 0, box_polyhedron(*w, lift, lift), at, 0, counter);
        ASSERT_EQ(box_is_free_offset(*w, at, lift, lift), want) << p[0] << " " << p[1] << " " << p[2];
        free += want;
        ++tested;
    }
    EXPECT_GT(free, tested / 20);
    EXPECT_LT(free, tested);
}

INSTANTIATE_TEST_SUITE_P(BuiltInMaps, FastQueries, testing::ValuesIn(kMaps));

// The solid cell of a route through planes on one axis, on a hand-built map: a wall
// slab between two rooms, with the margins of either trace.
TEST(SolidCell, TheBoxOfAWallAndTheSegmentsThatEnterIt) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "stack trace" : "single-precision trace");
        StageMap map = test::wall_map();  // solid for -16 < x < 16
        map.large_map = large ? 1 : 0;
        const double margin = large ? 1e-3 : 0.5;
        const float a[3] = {-500, 100, 0};
        const float b[3] = {500, 100, 0};
        SolidRoute route;
        ASSERT_FALSE(trace_segment_routed(map, a, b, route));
        double lo[3], hi[3];
        ASSERT_TRUE(solid_cell_box(map, route, lo, hi));
        EXPECT_DOUBLE_EQ(lo[0], -16 + margin);
        EXPECT_DOUBLE_EQ(hi[0], 16 - margin);
        const double da[3] = {-500, 100, 0};
        const double db[3] = {500, 100, 0};
        EXPECT_TRUE(segment_enters_cell(map, da, db, lo, hi));
        const double into[3] = {-16 + margin / 2, 100, 0};  // ends within the margin
        EXPECT_FALSE(segment_enters_cell(map, da, into, lo, hi));
        const double deeper[3] = {-15, 100, 0};
        EXPECT_TRUE(segment_enters_cell(map, da, deeper, lo, hi));
        const double beside[3] = {-400, 100, 300};  // stays in the left room
        EXPECT_FALSE(segment_enters_cell(map, da, beside, lo, hi));
        const double far[3] = {2e7, 100, 0};  // too large for the margin to hold
        EXPECT_FALSE(segment_enters_cell(map, da, far, lo, hi));
        // A route that is not a way to solid of this tree gives no cell.
        SolidRoute wrong = route;
        wrong.node[wrong.length - 1] = 0;
        EXPECT_FALSE(solid_cell_box(map, wrong, lo, hi));
    }
}

}  // namespace
}  // namespace drov

namespace drov {
namespace {

// Carrying passes over entities whose position keeps their type's box away from the
// player: a rising box among fixtures of many sizes, some far off with boxes that reach
// the player anyway, carries the player exactly when one of the six segments on the
// player's box is blocked by the plain test.
TEST(CarryTest, TheSixSegmentsAsThePlainClearanceTestsThem) {
    Rng r{21};
    int carried = 0;
    for (int round = 0; round < 300; ++round) {
        test::Scene s;
        const auto mover = test::kSpareType;
        const auto small = static_cast<std::uint8_t>(test::kSpareType + 1);
        const auto wide = static_cast<std::uint8_t>(test::kSpareType + 2);
        EntityType rising = test::plain_type(EntityKind::fixture, 5 + 60 * (r.unit() + 1),
                                             5 + 40 * (r.unit() + 1));
        rising.base_health = 10000;
        rising.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(1, 1000);
        s.world->entity_types[mover] = rising;
        s.world->entity_types[small] = test::plain_type(EntityKind::fixture, 8, 30);
        EntityType big = test::plain_type(EntityKind::vanish, 300, 250);
        big.own_depth = 1;
        big.half_depth[0] = 40;
        s.world->entity_types[wide] = big;
        const double eye[3] = {200 * r.unit(), 120 + 80 * r.unit(), 200 * r.unit()};
        const auto near = [&](float reach) {
            return test::Waypoint{static_cast<std::int32_t>(eye[0] + reach * r.unit()),
                                  static_cast<std::int32_t>(eye[1] - 100 + 0.5f * reach * r.unit()),
                                  static_cast<std::int32_t>(eye[2] + reach * r.unit())};
        };
        const bool mover_first = r.below(2) == 0;
        std::uint8_t slot = 0;
        if (mover_first) slot = s.add(mover, {near(120), {0, 0, 0}});
        for (int k = 0; k < 6; ++k) s.add(k % 2 == 0 ? small : wide, {near(k < 3 ? 150 : 800)});
        if (!mover_first) slot = s.add(mover, {near(120), {0, 0, 0}});
        // The mover rises 10 units in the update.
        Entity& m = s.entity(slot);
        m.waypoint_x[1] = m.waypoint_x[0];
        m.waypoint_y[1] = m.waypoint_y[0] + 100;
        m.waypoint_z[1] = m.waypoint_z[0];
        s.restart();
        s.place_player(eye[0], eye[1], eye[2]);
        update_entities(*s.world, 100);

        const double hw = s.world->player_half_width;
        const double eh = s.world->eye_height;
        const double* p = eye;
        const double ends[6][2][3] = {
            {{p[0] - hw, p[1] - eh, p[2] + hw}, {p[0] + hw, p[1] + hw, p[2] + hw}},
            {{p[0] - hw, p[1] - eh, p[2] - hw}, {p[0] + hw, p[1] + hw, p[2] - hw}},
            {{p[0] + hw, p[1] - eh, p[2] - hw}, {p[0] + hw, p[1] + hw, p[2] + hw}},
            {{p[0] - hw, p[1] - eh, p[2] - hw}, {p[0] - hw, p[1] + hw, p[2] + hw}},
            {{p[0] - hw, p[1] + hw, p[2] - hw}, {p[0] + hw, p[1] + hw, p[2] + hw}},
            {{p[0] - hw, p[1] - eh, p[2] - hw}, {p[0] + hw, p[1] - hw, p[2] + hw}},
        };
        bool blocked = false;
        for (const auto& seg : ends) {
            const float a[3] = {static_cast<float>(seg[0][0]), static_cast<float>(seg[0][1]),
                                static_cast<float>(seg[0][2])};
            const float b[3] = {static_cast<float>(seg[1][0]), static_cast<float>(seg[1][1]),
                                static_cast<float>(seg[1][2])};
            if (!reference::segment_clear(*s.world, a, b, -1, false)) blocked = true;
        }
        ASSERT_EQ(s.world->position[1], eye[1] + (blocked ? 10.0 : 0.0)) << round;
        carried += blocked;
    }
    EXPECT_GT(carried, 30);
    EXPECT_LT(carried, 270);
}

}  // namespace
}  // namespace drov
