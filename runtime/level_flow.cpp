/*
 * Carries a level from its start to its result, with World as the shared state. begin_level loads
 * and populates the map, restart_stage puts the stage into its starting condition, and
 * take_checkpoint stores that start. check_exit either marks the next stage as pending or
 * completes the level with its score; enter_next_stage later acts on the pending mark, loads the
 * new map and stores a new checkpoint. After a death, restore_after_death goes back to the stored
 * checkpoint, or to a restarted stage when that fails.
 */
#include "level_flow.h"

#include <vector>

#include "collision.h"
#include "content/builtin_types.h"
#include "content/content.h"
#include "effects.h"
#include "entities.h"
#include "laser.h"
#include "level_rules.h"
#include "snapshot.h"
#include "sound.h"
#include "weapons.h"
#include "world.h"

namespace drov {

namespace {

// Twelve upgrade bits, 0 to 11, all set: 2^12 - 1.
constexpr std::uint32_t kMaxUpgrades = 4095;

bool is_enemy(const World& w, const Entity& e) { return w.entity_types[e.type].enemy != 0; }

// Tests from the laser downwards, so the highest weapon owned wins. The laser needs both its
// upgrade and the access flag; without access the choice falls through to the next owned weapon,
// or to 0.
std::uint8_t starting_weapon(const World& w) {
    if (has_upgrade(w, UpgradeBit::laser) && w.laser_access != 0) return kLaserWeapon;
    if (has_upgrade(w, UpgradeBit::weapon_4)) return 4;
    if (has_upgrade(w, UpgradeBit::weapon_3)) return 3;
    if (has_upgrade(w, UpgradeBit::weapon_2)) return 2;
    if (has_upgrade(w, UpgradeBit::weapon_1)) return 1;
    return 0;
}

std::int32_t current_leaf(const World& w) {
    return locate_leaf(w.map, static_cast<float>(w.position[0]), static_cast<float>(w.position[1]),
                       static_cast<float>(w.position[2]));
}

// The start point's eye position, then down to the floor: at most 200 units, while
// the point two units below the feet is open.
void place_player_at_start(World& w) {
    const std::int32_t* start = w.map.start_point;
    w.position[0] = static_cast<double>(start[0]);
    w.position[1] = static_cast<double>(static_cast<float>(start[1]) + w.eye_height);
    w.position[2] = static_cast<double>(start[2]);
    // Measured from the eye, which is what position holds, to two units below the feet.
    const double below_feet = static_cast<double>(w.eye_height) + 2.0;
    for (int i = 0; i < 200; ++i) {
        const auto probe = static_cast<float>(w.position[1] - below_feet);
        // -1 is solid. A drop of one unit happens after an open probe, so the feet never sink into
        // the floor; if the first probe is solid, the height stays as it was.
        if (locate_leaf(w.map, static_cast<float>(w.position[0]), probe,
                        static_cast<float>(w.position[2])) == -1) {
            break;
        }
        w.position[1] -= 1.0;
    }
    for (int i = 0; i < 3; ++i) w.prev_position[i] = w.position[i];
}

// Works in 64 bits and truncates fractions. A base of 100 gives 83 on easy, 120 on hard, and in
// baby mode 65 for an enemy but 83 for a non-enemy.
std::uint32_t scaled_health(const World& w, std::uint8_t type) {
    const EntityType& t = w.entity_types[type];
    std::int64_t health = t.base_health;
    const bool enemy = t.enemy != 0;
    if (w.difficulty == static_cast<std::int32_t>(Difficulty::baby_mode) && enemy) {
        health = type == kBossType ? 3500 : health * 65 / 100;
    }
    // Values outside 11 to 999 skip this step: 10 stays 10 and 1000 stays 1000 even on hard, while
    // 999 becomes 1198. Baby mode enemies were reduced above, so the switch leaves them alone and
    // they are not scaled twice.
    if (health >= 11 && health <= 999) {
        const auto h = static_cast<float>(health);
        switch (w.difficulty) {
            case static_cast<std::int32_t>(Difficulty::easy):
                health = static_cast<std::int64_t>(h / 1.2f);
                break;
            case static_cast<std::int32_t>(Difficulty::hard):
                health = static_cast<std::int64_t>(h * 1.2f);
                break;
            case static_cast<std::int32_t>(Difficulty::baby_mode):
                if (!enemy) health = static_cast<std::int64_t>(h / 1.2f);
                break;
            default: break;
        }
    }
    return static_cast<std::uint32_t>(health);
}

// Rebuilds the entity from defaults, carrying over its type, waypoints, placement flag and stage
// fields. A new field that describes the placement must be copied here too, or a restart loses it.
void reset_entity(World& w, std::uint8_t slot) {
    Entity& e = w.entities[slot];
    Entity fresh;
    fresh.type = e.type;
    for (int k = 0; k < kWaypoints; ++k) {
        fresh.waypoint_x[k] = e.waypoint_x[k];
        fresh.waypoint_y[k] = e.waypoint_y[k];
        fresh.waypoint_z[k] = e.waypoint_z[k];
    }
    fresh.waypoint_count = e.waypoint_count;
    fresh.placement_flag = e.placement_flag;
    fresh.stage = e.stage;
    fresh.stage2 = e.stage2;
    e = fresh;

    e.health = scaled_health(w, e.type);
    e.remembered_waypoint = kNoWaypoint;
    // Both ends of the movement are the first waypoint, so the entity starts standing there with
    // no distance to cover.
    e.from_x = e.to_x = e.waypoint_x[0];
    e.from_y = e.to_y = e.waypoint_y[0];
    e.from_z = e.to_z = e.waypoint_z[0];
    e.position[0] = static_cast<float>(e.waypoint_x[0]);
    e.position[1] = static_cast<float>(e.waypoint_y[0]);
    e.position[2] = static_cast<float>(e.waypoint_z[0]);

    // The entity must be placed and have its health before this point, since the program switch
    // and the step setup work on the slot in place. The turn that the setup leaves in turn_delta
    // is consumed right after.
    switch_entity_program(w, slot, EntityState::idle, 0, 0, 0);
    e.at_waypoint = 1;
    setup_entity_step(w, slot);
    // Start already facing where the first step would turn.
    e.yaw = e.turn_delta;
    e.turn_delta = 0.0f;
}

}  // namespace

void reset_stage_clocks(World& w) {
    w.shot_ms = 0;
    w.time_ms = 0;
    w.prev_time_ms = 0;
    w.damage_ms = 0;
    w.kill_ms = kNoRecentKillMs;
    // 5000 lies above the 2000 ms that check_exit waits between its messages, so a refusal at the
    // exit can show from the first moment.
    w.message_ms = kNoRecentMessageMs;
    w.death_ms = 0;
    w.respawn_ms = -1;
}

void reset_player_motion(World& w) {
    w.reserved_time = 0.0;
    w.move_ms = 0;
    w.yaw = 0.0;
    w.pitch = 0.0;
    w.forward_speed = 0.0;
    w.vertical_speed = 0.0;
    w.side_speed = 0.0;
    w.recoil = 0.0;
}

// Each check comes before the first write, so a refused start returns false with the World as it
// was.
bool begin_level(World& w, std::int32_t level, std::int32_t difficulty, std::int32_t upgrades,
                 bool testing, std::int32_t stage) {
    if (level == kBonusLevel && w.bonus_access == 0) return false;
    if (difficulty == static_cast<std::int32_t>(Difficulty::baby_mode) && w.baby_access == 0) {
        return false;
    }
    if (!is_valid_stage(level, stage)) return false;
    // The unsigned casts reject negative values as well: -1 turns into 4294967295, far above both
    // limits.
    if (static_cast<std::uint32_t>(upgrades) > kMaxUpgrades ||
        static_cast<std::uint32_t>(difficulty) > 3u) {
        return false;
    }

    w.level = level;
    w.difficulty = difficulty;
    w.stage = stage;
    w.checkpoint_loaded = 0;
    w.unlock_all = testing ? 1 : 0;
    // A testing start counts as cheated from the outset; otherwise the flag takes over the current
    // invincible setting.
    w.cheated = testing ? 1 : w.invincible;
    for (int k = 0; k < kUpgradeCount; ++k) {
        // Bit k goes to slot k. For example, 2052 is 2048 + 4, so it sets slots 11 (laser) and 2
        // (weapon_1); starting_weapon then picks the laser, or weapon 1 without laser access.
        w.upgrades[k] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(upgrades) >> k) & 1u);
    }
    w.weapon = starting_weapon(w);

    // The order matters: the map depends on the level and stage set above, restart_stage resets
    // the entities that populate_level put in place, and the checkpoint must capture the finished
    // start.
    load_map(w);
    populate_level(w);
    restart_stage(w, 1);
    take_checkpoint(w);
    return true;
}

// Resets the running state but keeps level, stage, difficulty, upgrades, selected weapon and
// checkpoint. It neither loads a map nor creates entities, so both must already be there.
void restart_stage(World& w, std::uint32_t seed) {
    reset_laser(w);
    // Set before the entities and effects are set up, so that random draws made there start from
    // this seed.
    w.rng_state = seed;

    w.sound_queue.clear();
    w.completed = 0;
    w.stage_pending = 0;
    for (auto& r : w.result) r = 0;
    w.shots_fired = 0;
    w.input = AdvanceInput{};

    for (auto& weapon : w.weapons) stop_sound(*weapon.sound);

    w.score = 0;
    w.score_display = 0;

    // Each owned upgrade counts as 1, so the 10 and 30 upgrades together give 140. With all four
    // the sum is 200, which still fits the 8-bit field.
    w.max_health = static_cast<std::uint8_t>(100 + 10 * has_upgrade(w, UpgradeBit::health_10) +
                                             20 * has_upgrade(w, UpgradeBit::health_20) +
                                             30 * has_upgrade(w, UpgradeBit::health_30) +
                                             40 * has_upgrade(w, UpgradeBit::health_40));
    w.health = w.max_health;
    w.health_display = w.max_health;
    w.combo = 0;

    reset_stage_clocks(w);
    w.message.clear();

    // Must come before the bonus level's start view below, because it sets the yaw to zero.
    reset_player_motion(w);
    place_player_at_start(w);

    w.direction[0] = 0.0f;
    w.direction[1] = 0.0f;
    w.direction[2] = 1.0f;
    if (w.level == kBonusLevel && w.stage == 1) {
        // The first map of the bonus level starts looking along its first corridor.
        w.yaw = static_cast<double>(-0.757f);
        // The sine and cosine of the yaw just set, as (0, 0, 1) is for a yaw of 0. Change the yaw
        // and these two together, or view and direction disagree.
        w.direction[0] = -0.68674386f;
        w.direction[2] = 0.7268995f;
    }
    for (auto& v : w.move_direction) v = 0.0f;
    // Looked up after the player has been placed, since it depends on the position.
    w.map.player_leaf = current_leaf(w);

    w.emitter_count = 0;
    for (auto& r : w.particle_ring) r = 0;
    reset_effects(w);

    // The counter has 16 bits, so a count of 256 still ends the loop; an 8-bit one would wrap
    // around. Slots themselves are passed as 8 bits.
    for (std::uint16_t slot = 0; slot < w.entity_count; ++slot) {
        reset_entity(w, static_cast<std::uint8_t>(slot));
    }

    // Comes after the emitters and effects were emptied above, which would otherwise wipe what is
    // placed here.
    place_map_effects(w);
}

void take_checkpoint(World& w) {
    // Emptied first, so a checkpoint never holds another one.
    w.checkpoint.clear();
    std::vector<std::uint8_t> bytes = write_snapshot(w);
    w.checkpoint = std::move(bytes);
}

// With no checkpoint stored, the stage restarts from the current random state and this counts as
// success.
bool reload_checkpoint(World& w) {
    if (w.checkpoint.empty()) {
        restart_stage(w, w.rng_state);
        return true;
    }
    // The snapshot was written with an empty checkpoint inside, so applying it would lose the
    // stored bytes. The copy survives that and is put back below for the next death.
    std::vector<std::uint8_t> copy = w.checkpoint;
    const std::uint8_t cheated = w.cheated;
    const std::uint8_t unlock_all = w.unlock_all;
    if (!apply_snapshot(w, copy)) return false;

    // Cheating sticks: a flag raised after the checkpoint was taken is not erased by going back to
    // it.
    w.cheated = (w.cheated != 0 || cheated != 0) ? 1 : 0;
    w.unlock_all = unlock_all;
    // Checked after unlock_all has its present value again, as the snapshot's weapon may not be
    // available now.
    if (!weapon_available(w, w.weapon)) w.weapon = 0;
    w.checkpoint = std::move(copy);
    // Costs the player the no-reload bonus in check_exit.
    w.checkpoint_loaded = 1;
    w.health = w.max_health;
    w.health_display = w.max_health;
    return true;
}

// On each path the player ends with full health, since both the restore and the restart set it to
// max_health.
void restore_after_death(World& w) {
    if (reload_checkpoint(w)) return;
    // The stored checkpoint cannot be applied: restart the stage as if none were
    // stored, and keep a sound checkpoint of that start in its place, so that the
    // next death restores instead of failing again.
    restart_stage(w, w.rng_state);
    take_checkpoint(w);
}

// Refuses without changing the World. On success the player keeps score, health, position and
// view; entities are not reset here.
bool enter_next_stage(World& w) {
    const std::int32_t next = w.stage_pending != 0 ? w.stage + 1 : w.stage;
    if (w.level == kBonusLevel && w.bonus_access == 0) return false;
    if (w.stage_pending == 0) return false;
    if (w.difficulty == static_cast<std::int32_t>(Difficulty::baby_mode) && w.baby_access == 0) {
        return false;
    }
    if (!is_valid_stage(w.level, next)) return false;

    // Set before load_map, which gets nothing but the World to tell it which stage to load.
    w.stage = next;
    load_map(w);
    // While this is set check_exit returns at once, so the new stage's exit would never respond.
    // Clearing it before the checkpoint keeps it clear after a restore as well.
    w.stage_pending = 0;
    w.forward_speed = 0.0;
    w.vertical_speed = 0.0;
    w.side_speed = 0.0;
    // The leaf found in the previous map means nothing in the new one.
    w.map.player_leaf = current_leaf(w);

    reset_effects(w);
    w.emitter_count = 0;
    place_map_effects(w);
    halt_weapon_loops(w);
    take_checkpoint(w);
    return true;
}

// Covers the entities of the whole level, not just those of the current stage.
std::int32_t count_kills(const World& w) {
    std::int32_t kills = 0;
    for (std::uint16_t i = 0; i < w.entity_count; ++i) {
        const Entity& e = w.entities[i];
        if (is_enemy(w, e) && e.health == 0) ++kills;
    }
    return kills;
}

void check_exit(World& w) {
    if (w.completed != 0 || w.health == 0 || w.stage_pending != 0) return;

    const double dx = w.position[0] - static_cast<double>(w.map.exit_point[0]);
    const double dy = w.position[1] - static_cast<double>(w.map.exit_point[1]);
    const double dz = w.position[2] - static_cast<double>(w.map.exit_point[2]);
    // Within about 273.9 units in three dimensions. The negated form also treats a NaN distance as
    // outside.
    if (!(dx * dx + dy * dy + dz * dz < kExitRadiusSquared)) return;

    const bool final_stage =
        w.level == kBonusLevel ? w.stage >= 3 : w.stage >= stage_count(w.level);
    if (!final_stage) {
        // Leaving a stage that is not the last asks for no kills; the conditions below apply to
        // the final stage.
        w.stage_pending = 1;
        return;
    }

    std::int32_t enemies = 0;
    std::int32_t in_stage = 0;
    std::int32_t dead_in_stage = 0;
    bool boss_alive = false;
    for (std::uint16_t i = 0; i < w.entity_count; ++i) {
        const Entity& e = w.entities[i];
        if (is_enemy(w, e)) {
            ++enemies;
            if (in_current_stage(w, e)) {
                ++in_stage;
                if (e.health == 0) ++dead_in_stage;
            }
        }
        if (e.type == kBossType && e.health != 0) boss_alive = true;
    }

    // Of 5 enemies, 2 dead is refused (4 < 5) and 3 dead passes. A stage without enemies passes
    // too, as 0 < 0 is false.
    const bool too_few_dead = 2 * dead_in_stage < in_stage;
    if (too_few_dead || (w.level == 7 && boss_alive)) {
        // A player waiting at the exit gets the message again at most every two seconds. With both
        // conditions unmet, the kill message wins.
        if (w.message_ms > 2000) {
            w.message = too_few_dead ? "Kill at least 50% of enemies!" : "Kill Boss first!";
            w.message_ms = 0;
        }
        return;
    }

    w.completed = 1;
    w.result[0] = w.score;
    w.result[1] = w.level == kBonusLevel ? 1000 : 200 * w.level;
    const std::uint32_t limit_ms = 1000u * (static_cast<std::uint32_t>(w.time_limit_s) +
                                            (w.haptic_simplification != 0 ? 120u : 0u));
    // The share of time left, up to 1500, plus 100. With a 120 s limit and 60 s used: 60000 * 1500
    // / 120000 + 100 = 850. A limit of zero fails the comparison, so it never reaches the
    // division.
    w.result[2] = w.time_ms < limit_ms
                      ? static_cast<std::int32_t>((limit_ms - w.time_ms) * 1500u / limit_ms + 100u)
                      : 0;
    w.result[3] = 2 * w.health;
    // Needs each enemy of the whole level dead, unlike the 50% rule, which looks at the current
    // stage.
    w.result[4] = (w.entity_count >= 1 && count_kills(w) == enemies) ? 500 : 0;
    // For levels finished in stage 2 or later without a checkpoint reload: level 4 gives 600.
    w.result[5] = (w.stage >= 2 && w.checkpoint_loaded == 0) ? 100 * w.level + 200 : 0;
    // The score is already in result[0], so the total replaces it rather than being added. Summing
    // unsigned makes an overflow wrap instead of being undefined.
    std::uint32_t total = 0;
    for (std::int32_t r : w.result) total += static_cast<std::uint32_t>(r);
    w.score = static_cast<std::int32_t>(total);
    w.score_display = w.score;
    queue_sound(*w.sound_bank[sound_level_completed], false, 100.0f);
}

// Replaces the current message at once, without the two-second wait that check_exit applies to its
// own.
void show_message(World& w, std::string_view text) {
    w.message.assign(text);
    w.message_ms = 0;
}

}  // namespace drov
