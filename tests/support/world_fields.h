#pragma once
// The fields of WorldState by name, for tests that go through the whole state one
// field at a time: DROV_WORLD_FIELDS(X) expands X(name) for every field, in order.

#include <cstddef>
#include <type_traits>

#include "world.h"

// clang-format off
#define DROV_WORLD_FIELDS(X) \
    X(stage_pending) X(checkpoint_loaded) X(cheated) X(unlock_all) X(checkpoint) X(result) \
    X(shots_fired) \
    X(map) X(input) \
    X(sim_active) X(free_move) X(blink_out) X(invincible) X(sound_mode) \
    X(haptic_simplification) X(baby_access) X(bonus_access) X(laser_access) \
    X(laser_energy) X(laser_recharge_delay) X(laser_tick) X(laser_locked) \
    X(laser_trigger_lock) X(laser_trigger) X(laser_active) X(laser_hit) X(laser_charging) \
    X(laser_hit_entity) X(laser_end) X(laser_ready_serial) X(laser_empty_serial) \
    X(entity_types) X(entities) X(upgrades) X(entity_count) X(particle_kinds) X(emitters) \
    X(effect_events) X(particles) X(particle_ring) X(emitter_count) X(particle_kind_count) \
    X(effect_event_count) \
    X(position) X(reserved_time) X(move_ms) X(prev_position) X(yaw) X(pitch) X(forward_speed) \
    X(vertical_speed) X(side_speed) X(recoil) X(direction) X(move_direction) \
    X(weapons) X(weapon) X(level) X(stage) X(difficulty) X(eye_height) X(player_half_width) \
    X(health) X(max_health) X(health_display) X(combo) X(score) X(score_display) \
    X(time_limit_s) \
    X(shot_ms) X(time_ms) X(prev_time_ms) X(damage_ms) X(kill_ms) X(message_ms) X(completed) \
    X(death_ms) X(respawn_ms) \
    X(rng_state) X(message) X(sin_table) X(cos_table) X(sound_queue) X(sounds) X(sound_bank)
// clang-format on

namespace drov::test {

// A structured binding must name every field: a field added to WorldState stops this
// from compiling until it is listed above as well.
inline void world_field_count_check(WorldState& s) {
    [[maybe_unused]] auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15,
                            f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29,
                            f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43,
                            f44, f45, f46, f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57,
                            f58, f59, f60, f61, f62, f63, f64, f65, f66, f67, f68, f69, f70, f71,
                            f72, f73, f74, f75, f76, f77, f78, f79, f80, f81, f82, f83, f84] = s;
}

// Compares one field of two pictures, going into arrays of any rank element by element.
template <class T>
bool same_field(const T& a, const T& b) {
    if constexpr (std::is_array_v<T>) {
        for (std::size_t i = 0; i < std::extent_v<T>; ++i)
            if (!same_field(a[i], b[i])) return false;
        return true;
    } else {
        return a == b;
    }
}

}  // namespace drov::test
