// Hitscan shots: the aim test, damage and its draws, headshots, range, alerts, the
// combo chain and the entities a shot leaves alone.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "effects.h"
#include "entities.h"
#include "random.h"
#include "scoring.h"
#include "sound.h"
#include "support/map_builder.h"
#include "support/test_world.h"
#include "weapons.h"
#include "weapons_internal.h"
#include "world.h"

namespace drov {
namespace {

// Types of the tests' own, in slots the content leaves empty.
constexpr std::uint8_t kEnemy = 22;       // an enemy with headshots and an alert program
constexpr std::uint8_t kBystander = 23;   // not an enemy, headshots, an alert program
constexpr std::uint8_t kPlainEnemy = 24;  // an enemy without headshots or alert program

EntityType target_type(bool enemy, bool headshots, bool alert) {
    EntityType t;
    t.kind = static_cast<std::uint8_t>(EntityKind::vanish);
    t.enemy = enemy ? 1 : 0;
    t.headshots = headshots ? 1 : 0;
    t.half_width[0] = 20.0f;
    t.height[0] = 100.0f;
    if (alert) {
        BehaviourProgram& p = t.programs[static_cast<int>(EntityState::alert)];
        p.step_count = 1;
        p.duration_ms[0] = 100;
        p.waypoint[0] = static_cast<std::uint8_t>(WaypointCode::stay);
    }
    return t;
}

struct Target {
    float z;
    std::uint32_t health = 1000;
    std::uint8_t type = kEnemy;
    float x = 0.0f;
    EntityState state = EntityState::idle;
};

// A wide hall; the eye at (0, 50, 0) looking along +z; the targets stand on y = 0.
std::unique_ptr<World> range_world(std::int32_t weapon, const std::vector<Target>& targets,
                                   float far_wall = 6000.0f) {
    auto w = test::make_world();
    w->map = test::build_map(test::Tree::box(-6000, -100, -6000, 6000, 500, far_wall));
    w->entity_types[kEnemy] = target_type(true, true, true);
    w->entity_types[kBystander] = target_type(false, true, true);
    w->entity_types[kPlainEnemy] = target_type(true, false, false);
    w->unlock_all = 1;
    w->weapon = weapon;
    w->position[0] = 0.0;
    w->position[1] = 50.0;
    w->position[2] = 0.0;
    w->direction[0] = 0.0f;
    w->direction[1] = 0.0f;
    w->direction[2] = 1.0f;
    w->map.player_leaf = 0;
    w->stage = 1;
    w->entity_count = static_cast<std::uint16_t>(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        Entity& e = w->entities[i];
        e = Entity{};
        e.type = targets[i].type;
        e.position[0] = targets[i].x;
        e.position[2] = targets[i].z;
        e.health = targets[i].health;
        e.stage = 1;
        e.state = static_cast<std::uint8_t>(targets[i].state);
    }
    w->score = 0;
    w->rng_state = 1;
    return w;
}

std::uint32_t after_draws(std::uint32_t state, int n) {
    for (int k = 0; k < n; ++k) state = next_random_state(state);
    return state;
}

TEST(AimTest, CrossesTheViewWithTheTwoPlanesThroughTheEntity) {
    struct Case {
        const char* name;
        double eye[3];
        float dir[3];
        float margin;
        bool hit;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"through the middle", {0, 50, 0}, {0, 0, 1}, 0, true, 0},
        {"off to the side and high", {10, 80, 0}, {0, 0, 1}, 0, true, 40},
        {"beside the box", {25, 50, 0}, {0, 0, 1}, 0, false, 0},
        {"beside the box, within the margin", {25, 50, 0}, {0, 0, 1}, 30, true, 25},
        {"over the box", {0, 120, 0}, {0, 0, 1}, 0, false, 0},
        {"under the box, within the margin", {0, -10, 0}, {0, 0, 1}, 30, true, 60},
        {"behind the eye", {0, 50, 1000}, {0, 0, 1}, 0, false, 0},
        {"across the x plane", {-500, 50, 500}, {1, 0, 0}, 0, true, 0},
    };
    for (const auto& c : cases) {
        auto w = range_world(0, {{500.0f}});
        for (int k = 0; k < 3; ++k) {
            w->position[k] = c.eye[k];
            w->direction[k] = c.dir[k];
        }
        AimProbe probe;
        EXPECT_EQ(aim_test(*w, w->entities[0], w->entity_types[kEnemy], c.margin, probe), c.hit)
            << c.name;
        EXPECT_EQ(probe.error, c.error) << c.name;
    }
    // From inside the box, looking out at (0.6, 0.8): the plane x = 0 is met inside the
    // box but behind the eye, which fails the test before the plane z = 500 ahead, also
    // inside the box, is tried.
    auto w = range_world(0, {{500.0f}});
    w->position[0] = 10.0;
    w->position[2] = 495.0;
    w->direction[0] = 0.6f;
    w->direction[2] = 0.8f;
    AimProbe probe;
    EXPECT_FALSE(aim_test(*w, w->entities[0], w->entity_types[kEnemy], 0.0f, probe));
    EXPECT_LT(probe.t, 0.0);
}

TEST(Hitscan, DrawsMoreTheCloserTheTarget) {
    // Seeded with 1 the draws are 41, 18467, 6334, 26500 and 19169. A centred hit does
    // 1.5 times the factor: from afar 5; at 1500 units 5 + (2 + 5 + 0.998); at 500
    // units 5 + (2 + 5 + 2.995) + (8 + 10 + 2.488 + 1).
    struct Case {
        float z;
        int draws;
        std::uint32_t damage;
    };
    for (const Case c : {Case{2500, 1, 7}, Case{1500, 3, 19}, Case{500, 5, 54}}) {
        auto w = range_world(0, {{c.z, 5000}});
        fire_hitscan(*w);
        EXPECT_EQ(w->rng_state, after_draws(1, c.draws)) << c.z;
        EXPECT_EQ(5000 - w->entities[0].health, c.damage) << c.z;
    }
}

TEST(Hitscan, TheTopDrawGivesTheTopFactor) {
    // This state's next draw is 32767: F = 15 + 5, and a centred hit from afar does
    // 100 * 20 * 1.5 / 100.
    auto w = range_world(0, {{2500, 5000}});
    w->rng_state = 4028364353u;
    fire_hitscan(*w);
    EXPECT_EQ(5000 - w->entities[0].health, 30u);
}

TEST(Hitscan, TheBonusBandsEndBelow2000And1000) {
    struct Case {
        float z;
        int draws;
    };
    for (const Case c : {Case{2000, 1}, Case{1000, 3}}) {
        auto w = range_world(0, {{c.z, 5000}});
        w->position[1] = 0.0;  // the distance is then z
        fire_hitscan(*w);
        EXPECT_EQ(w->rng_state, after_draws(1, c.draws)) << c.z;
    }
    // The distance is the single root of the squared distance rounded to a single: a
    // hair short of 2000, 3999999.8 rounds to 3999999.75, whose root is the single just
    // below 2000, inside the band. The double root would round up to 2000.
    auto w = range_world(0, {{2000, 5000}});
    w->position[1] = 0.0;
    w->position[2] = 5e-5;
    fire_hitscan(*w);
    EXPECT_EQ(w->rng_state, after_draws(1, 3));
}

TEST(Hitscan, TheAimFactorWeighsTheErrorAgainstHalfTheBoxAndTheDamageIsASingle) {
    // The factor of the first draw is 5, with no distance bonus.
    struct Shot {
        const char* name;
        std::int32_t weapon;
        double eye[2];  // x and y
        std::uint32_t damage;
    };
    const Shot shots[] = {
        // 15 off the middle of a 100 + 20 box: f = 15 / (50 + 10) = 0.25.
        {"a quarter off", 2, {15, 50}, 31},  // 500 * 5 * 1.25 / 100 = 31.25
        // 6 off: f = 0.1 as a single, a little above a tenth, so the exact damage
        // 100 * 5 * (1.5 - f) / 100 lies a hair below 7. Held as a single it rounds to
        // 7 before the truncation; as a double it would truncate to 6.
        {"a tenth off", 0, {0, 56}, 7},
    };
    for (const auto& c : shots) {
        auto w = range_world(c.weapon, {{2500, 5000}});
        w->position[0] = c.eye[0];
        w->position[1] = c.eye[1];
        fire_hitscan(*w);
        ASSERT_EQ(w->rng_state, after_draws(1, 1)) << c.name;
        EXPECT_EQ(5000 - w->entities[0].health, c.damage) << c.name;
    }
}

// The hall with a block of wall for -100 < x < 30 and 2400 < z < 2450.
StageMap hall_with_block() {
    const auto part = [](std::vector<test::Plane> extra) {
        std::vector<test::Plane> planes = {test::above_y(-100),  test::below_y(500),
                                           test::above_x(-6000), test::below_x(6000),
                                           test::above_z(-6000), test::below_z(6000)};
        planes.insert(planes.end(), extra.begin(), extra.end());
        return test::Tree::cell(planes);
    };
    using test::Tree;
    return test::build_map(Tree::split(
        test::below_x(-100), part({}),
        Tree::split(test::above_x(30), part({}),
                    Tree::split(test::below_z(2400), part({}),
                                Tree::split(test::above_z(2450), part({}), Tree::solid())))));
}

TEST(Hitscan, ANearHitNeedsTheBodyInSightAndCountsAtMostAFullAimFactor) {
    // The eye 45 beside the box's middle and 30 above it: the ray passes 25 beside the
    // box, within the haptic margin of 30, with an aim error of 75, more than the 60 of
    // a full factor. Capped at 1 the damage is 100 * 5 * 0.5 / 100 = 2.5.
    for (const bool hidden : {false, true}) {
        auto w = range_world(0, {{2500, 5000}});
        if (hidden) {
            w->map = hall_with_block();  // the line to the body's edge crosses it
            w->map.player_leaf = 0;
        }
        w->haptic_simplification = 1;
        w->position[0] = 45.0;
        w->position[1] = 80.0;
        fire_hitscan(*w);
        EXPECT_EQ(5000 - w->entities[0].health, hidden ? 0u : 2u) << hidden;
        EXPECT_EQ(w->rng_state, after_draws(1, hidden ? 0 : 1)) << hidden;
        // Without the haptic margin the ray misses.
        auto plain = range_world(0, {{2500, 5000}});
        plain->position[0] = 45.0;
        fire_hitscan(*plain);
        EXPECT_EQ(plain->entities[0].health, 5000u);
    }
}

TEST(Hitscan, AHitThatDoesNotKillLeavesTheComboAndAlertsOnlyWhatCanBeAlerted) {
    for (const std::uint8_t type : {kEnemy, kPlainEnemy}) {
        auto w = range_world(0, {{2500, 5000, type}});
        w->combo = 2;
        w->kill_ms = 300;
        fire_hitscan(*w);
        ASSERT_LT(w->entities[0].health, 5000u);
        EXPECT_EQ(w->combo, 2);
        EXPECT_EQ(w->kill_ms, 300u);
        EXPECT_EQ(w->entities[0].alert_ms, type == kEnemy ? 10000 : 0);
    }
}

TEST(Hitscan, DoubleDamageDoublesBeforeTruncation) {
    for (const bool doubled : {false, true}) {
        auto w = range_world(0, {{2500, 5000}});
        w->upgrades[static_cast<int>(UpgradeBit::double_damage)] = doubled ? 1 : 0;
        fire_hitscan(*w);
        const int f = static_cast<int>(15.0 * random_value(after_draws(1, 1)) / 32767.0) + 5;
        EXPECT_EQ(5000 - w->entities[0].health,
                  static_cast<std::uint32_t>((doubled ? 3.0 : 1.5) * f));
    }
}

TEST(Hitscan, AHeadshotAddsAHundredAndScoresOnlyOnEnemies) {
    struct Case {
        const char* name;
        std::uint8_t type;
        std::int32_t weapon;
        bool haptic_near;
        bool headshot;
        bool message;
        double eye = 95.0;  // 5 below the top of the box
    };
    const Case cases[] = {
        {"an enemy", kEnemy, 0, false, true, true},
        {"a bystander", kBystander, 0, false, true, false},
        {"a type without headshots", kPlainEnemy, 0, false, false, false},
        {"weapon 4", kEnemy, 4, false, false, false},
        {"a near hit", kEnemy, 0, true, false, false},
        {"below the top eighth", kEnemy, 0, false, false, false, 85.0},
        {"at the edge of the top eighth", kEnemy, 0, false, false, false, 87.5},
        // Measured from the double hit point: as a single it would be 87.5.
        {"a hair inside the top eighth", kEnemy, 0, false, true, true, 87.500001},
    };
    for (const auto& c : cases) {
        // The same shot near the top of the box and, for comparison, at a type without
        // headshots.
        std::uint32_t dealt[2];
        for (int k = 0; k < 2; ++k) {
            auto w = range_world(c.weapon, {{2500, 9000, k == 0 ? c.type : kPlainEnemy}});
            // Weapon 4's impact splash would add points of its own.
            w->weapons[c.weapon].impact_event = -1;
            w->position[1] = c.eye;
            if (c.haptic_near) {
                w->haptic_simplification = 1;
                w->position[0] = 25.0;  // 5 beside the box
            }
            fire_hitscan(*w);
            dealt[k] = 9000 - w->entities[0].health;
            if (k == 0) {
                EXPECT_EQ(w->message == "Headshot!!", c.message) << c.name;
                // The headshot's 20 come on top of the points for the damage.
                EXPECT_EQ(w->score > 20, c.message) << c.name;
                EXPECT_TRUE(c.type != kBystander || w->score == 0) << c.name;
            }
        }
        EXPECT_GT(dealt[1], 0u) << c.name;
        EXPECT_EQ(dealt[0] - dealt[1], c.headshot ? 100u : 0u) << c.name;
    }
}

TEST(Hitscan, BeyondItsRangeAShotDoesNothing) {
    for (const float z : {200.0f, 300.0f, 400.0f}) {
        auto w = range_world(1, {{z, 1000, kEnemy}});  // range 300
        w->position[1] = 0.0;                          // 300 is then exactly the range
        fire_hitscan(*w);
        EXPECT_EQ(w->entities[0].health < 1000, z < 300.0f) << z;
        EXPECT_EQ(w->entities[0].state, static_cast<std::uint8_t>(EntityState::idle)) << z;
        EXPECT_EQ(w->entities[0].alert_ms, z < 300.0f ? 10000 : 0) << z;
    }
}

TEST(Hitscan, AMissAlertsIdleEntitiesNearbyThatCanBeAlerted) {
    auto w = range_world(0, {
                                {1500, 1000, kEnemy, 300},                      // alerted
                                {1000, 1000, kBystander, -300},                 // alerted
                                {-2000, 1000, kEnemy},                          // too far
                                {1000, 1000, kEnemy, 600, EntityState::sight},  // busy
                                {800, 1000, kPlainEnemy, 300},                  // no program
                            });
    w->direction[0] = 1.0f;  // at none of them
    w->direction[2] = 0.0f;
    w->entities[2].position[1] = 50.0f;  // level with the eye: exactly 2000 away
    fire_hitscan(*w);
    const std::uint8_t alert = static_cast<std::uint8_t>(EntityState::alert);
    const std::uint8_t idle = static_cast<std::uint8_t>(EntityState::idle);
    EXPECT_EQ(w->entities[0].state, alert);
    EXPECT_EQ(w->entities[0].alert_ms, 10000);
    EXPECT_EQ(w->entities[1].state, alert);
    EXPECT_EQ(w->entities[2].state, idle);
    EXPECT_EQ(w->entities[2].alert_ms, 0);
    EXPECT_EQ(w->entities[3].state, static_cast<std::uint8_t>(EntityState::sight));
    EXPECT_EQ(w->entities[4].state, idle);
    EXPECT_EQ(w->entities[4].alert_ms, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w->entities[i].health, 1000u);
    EXPECT_EQ(w->rng_state, 1u);  // no damage, no draws
}

TEST(Hitscan, OneShotKillsAllInLineAndChainsTheirCombo) {
    // A killed entity no longer blocks the ones behind it.
    auto w = range_world(0, {{300, 1}, {600, 1}, {900, 1}, {1200, 1}, {1500, 1}});
    fire_hitscan(*w);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w->entities[i].health, 0u) << i;
        EXPECT_EQ(w->entities[i].alert_ms, 10000) << i;  // the dead are alerted too
    }
    EXPECT_EQ(w->combo, 4);
    EXPECT_EQ(w->message, "Mega Combo!!");
    EXPECT_EQ(w->kill_ms, 0u);
}

TEST(Hitscan, ALivingEntityShieldsTheOnesBehindIt) {
    auto w = range_world(0, {{1200, 1000}, {600, 5000}});
    fire_hitscan(*w);
    EXPECT_EQ(w->entities[0].health, 1000u);
    EXPECT_LT(w->entities[1].health, 5000u);
}

TEST(Hitscan, LeavesAloneWhatCannotBeDamagedOrIsNotHere) {
    auto w = range_world(0, {{300, 0}, {600, 9001}, {900, 1000, kUndamageableType}});
    w->entities[0].stage = 1;
    auto other_stage = range_world(0, {{300, 1000}});
    other_stage->entities[0].stage = 2;
    for (World* world : {w.get(), other_stage.get()}) {
        const WorldState before = test::capture(*world);
        fire_hitscan(*world);
        for (int i = 0; i < world->entity_count; ++i) {
            EXPECT_EQ(world->entities[i].health, before.entities[i].health) << i;
        }
        EXPECT_EQ(world->rng_state, 1u);
    }
}

TEST(Hitscan, AShotFromInsideSolidOrWithTheSimulationOffDoesNothing) {
    for (const bool solid : {true, false}) {
        auto w = range_world(0, {{300, 1000}, {1500, 1000, kEnemy, 300}});
        if (solid) {
            w->map.player_leaf = -1;
        } else {
            w->sim_active = 0;
        }
        const WorldState before = test::capture(*w);
        fire_hitscan(*w);
        EXPECT_TRUE(test::unchanged(before, *w)) << solid;
    }
}

// Where the shot's impact effects were played: the emitters that the shot started.
std::vector<std::array<float, 3>> impacts(const World& w) {
    std::vector<std::array<float, 3>> at;
    for (int i = 0; i < w.emitter_count; ++i) {
        const float* p = w.emitters[i].position;
        at.push_back({p[0], p[1], p[2]});
    }
    return at;
}

TEST(WallImpact, PlayedOneUnitShortOfTheWallWithinTheWeaponsReach) {
    struct Case {
        const char* name;
        std::int32_t weapon;
        float wall;
        std::vector<Target> targets;
        bool impact;
        float z;  // of the impact, on the view ray at eye height
    };
    const Case cases[] = {
        {"a wall ahead", 0, 1000, {}, true, 999},
        {"a wall within the short reach", 1, 200, {}, true, 199},
        // The reach is measured to the probe 70 beyond the impact point.
        {"the probe beyond the short reach", 1, 250, {}, false, 0},
        {"the probe at the short reach", 1, 231, {}, false, 0},
        {"an open view", 0, 6000, {}, false, 0},
        // The probe finds the wall behind the end of the 3000-unit ray, which never moved.
        {"a wall just beyond the ray", 0, 3030, {}, true, 3000},
        // Struck but not an enemy: the walk stops on the box (20 on each side), first
        // on its far face, then on the near one.
        {"a bystander ahead", 0, 1000, {{500, 1000, kBystander}}, true, 479},
        {"an enemy ahead", 0, 1000, {{500, 1000, kEnemy}}, false, 0},
        // Type 16 takes the impact where it was struck, and the wall none.
        {"type 16 ahead", 0, 1000, {{500, 1000, kUndamageableType}}, true, 500},
    };
    for (const auto& c : cases) {
        auto w = range_world(c.weapon, c.targets, c.wall);
        reset_effects(*w);
        w->emitter_count = 0;
        fire_hitscan(*w);
        const auto at = impacts(*w);
        ASSERT_EQ(!at.empty(), c.impact) << c.name;
        for (const auto& p : at) {
            EXPECT_EQ(p[0], 0.0f) << c.name;
            EXPECT_EQ(p[1], 50.0f) << c.name;
            EXPECT_EQ(p[2], c.z) << c.name;
        }
    }
}

TEST(WallImpact, AnExplosiveImpactIsPlayedOnTheEnemyItStrikes) {
    auto w = range_world(4, {{500, 5000, kEnemy}}, 1000);
    reset_effects(*w);
    w->emitter_count = 0;
    fire_hitscan(*w);
    const auto at = impacts(*w);
    ASSERT_FALSE(at.empty());
    for (const auto& p : at) EXPECT_EQ(p[2], 500.0f);
}

TEST(WallImpact, TheRayIsTheViewTimesItsLengthInSinglesAddedInDoubles) {
    // A view whose 3000-fold does not fit a single: formed as a single, the ray ends
    // where the walk then finds this impact point on the wall at z = 1000; formed in
    // double, x would come out one step higher.
    auto w = range_world(0, {}, 1000);
    w->direction[0] = 0x1.00ce2p-4f;
    w->direction[1] = 0x1.3c2ba2p-3f;
    w->direction[2] = 0x1.f8d7a6p-1f;
    reset_effects(*w);
    w->emitter_count = 0;
    fire_hitscan(*w);
    const auto at = impacts(*w);
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at[0][0], 0x1.fc2eaap+5f);
    EXPECT_EQ(at[0][1], 0x1.9cd43ap+7f);
    EXPECT_EQ(at[0][2], 0x1.f381cap+9f);
}

TEST(Combo, KillsWithinTheWindowChainWithTheirMessagesAndPoints) {
    struct Step {
        std::uint32_t kill_ms;
        std::uint8_t combo;
        const char* message;
        std::int32_t points;
    };
    const Step steps[] = {
        {10000, 0, "", 0},
        {1499, 1, "Combo!!", 10},
        {0, 2, "Double Combo!!", 20},
        {700, 3, "Triple Combo!!", 30},
        {1000, 4, "Mega Combo!!", 50},
        {1499, 5, "Mega Combo!!", 50},
        {1500, 0, "", 0},
    };
    auto w = test::make_world();
    w->combo = 0;
    for (const auto& s : steps) {
        w->kill_ms = s.kill_ms;
        w->message.clear();
        const std::int32_t score = w->score;
        count_combo_kill(*w);
        EXPECT_EQ(w->combo, s.combo) << s.kill_ms;
        EXPECT_EQ(w->message, s.message) << s.kill_ms;
        EXPECT_EQ(w->score - score, s.points) << s.kill_ms;
        EXPECT_EQ(w->kill_ms, 0u);
    }
}

TEST(Combo, TheCounterStopsAtItsTop) {
    auto w = test::make_world();
    w->combo = 255;
    w->kill_ms = 0;
    count_combo_kill(*w);
    EXPECT_EQ(w->combo, 255);
    EXPECT_EQ(w->message, "Mega Combo!!");
}

TEST(WeaponSelection, WhatIsAvailableFollowsTheUpgradesAndTheAccess) {
    struct Case {
        const char* name;
        bool unlock_all, laser_access;
        std::vector<UpgradeBit> upgrades;
        std::vector<std::int32_t> available;
    };
    const Case cases[] = {
        {"nothing owned", false, false, {}, {0}},
        {"the second weapon", false, false, {UpgradeBit::weapon_2}, {0, 2}},
        {"all four upgrades",
         false,
         false,
         {UpgradeBit::weapon_1, UpgradeBit::weapon_2, UpgradeBit::weapon_3, UpgradeBit::weapon_4},
         {0, 1, 2, 3, 4}},
        {"the laser without access", false, false, {UpgradeBit::laser}, {0}},
        {"access without the laser", false, true, {}, {0}},
        {"the laser with access", false, true, {UpgradeBit::laser}, {0, 5}},
        {"all unlocked without access", true, false, {}, {0, 1, 2, 3, 4}},
        {"all unlocked with access", true, true, {}, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        auto w = test::make_world();
        w->unlock_all = c.unlock_all ? 1 : 0;
        w->laser_access = c.laser_access ? 1 : 0;
        for (const UpgradeBit u : c.upgrades) w->upgrades[static_cast<int>(u)] = 1;
        std::vector<std::int32_t> available;
        for (std::int32_t i = -1; i <= 6; ++i) {
            if (weapon_available(*w, i)) available.push_back(i);
        }
        EXPECT_EQ(available, c.available) << c.name;
    }
}

TEST(WeaponSelection, ASwitchStopsTheWeaponInHandAndLeavingTheLaserPutsOutTheBeam) {
    auto w = test::make_world();
    w->unlock_all = 1;
    w->laser_access = 1;
    w->weapon = 3;

    // Not available: refused before anything changes.
    w->unlock_all = 0;
    WorldState before = test::capture(*w);
    EXPECT_FALSE(switch_weapon(*w, 2));
    EXPECT_TRUE(test::unchanged(before, *w));
    w->unlock_all = 1;

    queue_sound(*w->weapons[3].sound, true, 100.0f);
    w->sound_queue.clear();
    ASSERT_TRUE(switch_weapon(*w, 3));  // the same again still stops its sound
    EXPECT_EQ(w->weapons[3].sound->looping, 0);
    ASSERT_TRUE(switch_weapon(*w, kLaserWeapon));
    w->laser_active = 1;
    w->laser_hit = 1;
    ASSERT_TRUE(switch_weapon(*w, kLaserWeapon));  // the beam stays on
    EXPECT_EQ(w->laser_active, 1);
    EXPECT_EQ(w->laser_hit, 1);
    ASSERT_TRUE(switch_weapon(*w, 0));
    EXPECT_EQ(w->weapon, 0);
    EXPECT_EQ(w->laser_active, 0);
    EXPECT_EQ(w->laser_hit, 0);
    const std::vector<SoundEvent> stops = {{"zbran4.wav", 0.0f, 1},
                                           {"zbran4.wav", 0.0f, 1},
                                           {"zbran6.wav", 0.0f, 1},
                                           {"zbran6.wav", 0.0f, 1}};
    EXPECT_EQ(w->sound_queue, stops);
}

TEST(WeaponSelection, HaltingStopsOnlyTheLoopsInWeaponOrderAndPutsOutTheBeam) {
    auto w = test::make_world();
    queue_sound(*w->weapons[4].sound, true, 100.0f);
    queue_sound(*w->weapons[1].sound, true, 100.0f);
    queue_sound(*w->weapons[2].sound, false, 100.0f);
    w->sound_queue.clear();
    w->laser_active = 1;
    w->laser_hit = 1;
    halt_weapon_loops(*w);
    EXPECT_EQ(w->laser_active, 0);
    EXPECT_EQ(w->laser_hit, 0);
    const std::vector<SoundEvent> stops = {{"zbran2.wav", 0.0f, 1}, {"zbran5.wav", 0.0f, 1}};
    EXPECT_EQ(w->sound_queue, stops);
    w->sound_queue.clear();
    halt_weapon_loops(*w);  // nothing loops any more
    EXPECT_TRUE(w->sound_queue.empty());
}

TEST(Score, AddsWrappingAsTheRecordDoes) {
    auto w = test::make_world();
    w->score = 2147483647;
    add_score(*w, 20);
    EXPECT_EQ(w->score, -2147483629);
}

}  // namespace
}  // namespace drov
