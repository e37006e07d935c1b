/*
 * Advances the whole simulation by one rendered frame, changing the world in place. A frame that
 * passes the refusal check has its time capped, then eases the displayed health. At zero health it
 * only runs the death countdown and returns; otherwise it stores the input, advances timers and
 * turns the view. Player movement runs in short sub-steps, followed by the view direction, laser,
 * map leaf, entities and effects, so each stage sees the position left by the ones before it.
 */
#include "frame_step.h"

#include <cmath>

#include "collision.h"
#include "effects.h"
#include "entities.h"
#include "laser.h"
#include "level_flow.h"
#include "level_rules.h"
#include "player.h"
#include "weapons.h"
#include "world.h"

namespace drov {

namespace {

// A refused frame leaves the world untouched. Rejecting values below 1 also makes the later cast
// to unsigned safe and guarantees a step of at least 1 ms.
bool frame_refused(const World& w, std::int32_t milliseconds) {
    return (w.level == kBonusLevel && w.bonus_access == 0) || milliseconds < 1 ||
           (w.difficulty == static_cast<std::int32_t>(Difficulty::baby_mode) &&
            w.baby_access == 0) ||
           w.completed != 0 || w.stage_pending != 0;
}

// Clamp to [-1, 1]; a value that is not a number counts as no input, so that one bad
// frame from the engine side cannot poison the position and every later save.
float clamp_unit(float v) {
    // NaN fails both comparisons below and would pass through the clamp unchanged.
    if (std::isnan(v)) return 0.0f;
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

// An infinite or NaN angle added to yaw or pitch would stay there for every later frame.
double finite_or_zero(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }

void ease_health_display(World& w, std::uint32_t c) {
    // Multiplying by 205 and shifting by 11 approximates c / 10: 40 ms gives 8200 >> 11 = 4
    // points. The 16-bit cast loses nothing, since 250 * 205 = 51250.
    std::int32_t h = static_cast<std::int32_t>(static_cast<std::uint16_t>(c * 205u) >> 11);
    if (h < 1) h = 1;
    const std::int32_t health = w.health;
    const std::int32_t shown = w.health_display;
    if (health > shown) {
        w.health_display = static_cast<std::uint8_t>(shown + h < health ? shown + h : health);
    } else {
        w.health_display = static_cast<std::uint8_t>(shown - h > health ? shown - h : health);
    }
}

void ease_score_display(World& w, std::uint32_t c) {
    // Roughly c / 5, twice the health rate: 40 ms gives 8200 >> 10 = 8.
    std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint16_t>(c * 205u) >> 10);
    if (s < 1) s = 1;
    // Signed 32-bit steps that wrap, as the width of the score fields does.
    const auto step_up = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.score_display) +
                                                   static_cast<std::uint32_t>(s));
    const auto step_down = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.score_display) -
                                                     static_cast<std::uint32_t>(s));
    if (w.score > w.score_display) {
        w.score_display = step_up < w.score ? step_up : w.score;
    } else {
        w.score_display = step_down > w.score ? step_down : w.score;
    }
}

void count_timers(World& w, std::uint32_t c) {
    w.move_ms += c;
    // Zero means not running and stays zero; a running timer stops once it reaches 30000 or
    // slightly more.
    if (w.shot_ms >= 1 && w.shot_ms <= 29999) w.shot_ms += c;
    if (w.damage_ms >= 1 && w.damage_ms <= 29999) w.damage_ms += c;
    if (w.kill_ms <= 4999) w.kill_ms += c;
    w.prev_time_ms = w.time_ms;
    w.time_ms += c;
    w.message_ms += c;
}

void update_view_direction(World& w) {
    // Wraps yaw into [-pi, pi] so that it doesn't grow with continued turning.
    w.yaw = std::remainder(w.yaw, 6.283185307179586);
    const double p = w.pitch + w.recoil;
    w.direction[0] = static_cast<float>(std::cos(p) * std::sin(w.yaw));
    w.direction[1] = static_cast<float>(std::sin(p));
    w.direction[2] = static_cast<float>(std::cos(p) * std::cos(w.yaw));
}

}  // namespace

void advance_world(World& w, std::int32_t milliseconds, const AdvanceInput& input, float yaw_delta,
                   float pitch_delta) {
    if (frame_refused(w, milliseconds)) return;
    // Time beyond the cap is dropped: a 400 ms frame simulates 250 ms.
    const std::uint32_t c =
        static_cast<std::uint32_t>(milliseconds > kMaxFrameMs ? kMaxFrameMs : milliseconds);

    ease_health_display(w, c);

    if (w.health == 0) {
        halt_weapon_loops(w);
        w.respawn_ms = -1;
        w.death_ms += static_cast<std::int32_t>(c);
        if (w.death_ms > kDeathRestoreMs) {
            restore_after_death(w);
            w.respawn_ms = 0;
        }
        return;
    }

    // Counts up from the 0 set on restoring; -1 means inactive.
    if (w.respawn_ms >= 0) {
        const std::int32_t next = w.respawn_ms + static_cast<std::int32_t>(c);
        w.respawn_ms = next <= kDeathRestoreMs ? next : -1;
    }

    w.input = input;
    w.input.forward = clamp_unit(input.forward);
    w.input.side = clamp_unit(input.side);

    ease_score_display(w, c);
    count_timers(w, c);

    for (int i = 0; i < 3; ++i) w.prev_position[i] = w.position[i];
    w.yaw += finite_or_zero(yaw_delta);
    w.pitch += finite_or_zero(pitch_delta);

    // A 40 ms frame runs as 17, 17 and 6 ms. Checking the exit after each step stops movement as
    // soon as the stage ends.
    for_each_sub_step(c, [&](std::uint32_t n) {
        step_player(w, n);
        check_exit(w);
        return w.stage_pending == 0 && w.completed == 0;
    });

    update_view_direction(w);

    if (w.stage_pending == 0 && w.completed == 0 && w.health != 0) {
        update_laser(w, static_cast<std::int32_t>(c));
    }

    w.map.player_leaf =
        locate_leaf(w.map, static_cast<float>(w.position[0]), static_cast<float>(w.position[1]),
                    static_cast<float>(w.position[2]));

    // Taken after the player's own movement, so unstick_player gets the position from just before
    // the entities ran.
    const double before_entities[3] = {w.position[0], w.position[1], w.position[2]};
    update_entities(w, c);
    if (w.level == kBonusLevel && w.free_move == 0) unstick_player(w, before_entities);

    for_each_sub_step(c, [&](std::uint32_t n) {
        update_effects(w, n);
        return true;
    });

    if (w.health == 0) halt_weapon_loops(w);
}

}  // namespace drov
