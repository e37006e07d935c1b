#pragma once
// What the engine's state dictionary reports, computed from a World in plain types:
// the 41 entries in the order the scripts see them, with the nested level result and
// the weapon flags.

#include <array>
#include <cstdint>
#include <string_view>

namespace drov {

struct World;

inline constexpr int kStateEntries = 41;
inline constexpr int kResultEntries = 6;

// A vector already in engine units.
struct EngineVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const EngineVector&) const = default;
};

struct EngineColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    bool operator==(const EngineColor&) const = default;
};

// One flag per weapon 0..5: whether it may be used.
using WeaponFlags = std::array<bool, 6>;

// The level result's six entries, keyed by their display texts.
struct LevelResult {
    std::array<std::int64_t, kResultEntries> values = {};
};
inline constexpr std::array<std::string_view, kResultEntries> kResultKeys = {
    "Score", "Level bonus", "Time bonus", "Life bonus", "Smash'em all bonus", "No loading bonus",
};

struct StateValues {
    std::int64_t level = 0;
    std::int64_t stage = 0;
    std::int64_t difficulty = 0;
    std::int64_t weapon = 0;
    bool automatic = false;
    bool laser_available = false;
    bool baby_available = false;
    double laser_energy = 0.0;
    bool laser_locked = false;
    bool laser_charging = false;
    bool laser_active = false;
    bool laser_hit = false;
    std::int64_t laser_hit_entity = 0;
    EngineVector laser_end;
    std::int64_t laser_ready_serial = 0;
    std::int64_t laser_empty_serial = 0;
    bool stage_pending = false;
    bool cheated = false;
    bool unlock_all = false;
    bool invincible = false;
    std::int64_t time_limit_ms = 0;
    std::int64_t shots_fired = 0;
    std::int64_t shot_ms = 0;
    WeaponFlags weapons = {};
    LevelResult result;
    std::int64_t boss_health = 0;
    EngineVector position;
    EngineColor player_light;
    EngineVector direction;
    double yaw = 0.0;
    bool haptic_simplification = false;
    std::int64_t health = 0;
    std::int64_t health_display = 0;
    std::int64_t score = 0;
    std::int64_t kills = 0;
    std::int64_t time_ms = 0;
    std::string_view message;  // UTF-8; refers into the World, valid until it changes
    bool completed = false;
    std::int64_t death_ms = 0;
    std::int64_t respawn_ms = 0;
    std::int64_t damage_ms = 0;
};

StateValues read_state(const World& world);

// The light of a leaf as the engine shows it: white for solid or a leaf the map does
// not have, else each channel c as (min(2c, 175) + 80) / 255.
EngineColor leaf_light(const World& world, std::int32_t leaf);

// Calls visit(key, value) for every entry in the dictionary's order. The value is one
// of std::int64_t, double, bool, EngineVector, EngineColor, std::string_view,
// WeaponFlags and LevelResult.
template <class Visit>
void visit_state(const StateValues& s, Visit&& visit) {
    visit("level", s.level);
    visit("stage", s.stage);
    visit("difficulty", s.difficulty);
    visit("weapon", s.weapon);
    visit("automatic", s.automatic);
    visit("laser_available", s.laser_available);
    visit("baby_available", s.baby_available);
    visit("laser_energy", s.laser_energy);
    visit("laser_locked", s.laser_locked);
    visit("laser_charging", s.laser_charging);
    visit("laser_active", s.laser_active);
    visit("laser_hit", s.laser_hit);
    visit("laser_hit_entity", s.laser_hit_entity);
    visit("laser_end", s.laser_end);
    visit("laser_ready_serial", s.laser_ready_serial);
    visit("laser_empty_serial", s.laser_empty_serial);
    visit("stage_pending", s.stage_pending);
    visit("cheated", s.cheated);
    visit("unlock_all", s.unlock_all);
    visit("invincible", s.invincible);
    visit("time_limit_ms", s.time_limit_ms);
    visit("shots_fired", s.shots_fired);
    visit("shot_ms", s.shot_ms);
    visit("weapons", s.weapons);
    visit("result", s.result);
    visit("boss_health", s.boss_health);
    visit("position", s.position);
    visit("player_light", s.player_light);
    visit("direction", s.direction);
    visit("yaw", s.yaw);
    visit("haptic_simplification", s.haptic_simplification);
    visit("health", s.health);
    visit("health_display", s.health_display);
    visit("score", s.score);
    visit("kills", s.kills);
    visit("time_ms", s.time_ms);
    visit("message", s.message);
    visit("completed", s.completed);
    visit("death_ms", s.death_ms);
    visit("respawn_ms", s.respawn_ms);
    visit("damage_ms", s.damage_ms);
}

}  // namespace drov
