#include "level_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "angles.h"
#include "collision.h"
#include "content/builtin_types.h"
#include "content/content.h"
#include "effects.h"
#include "frame_step.h"
#include "level_rules.h"
#include "snapshot.h"
#include "sound.h"
#include "support/test_world.h"
#include "support/world_fields.h"
#include "world.h"

namespace drov {
namespace {

// The stored checkpoint is the snapshot of the World as it stands now.
bool holds_its_own_checkpoint(World& w) {
    const std::vector<std::uint8_t> stored = w.checkpoint;
    w.checkpoint.clear();
    const bool same = stored == write_snapshot(w);
    w.checkpoint = stored;
    return same;
}

// A map whose floor is the plane y = floor_y: open above it, solid below.
void floor_map(World& w, std::int32_t floor_y) {
    StageMap& m = w.map;
    BspNode node;
    node.front_is_leaf = 1;
    node.front = 0;
    node.back = -1;
    node.normal[1] = 1.0f;
    node.offset = static_cast<float>(-floor_y);
    m.nodes = {node};
    m.leaves = {BspLeaf{}};
    m.visibility.clear();
    m.leaf_count = 1;
    m.large_map = 0;
}

struct StartCase {
    std::int32_t level, stage, upgrades;
    bool testing;
    std::int32_t difficulty;
    bool baby, bonus;
    bool accepted;
};

TEST(LevelStart, RefusalsAndAcceptance) {
    // clang-format off
    const StartCase cases[] = {
        {4, 1, 0, false, 3, true, false, true},
        {4, 1, 0, false, 4, true, false, false},
        {5, 1, 0, false, 2, false, false, true},
        {8, 1, 0, false, 1, false, false, false},
        {0, 1, 0, false, 1, false, false, false},
        {1, 1, 0, false, 0, false, false, true},
        {4, 1, 0, false, 3, false, false, false},  // Baby Mode without access
        {9, 1, 0, false, 3, true, false, false},   // bonus level without access
        {9, 1, 0, false, 3, true, true, true},
        {9, 3, 0, false, 1, false, true, true},
        {1, 3, 0, false, 1, false, false, false},  // level 1 has one stage
        {1, 4, 0, false, 1, false, false, false},
        {4, 3, 0, false, 1, false, false, true},
        {1, 0, 0, false, 1, false, false, false},
        {1, -1, 0, false, 1, false, false, false},
        {1, 1, 0, false, -1, true, true, false},
        {1, 1, 4096, false, 1, false, false, false},
        {1, 1, 4095, false, 1, false, false, true},
        {1, 1, -1, false, 1, false, false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto w = test::make_world();
        w->baby_access = c.baby ? 1 : 0;
        w->bonus_access = c.bonus ? 1 : 0;
        w->score = 77;  // something a start would clear
        const WorldState before = test::capture(*w);
        const bool ok = begin_level(*w, c.level, c.difficulty, c.upgrades, c.testing, c.stage);
        const std::string name = "level " + std::to_string(c.level) + " stage " +
                                 std::to_string(c.stage) + " difficulty " +
                                 std::to_string(c.difficulty) + " upgrades " +
                                 std::to_string(c.upgrades);
        EXPECT_EQ(ok, c.accepted) << name;
        if (c.accepted) {
            EXPECT_EQ(w->level, c.level) << name;
            EXPECT_EQ(w->stage, c.stage) << name;
            EXPECT_EQ(w->difficulty, c.difficulty) << name;
            EXPECT_EQ(w->score, 0) << name;
        } else {
            EXPECT_TRUE(test::unchanged(before, *w)) << name;
        }
    }
}

TEST(LevelStart, StartingWeaponAndMaxHealthFromUpgrades) {
    struct Case {
        std::int32_t upgrades;
        bool laser_access;
        std::int32_t weapon;
        int max_health;
    };
    const Case cases[] = {
        {0x000, false, 0, 100}, {0x014, false, 3, 100}, {0x83C, true, 5, 100},
        {0x83C, false, 4, 100}, {0x004, false, 1, 100}, {0x008, false, 2, 100},
        {0x800, false, 0, 100}, {0x800, true, 5, 100},  {0x0C3, false, 0, 200},
        {0x001, false, 0, 110}, {0x042, false, 0, 150}, {0x080, false, 0, 140},
    };
    for (const auto& c : cases) {
        auto w = test::make_world();
        w->laser_access = c.laser_access ? 1 : 0;
        ASSERT_TRUE(begin_level(*w, 2, 1, c.upgrades, false, 1));
        EXPECT_EQ(w->weapon, c.weapon) << std::hex << c.upgrades;
        EXPECT_EQ(w->max_health, c.max_health) << std::hex << c.upgrades;
        EXPECT_EQ(w->health, c.max_health);
        EXPECT_EQ(w->health_display, c.max_health);
        for (int k = 0; k < kUpgradeCount; ++k) {
            EXPECT_EQ(w->upgrades[k], (c.upgrades >> k) & 1)
                << std::hex << c.upgrades << " bit " << k;
        }
    }
}

TEST(LevelStart, TestingAndCheatFlags) {
    auto w = test::make_world();
    ASSERT_TRUE(begin_level(*w, 1, 1, 0, true, 1));
    EXPECT_EQ(w->unlock_all, 1);
    EXPECT_EQ(w->cheated, 1);

    ASSERT_TRUE(begin_level(*w, 1, 1, 0, false, 1));
    EXPECT_EQ(w->unlock_all, 0);
    EXPECT_EQ(w->cheated, 0);

    w->invincible = 1;
    w->checkpoint_loaded = 1;
    ASSERT_TRUE(begin_level(*w, 1, 1, 0, false, 1));
    EXPECT_EQ(w->cheated, 1);
    EXPECT_EQ(w->checkpoint_loaded, 0);
}

TEST(LevelStart, StartsWithSeedOneAndTakesACheckpoint) {
    auto w = test::make_world();
    w->rng_state = 999;
    w->checkpoint = {1, 2, 3};
    ASSERT_TRUE(begin_level(*w, 3, 1, 0, false, 2));
    EXPECT_EQ(w->rng_state, 1u);
    EXPECT_TRUE(holds_its_own_checkpoint(*w));
}

// ---------------------------------------------------------------------------------

// Adds an entity of `type` standing at `at` with a second waypoint 100 units along +z.
std::uint8_t add_entity(World& w, std::uint8_t type, std::int32_t x = 0, std::int32_t z = 0,
                        std::uint8_t stage = 1) {
    const auto slot = static_cast<std::uint8_t>(w.entity_count++);
    Entity& e = w.entities[slot];
    e = Entity{};
    e.type = type;
    e.waypoint_count = 2;
    e.waypoint_x[0] = x;
    e.waypoint_z[0] = z;
    e.waypoint_x[1] = x;
    e.waypoint_z[1] = z + 100;
    e.stage = stage;
    return slot;
}

TEST(Restart, EntityHealthByDifficulty) {
    struct Case {
        std::uint8_t type;
        std::uint32_t health[4];  // easy, normal, hard, Baby Mode
    };
    const Case cases[] = {
        {0, {83, 100, 120, 65}},     // enemy, base 100
        {18, {99, 120, 144, 78}},    // enemy, base 120: 120 / 1.2f is just below 100
        {13, {208, 250, 300, 162}},  // enemy, base 250
        {kBossType, {5000, 5000, 5000, 3500}},
        {17, {41, 50, 60, 32}},    // enemy, base 50
        {16, {83, 100, 120, 83}},  // not an enemy, base 100
        {2, {10000, 10000, 10000, 10000}},
        {8, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        for (int d = 0; d < 4; ++d) {
            auto w = test::make_world();
            w->entity_count = 0;
            add_entity(*w, c.type);
            w->difficulty = d;
            restart_stage(*w, 1);
            EXPECT_EQ(w->entities[0].health, c.health[d])
                << "type " << int{c.type} << " difficulty " << d;
        }
    }
}

TEST(Restart, SixWeaponStopsStartTheQueue) {
    auto w = test::make_world();
    queue_sound(*w->weapons[3].sound, true, 100.0f);
    queue_sound(*w->sound_bank[0], false, 50.0f);
    restart_stage(*w, 1);
    ASSERT_EQ(w->sound_queue.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(w->sound_queue[k],
                  (SoundEvent{"zbran" + std::to_string(k + 1) + ".wav", 0.0f, 1}));
    }
    EXPECT_EQ(w->weapons[3].sound->looping, 0);
}

// --- Restart against a fresh start ---------------------------------------------------
//
// A restart must leave every field as a fresh start of the same level leaves it, but
// for the few it keeps. The test scribbles over every field, restarts, and compares
// field by field; a field that a later change adds to the World and that restart
// forgets to reset fails it (and world_fields.h does not compile until it is listed).

// What a restart builds the stage from: the level being played, its map, placements
// and content. These are not scribbled; both Worlds have them from the same start.
bool restart_builds_from(std::string_view field) {
    static const std::set<std::string_view> fields = {
        "level",
        "stage",
        "difficulty",
        "upgrades",
        "entity_count",
        "map",
        "entity_types",
        "particle_kinds",
        "particle_kind_count",
        "effect_events",
        "effect_event_count",
        "weapons",
        "sounds",
        "sound_bank",
        "sin_table",
        "cos_table",
        "sim_active",
        "eye_height",
    };
    return fields.contains(field);
}

// What a restart keeps as it finds it: the player's standing in the level (weapon,
// checkpoint, test and cheat marks), the access flags and play switches, the time
// limit and the settings it does not read. Besides these, the entity slots beyond
// entity_count and the loop flags of the sounds that are not weapon sounds.
bool restart_keeps(std::string_view field) {
    static const std::set<std::string_view> fields = {
        "weapon",       "checkpoint",   "checkpoint_loaded",     "cheated",
        "unlock_all",   "invincible",   "haptic_simplification", "baby_access",
        "bonus_access", "laser_access", "time_limit_s",          "free_move",
        "blink_out",    "sound_mode",   "player_half_width",
    };
    return fields.contains(field);
}

// Every byte of a plain field becomes `pattern`; a field that is not plain data has no
// such scribble and fails the test, so that it gets a case of its own below.
template <class T>
void scribble(T& field, std::uint8_t pattern, const char* name) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::memset(static_cast<void*>(&field), pattern, sizeof field);
    } else {
        ADD_FAILURE() << "no scribble for " << name;
    }
}

void scribble_world(World& w) {
    std::uint8_t pattern = 0xA1;
    const std::vector<Entity> placements(std::begin(w.entities), std::end(w.entities));
#define DROV_SCRIBBLE(name)                                        \
    if (std::string_view(#name) == "checkpoint") {                 \
        w.checkpoint = {1, 2, 3};                                  \
    } else if (std::string_view(#name) == "map") {                 \
        w.map.player_leaf = 4321;                                  \
    } else if (std::string_view(#name) == "message") {             \
        w.message = "Kill Boss first!";                            \
    } else if (std::string_view(#name) == "sound_queue") {         \
        w.sound_queue.push_back(SoundEvent{"jump.wav", 50.0f, 0}); \
    } else if (std::string_view(#name) == "sounds") {              \
        for (Sound & sound : w.sounds) sound.looping = 1;          \
    } else if (!restart_builds_from(#name)) {                      \
        scribble(w.name, pattern, #name);                          \
    }                                                              \
    pattern = static_cast<std::uint8_t>(pattern + 1);
    DROV_WORLD_FIELDS(DROV_SCRIBBLE)
#undef DROV_SCRIBBLE
    // The placements stay: the restart rebuilds each entity from its own.
    for (std::uint16_t i = 0; i < w.entity_count; ++i) {
        Entity& e = w.entities[i];
        const Entity& p = placements[i];
        e.type = p.type;
        std::copy(std::begin(p.waypoint_x), std::end(p.waypoint_x), std::begin(e.waypoint_x));
        std::copy(std::begin(p.waypoint_y), std::end(p.waypoint_y), std::begin(e.waypoint_y));
        std::copy(std::begin(p.waypoint_z), std::end(p.waypoint_z), std::begin(e.waypoint_z));
        e.waypoint_count = p.waypoint_count;
        e.placement_flag = p.placement_flag;
        e.stage = p.stage;
        e.stage2 = p.stage2;
    }
}

// Field copy that goes into arrays, of any rank, element by element.
template <class T>
void assign(T& to, const T& from) {
    if constexpr (std::is_array_v<T>) {
        for (std::size_t i = 0; i < std::extent_v<T>; ++i) assign(to[i], from[i]);
    } else {
        to = from;
    }
}

TEST(Restart, LeavesWhatAFreshStartLeavesButForWhatItKeeps) {
    struct Case {
        std::int32_t level, stage, difficulty, upgrades;
    };
    const Case cases[] = {
        {4, 2, 2, 0x012},  // health_20 and weapon_3
        {9, 1, 3, 0x800},  // the bonus level's first map turns the view; Baby Mode
        {1, 1, 0, 0x0C3},  // all four health upgrades
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " stage " + std::to_string(c.stage));
        auto start = [&] {
            auto w = test::make_world();
            w->baby_access = 1;
            w->bonus_access = 1;
            w->laser_access = 1;
            EXPECT_TRUE(begin_level(*w, c.level, c.difficulty, c.upgrades, false, c.stage));
            return w;
        };
        const auto fresh = start();
        auto w = start();
        scribble_world(*w);
        const WorldState scribbled = test::capture(*w);

        restart_stage(*w, 1);

        WorldState expected = test::capture(*fresh);
#define DROV_KEPT(name) \
    if (restart_keeps(#name)) assign(expected.name, scribbled.name);
        DROV_WORLD_FIELDS(DROV_KEPT)
#undef DROV_KEPT
        for (int i = w->entity_count; i < kEntitySlots; ++i)
            expected.entities[i] = scribbled.entities[i];
        for (int k = 0; k < kFirstWeaponSound; ++k)
            expected.sounds[k].looping = scribbled.sounds[k].looping;
        // Each World's sounds, weapons and bank point into that World: compare the
        // wiring, not the addresses.
        const auto own = [&](const Sound* s) {
            return s == nullptr ? nullptr : w->sounds + (s - fresh->sounds);
        };
        for (Weapon& weapon : expected.weapons) weapon.sound = own(weapon.sound);
        for (Sound*& slot : expected.sound_bank) slot = own(slot);
        for (Sound& sound : expected.sounds)
            if (sound.queue == &fresh->sound_queue) sound.queue = &w->sound_queue;

#define DROV_COMPARE(name) EXPECT_TRUE(test::same_field(expected.name, w->name)) << #name;
        DROV_WORLD_FIELDS(DROV_COMPARE)
#undef DROV_COMPARE
    }
}

TEST(Restart, DropsToTheFloorAtMost200Units) {
    struct Case {
        std::int32_t start_above_floor;
        double eye_above_floor;
    };
    const Case cases[] = {
        {1, 91.0},   // the usual placement: the floor one unit below the start point
        {10, 91.0},  // a few units up: down until the feet are a unit above the floor
        {150, 91.0},
        {250, 140.0},  // too high: 200 units lower than the start, still in the air
    };
    for (const auto& c : cases) {
        auto w = test::make_world();
        floor_map(*w, -300);
        w->map.start_point[0] = 40;
        w->map.start_point[1] = -300 + c.start_above_floor;
        w->map.start_point[2] = -60;
        restart_stage(*w, 1);
        EXPECT_EQ(w->position[1], -300.0 + c.eye_above_floor) << c.start_above_floor;
        EXPECT_EQ(w->prev_position[1], w->position[1]);
        EXPECT_EQ(w->position[0], 40.0);
        EXPECT_EQ(w->position[2], -60.0);
        EXPECT_EQ(w->map.player_leaf, 0);
    }
}

TEST(Restart, BonusLevelFirstMapLooksDownItsCorridor) {
    auto w = test::make_world();
    w->level = 9;
    w->stage = 1;
    restart_stage(*w, 1);
    EXPECT_EQ(w->yaw, static_cast<double>(-0.757f));
    EXPECT_EQ(w->direction[0], -0.68674386f);
    EXPECT_EQ(w->direction[1], 0.0f);
    EXPECT_EQ(w->direction[2], 0.7268995f);

    w->stage = 2;
    restart_stage(*w, 1);
    EXPECT_EQ(w->yaw, 0.0);
    EXPECT_EQ(w->direction[0], 0.0f);
    EXPECT_EQ(w->direction[2], 1.0f);
}

TEST(Restart, EntitiesStartAtWaypointZeroFacingTheirFirstTurn) {
    auto w = test::make_world();
    w->entity_count = 0;
    const std::uint8_t slot = add_entity(*w, 0, 300, -40, 2);
    Entity& e = w->entities[slot];
    e.placement_flag = 1;
    e.stage2 = 3;
    // Leftovers of play that the restart must clear.
    e.state = 4;
    e.step = 1;
    e.health = 0;
    e.alert_ms = 500;
    e.frame = 6;
    e.yaw = 12.0f;
    e.waypoint = 1;
    e.haptic_remainder = 3;

    restart_stage(*w, 1);

    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.placement_flag, 1);
    EXPECT_EQ(e.stage, 2);
    EXPECT_EQ(e.stage2, 3);
    EXPECT_EQ(e.waypoint_z[1], 60);
    EXPECT_EQ(e.health, 100u);
    EXPECT_EQ(e.state, 0);
    EXPECT_EQ(e.step, 0);
    EXPECT_EQ(e.program, w->entity_types[0].programs[0]);
    EXPECT_EQ(e.alert_ms, 0);
    EXPECT_EQ(e.frame, 0);
    EXPECT_EQ(e.haptic_remainder, 0);
    EXPECT_EQ(e.position[0], 300.0f);
    EXPECT_EQ(e.position[2], -40.0f);
    EXPECT_EQ(e.from_x, 300);
    EXPECT_EQ(e.to_z, -40);  // the first idle step of type 0 does not move
    EXPECT_EQ(e.at_waypoint, 1);
    EXPECT_EQ(e.waypoint, 0);
    EXPECT_EQ(e.duration_ms, 300);
    // It faced the next waypoint, which is remembered for the walk.
    EXPECT_EQ(e.remembered_waypoint, 1);
    EXPECT_EQ(e.yaw, heading_to(300, -40, 300, 60));
    EXPECT_EQ(e.turn_delta, 0.0f);
}

// ---------------------------------------------------------------------------------

TEST(NextStage, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(World&)> arrange;
    };
    // clang-format off
    const Case cases[] = {
        {"no stage pending", [](World& w) { w.level = 4; w.stage = 1; }},
        {"bonus level without access",
         [](World& w) { w.level = 9; w.stage = 1; w.stage_pending = 1; }},
        {"Baby Mode without access",
         [](World& w) { w.level = 4; w.stage = 1; w.difficulty = 3; w.stage_pending = 1; }},
        {"past the last stage", [](World& w) { w.level = 2; w.stage = 2; w.stage_pending = 1; }},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto w = test::make_world();
        c.arrange(*w);
        const WorldState before = test::capture(*w);
        EXPECT_FALSE(enter_next_stage(*w)) << c.name;
        EXPECT_TRUE(test::unchanged(before, *w)) << c.name;
    }
}

TEST(NextStage, LoadsTheNextStageWhereThePlayerStands) {
    // Map 42 as it loads, to compare with.
    auto reference = test::make_world();
    reference->level = 4;
    reference->stage = 2;
    load_map(*reference);
    const StageMap& next_map = reference->map;

    auto w = test::make_world();
    ASSERT_TRUE(begin_level(*w, 4, 1, 0, false, 1));
    // The player at eye height over map 41's exit.
    w->position[0] = static_cast<double>(w->map.exit_point[0]);
    w->position[1] = static_cast<double>(w->map.exit_point[1]) + 90.0;
    w->position[2] = static_cast<double>(w->map.exit_point[2]);
    const auto px = static_cast<float>(w->position[0]);
    const auto py = static_cast<float>(w->position[1]);
    const auto pz = static_cast<float>(w->position[2]);
    w->map.player_leaf = locate_leaf(w->map, px, py, pz);
    const std::int32_t next_leaf = locate_leaf(next_map, px, py, pz);
    ASSERT_NE(next_leaf, -1);
    ASSERT_NE(next_leaf, w->map.player_leaf);
    // Effects of stage 1 that the new stage must not carry over.
    w->emitters[2].kind = 7;
    w->emitters[2].age_ms = 12;
    w->particles[1][5].age_ms = 4;
    w->particles[0][0].velocity[1] = 3.5f;
    w->forward_speed = 0.5;
    w->vertical_speed = -0.25;
    w->side_speed = 0.125;
    w->score = 250;
    w->time_ms = 4000;
    w->rng_state = 777;
    w->emitter_count = 3;
    queue_sound(*w->weapons[1].sound, true, 100.0f);
    check_exit(*w);
    ASSERT_EQ(w->stage_pending, 1);
    w->sound_queue.clear();

    const double position[3] = {w->position[0], w->position[1], w->position[2]};
    ASSERT_TRUE(enter_next_stage(*w));
    EXPECT_EQ(w->stage, 2);
    EXPECT_EQ(w->stage_pending, 0);
    EXPECT_EQ(w->position[0], position[0]);
    EXPECT_EQ(w->position[1], position[1]);
    EXPECT_EQ(w->position[2], position[2]);

    // The map of stage 2, and the player's leaf in it.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(w->map.exit_point[k], next_map.exit_point[k]) << k;
        EXPECT_EQ(w->map.start_point[k], next_map.start_point[k]) << k;
    }
    EXPECT_EQ(w->map.leaf_count, next_map.leaf_count);
    EXPECT_EQ(w->map.nodes.size(), next_map.nodes.size());
    EXPECT_EQ(w->map.player_leaf, next_leaf);

    // Every emitter and particle is cleared; map 42 has no fixed effects to start.
    Emitter no_emitter;
    no_emitter.age_ms = kDeadAgeMs;
    for (const Emitter& e : w->emitters) EXPECT_EQ(e, no_emitter);
    Particle no_particle;
    no_particle.age_ms = kDeadAgeMs;
    for (const auto& pool : w->particles) {
        for (const Particle& p : pool) EXPECT_EQ(p, no_particle);
    }

    EXPECT_EQ(w->forward_speed, 0.0);
    EXPECT_EQ(w->vertical_speed, 0.0);
    EXPECT_EQ(w->side_speed, 0.0);
    EXPECT_EQ(w->score, 250);
    EXPECT_EQ(w->time_ms, 4000u);
    EXPECT_EQ(w->rng_state, 777u);
    EXPECT_EQ(w->emitter_count, 0);
    EXPECT_TRUE(holds_its_own_checkpoint(*w));
    // The looping weapon sound was stopped.
    ASSERT_EQ(w->sound_queue.size(), 1u);
    EXPECT_EQ(w->sound_queue[0], (SoundEvent{"zbran2.wav", 0.0f, 1}));

    EXPECT_FALSE(enter_next_stage(*w));
    EXPECT_EQ(w->stage, 2);
}

// ---------------------------------------------------------------------------------

TEST(Checkpoint, ReloadWithoutACheckpointRestartsWithTheCurrentRandomState) {
    auto w = test::make_world();
    ASSERT_TRUE(w->checkpoint.empty());
    w->rng_state = 123456789;
    w->score = 400;
    w->health = 20;
    EXPECT_TRUE(reload_checkpoint(*w));
    EXPECT_EQ(w->rng_state, 123456789u);
    EXPECT_EQ(w->score, 0);
    EXPECT_EQ(w->health, 100);
    EXPECT_EQ(w->checkpoint_loaded, 0);
}

TEST(Checkpoint, TakingEmptiesTheOldOneFirst) {
    auto w = test::make_world();
    w->checkpoint.assign(40000, 7);
    take_checkpoint(*w);
    const std::vector<std::uint8_t> first = w->checkpoint;
    take_checkpoint(*w);
    EXPECT_EQ(w->checkpoint, first);  // no checkpoint nested in the next one
    w->checkpoint.clear();
    EXPECT_EQ(first, write_snapshot(*w));
}

TEST(Checkpoint, AnUnusableCheckpointIsReportedAndChangesNothing) {
    auto w = test::make_world();
    w->checkpoint = {0x05, 0x00, 0x00, 0x00, 0xde, 0xad, 0xbe, 0xef, 0x01};
    w->health = 30;
    const WorldState before = test::capture(*w);
    EXPECT_FALSE(reload_checkpoint(*w));
    EXPECT_TRUE(test::unchanged(before, *w));
}

TEST(Checkpoint, RestoreKeepsTheTestSwitchesOfThePresentGame) {
    auto w = test::make_playing_world();
    ASSERT_TRUE(begin_level(*w, 2, 1, 0, false, 1));
    const std::vector<std::uint8_t> stored = w->checkpoint;
    ASSERT_FALSE(stored.empty());
    // The unlock test switch, as set_test_unlock leaves it.
    w->unlock_all = 1;
    w->cheated = 1;
    w->weapon = 3;
    w->score = 640;
    w->health = 12;
    w->rng_state = 5;

    ASSERT_TRUE(reload_checkpoint(*w));
    EXPECT_EQ(w->unlock_all, 1);
    EXPECT_EQ(w->cheated, 1);
    EXPECT_EQ(w->checkpoint_loaded, 1);
    EXPECT_EQ(w->checkpoint, stored);
    EXPECT_EQ(w->weapon, 0);  // as stored: the restore does not keep the selection
    EXPECT_EQ(w->score, 0);
    EXPECT_EQ(w->health, w->max_health);
    EXPECT_EQ(w->health_display, w->max_health);
    EXPECT_EQ(w->rng_state, 1u);
}

TEST(Checkpoint, CheatedIsSetWhenEitherTheStoredOrThePresentGameIsMarked) {
    struct Case {
        std::uint8_t stored, present, expected;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    for (const auto& c : cases) {
        auto w = test::make_playing_world();
        ASSERT_TRUE(begin_level(*w, 2, 1, 0, false, 1));
        w->cheated = c.stored;
        take_checkpoint(*w);
        w->cheated = c.present;
        ASSERT_TRUE(reload_checkpoint(*w));
        EXPECT_EQ(w->cheated, c.expected)
            << "stored " << int{c.stored} << " present " << int{c.present};
    }
}

TEST(Checkpoint, RestoredWeaponMustStillBeAvailable) {
    auto w = test::make_playing_world();
    ASSERT_TRUE(begin_level(*w, 2, 1, 0, true, 1));
    w->weapon = 4;  // usable only through unlock_all
    take_checkpoint(*w);
    w->unlock_all = 0;
    ASSERT_TRUE(reload_checkpoint(*w));
    EXPECT_EQ(w->unlock_all, 0);
    EXPECT_EQ(w->cheated, 1);  // stored set
    EXPECT_EQ(w->weapon, 0);

    w->unlock_all = 1;
    w->weapon = 2;
    ASSERT_TRUE(reload_checkpoint(*w));
    EXPECT_EQ(w->weapon, 4);
}

TEST(Checkpoint, DeathRestoresTheCheckpoint) {
    auto w = test::make_playing_world();
    ASSERT_TRUE(begin_level(*w, 2, 1, 0x003, false, 1));
    const std::vector<std::uint8_t> stored = w->checkpoint;
    for (int i = 0; i < 8; ++i) advance_world(*w, 50, AdvanceInput{}, 0.0f, 0.0f);
    w->rng_state = 99;
    w->health = 0;
    for (int i = 0; i < 3; ++i) advance_world(*w, 250, AdvanceInput{}, 0.0f, 0.0f);
    EXPECT_EQ(w->health, 130);
    EXPECT_EQ(w->time_ms, 0u);
    EXPECT_EQ(w->rng_state, 1u);
    EXPECT_EQ(w->checkpoint_loaded, 1);
    EXPECT_EQ(w->checkpoint, stored);
    EXPECT_EQ(w->respawn_ms, 0);
}

TEST(Checkpoint, DeathWithACorruptedCheckpointStartsOverWithASoundOne) {
    auto w = test::make_playing_world();
    ASSERT_TRUE(begin_level(*w, 3, 1, 0, false, 2));
    ASSERT_GT(w->checkpoint.size(), 100u);
    w->checkpoint[100] ^= 0x40;  // one flipped bit: the checksum no longer matches
    const std::vector<std::uint8_t> corrupted = w->checkpoint;
    advance_world(*w, 200, AdvanceInput{}, 0.0f, 0.0f);
    w->rng_state = 4711;
    w->score = 300;
    w->health = 0;
    for (int i = 0; i < 3; ++i) advance_world(*w, 250, AdvanceInput{}, 0.0f, 0.0f);

    EXPECT_EQ(w->health, w->max_health);
    EXPECT_EQ(w->respawn_ms, 0);
    EXPECT_EQ(w->score, 0);
    EXPECT_EQ(w->time_ms, 0u);
    EXPECT_EQ(w->rng_state, 4711u);
    EXPECT_EQ(w->stage, 2);
    EXPECT_EQ(w->checkpoint_loaded, 0);
    EXPECT_NE(w->checkpoint, corrupted);
    EXPECT_TRUE(holds_its_own_checkpoint(*w));

    // The replacement restores.
    w->health = 0;
    for (int i = 0; i < 3; ++i) advance_world(*w, 250, AdvanceInput{}, 0.0f, 0.0f);
    EXPECT_EQ(w->checkpoint_loaded, 1);
    EXPECT_EQ(w->rng_state, 4711u);
}

// After the player's death an unusable checkpoint must not keep the player dead: the
// stage restarts with the current random state and a fresh checkpoint replaces it.
TEST(Checkpoint, DeathWithAnUnusableCheckpointRestartsTheStage) {
    auto w = test::make_playing_world();
    const std::vector<std::uint8_t> junk = {0x05, 0x00, 0x00, 0x00, 0x13, 0x37, 0x00, 0x42, 0x99};
    w->checkpoint = junk;
    w->health = 0;
    w->health_display = 0;
    w->score = 900;
    w->rng_state = 31337;
    for (int i = 0; i < 3; ++i) advance_world(*w, 250, AdvanceInput{}, 0.0f, 0.0f);

    EXPECT_EQ(w->health, w->max_health);
    EXPECT_EQ(w->death_ms, 0);
    EXPECT_EQ(w->respawn_ms, 0);
    EXPECT_EQ(w->score, 0);
    EXPECT_EQ(w->rng_state, 31337u);
    EXPECT_NE(w->checkpoint, junk);
    EXPECT_EQ(w->checkpoint_loaded, 0);

    // Play goes on, and the next death restores from the new checkpoint.
    advance_world(*w, 100, AdvanceInput{}, 0.0f, 0.0f);
    EXPECT_EQ(w->time_ms, 100u);
    EXPECT_TRUE(reload_checkpoint(*w));
}

}  // namespace
}  // namespace drov
