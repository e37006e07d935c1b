#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "entities.h"
#include "level_flow.h"
#include "random.h"
#include "support/entity_scene.h"
#include "support/map_builder.h"
#include "world.h"

namespace drov {
namespace {

using test::kSpareType;
using test::Scene;

std::uint8_t state_of(const Entity& e) { return e.state; }
constexpr std::uint8_t as_u8(EntityState s) { return static_cast<std::uint8_t>(s); }

// A fixture-kind marker with an idle program and one triggered program, both standing
// still, so that distances are measured to a point that does not move.
EntityType marker_with(EntityState triggered) {
    EntityType t = test::plain_type(EntityKind::fixture, 10, 10);
    t.programs[static_cast<int>(triggered)] = test::one_step_program(100, 100);
    return t;
}

struct Point3 {
    double x, y, z;
};

TEST(EntityTriggers, FireWhenThePlayerCrossesTheDistance) {
    struct Case {
        const char* name;
        EntityState state;
        Point3 before, after;
        bool fires;
    };
    // Near: 150000 lies between 387^2 and 388^2. Touch: 76^2 + 68^2 + 40^2 is 12000.
    // Away: 400^2 + 200^2 is 200000, measured from waypoint 0.
    const Case cases[] = {
        {"near: coming in", EntityState::near, {388, 0, 0}, {387, 0, 0}, true},
        {"near: staying inside", EntityState::near, {387, 0, 0}, {100, 0, 0}, false},
        {"near: staying outside", EntityState::near, {389, 0, 0}, {388, 0, 0}, false},
        {"near: going out", EntityState::near, {387, 0, 0}, {388, 0, 0}, false},
        {"near: y counts", EntityState::near, {0, 388, 0}, {0, 387, 0}, true},
        {"touch: onto the radius is not inside",
         EntityState::touch,
         {76, 68, 41},
         {76, 68, 40},
         false},
        {"touch: inside", EntityState::touch, {76, 68, 40}, {76, 68, 39}, true},
        {"away: onto the radius is out", EntityState::away, {400, 0, 199}, {400, 0, 200}, true},
        {"away: already out", EntityState::away, {400, 0, 200}, {500, 0, 0}, false},
        {"away: coming back", EntityState::away, {400, 0, 200}, {400, 0, 199}, false},
    };
    for (const auto& c : cases) {
        Scene s;
        s.world->entity_types[kSpareType] = marker_with(c.state);
        const std::uint8_t slot = s.add(kSpareType, {{0, 0, 0}, {600, 0, 600}});
        s.restart();
        if (c.state == EntityState::away) {
            // Away measures from waypoint 0, wherever the entity stands.
            Entity& e = s.entity(slot);
            e.from_x = e.to_x = 600;
            e.from_z = e.to_z = 600;
            e.position[0] = e.position[2] = 600.0f;
        }
        s.place_player(c.before.x, c.before.y, c.before.z);
        s.move_player(c.after.x, c.after.y, c.after.z);
        update_entities(*s.world, 16);
        EXPECT_EQ(state_of(s.entity(slot)), as_u8(c.fires ? c.state : EntityState::idle)) << c.name;
    }
}

TEST(EntityTriggers, NearFiresOnlyOnTheFrameOfCrossing) {
    Scene s;
    s.world->entity_types[kSpareType] = marker_with(EntityState::near);
    const std::uint8_t slot = s.add(kSpareType, {{0, 0, 0}});
    s.restart();
    s.place_player(600, 0, 0);

    // Walk in at 10 units a frame, then stand inside for a second, then walk out and
    // back in: the trigger fires once on each way in.
    std::vector<int> entered;
    std::uint8_t last = s.entity(slot).state;
    const auto frame = [&](int index, double x) {
        s.move_player(x, 0, 0);
        update_entities(*s.world, 16);
        const std::uint8_t now = s.entity(slot).state;
        if (now == as_u8(EntityState::near) && last != now) entered.push_back(index);
        last = now;
    };
    int index = 0;
    for (double x = 590; x >= 300; x -= 10) frame(index++, x);
    for (int i = 0; i < 60; ++i) frame(index++, 300);
    for (double x = 310; x <= 600; x += 10) frame(index++, x);
    for (double x = 590; x >= 300; x -= 10) frame(index++, x);

    // 390 is outside, 380 inside: the 22nd frame of each walk in.
    const int walk = 30;
    const std::vector<int> expected = {21, walk + 60 + walk + 21};
    EXPECT_EQ(entered, expected);
}

TEST(EntityTriggers, APickupHealsOnlyAHurtPlayerAndThenRestsHidden) {
    Scene s;
    const std::uint8_t slot = s.add(10, {{0, 0, 0}});  // the health pick-up
    s.restart();
    s.place_player(200, 60, 0);

    // At full health, touching it does nothing.
    s.move_player(50, 60, 0);
    update_entities(*s.world, 16);
    EXPECT_EQ(state_of(s.entity(slot)), as_u8(EntityState::idle));
    EXPECT_EQ(s.entity(slot).health, 10000u);

    // Still inside, now hurt: no new crossing, so still nothing.
    s.world->health = 50;
    s.move_player(40, 60, 0);
    update_entities(*s.world, 16);
    EXPECT_EQ(state_of(s.entity(slot)), as_u8(EntityState::idle));

    // Out and back in while hurt: taken.
    s.move_player(200, 60, 0);
    update_entities(*s.world, 16);
    s.world->sound_queue.clear();
    s.move_player(50, 60, 0);
    update_entities(*s.world, 16);
    EXPECT_EQ(state_of(s.entity(slot)), as_u8(EntityState::touch));
    EXPECT_EQ(s.entity(slot).health, 0u);
    EXPECT_EQ(s.world->health, 90);
    ASSERT_FALSE(s.world->sound_queue.empty());
    EXPECT_EQ(s.world->sound_queue.back().name, "ef7.wav");

    // Its touch program runs out and it rests hidden; nothing of it changes any more.
    for (int i = 0; i < 5; ++i) update_entities(*s.world, 16);
    EXPECT_EQ(entity_pose(*s.world, slot).visible, 0);
    const Entity resting = s.entity(slot);
    s.world->health = 20;
    s.move_player(200, 60, 0);
    update_entities(*s.world, 16);
    s.move_player(0, 60, 0);
    update_entities(*s.world, 250);
    EXPECT_EQ(s.entity(slot), resting);
    EXPECT_EQ(s.world->health, 20);
}

TEST(EntityTriggers, SightNeedsTheEntityToFaceThePlayer) {
    struct Case {
        const char* name;
        Point3 player;
        bool fires;
        bool hit_first = false;
    };
    const Case cases[] = {
        {"in front", {500, 100, 0}, true},
        {"to the side, within the cone", {400, 100, 300}, true},
        {"to the side, just within the cone", {410, 100, 912}, true},
        {"to the side, just outside the cone", {390, 100, 921}, false},
        {"to the side, outside the cone", {100, 100, 400}, false},
        {"behind", {-500, 100, 0}, false},
        {"straight above: no direction", {0, 300, 0}, false},
        {"in front, but running its hit program", {500, 100, 0}, false, true},
    };
    for (const auto& c : cases) {
        Scene s;
        const std::uint8_t slot = s.add(0, {{0, 0, 0}});  // an enemy with a sight program
        s.restart();
        ASSERT_EQ(s.entity(slot).yaw, 0.0f);  // facing +x
        if (c.hit_first) damage_entity(*s.world, slot, 10, 0, 0, 0);
        const std::uint8_t before = s.entity(slot).state;
        s.place_player(c.player.x, c.player.y, c.player.z);
        update_entities(*s.world, 16);
        EXPECT_EQ(state_of(s.entity(slot)), c.fires ? as_u8(EntityState::sight) : before) << c.name;
    }
}

TEST(EntityTriggers, LosingSightOfThePlayerStartsTheAlertProgram) {
    // A full-height wall between x = -16 and 16.
    Scene s(test::wall_map());
    const std::uint8_t slot = s.add(0, {{-500, 0, 0}});
    s.restart();

    s.place_player(-100, 100, 0);
    update_entities(*s.world, 16);
    ASSERT_EQ(state_of(s.entity(slot)), as_u8(EntityState::sight));

    // Behind the wall: none of the rays reaches the box.
    s.move_player(300, 100, 0);
    update_entities(*s.world, 16);
    EXPECT_EQ(state_of(s.entity(slot)), as_u8(EntityState::alert));

    // Facing the wall, the player behind it is not seen either.
    s.entity(slot).alert_ms = 0;
    for (int i = 0; i < 200 && s.entity(slot).state != as_u8(EntityState::idle); ++i) {
        update_entities(*s.world, 50);
    }
    ASSERT_EQ(state_of(s.entity(slot)), as_u8(EntityState::idle));
    update_entities(*s.world, 16);
    EXPECT_EQ(state_of(s.entity(slot)), as_u8(EntityState::idle));
}

// A fixture-kind box between two corners, standing still: a blocker of rays.
void add_block(Scene& s, std::uint8_t type, Point3 lo, Point3 hi) {
    EntityType t = test::plain_type(EntityKind::fixture, static_cast<float>((hi.x - lo.x) / 2),
                                    static_cast<float>(hi.y - lo.y));
    t.own_depth = 1;
    t.half_depth[0] = static_cast<float>((hi.z - lo.z) / 2);
    s.world->entity_types[type] = t;
    s.add(type, {{static_cast<std::int32_t>((lo.x + hi.x) / 2), static_cast<std::int32_t>(lo.y),
                  static_cast<std::int32_t>((lo.z + hi.z) / 2)}});
}

TEST(EntityTriggers, SightRaysAreNarrowerAndHigherThanTheLossOfSightRays) {
    // Walls across the line from the player (x = 500) to an enemy of type 0 at the
    // origin leave slits through which only the sight rays pass: the enemy sees the
    // player and loses sight in the same update.
    struct Case {
        const char* name;
        double eye_y;
        std::vector<std::pair<Point3, Point3>> walls;
    };
    const Case cases[] = {
        // The player's eye at the height of the sight rays' lower corners, a slit
        // between y = 9 and 11: the loss of sight rays aim at the floor below it.
        {"a level slit at the lower corners",
         10,
         {{{100, 0, -300}, {110, 9, 300}}, {{100, 11, -300}, {110, 500, 300}}}},
        // Slits for 12 < |z| < 17, where the rays to corners 0.65 of the half width
        // out pass; those to the full width pass farther out.
        {"upright slits at 0.65 of the width",
         100,
         {{{100, 0, -12}, {110, 500, 12}},
          {{100, 0, 17}, {110, 500, 299}},
          {{100, 0, -299}, {110, 500, -17}}}},
    };
    for (const auto& c : cases) {
        Scene s;
        const std::uint8_t enemy = s.add(0, {{0, 0, 0}});
        std::uint8_t type = kSpareType;
        for (const auto& [lo, hi] : c.walls) add_block(s, type++, lo, hi);
        s.restart();
        s.place_player(500, c.eye_y, 0);
        update_entities(*s.world, 16);
        EXPECT_EQ(state_of(s.entity(enemy)), as_u8(EntityState::alert)) << c.name;
    }
}

TEST(EntityTriggers, SeeTheEntityAsItStoodWhenTheFrameBegan) {
    // Sight: the entity turns round at the end of its step in this frame, toward the
    // player behind it, but tests its facing of the frame's start.
    {
        Scene s;
        EntityType t = marker_with(EntityState::sight);
        BehaviourProgram& idle = t.programs[static_cast<int>(EntityState::idle)];
        idle = test::one_step_program(100, 100);
        idle.step_count = 2;
        idle.anim[1] = 100;
        idle.waypoint[1] = 100;
        idle.duration_ms[1] = 100;
        idle.turn[1] = 180;
        s.world->entity_types[kSpareType] = t;
        const std::uint8_t slot = s.add(kSpareType, {{0, 0, 0}});
        s.restart();
        s.place_player(-500, 100, 0);
        update_entities(*s.world, 150);  // into the turning step, still facing +x
        ASSERT_EQ(s.entity(slot).step, 1);
        update_entities(*s.world, 100);  // turned round during the update
        ASSERT_LT(std::cos(s.entity(slot).yaw), -0.99f);
        EXPECT_EQ(state_of(s.entity(slot)), as_u8(EntityState::idle));
        update_entities(*s.world, 16);
        EXPECT_EQ(state_of(s.entity(slot)), as_u8(EntityState::sight));
    }
    // Near: the entity walks toward the player, who steps from 410 to 400 units off
    // its position at the frame's start: not within the radius of that position,
    // though within it of where the entity stands after the update.
    {
        Scene s;
        EntityType t = marker_with(EntityState::near);
        t.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(1, 1000);
        s.world->entity_types[kSpareType] = t;
        const std::uint8_t slot = s.add(kSpareType, {{0, 0, 0}, {1000, 0, 0}});
        s.restart();
        s.place_player(410, 0, 0);
        s.move_player(400, 0, 0);
        update_entities(*s.world, 16);
        EXPECT_EQ(s.entity(slot).position[0], 16.0f);
        EXPECT_EQ(state_of(s.entity(slot)), as_u8(EntityState::idle));
    }
}

TEST(EntityPose, FramesAndBlendThroughTheCycle) {
    // Type 0's animation 5: 500 ms, keys 0/1, 5/19, 6/80 (frame/share).
    struct Case {
        std::uint16_t elapsed;
        std::int32_t from, to;
        float blend;
        std::uint8_t frame;  // what the update stores
    };
    const Case cases[] = {
        {0, 6, 0, 0.0f, 0},             // key 0 blends in from the last key
        {100, 0, 5, 1.0f, 5},           // 20 per cent: the end of key 1's share
        {250, 5, 6, 30.0f / 80.0f, 6},  // half the cycle: 30 of key 2's 80
        {500, 5, 6, 79.0f / 80.0f, 6},  // the pose stops at 99 per cent
        {505, 6, 0, 1.0f, 0},           // and then the cycle starts again
    };
    for (const auto& c : cases) {
        Scene s;
        EntityType t = s.world->entity_types[0];
        t.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(100, 1000, 5);
        s.world->entity_types[kSpareType] = t;
        const std::uint8_t slot = s.add(kSpareType, {{0, 0, 0}});
        s.restart();
        Entity& e = s.entity(slot);
        e.elapsed_ms = static_cast<std::uint16_t>(c.elapsed > 0 ? c.elapsed - 1 : 0);
        e.frame = 9;
        s.place_player(5000, 100, 5000);
        update_entities(*s.world, c.elapsed > 0 ? 1 : 0);
        ASSERT_EQ(e.elapsed_ms, c.elapsed);
        if (c.elapsed > 0) {
            EXPECT_EQ(e.frame, c.frame) << c.elapsed;
        }
        const EntityPose pose = entity_pose(*s.world, slot);
        EXPECT_EQ(pose.from_frame, c.from) << c.elapsed;
        EXPECT_EQ(pose.to_frame, c.to) << c.elapsed;
        EXPECT_EQ(pose.blend, c.blend) << c.elapsed;
        EXPECT_EQ(pose.visible, 1);
    }
}

TEST(EntityPose, AngleTurnsThroughTheElapsedPartOfTheStep) {
    Scene s;
    const std::uint8_t slot = s.add(0, {{0, 0, 0}});
    s.restart();
    Entity& e = s.entity(slot);
    e.yaw = 0.5f;
    e.turn_delta = 0.25f;
    e.duration_ms = 400;
    e.elapsed_ms = 100;
    EXPECT_EQ(entity_pose(*s.world, slot).angle, 0.5f + 100.0f * 0.25f / 400.0f);
    e.duration_ms = 0;
    EXPECT_EQ(entity_pose(*s.world, slot).angle, 0.5f);
    // Another stage's entity is hidden but still posed.
    s.world->stage = 2;
    EXPECT_EQ(entity_pose(*s.world, slot).visible, 0);
    EXPECT_EQ(entity_pose(*s.world, slot).angle, 0.5f);
}

TEST(EntityPose, AnAnimationWithoutKeysStaysOnItsFirstFrame) {
    Scene s;
    EntityType t = test::plain_type(EntityKind::fixture, 10, 10);
    t.animations[0].cycle_ms = 100;
    t.animations[0].frame_count = 0;
    t.animations[0].frames[0] = 3;
    t.animations[0].shares[0] = 50;
    t.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(100, 1000, 0);
    s.world->entity_types[kSpareType] = t;
    const std::uint8_t slot = s.add(kSpareType, {{0, 0, 0}});
    s.restart();
    for (const std::uint32_t ms : {10u, 30u, 40u, 20u}) {
        update_entities(*s.world, ms);
        EXPECT_EQ(s.entity(slot).frame, 3);
        const EntityPose pose = entity_pose(*s.world, slot);
        EXPECT_EQ(pose.from_frame, 3);
        EXPECT_EQ(pose.to_frame, 3);
    }
}

TEST(EntityBlink, ADeadBlinkKindEntityBlinksOutThroughItsLastSecond) {
    Scene s;
    const std::uint8_t slot = s.add(0, {{0, 0, 0}});  // blink kind; death: 500 ms, then 2000 ms
    s.restart();
    s.place_player(5000, 100, 5000);
    damage_entity(*s.world, slot, 500, 0, 0, 0);
    ASSERT_EQ(state_of(s.entity(slot)), as_u8(EntityState::death));

    // Into the last step, then its visibility by elapsed time in that step.
    update_entities(*s.world, 500);
    update_entities(*s.world, 1);
    Entity& e = s.entity(slot);
    ASSERT_EQ(e.step, 1);
    ASSERT_EQ(e.duration_ms, 2000);
    struct Case {
        std::uint16_t elapsed;
        std::uint8_t visible;
    };
    const Case cases[] = {{0, 1},    {999, 1},  {1000, 1}, {1001, 0}, {1099, 0}, {1100, 1},
                          {1199, 1}, {1200, 0}, {1899, 0}, {1900, 1}, {1999, 1}, {2000, 0}};
    for (const auto& c : cases) {
        e.elapsed_ms = c.elapsed;
        EXPECT_EQ(entity_pose(*s.world, slot).visible, c.visible) << c.elapsed;
    }

    // On the hidden slices the update keeps the frame; after the step it rests.
    e.elapsed_ms = 1000;
    e.frame = 5;
    update_entities(*s.world, 50);  // 1050: a hidden slice
    EXPECT_EQ(e.frame, 5);
    update_entities(*s.world, 2000);
    EXPECT_EQ(e.elapsed_ms, e.duration_ms);
    EXPECT_EQ(entity_pose(*s.world, slot).visible, 0);
    const Entity resting = e;
    update_entities(*s.world, 250);
    EXPECT_EQ(e, resting);
}

TEST(EntityBlink, ADeadEntityWhoseTimeEndsWhereItsLastStepBeginsRestsThere) {
    // Type 0's death: 500 ms, then 2000 ms. A frame that ends exactly where the last
    // step begins ends the rounds there: the last step is never set up, and the entity
    // is at rest, hidden.
    Scene s;
    const std::uint8_t slot = s.add(0, {{0, 0, 0}});
    s.restart();
    s.place_player(5000, 100, 5000);
    damage_entity(*s.world, slot, 500, 0, 0, 0);
    update_entities(*s.world, 1000);
    const Entity& e = s.entity(slot);
    EXPECT_EQ(e.step, 1);
    EXPECT_EQ(e.duration_ms, 500);
    EXPECT_EQ(e.elapsed_ms, 500);
    EXPECT_EQ(entity_pose(*s.world, slot).visible, 0);
    const Entity resting = e;
    update_entities(*s.world, 250);
    EXPECT_EQ(e, resting);
}

// A lift: a flat box that rises 100 units in a second.
struct LiftScene : Scene {
    std::uint8_t lift = 0;

    LiftScene() {
        EntityType t = test::plain_type(EntityKind::fixture, 50, 20);
        t.base_health = 10000;
        t.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(1, 1000);
        world->entity_types[kSpareType] = t;
        lift = add(kSpareType, {{0, 0, 0}, {0, 100, 0}});
        restart();
    }
};

TEST(EntityCarry, ARisingLiftCarriesThePlayerStandingOnIt) {
    LiftScene s;
    // Feet 1 unit above the lift's top.
    s.place_player(10, 21 + 90, -5);
    update_entities(*s.world, 100);
    EXPECT_EQ(s.entity(s.lift).position[1], 10.0f);
    EXPECT_EQ(s.world->position[1], 121.0);
    EXPECT_EQ(s.world->position[0], 10.0);
    EXPECT_EQ(s.world->position[2], -5.0);
    update_entities(*s.world, 100);
    EXPECT_EQ(s.world->position[1], 131.0);
}

TEST(EntityCarry, ALiftDoesNotCarryAPlayerBesideIt) {
    LiftScene s;
    s.place_player(300, 21 + 90, 0);
    update_entities(*s.world, 100);
    EXPECT_EQ(s.entity(s.lift).position[1], 10.0f);
    EXPECT_EQ(s.world->position[1], 111.0);
}

TEST(EntityCarry, APlayerTouchingTheMapIsCarriedByEveryMovingEntity) {
    // The player's box reaches into the wall at x = -16: every entity that moves in
    // this update takes the player along, however far away it is.
    Scene s(test::wall_map());
    EntityType t = test::plain_type(EntityKind::fixture, 50, 20);
    t.base_health = 10000;
    t.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(1, 1000);
    s.world->entity_types[kSpareType] = t;
    s.add(kSpareType, {{-600, 0, 0}, {-600, 100, 0}});
    s.add(kSpareType, {{-600, 0, 500}, {-600, 50, 500}});
    s.add(0, {{-500, 0, -500}});  // standing still: carries nothing
    s.restart();
    s.place_player(-20, 200, 0);
    update_entities(*s.world, 100);
    EXPECT_EQ(s.world->position[1], 200.0 + 10.0 + 5.0);
    EXPECT_EQ(s.world->position[0], -20.0);

    // Out of the wall, nothing touches the box.
    s.place_player(-300, 200, 0);
    update_entities(*s.world, 100);
    EXPECT_EQ(s.world->position[1], 200.0);
}

// A fixture-kind box that rises 100 units in a second from where it is placed.
EntityType rising_box(float half_width, float height) {
    EntityType t = test::plain_type(EntityKind::fixture, half_width, height);
    t.base_health = 10000;
    t.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(1, 1000);
    return t;
}

TEST(EntityCarry, TheSixSegmentsOnThePlayersBoxDecide) {
    // The box rises 10 units in the update. The player's box reaches 15 units to each
    // side and from 90 below the eye to 15 above it.
    struct Row {
        const char* name;
        float half_width, height;
        test::Waypoint at;
        Point3 eye;
        bool carried;
        bool free_move = false;
    };
    const Row rows[] = {
        {"standing on a lift", 50, 20, {0, 0, 0}, {10, 111, -5}, true},
        {"touching the lift's side", 50, 20, {0, 0, 0}, {65, 111, 0}, false},
        {"a hundredth into the lift's side", 50, 20, {0, 0, 0}, {64.99, 111, 0}, true},
        {"on a lift, moving freely", 50, 20, {0, 0, 0}, {10, 111, -5}, false, true},
        // Inside the player's box only the segment from the lower corner across the
        // box passes through its middle.
        {"a small box in the middle of the player's", 2, 4, {0, 140, 0}, {0, 200, 0}, true},
        {"a small box inside the player's, off the segments",
         2,
         4,
         {5, 140, -5},
         {0, 200, 0},
         false},
    };
    for (const auto& r : rows) {
        Scene s;
        s.world->entity_types[kSpareType] = rising_box(r.half_width, r.height);
        s.add(kSpareType, {r.at, {r.at.x, r.at.y + 100, r.at.z}});
        s.restart();
        s.world->free_move = r.free_move ? 1 : 0;
        s.place_player(r.eye.x, r.eye.y, r.eye.z);
        update_entities(*s.world, 100);
        EXPECT_EQ(s.world->position[1], r.eye.y + (r.carried ? 10.0 : 0.0)) << r.name;
        EXPECT_EQ(s.world->position[0], r.eye.x) << r.name;
        EXPECT_EQ(s.world->position[2], r.eye.z) << r.name;
    }
}

TEST(EntityCarry, ACarryThatLiftsThePlayerOutOfTheFloorEndsTheCarrying) {
    // The player's feet 5 units in the floor: the first moving entity carries the
    // player 10 up and out of it, and the second, far away, then carries nothing.
    Scene s;
    s.world->entity_types[kSpareType] = rising_box(50, 20);
    s.add(kSpareType, {{-600, 0, 0}, {-600, 100, 0}});
    s.add(kSpareType, {{600, 0, 500}, {600, 100, 500}});
    s.restart();
    s.place_player(0, 85, 0);
    update_entities(*s.world, 100);
    EXPECT_EQ(s.world->position[1], 95.0);
}

TEST(EntityCarry, AStandingEntityStillAddsItsZeroDisplacementToABlockedPlayer) {
    // Adding +0 turns a coordinate of -0 into +0: a standing entity leaves that trace
    // on a player whose box the map blocks, and none on one whose box is free.
    struct Case {
        const char* name;
        double eye_y;
        bool negative_after;
    };
    const Case cases[] = {
        {"feet in the floor", 85, false},
        {"free", 200, true},
    };
    for (const auto& c : cases) {
        Scene s;
        s.world->entity_types[kSpareType] = test::plain_type(EntityKind::fixture, 10, 10);
        s.add(kSpareType, {{500, 0, 500}});
        s.restart();
        s.place_player(-0.0, c.eye_y, -0.0);
        update_entities(*s.world, 16);
        EXPECT_EQ(std::signbit(s.world->position[0]), c.negative_after) << c.name;
        EXPECT_EQ(std::signbit(s.world->position[2]), c.negative_after) << c.name;
        EXPECT_EQ(s.world->position[1], c.eye_y) << c.name;
    }
}

TEST(EntityTime, HapticModeRunsMovingEntitiesAtFourFifths) {
    LiftScene s;
    const std::uint8_t still = s.add(0, {{500, 0, 500}});
    s.restart();
    s.place_player(-800, 100, -800);
    s.world->haptic_simplification = 1;
    s.entity(s.lift).alert_ms = 100;
    Entity& lift = s.entity(s.lift);
    update_entities(*s.world, 1);
    EXPECT_EQ(lift.elapsed_ms, 0);
    EXPECT_EQ(lift.haptic_remainder, 4);
    update_entities(*s.world, 1);
    EXPECT_EQ(lift.elapsed_ms, 1);
    EXPECT_EQ(lift.haptic_remainder, 3);
    update_entities(*s.world, 250);
    EXPECT_EQ(lift.elapsed_ms, 1 + (3 + 1000) / 5);
    EXPECT_EQ(lift.haptic_remainder, (3 + 1000) % 5);
    // The alert timer runs on the full time.
    EXPECT_EQ(lift.alert_ms, 0);
    // An entity that neither moves nor turns runs at the full rate.
    EXPECT_EQ(s.entity(still).step, 0);
    EXPECT_EQ(s.entity(still).elapsed_ms, 252);
}

TEST(EntityTime, AFrameRunsThroughSeveralStepsPerformingEachAction) {
    // Five steps of 40 ms, each playing effect 1 (one sound): a 250 ms frame plays
    // the four actions of steps 1 to 4 in order and stands in the last step.
    Scene s;
    EntityType t = test::plain_type(EntityKind::fixture, 10, 10);
    BehaviourProgram p;
    p.step_count = 5;
    for (int i = 0; i < 5; ++i) {
        p.anim[i] = 100;
        p.waypoint[i] = 100;
        p.duration_ms[i] = 40;
        p.action[i] = 2;
    }
    p.action[0] = 0;
    t.programs[static_cast<int>(EntityState::idle)] = p;
    s.world->entity_types[kSpareType] = t;
    const std::uint8_t slot = s.add(kSpareType, {{0, 0, 0}});
    s.restart();
    s.world->sound_queue.clear();
    update_entities(*s.world, 170);
    EXPECT_EQ(s.entity(slot).step, 4);
    EXPECT_EQ(s.entity(slot).elapsed_ms, 10);
    EXPECT_EQ(s.world->sound_queue.size(), 4u);
    // The program ends and starts again: the idle program's first step plays nothing.
    update_entities(*s.world, 35);
    EXPECT_EQ(s.entity(slot).step, 0);
    EXPECT_EQ(s.entity(slot).elapsed_ms, 0);
    EXPECT_EQ(s.world->sound_queue.size(), 4u);
}

TEST(EntityTime, AnEndingProgramGoesOnWithAlertOrIdleAndPlaysItsFirstActionOnce) {
    // Idle plays effect sound 1 as it starts, alert effect sound 11.
    struct Case {
        const char* name;
        std::uint16_t alert_ms;
        bool has_alert;
        EntityState next;
        const char* sound;
    };
    const Case cases[] = {
        {"not alerted", 0, true, EntityState::idle, "ef1.wav"},
        {"alerted", 5000, true, EntityState::alert, "ef11.wav"},
        {"alerted, without an alert program", 5000, false, EntityState::idle, "ef1.wav"},
    };
    for (const auto& c : cases) {
        Scene s;
        EntityType t = test::plain_type(EntityKind::fixture, 10, 10);
        t.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(100, 100, 100, 2);
        if (c.has_alert) {
            t.programs[static_cast<int>(EntityState::alert)] =
                test::one_step_program(100, 100, 100, 20);
        }
        s.world->entity_types[kSpareType] = t;
        const std::uint8_t slot = s.add(kSpareType, {{0, 0, 0}});
        s.restart();
        s.world->sound_queue.clear();
        s.entity(slot).alert_ms = c.alert_ms;
        update_entities(*s.world, 150);
        const Entity& e = s.entity(slot);
        EXPECT_EQ(state_of(e), as_u8(c.next)) << c.name;
        EXPECT_EQ(e.step, 0) << c.name;
        EXPECT_EQ(e.elapsed_ms, 0) << c.name;
        EXPECT_EQ(e.alert_ms, c.alert_ms == 0 ? 0 : c.alert_ms - 150) << c.name;
        ASSERT_EQ(s.world->sound_queue.size(), 1u) << c.name;
        EXPECT_EQ(s.world->sound_queue[0].name, c.sound) << c.name;
    }
}

TEST(EntityTime, AStepWithoutDurationStandsAtItsEnd) {
    // An idle program whose first step is a speed step that does not move: it lasts
    // 0 ms, and that is where the program starts again after its second step.
    Scene s;
    EntityType t = test::plain_type(EntityKind::fixture, 10, 10);
    BehaviourProgram p;
    p.step_count = 2;
    p.anim[0] = p.anim[1] = 100;
    p.waypoint[0] = 100;
    p.speed_factor[0] = 5;
    p.waypoint[1] = 1;
    p.duration_ms[1] = 100;
    t.programs[static_cast<int>(EntityState::idle)] = p;
    s.world->entity_types[kSpareType] = t;
    const std::uint8_t slot = s.add(kSpareType, {{0, 0, 0}, {300, 40, -200}});
    s.restart();
    Entity& e = s.entity(slot);
    ASSERT_EQ(e.duration_ms, 0);
    update_entities(*s.world, 16);  // through step 0 into the move
    EXPECT_EQ(e.step, 1);
    update_entities(*s.world, 100);  // the move ends; the program starts again
    EXPECT_EQ(e.step, 0);
    EXPECT_EQ(e.duration_ms, 0);
    EXPECT_EQ(e.elapsed_ms, 0);
    EXPECT_EQ(e.position[0], 300.0f);
    EXPECT_EQ(e.position[1], 40.0f);
    EXPECT_EQ(e.position[2], -200.0f);
}

TEST(EntityTime, FarApartMoveEndsInterpolateWithoutOverflow) {
    // 200000 * 20000 does not fit 32 bits; the position still lies on the move.
    Scene s;
    EntityType t = test::plain_type(EntityKind::fixture, 10, 10);
    t.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(1, 30000);
    s.world->entity_types[kSpareType] = t;
    const std::uint8_t slot = s.add(kSpareType, {{-100000, 0, 0}, {200000, -90000, 0}});
    s.restart();
    Entity& e = s.entity(slot);
    e.elapsed_ms = 19984;
    update_entities(*s.world, 16);
    ASSERT_EQ(e.elapsed_ms, 20000);
    EXPECT_EQ(e.position[0], 100000.0f);
    EXPECT_EQ(e.position[1], -60000.0f);
}

TEST(EntityRestart, TheFirstStepsActionIsPerformedAtRestart) {
    Scene s;
    EntityType t = test::plain_type(EntityKind::fixture, 10, 10);
    // Effect event 1 plays effect sound 1.
    t.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(100, 500, 100, 2);
    s.world->entity_types[kSpareType] = t;
    s.add(kSpareType, {{0, 0, 0}});
    s.restart();
    const std::vector<SoundEvent>& q = s.world->sound_queue;
    ASSERT_EQ(q.size(), 7u);  // the six weapon stops, then the action's sound
    EXPECT_EQ(q[6].name, "ef1.wav");
    EXPECT_EQ(q[6].stop, 0);
    // Its pick among the event's sounds drew one number after the seed.
    EXPECT_EQ(s.world->rng_state, next_random_state(1));

    // The entities' first actions come before the map's fixed effects: on level 1's
    // first stage an action's emitter takes slot 0, the fixed effect slot 1.
    t.programs[static_cast<int>(EntityState::idle)] = test::one_step_program(100, 500, 100, 21);
    s.world->entity_types[kSpareType] = t;  // event 20: particle kind 2
    s.world->level = 1;
    s.restart();
    ASSERT_EQ(s.world->emitter_count, 2);
    EXPECT_EQ(s.world->emitters[0].kind, 2);
    EXPECT_EQ(s.world->emitters[1].kind, 8);
    EXPECT_EQ(s.world->emitters[1].position[0], -3808.0f);
}

TEST(EntityUpdate, EntitiesOfAnotherStageStandStill) {
    Scene s;
    const std::uint8_t other = s.add(0, {{0, 0, 0}}, 2);
    s.restart();
    s.entity(other).alert_ms = 500;
    const Entity before = s.entity(other);
    update_entities(*s.world, 250);
    EXPECT_EQ(s.entity(other), before);
    EXPECT_EQ(entity_pose(*s.world, other).visible, 0);
}

}  // namespace
}  // namespace drov
