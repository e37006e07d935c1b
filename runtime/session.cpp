/*
 * Carries out the engine's control calls on a World. Most functions only convert their arguments
 * and hand over to the frame, level, weapon or snapshot code. The test switches write to the World
 * directly and mark it as cheated, except when invincibility is switched off or the unlock value
 * stays the same.
 */
#include "session.h"

#include "frame_step.h"
#include "laser.h"
#include "level_flow.h"
#include "snapshot.h"
#include "weapons.h"
#include "world.h"

namespace drov::session {

void advance(World& w, const FrameCommand& c) {
    AdvanceInput input;
    input.forward = static_cast<float>(c.forward);
    input.side = static_cast<float>(c.side);
    input.fire = c.fire ? 1 : 0;
    input.jump = c.jump ? 1 : 0;
    input.held = c.held ? 1 : 0;
    input.released = c.released ? 1 : 0;
    advance_world(w, c.milliseconds, input, static_cast<float>(c.yaw), static_cast<float>(c.pitch));
}

bool start_level(World& w, std::int32_t level, std::int32_t difficulty, std::int32_t upgrades,
                 bool testing, std::int32_t stage) {
    return begin_level(w, level, difficulty, upgrades, testing, stage);
}

// Only stores the flag; read_campaign looks at it when a snapshot of the bonus level is loaded.
void set_bonus_access(World& w, bool enabled) { w.bonus_access = enabled ? 1 : 0; }

void set_baby_access(World& w, bool enabled) { w.baby_access = enabled ? 1 : 0; }

void set_laser_access(World& w, bool enabled) { apply_laser_access(w, enabled); }

void stop_weapon_loops(World& w) { halt_weapon_loops(w); }

bool next_stage(World& w) { return enter_next_stage(w); }

bool select_weapon(World& w, std::int32_t index) { return switch_weapon(w, index); }

void restart_checkpoint(World& w) { reload_checkpoint(w); }

std::vector<std::uint8_t> save_state(const World& w) { return write_snapshot(w); }

bool load_state(World& w, std::span<const std::uint8_t> bytes) {
    // Testing the size first limits the copy below, which apply_snapshot needs as a vector, to
    // 65536 bytes.
    if (bytes.empty() || bytes.size() > kMaxSnapshotBytes) return false;
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    return apply_snapshot(w, copy);
}

void restart(World& w) { restart_stage(w, 1); }

void set_test_invincible(World& w, bool enabled) {
    w.invincible = enabled ? 1 : 0;
    // Switching off clears only the flag; health, clocks and the cheated mark stay as they are.
    if (!enabled) return;
    // Also revives a dead player at full health.
    w.cheated = 1;
    w.health = w.max_health;
    w.health_display = w.max_health;
    w.damage_ms = 0;
    w.death_ms = 0;
    w.respawn_ms = -1;
}

void set_test_unlock(World& w, bool enabled) {
    const std::uint8_t value = enabled ? 1 : 0;
    // Repeating the current setting must not mark the game as cheated.
    if (value == w.unlock_all) return;
    w.unlock_all = value;
    w.cheated = 1;
    // Ending the unlock can make the weapon in hand unavailable, so index 0 is selected instead.
    if (!weapon_available(w, w.weapon)) switch_weapon(w, 0);
}

void inspect_exit(World& w) {
    // Only the position: speeds, the view and the leaf follow with the next frame,
    // whose exit test then finds the player at the exit.
    for (int i = 0; i < 3; ++i) w.position[i] = static_cast<double>(w.map.exit_point[i]);
    w.cheated = 1;
}

void set_haptic_simplification(World& w, bool enabled) {
    w.haptic_simplification = enabled ? 1 : 0;
}

}  // namespace drov::session
