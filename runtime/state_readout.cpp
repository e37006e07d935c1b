/*
 * Takes a read-only snapshot of a World and converts it to the types and units the engine side
 * expects. Byte flags become bools, several unsigned counters are reread as signed, and positions
 * are scaled and mirrored in z. Most fields are plain copies; the message, boss health and player
 * light come from small helpers that also settle the cases where there is nothing to report.
 */
#include "state_readout.h"

#include <algorithm>

#include "collision.h"
#include "content/builtin_types.h"
#include "laser.h"
#include "level_flow.h"
#include "weapons.h"
#include "world.h"

namespace drov {

namespace {

// The test against this is strict, so a message still shows at 3499 and is gone at 3500.
constexpr std::uint32_t kMessageShownMs = 3499;

// 32-bit fields are signed on the engine side, whatever the World keeps.
std::int64_t signed32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// World units to engine units, formed in 64 bits and rounded to the vector's floats.
EngineVector to_engine(double x, double y, double z) {
    // For example, (250, 100, 250) becomes (2.5, 1, -2.5); negating z changes the handedness.
    return {static_cast<float>(x * 0.01), static_cast<float>(y * 0.01),
            static_cast<float>(z * -0.01)};
}

float light_channel(std::uint8_t c) {
    // A channel of 0 gives 80 / 255, about 0.31, and 50 gives 180 / 255; from 88 upwards the cap
    // of 175 makes it exactly 1.
    return static_cast<float>(std::min(2 * static_cast<int>(c), 175) + 80) / 255.0f;
}

std::string_view hud_message(const World& w) {
    if (w.message_ms > kMessageShownMs) return {};
    const std::string_view text = w.message;
    // With no NUL in the text, find returns npos and substr keeps the whole of it.
    return text.substr(0, text.find('\0'));
}

std::int64_t boss_health(const World& w) {
    std::int64_t health = 0;
    for (std::uint16_t i = 0; i < w.entity_count; ++i) {
        // There is no early exit, so the last entity of the boss type decides; with none the
        // result stays 0.
        if (w.entities[i].type == kBossType) health = signed32(w.entities[i].health);
    }
    return health;
}

}  // namespace

EngineColor leaf_light(const World& w, std::int32_t leaf) {
    // Negative leaves go first, so the cast below cannot wrap; the vector's size is checked too in
    // case leaf_count exceeds it.
    if (leaf < 0 || leaf >= w.map.leaf_count ||
        static_cast<std::size_t>(leaf) >= w.map.leaves.size()) {
        return {};
    }
    const BspLeaf& l = w.map.leaves[static_cast<std::size_t>(leaf)];
    return {light_channel(l.light[0]), light_channel(l.light[1]), light_channel(l.light[2]), 1.0f};
}

StateValues read_state(const World& w) {
    StateValues s;
    s.level = w.level;
    s.stage = w.stage;
    s.difficulty = w.difficulty;
    s.weapon = w.weapon;
    // The current weapon indexes the array directly, so it must be a valid slot here.
    s.automatic = w.weapons[w.weapon].automatic != 0;
    s.laser_available = w.laser_access != 0;
    s.baby_available = w.baby_access != 0;
    s.laser_energy = static_cast<double>(w.laser_energy) / static_cast<double>(kLaserFullEnergy);
    s.laser_locked = w.laser_locked != 0;
    s.laser_charging = w.laser_charging != 0;
    s.laser_active = w.laser_active != 0;
    s.laser_hit = w.laser_hit != 0;
    s.laser_hit_entity = w.laser_hit_entity;
    s.laser_end = to_engine(w.laser_end[0], w.laser_end[1], w.laser_end[2]);
    s.laser_ready_serial = w.laser_ready_serial;
    s.laser_empty_serial = w.laser_empty_serial;
    s.stage_pending = w.stage_pending != 0;
    s.cheated = w.cheated != 0;
    s.unlock_all = w.unlock_all != 0;
    s.invincible = w.invincible != 0;
    // Widened to 64 bits before multiplying; a limit of 120 s with the simplification on gives
    // (120 + 120) * 1000 = 240000.
    s.time_limit_ms =
        (static_cast<std::int64_t>(w.time_limit_s) + (w.haptic_simplification != 0 ? 120 : 0)) *
        1000;
    s.shots_fired = signed32(w.shots_fired);
    s.shot_ms = signed32(w.shot_ms);
    for (int i = 0; i < 6; ++i) s.weapons[static_cast<std::size_t>(i)] = weapon_available(w, i);
    for (int i = 0; i < kResultEntries; ++i)
        s.result.values[static_cast<std::size_t>(i)] = w.result[i];
    s.boss_health = boss_health(w);
    s.position = to_engine(w.position[0], w.position[1], w.position[2]);
    // The leaf is looked up in world units, not with the converted position above.
    s.player_light = leaf_light(
        w, locate_leaf(w.map, static_cast<float>(w.position[0]), static_cast<float>(w.position[1]),
                       static_cast<float>(w.position[2])));
    // A direction has no length to scale, so only z is mirrored.
    s.direction = {w.direction[0], w.direction[1], -w.direction[2]};
    s.yaw = w.yaw;
    s.haptic_simplification = w.haptic_simplification != 0;
    s.health = w.health;
    s.health_display = w.health_display;
    s.score = w.score_display;
    s.kills = count_kills(w);
    s.time_ms = signed32(w.time_ms);
    s.message = hud_message(w);
    s.completed = w.completed != 0;
    s.death_ms = w.death_ms;
    s.respawn_ms = w.respawn_ms;
    s.damage_ms = signed32(w.damage_ms);
    return s;
}

}  // namespace drov
