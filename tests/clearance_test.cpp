/*
 * Checks whether a segment gets past boxes and through a whole World. segment_box_hit answers
 * through two values that the cases read together: the in-out farthest, and the plane left in
 * world.map.hit_plane. segment_clear joins the map's own trace with the boxes of the entities and,
 * on request, a box around the start point, and leaves the blocking plane in the same place.
 * Tables pin down single situations, and a last test rebuilds segment_clear's answer from
 * trace_segment and segment_box_hit on pseudo-random scenes. Because hit_plane outlives a call,
 * the tables reset or mark it before each one.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "collision.h"
#include "entities.h"
#include "support/map_builder.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

using Plane4 = std::array<float, 4>;
using Point = std::array<float, 3>;
const Plane4 kZero = {0, 0, 0, 0};

// Copies the plane into an array so that EXPECT_EQ compares all four floats by value. The
// comparison is exact, except that -0.0f equals 0.0f, so the sign of a zero in an expected plane
// does not matter.
Plane4 hit_plane(const World& w) {
    return {w.map.hit_plane[0], w.map.hit_plane[1], w.map.hit_plane[2], w.map.hit_plane[3]};
}

// Planes hold an outward normal and an offset that sum to zero on the face: {1, 0, 0, -10} is the
// face x = 10, and {-1, 0, 0, 0} is the face x = 0.
struct BoxCase {
    std::string name;
    Point a, b;
    bool crosses;
    // A squared distance from a to the crossing that was kept: from x = -5 out through x = 10 is
    // 15 units, so 225.
    float farthest;  // after the call, starting from 0
    Plane4 plane;
};

// A crossing counts only strictly between the segment's ends and strictly within the face's
// borders, so touching ends, edges and corners change nothing. Of two faces crossed, the one
// farther from a is kept.
TEST(SegmentBoxHit, FacesCrossedStrictly) {
    const float lo[3] = {0, 0, 0};
    const float hi[3] = {10, 10, 10};
    // In the x-z case the segment enters at x = 0, z = 3, a squared distance of 25 + 25 = 50, and
    // leaves at x = 7, z = 10, which is 144 + 144 = 288. It reaches x = 10 only at z = 13, beyond
    // that face, so the z face is the answer.
    const BoxCase cases[] = {
        {"through along x: the far face", {-5, 5, 5}, {15, 5, 5}, true, 225, {1, 0, 0, -10}},
        {"entering", {-5, 5, 5}, {5, 5, 5}, true, 25, {-1, 0, 0, 0}},
        {"leaving upward", {5, 5, 5}, {5, 15, 5}, true, 25, {0, 1, 0, -10}},
        {"along z", {5, 5, -5}, {5, 5, 15}, true, 225, {0, 0, 1, -10}},
        {"in the x-z plane, out through the z face",
         {-5, 5, -2},
         {15, 5, 18},
         true,
         288,
         {0, 0, 1, -10}},
        {"inside to inside", {2, 2, 2}, {8, 8, 8}, false, 0, kZero},
        {"ending on a face (t = 1)", {-5, 5, 5}, {0, 5, 5}, false, 0, kZero},
        {"starting on a face (t = 0), going out", {0, 5, 5}, {-5, 5, 5}, false, 0, kZero},
        {"starting on a face (t = 0), going in", {0, 5, 5}, {5, 5, 5}, false, 0, kZero},
        {"through an edge", {-5, -5, 5}, {5, 5, 5}, false, 0, kZero},
        {"through two corners", {-5, -5, -5}, {15, 15, 15}, false, 0, kZero},
        {"along a face", {-5, 0, 5}, {15, 0, 5}, false, 0, kZero},
        {"beside the box", {-5, 5, 12}, {15, 5, 12}, false, 0, kZero},
        {"zero length", {5, 5, 5}, {5, 5, 5}, false, 0, kZero},
    };
    auto world = test::make_world();
    for (const auto& c : cases) {
        // A miss leaves the plane untouched, and all cases share one world, so without this reset
        // a miss would show the plane of the case before it.
        for (auto& v : world->map.hit_plane) v = 0.0f;
        float farthest = 0.0f;
        segment_box_hit(*world, c.a.data(), c.b.data(), lo, hi, farthest);
        EXPECT_EQ(farthest, c.farthest) << c.name;
        EXPECT_EQ(hit_plane(*world), c.plane) << c.name;
    }
}

TEST(SegmentBoxHit, KeepsAFartherCrossing) {
    auto world = test::make_world();
    const float lo[3] = {0, 0, 0};
    const float hi[3] = {10, 10, 10};
    const float a[3] = {-5, 5, 5};
    const float b[3] = {15, 5, 5};
    // This segment's farther crossing is at 225, less than the 1000 passed in, so neither the
    // distance nor the marked plane may change. That lets a caller run many boxes through one
    // variable and end with the farthest.
    float farthest = 1000.0f;
    world->map.hit_plane[0] = 7.0f;
    segment_box_hit(*world, a, b, lo, hi, farthest);
    EXPECT_EQ(farthest, 1000.0f);
    EXPECT_EQ(hit_plane(*world), (Plane4{7, 0, 0, 0}));
}

// A box of the given size; `own_depth` gives it its own depth of 5, half its width.
EntityType box_type(EntityKind kind, bool own_depth = false) {
    EntityType t;
    t.kind = static_cast<std::uint8_t>(kind);
    t.half_width[0] = 20.0f;
    t.height[0] = 100.0f;
    t.half_depth[0] = 5.0f;
    // With the flag clear, half_width also serves as the half depth: the box then reaches 20
    // rather than 5 units along z.
    t.own_depth = own_depth ? 1 : 0;
    // Later animation frames of the box must not count.
    t.half_width[1] = 400.0f;
    t.height[1] = 400.0f;
    t.half_depth[1] = 400.0f;
    return t;
}

// The defaults describe a living entity on the stage that set_up selects, so a case spells out
// health or stages only when they matter.
struct Placed {
    std::uint8_t type;
    Point position;
    std::uint32_t health = 100;
    std::uint8_t stage = 1;
    // An entity takes part if either stage field equals the world's stage: 2 and 1 blocks on stage
    // 1, 2 and 3 does not.
    std::uint8_t stage2 = 0;
};

// The room with types 0 fixture, 1 vanish, 2 blink, 3 pick-up, 4 fixture with its own
// depth, and the given entities; stage 1, start point at (0, 10, 0).
void set_up(World& w, const std::vector<Placed>& placed) {
    w.map = test::room_map();
    w.stage = 1;
    w.entity_types[0] = box_type(EntityKind::fixture);
    w.entity_types[1] = box_type(EntityKind::vanish);
    w.entity_types[2] = box_type(EntityKind::blink);
    w.entity_types[3] = box_type(EntityKind::pickup);
    w.entity_types[4] = box_type(EntityKind::fixture, true);
    // Only the count shrinks on a repeated call; slots beyond it keep their old contents.
    w.entity_count = static_cast<std::uint16_t>(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        Entity& e = w.entities[i];
        e.type = placed[i].type;
        for (int k = 0; k < 3; ++k) e.position[k] = placed[i].position[k];
        e.health = placed[i].health;
        e.stage = placed[i].stage;
        e.stage2 = placed[i].stage2;
    }
}

struct ClearCase {
    std::string name;
    std::vector<Placed> placed;
    Point a, b;
    // Index of the entity slot to leave out, or -1 to leave out none.
    std::int32_t skip;
    bool start_box;
    bool clear;
    Plane4 plane;
    // The start box spans start_y - 200 to start_y + 200 in height, so 10 puts its top at 210 and
    // 300 puts its bottom at 100.
    std::int32_t start_y = 10;  // of the start point (0, start_y, 0)
};

// Blocked cases name the farthest crossing, normally the face where the segment leaves the last
// box. The exception is the map: going down through both a box and the floor must give the floor's
// upward normal, not the downward one of the box's bottom face.
TEST(SegmentClear, ObstaclesAndTheirPlanes) {
    const Point left = {-500, 50, 0};
    const Point right = {500, 50, 0};
    // The box's half width of 20 puts the face at x = 100 + 20 = 120.
    const Plane4 exit_face = {1, 0, 0, -120};  // of a box around x = 100, going right
    // clang-format off
    const ClearCase cases[] = {
        {"nothing in the way", {}, left, right, -1, false, true, kZero},
        {"a fixture", {{0, {100, 0, 0}}}, left, right, -1, false, false, exit_face},
        {"a dead fixture still blocks", {{0, {100, 0, 0}, 0}}, left, right, -1, false, false,
         exit_face},
        {"a vanishing entity", {{1, {100, 0, 0}}}, left, right, -1, false, false, exit_face},
        {"a dead vanishing entity", {{1, {100, 0, 0}, 0}}, left, right, -1, false, true, kZero},
        {"a blinking entity", {{2, {100, 0, 0}}}, left, right, -1, false, false, exit_face},
        {"a dead blinking entity", {{2, {100, 0, 0}, 0}}, left, right, -1, false, true, kZero},
        {"a pick-up", {{3, {100, 0, 0}}}, left, right, -1, false, true, kZero},
        {"another stage", {{0, {100, 0, 0}, 100, 2, 3}}, left, right, -1, false, true, kZero},
        {"its second stage is this one", {{0, {100, 0, 0}, 100, 2, 1}}, left, right, -1, false,
         false, exit_face},
        {"the skipped entity", {{3, {0, 0, 300}}, {0, {100, 0, 0}}}, left, right, 1, false, true,
         kZero},
        {"another entity than the skipped one", {{0, {100, 0, 0}}, {3, {0, 0, 0}}}, left, right, 1,
         false, false, exit_face},
        {"above the box", {{0, {100, 0, 0}}}, {-500, 150, 0}, {500, 150, 0}, -1, false, true, kZero},
        {"beside a box of its own depth", {{4, {100, 0, 0}}}, {-500, 50, 10}, {500, 50, 10}, -1,
         false, true, kZero},
        {"beside it when the width serves as depth", {{0, {100, 0, 0}}}, {-500, 50, 10},
         {500, 50, 10}, -1, false, false, exit_face},
        {"two boxes: the far face of the far one", {{0, {100, 0, 0}}, {0, {300, 0, 0}}}, left,
         right, -1, false, false, {1, 0, 0, -320}},
        {"two boxes the other way", {{0, {100, 0, 0}}, {0, {300, 0, 0}}}, right, left, -1, false,
         false, {-1, 0, 0, 80}},
        {"the map blocks first", {{0, {0, 0, 0}}}, {0, 50, 0}, {0, -50, 0}, -1, false, false,
         {0, 1, 0, -0.0f}},
        {"into the start box", {}, left, {0, 50, 0}, -1, true, false, {-1, 0, 0, -300}},
        // The box keeps a player out but does not hold one inside it.
        {"out of the start box", {}, {0, 50, 0}, right, -1, true, true, kZero},
        {"through the start box", {}, left, right, -1, true, false, {1, 0, 0, -300}},
        {"from its face through it", {}, {-300, 50, 0}, right, -1, true, false,
         {1, 0, 0, -300}},
        {"within the start box", {}, {-100, 50, 0}, {100, 50, 0}, -1, true, true, kZero},
        {"the start box not asked for", {}, left, {0, 50, 0}, -1, false, true, kZero},
        // The start box reaches 200 above and below the start point.
        {"up out of the start box", {}, {0, 100, 0}, {0, 400, 0}, -1, true, true, kZero},
        {"down into the start box", {}, {0, 400, 0}, {0, 100, 0}, -1, true, false,
         {0, 1, 0, -210}},
        {"above the start box", {}, {0, 220, 0}, {0, 400, 0}, -1, true, true, kZero},
        {"up into a raised start box", {}, {0, 50, 0}, {0, 150, 0}, -1, true, false,
         {0, -1, 0, 100}, 300},
        {"under a raised start box", {}, {0, 20, 0}, {0, 90, 0}, -1, true, true, kZero, 300},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto world = test::make_world();
        set_up(*world, c.placed);
        // Must follow set_up, which replaces the whole map and the start point with it.
        world->map.start_point[1] = c.start_y;
        // A stale value, so that a clear result also proves the plane was zeroed.
        world->map.hit_plane[0] = 7.0f;
        EXPECT_EQ(segment_clear(*world, c.a.data(), c.b.data(), c.skip, c.start_box), c.clear)
            << c.name;
        EXPECT_EQ(hit_plane(*world), c.plane) << c.name;
    }
}

// Both crossings have the squared distance 60 * 60 + 60 * 60 = 7200, so only a strict comparison
// keeps the first. Running both orders shows that the slot order decides, not the axis.
TEST(SegmentClear, TheFirstOfEqualCrossingsStays) {
    // Both boxes are left at the same point (60, 50, 60): one through its x face, the
    // other through its z face.
    auto world = test::make_world();
    const float a[3] = {0, 50, 0};
    const float b[3] = {100, 50, 100};
    for (const bool x_first : {true, false}) {
        set_up(*world, {});
        EntityType wide_x = box_type(EntityKind::fixture, true);  // x 40..60, z 30..70
        wide_x.half_width[0] = 10.0f;
        wide_x.half_depth[0] = 20.0f;
        EntityType wide_z = box_type(EntityKind::fixture, true);  // x 30..70, z 40..60
        wide_z.half_width[0] = 20.0f;
        wide_z.half_depth[0] = 10.0f;
        // Entity i uses type 5 + i, so swapping the two types swaps which box is tested first.
        world->entity_types[5] = x_first ? wide_x : wide_z;
        world->entity_types[6] = x_first ? wide_z : wide_x;
        world->entity_count = 2;
        for (int i = 0; i < 2; ++i) {
            Entity& e = world->entities[i];
            e.type = static_cast<std::uint8_t>(5 + i);
            e.position[0] = 50;
            e.position[1] = 0;
            e.position[2] = 50;
            e.stage = 1;
            e.health = 1;
        }
        EXPECT_FALSE(segment_clear(*world, a, b, -1, false));
        const Plane4 expected = x_first ? Plane4{1, 0, 0, -60} : Plane4{0, 0, 1, -60};
        EXPECT_EQ(hit_plane(*world), expected);
    }
}

TEST(SegmentClear, OnlyTheSlotsInUseCount) {
    auto world = test::make_world();
    set_up(*world, {{3, {0, 0, 300}}, {0, {100, 0, 0}}});
    // Slot 1 still holds a fixture across the segment; lowering the count alone must take it out
    // of the test.
    world->entity_count = 1;
    const float a[3] = {-500, 50, 0};
    const float b[3] = {500, 50, 0};
    EXPECT_TRUE(segment_clear(*world, a, b, -1, false));
}

// Boxes far from a segment are left out of its test: the result and the plane must be
// those of testing every box.
TEST(SegmentClear, LeavingOutFarBoxesChangesNothing) {
    auto world = test::make_world();
    std::vector<Placed> placed;
    // A fixed seed gives the same scene and segments on every run, so the index k printed on a
    // failure is enough to find the case again.
    std::uint32_t s = 2024;
    const auto next = [&s](float range) {
        // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on.
        s = s * 1103515245u + 12345u;
        // Takes 16 bits above the lowest eight, as the low bits of such a generator repeat
        // quickly. The result lies in [-range / 2, range / 2): next(1600) gives -800 up to just
        // under 800.
        return (static_cast<float>((s >> 8) % 65536u) / 65536.0f - 0.5f) * range;
    };
    for (int i = 0; i < 40; ++i) {
        placed.push_back({static_cast<std::uint8_t>(i % 3), {next(1600), 0, next(1600)}});
    }
    set_up(*world, placed);
    int blocked = 0;
    for (int k = 0; k < 4000; ++k) {
        // The height is always 60, since next(0) yields zero, yet that call still advances the
        // generator. Braced lists evaluate left to right, so the draws have a fixed order. With b
        // at most 20 higher or lower, the segment stays within the boxes' height of 0 to 100 and
        // only their sides matter.
        const float a[3] = {next(1800), 10 + next(0) + 50, next(1800)};
        // Even rounds move at most 20 units along x and z, so few boxes are near; odd rounds move
        // up to 450 and can pass several.
        const float len = k % 2 == 0 ? 40.0f : 900.0f;
        const float b[3] = {a[0] + next(len), a[1] + next(40), a[2] + next(len)};
        float farthest = 0.0f;
        // A segment blocked by the map never reaches the boxes, so the map's plane stands.
        bool expected = trace_segment(world->map, a, b);
        if (expected) {
            for (int i = 0; i < world->entity_count; ++i) {
                const Entity& e = world->entities[i];
                const EntityType& t = world->entity_types[e.type];
                if (t.kind == static_cast<std::uint8_t>(EntityKind::pickup)) continue;
                // Repeats by hand the box that box_type describes without its own depth: 20 to
                // each side in x and z, 100 high.
                const float lo[3] = {e.position[0] - 20, e.position[1], e.position[2] - 20};
                const float hi[3] = {e.position[0] + 20, e.position[1] + 100, e.position[2] + 20};
                segment_box_hit(*world, a, b, lo, hi, farthest);
            }
            // Crossings at the very start do not count, so a zero distance means that no box was
            // hit.
            expected = farthest == 0.0f;
        }
        // Saved now because the call under test overwrites the same field.
        const Plane4 plane = hit_plane(*world);
        world->map.hit_plane[0] = 7.0f;
        ASSERT_EQ(segment_clear(*world, a, b, -1, false), expected) << k;
        ASSERT_EQ(hit_plane(*world), plane) << k;
        blocked += !expected;
    }
    // Guards against a scene so empty that the comparison above would prove little.
    EXPECT_GT(blocked, 400);
}

}  // namespace
}  // namespace drov
