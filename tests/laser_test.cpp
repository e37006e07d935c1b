// The laser over frames of 250 ms: energy, lock, recharge, damage ticks and serials;
// the beam against walls and entities; access; and the precise beam trace.
#include "laser.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "collision.h"
#include "entities.h"
#include "laser_internal.h"
#include "support/map_builder.h"
#include "support/player_world.h"
#include "support/test_world.h"
#include "weapons.h"
#include "world.h"

namespace drov {
namespace {

using test::Tree;

constexpr std::uint8_t kTarget = 22;  // a slot the content leaves empty

StageMap hall() { return test::build_map(Tree::box(-6000, 0, -6000, 6000, 500, 6000)); }

// The player standing at the origin of `map`, eye 90 up, looking along +z, laser in hand.
std::unique_ptr<World> laser_world(StageMap map = hall()) {
    auto w = test::player_world(std::move(map), 0, 0, 0);
    w->laser_access = 1;
    w->unlock_all = 1;
    w->weapon = kLaserWeapon;
    EntityType t;
    t.kind = static_cast<std::uint8_t>(EntityKind::vanish);
    t.enemy = 1;
    t.half_width[0] = 20.0f;
    t.height[0] = 100.0f;
    w->entity_types[kTarget] = t;
    return w;
}

void place(World& w, std::initializer_list<std::array<float, 2>> at, std::uint32_t health = 5000) {
    w.entity_count = static_cast<std::uint16_t>(at.size());
    int i = 0;
    for (const auto& xz : at) {
        Entity& e = w.entities[i++];
        e = Entity{};
        e.type = kTarget;
        e.position[0] = xz[0];
        e.position[2] = xz[1];
        e.health = health;
        e.stage = 1;
    }
}

AdvanceInput held(bool press = false) {
    AdvanceInput in;
    in.fire = press ? 1 : 0;
    in.held = 1;
    return in;
}

AdvanceInput released() {
    AdvanceInput in;
    in.released = 1;
    return in;
}

TEST(LaserEnergy, AFullStoreLastsTwoSecondsThenLocksUntilReleased) {
    auto w = laser_world();
    test::frame(*w, 250, held(true));
    EXPECT_EQ(w->laser_energy, 6000 - 750);
    EXPECT_EQ(w->laser_active, 1);
    EXPECT_EQ(w->shots_fired, 1u);
    for (int k = 2; k <= 7; ++k) test::frame(*w, 250, held());
    EXPECT_EQ(w->laser_energy, 750);
    EXPECT_EQ(w->laser_empty_serial, 0);
    test::frame(*w, 250, held());  // 2000 ms of firing
    EXPECT_EQ(w->laser_energy, 0);
    EXPECT_EQ(w->laser_empty_serial, 1);
    EXPECT_EQ(w->laser_locked, 1);
    EXPECT_EQ(w->laser_trigger_lock, 1);
    EXPECT_EQ(w->laser_active, 0);
    EXPECT_EQ(w->laser_recharge_delay, 0);

    // Still held: no wait, the store recharges from the next millisecond on.
    test::frame(*w, 250, held(true));
    EXPECT_EQ(w->laser_energy, 750);
    EXPECT_EQ(w->laser_locked, 0);
    EXPECT_EQ(w->laser_charging, 1);
    EXPECT_EQ(w->laser_active, 0);
    EXPECT_EQ(w->shots_fired, 1u);

    test::frame(*w, 250, released());
    EXPECT_EQ(w->laser_trigger_lock, 0);
    test::frame(*w, 16, held(true));
    EXPECT_EQ(w->laser_active, 1);
    EXPECT_EQ(w->shots_fired, 2u);
}

TEST(LaserEnergy, AfterAReleaseItWaits400MsThenRefillsToFull) {
    auto w = laser_world();
    test::frame(*w, 250, held(true));
    test::frame(*w, 250, held());
    EXPECT_EQ(w->laser_energy, 4500);
    test::frame(*w, 250, released());
    EXPECT_EQ(w->laser_energy, 4500);
    EXPECT_EQ(w->laser_recharge_delay, 150);
    EXPECT_EQ(w->laser_charging, 0);
    test::frame(*w, 250, AdvanceInput{});  // 150 ms more of waiting, then 100 of charge
    EXPECT_EQ(w->laser_energy, 4800);
    EXPECT_EQ(w->laser_charging, 1);
    test::frame(*w, 250, AdvanceInput{});
    EXPECT_EQ(w->laser_energy, 5550);
    EXPECT_EQ(w->laser_ready_serial, 0);
    test::frame(*w, 250, AdvanceInput{});
    EXPECT_EQ(w->laser_energy, 6000);
    EXPECT_EQ(w->laser_charging, 0);
    EXPECT_EQ(w->laser_ready_serial, 1);
}

TEST(LaserEnergy, TheLastFewUnitsRunOutAtZero) {
    auto w = laser_world();
    w->laser_energy = 2;
    test::frame(*w, 1, held(true));
    EXPECT_EQ(w->laser_energy, 0);
    EXPECT_EQ(w->laser_empty_serial, 1);
}

TEST(LaserEnergy, TheSerialsStopAtTheirTop) {
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    for (const std::int32_t serial : {1 << 30, top}) {
        auto w = laser_world();
        w->laser_energy = 5997;
        w->laser_ready_serial = serial;
        test::frame(*w, 1, AdvanceInput{});
        EXPECT_EQ(w->laser_energy, 6000);
        EXPECT_EQ(w->laser_ready_serial, serial == top ? top : serial + 1);
    }
    auto w = laser_world();
    w->laser_energy = 3;
    w->laser_empty_serial = top;
    test::frame(*w, 1, held(true));
    EXPECT_EQ(w->laser_empty_serial, top);
}

TEST(LaserEnergy, TheTriggerCountsAsLetGoOnAReleaseAndAShotWhenFiringStarts) {
    // A release in the same frame as a press and a hold does not fire.
    auto w = laser_world();
    AdvanceInput all = held(true);
    all.released = 1;
    test::frame(*w, 16, all);
    EXPECT_EQ(w->laser_active, 0);
    EXPECT_EQ(w->laser_energy, 6000);
    EXPECT_EQ(w->shots_fired, 0u);

    // Held with another weapon in hand, then with the laser: firing starts without a
    // press, and counts as a shot; holding on does not.
    w->weapon = 0;
    test::frame(*w, 16, held());
    EXPECT_EQ(w->laser_trigger, 1);
    w->weapon = kLaserWeapon;
    test::frame(*w, 16, held());
    EXPECT_EQ(w->laser_active, 1);
    EXPECT_EQ(w->shots_fired, 1u);
    EXPECT_EQ(w->shot_ms, 1u);
    test::frame(*w, 16, held());
    EXPECT_EQ(w->shots_fired, 1u);
}

TEST(LaserEnergy, TheLockFollowsAnEmptyStoreAtTheStartOfEachUpdate) {
    auto w = laser_world();
    w->laser_energy = 0;
    w->laser_recharge_delay = 100;  // still waiting: nothing recharges in this update
    test::frame(*w, 50, AdvanceInput{});
    EXPECT_EQ(w->laser_locked, 1);
    EXPECT_EQ(w->laser_energy, 0);
}

TEST(LaserEnergy, ItRechargesWhicheverWeaponIsInHandButNotWithoutAccess) {
    for (const bool access : {true, false}) {
        auto w = laser_world();
        w->weapon = 0;
        w->laser_energy = 3000;
        w->laser_access = access ? 1 : 0;
        test::frame(*w, 250, AdvanceInput{});
        EXPECT_EQ(w->laser_energy, access ? 3750 : 3000);
        EXPECT_EQ(w->laser_charging, access ? 1 : 0);
    }
}

TEST(LaserTicks, ATickEvery20FiringMillisecondsCarriedOverFrames) {
    for (const bool doubled : {false, true}) {
        auto w = laser_world();
        w->upgrades[static_cast<int>(UpgradeBit::double_damage)] = doubled ? 1 : 0;
        place(*w, {{0.0f, 500.0f}});
        const std::uint32_t per_tick = doubled ? 20 : 10;
        test::frame(*w, 250, held(true));
        EXPECT_EQ(5000 - w->entities[0].health, 12 * per_tick);
        EXPECT_EQ(w->laser_tick, 10);
        test::frame(*w, 250, held());
        EXPECT_EQ(5000 - w->entities[0].health, 25 * per_tick);
        EXPECT_EQ(w->laser_hit_entity, 0);
        EXPECT_EQ(w->shots_fired, 1u);
    }
}

TEST(LaserTicks, AKillJoinsTheComboChain) {
    auto w = laser_world();
    place(*w, {{0.0f, 500.0f}, {0.0f, 800.0f}}, 10);
    w->kill_ms = 10000;
    test::frame(*w, 50, held(true));  // the first tick kills the nearer, the next the other
    EXPECT_EQ(w->entities[0].health, 0u);
    EXPECT_EQ(w->entities[1].health, 0u);
    EXPECT_EQ(w->combo, 1);
    EXPECT_EQ(w->message, "Combo!!");
}

float end_z(const World& w) { return w.laser_end[2]; }

TEST(LaserBeam, EndsFreeAtItsRangeOrOnTheWall) {
    auto w = laser_world();
    test::frame(*w, 16, held(true));
    EXPECT_EQ(w->laser_hit, 0);
    EXPECT_EQ(w->laser_hit_entity, -1);
    EXPECT_FLOAT_EQ(end_z(*w), 5000.0f);
    EXPECT_FLOAT_EQ(w->laser_end[1], 90.0f);

    auto walled = laser_world(test::build_map(Tree::box(-6000, 0, -6000, 6000, 500, 300)));
    test::frame(*walled, 16, held(true));
    EXPECT_EQ(walled->laser_hit, 1);
    EXPECT_EQ(walled->laser_hit_entity, -1);
    EXPECT_NEAR(end_z(*walled), 300.0f, 1e-3f);

    // The beam is drawn only while it fires.
    test::frame(*walled, 16, released());
    EXPECT_EQ(walled->laser_hit, 0);
    EXPECT_EQ(walled->laser_hit_entity, -1);
    EXPECT_NEAR(end_z(*walled), 300.0f, 1e-3f);
}

TEST(LaserBeam, TheNearestEntityThatCanBeHurtHereStopsIt) {
    struct Case {
        const char* name;
        std::uint32_t health[2];
        std::uint8_t stage[2];
        int hit;
        float end;
    };
    const Case cases[] = {
        {"the nearer of two", {100, 100}, {1, 1}, 1, 480},
        {"the nearer is dead", {100, 0}, {1, 1}, 0, 780},
        {"the nearer cannot be hurt", {100, 9001}, {1, 1}, 0, 780},
        {"the nearer is in another stage", {100, 100}, {1, 2}, 0, 780},
    };
    // Of two side by side at the same distance the lower slot stays.
    {
        auto w = laser_world();
        place(*w, {{5.0f, 500.0f}, {-5.0f, 500.0f}});
        test::frame(*w, 16, held(true));
        EXPECT_EQ(w->laser_hit_entity, 0);
        EXPECT_NEAR(end_z(*w), 480.0f, 1e-3f);
    }
    for (const auto& c : cases) {
        auto w = laser_world();
        place(*w, {{0.0f, 800.0f}, {0.0f, 500.0f}});
        for (int i = 0; i < 2; ++i) {
            w->entities[i].health = c.health[i];
            w->entities[i].stage = c.stage[i];
        }
        test::frame(*w, 16, held(true));
        EXPECT_EQ(w->laser_hit, 1) << c.name;
        EXPECT_EQ(w->laser_hit_entity, c.hit) << c.name;
        EXPECT_NEAR(end_z(*w), c.end, 1e-3f) << c.name;
    }
}

TEST(LaserBeam, AnAslantBeamHitsOnlyWhatLiesOnItsLine) {
    // Looking along (0.6, 0, 0.8) from the eye at (0, 90, 0): an entity whose box the
    // line crosses at 500 units, and one as far off to the side.
    for (const bool on_line : {true, false}) {
        auto w = laser_world();
        w->direction[0] = 0.6f;
        w->direction[2] = 0.8f;
        w->yaw = std::atan2(0.6, 0.8);
        place(*w, {{on_line ? 300.0f : -300.0f, 400.0f}});
        test::frame(*w, 16, held(true));
        EXPECT_EQ(w->laser_hit_entity, on_line ? 0 : -1) << on_line;
    }
}

// The hall with a block of wall at x > 22 for 400 < z < 440, beside the beam.
StageMap hall_with_block() {
    const auto part = [](std::vector<test::Plane> extra) {
        std::vector<test::Plane> planes = {test::above_y(0),     test::below_y(500),
                                           test::above_x(-6000), test::below_x(6000),
                                           test::above_z(-6000), test::below_z(6000)};
        planes.insert(planes.end(), extra.begin(), extra.end());
        return Tree::cell(planes);
    };
    return test::build_map(
        Tree::split(test::below_x(22), part({}),
                    Tree::split(test::below_z(400), part({}),
                                Tree::split(test::above_z(440), part({}), Tree::solid()))));
}

TEST(LaserBeam, HapticModeWidensTheBoxWhenTheBodyIsInSight) {
    for (const bool block : {false, true}) {
        auto w = laser_world(block ? hall_with_block() : hall());
        w->haptic_simplification = 1;
        place(*w, {{45.0f, 500.0f}});  // its box ends 25 beside the beam
        test::frame(*w, 16, held(true));
        EXPECT_EQ(w->laser_hit_entity, block ? -1 : 0) << block;
        w->haptic_simplification = 0;
        test::frame(*w, 16, held());
        EXPECT_EQ(w->laser_hit_entity, -1) << block;
    }
}

TEST(LaserAccess, RevokingItPutsTheLaserAway) {
    auto w = laser_world();
    test::frame(*w, 16, held(true));
    ASSERT_EQ(w->laser_active, 1);
    w->laser_charging = 1;
    w->sound_queue.clear();
    apply_laser_access(*w, false);
    EXPECT_EQ(w->laser_access, 0);
    EXPECT_EQ(w->weapon, 0);
    EXPECT_EQ(w->laser_active, 0);
    EXPECT_EQ(w->laser_hit, 0);
    EXPECT_EQ(w->laser_charging, 0);
    EXPECT_EQ(test::queued(*w, true), std::vector<std::string>{"stop zbran6.wav"});

    // Granting it again changes nothing else.
    const WorldState before = test::capture(*w);
    apply_laser_access(*w, true);
    EXPECT_EQ(w->laser_access, 1);
    w->laser_access = 0;
    EXPECT_TRUE(test::unchanged(before, *w));
}

// A split plane repeated lower in the tree with an offset one unit in the last place
// away: x <= 100 in front at the root, then x <= next(100) in front, solid behind.
StageMap repeated_plane_map() {
    const float next = std::nextafter(100.0f, 200.0f);
    const test::Plane again{-1.0f, 0.0f, 0.0f, next};
    return test::build_map(Tree::split(test::below_x(100), Tree::open(),
                                       Tree::split(again, Tree::open(), Tree::solid())));
}

TEST(BeamTrace, ARepeatedPlaneIsMeasuredWithTheSplitsOwnValues) {
    StageMap map = repeated_plane_map();
    const float a[3] = {0.0f, 50.0f, 0.0f};
    const float b[3] = {std::nextafter(100.0f, 200.0f), 50.0f, 0.0f};
    // Measured with its own offset the end lies on the repeated plane, in front of it.
    const double da[3] = {a[0], a[1], a[2]};
    const double db[3] = {b[0], b[1], b[2]};
    EXPECT_TRUE(trace_segment_stack(map, da, db));
    // Measured with the split's values it lies behind, in the solid.
    EXPECT_FALSE(trace_beam_precise(map, a, b));
    const float facing_a[4] = {-1.0f, 0.0f, 0.0f, 100.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(map.hit_plane[k], facing_a[k]) << k;
        EXPECT_EQ(map.cross_plane[k], facing_a[k]) << k;
    }
}

TEST(BeamTrace, AgreesWithTheStackTraceOnPlainWalls) {
    StageMap map = test::build_map(Tree::box(-1000, 0, -1000, 1000, 500, 1000));
    struct Case {
        float a[3], b[3];
        bool clear;
        float plane[4];
    };
    const Case cases[] = {
        {{0, 50, 0}, {0, 50, 900}, true, {0, 0, 0, 0}},
        {{0, 50, 0}, {0, 50, 1500}, false, {0, 0, -1, 1000}},
        {{0, 50, 0}, {-1500, 50, 0}, false, {1, 0, 0, 1000}},
        {{0, 50, 0}, {0, -50, 0}, false, {0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        const double da[3] = {c.a[0], c.a[1], c.a[2]};
        const double db[3] = {c.b[0], c.b[1], c.b[2]};
        EXPECT_EQ(trace_segment_stack(map, da, db), c.clear);
        float stack_plane[4];
        for (int k = 0; k < 4; ++k) stack_plane[k] = map.hit_plane[k];
        map.hit_plane[0] = 7.0f;
        EXPECT_EQ(trace_beam_precise(map, c.a, c.b), c.clear);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(map.hit_plane[k], c.plane[k]) << k;
            EXPECT_EQ(map.hit_plane[k], stack_plane[k]) << k;
        }
    }
}

TEST(BeamTrace, TheBeamLeavesTheGamesTracePlanesAlone) {
    auto w = laser_world(test::build_map(Tree::box(-6000, 0, -6000, 6000, 500, 300)));
    const float planes[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (int k = 0; k < 4; ++k) {
        w->map.hit_plane[k] = planes[0][k];
        w->map.cross_plane[k] = planes[1][k];
    }
    w->input = held(true);
    update_laser(*w, 40);
    EXPECT_EQ(w->laser_hit, 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(w->map.hit_plane[k], planes[0][k]);
        EXPECT_EQ(w->map.cross_plane[k], planes[1][k]);
    }
}

TEST(BeamTrace, AWallEnteredFromABackSideFacesTheStart) {
    // x >= 0 in front at the root, with solid beyond z = 100 there; open behind, for
    // x < 0. A beam from the back side into the solid reports the root's plane turned
    // toward its start, as the stack trace does.
    StageMap map = test::build_map(
        Tree::split(test::above_x(0), Tree::split(test::below_z(100), Tree::open(), Tree::solid()),
                    Tree::split(test::below_y(1000), Tree::open(), Tree::solid())));
    const float a[3] = {-50.0f, 50.0f, 150.0f};
    const float b[3] = {50.0f, 50.0f, 150.0f};
    EXPECT_FALSE(trace_beam_precise(map, a, b));
    const float facing_a[4] = {-1.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(map.hit_plane[k], facing_a[k]) << k;
}

TEST(BeamTrace, ALongBeamThroughAFinelyCutHallRunsClear) {
    // Along a corridor between the pillars of 8 x 8 cells, through dozens of nodes.
    StageMap map = test::pillar_map(8);
    const float a[3] = {10.0f, 50.0f, 256.0f};
    const float b[3] = {2040.0f, 50.0f, 256.0f};
    const double da[3] = {a[0], a[1], a[2]};
    const double db[3] = {b[0], b[1], b[2]};
    ASSERT_TRUE(trace_segment_stack(map, da, db));
    EXPECT_TRUE(trace_beam_precise(map, a, b));
}

// The repeated plane matches within one unit in the last place of its normal and two of
// its offset, and no further.
TEST(BeamTrace, PlanesMatchWithinTheirLastDigitsOnly) {
    struct Case {
        const char* name;
        int normal_steps;  // of the normal's x away from -1, toward 0
        int offset_steps;  // of the offset away from 100, upward
        bool blocked;      // the split's values are used, so the end lies in the solid
    };
    const Case cases[] = {
        {"the same plane", 0, 0, true},
        {"the offset two steps away", 0, 2, true},
        {"the offset three steps away", 0, 3, false},
        {"the normal one step away", 1, 1, true},
        {"the normal two steps away", 2, 1, false},
    };
    for (const auto& c : cases) {
        float nx = -1.0f;
        for (int k = 0; k < c.normal_steps; ++k) nx = std::nextafter(nx, 0.0f);
        float offset = 100.0f;
        for (int k = 0; k < c.offset_steps; ++k) offset = std::nextafter(offset, 200.0f);
        const test::Plane again{nx, 0.0f, 0.0f, offset};
        StageMap map = test::build_map(Tree::split(
            test::below_x(100), Tree::open(), Tree::split(again, Tree::open(), Tree::solid())));
        const float a[3] = {0.0f, 0.0f, 0.0f};
        const float b[3] = {std::nextafter(100.0f, 200.0f), 0.0f, 0.0f};
        EXPECT_EQ(!trace_beam_precise(map, a, b), c.blocked) << c.name;
    }
}

}  // namespace
}  // namespace drov
