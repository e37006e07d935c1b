#include <cfloat>
#include <cmath>
#include <cstdint>

#include "angles.h"
#include "collision.h"
#include "effects.h"
#include "entities.h"
#include "world.h"

namespace drov {

namespace {

constexpr float kFacingThreshold = 0.4f;
constexpr double kSightInset = 0.65;
constexpr double kSightFootHeight = 10.0;
constexpr double kNearRadius2 = 150000.0;
constexpr double kTouchRadius2 = 12000.0;
constexpr double kAwayRadius2 = 200000.0;
constexpr int kRoundLimit = 150;
constexpr std::int32_t kBlinkWindowMs = 1000;
constexpr std::int32_t kBlinkSliceMs = 100;
constexpr std::uint8_t kHoldFrame = 100;

const EntityType& type_of(const World& w, const Entity& e) {
    return w.entity_types[e.type < kEntityTypeSlots ? e.type : 0];
}

EntityKind kind_of(const World& w, const Entity& e) {
    return static_cast<EntityKind>(type_of(w, e).kind);
}

bool has_program(const World& w, const Entity& e, EntityState state) {
    return type_of(w, e).programs[static_cast<int>(state)].step_count != 0;
}

// A dead entity whose last step has run out.
bool at_end(const Entity& e) {
    return e.health == 0 && e.elapsed_ms == e.duration_ms &&
           static_cast<int>(e.step) >= static_cast<int>(e.program.step_count) - 1;
}

// Dead and done: no longer updated (and hidden).
bool resting(const World& w, const Entity& e) {
    if (!at_end(e)) return false;
    const EntityKind kind = kind_of(w, e);
    return kind == EntityKind::vanish || kind == EntityKind::pickup ||
           (kind == EntityKind::blink && w.blink_out != 0);
}

// A dead blink-kind entity in its last step, while blinking out is on.
bool blinking_out(const World& w, const Entity& e) {
    return w.blink_out != 0 && kind_of(w, e) == EntityKind::blink && e.health == 0 &&
           static_cast<int>(e.step) + 1 == static_cast<int>(e.program.step_count);
}

// Within the last second of the step, on one of the slices that hide a blinking entity.
bool on_hidden_slice(const Entity& e) {
    const std::int32_t t = e.elapsed_ms;
    const std::int32_t d = e.duration_ms;
    return d - t < kBlinkWindowMs && (t / kBlinkSliceMs) % 2 == 0;
}

// Squared distance in x, y and z from a player point to an entity point.
double distance2(const double p[3], const float q[3]) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = p[i] - static_cast<double>(q[i]);
        s += d * d;
    }
    return s;
}

bool start(World& w, std::uint8_t slot, EntityState state) {
    if (!switch_entity_program(w, slot, state, 0, 0, 0)) return false;
    setup_entity_step(w, slot);
    return true;
}

// Whether any of the nine rays from the player to the entity's box is clear: the
// middle first, then the four lower and the four upper corners, the box narrowed to
// `half` and its lower corners raised by `foot`.
bool sees_box(World& w, std::uint8_t slot, double half, double foot, BlockingRoutes& routes) {
    const Entity& e = w.entities[slot];
    const double x = e.position[0];
    const double y = e.position[1];
    const double z = e.position[2];
    const double h = type_of(w, e).height[0];
    const float eye[3] = {static_cast<float>(w.position[0]), static_cast<float>(w.position[1]),
                          static_cast<float>(w.position[2])};
    const double corners[8][3] = {
        {x - half, y + foot, z - half}, {x + half, y + foot, z - half},
        {x - half, y + foot, z + half}, {x + half, y + foot, z + half},
        {x - half, y + h, z - half},    {x + half, y + h, z - half},
        {x - half, y + h, z + half},    {x + half, y + h, z + half},
    };
    const float middle[3] = {static_cast<float>(x), static_cast<float>(y + h / 2.0),
                             static_cast<float>(z)};
    if (segment_clear_routed(w, eye, middle, slot, false, routes)) return true;
    for (const auto& c : corners) {
        const float p[3] = {static_cast<float>(c[0]), static_cast<float>(c[1]),
                            static_cast<float>(c[2])};
        if (segment_clear_routed(w, eye, p, slot, false, routes)) return true;
    }
    return false;
}

// The entity, facing (fc, fs) from `from`, has the player in front of it.
bool faces_player(const World& w, const float from[3], float fc, float fs) {
    const auto dx = static_cast<float>(w.position[0] - static_cast<double>(from[0]));
    const auto dz = static_cast<float>(w.position[2] - static_cast<double>(from[2]));
    const float length2 = dx * dx + dz * dz;
    // Straight above or below (or so close that the square underflows): no direction.
    if (!(length2 >= FLT_MIN)) return false;
    const float l = std::sqrt(length2);
    return fc * (dx / l) + fs * (dz / l) > kFacingThreshold;
}

// A touch program that would heal the player does nothing at full health.
bool touch_wasted(const World& w, const Entity& e) {
    const BehaviourProgram& p = type_of(w, e).programs[static_cast<int>(EntityState::touch)];
    const std::uint8_t action = p.action[0];
    if (action == 0 || action > kEffectEventSlots) return false;
    const EffectEvent& ev = w.effect_events[action - 1];
    return ev.splash_radius == 0 && ev.splash_damage != 0 && w.health == w.max_health;
}

void fire_triggers(World& w, std::uint8_t slot, const float before[3], float fc, float fs,
                   BlockingRoutes& routes) {
    Entity& e = w.entities[slot];
    const auto alive = [&] { return e.health != 0; };

    if (alive() && has_program(w, e, EntityState::sight) &&
        (e.state == static_cast<std::uint8_t>(EntityState::idle) ||
         e.state == static_cast<std::uint8_t>(EntityState::alert)) &&
        w.free_move == 0 && faces_player(w, before, fc, fs) &&
        sees_box(w, slot, kSightInset * type_of(w, e).half_width[0], kSightFootHeight, routes)) {
        start(w, slot, EntityState::sight);
    }

    const double waypoint0[3] = {static_cast<double>(e.waypoint_x[0]),
                                 static_cast<double>(e.waypoint_y[0]),
                                 static_cast<double>(e.waypoint_z[0])};
    const auto crossed_in = [&](double radius2) {
        return distance2(w.position, e.position) < radius2 &&
               distance2(w.prev_position, e.position) >= radius2;
    };

    if (alive() && has_program(w, e, EntityState::near) && crossed_in(kNearRadius2)) {
        start(w, slot, EntityState::near);
    }

    if (alive() && has_program(w, e, EntityState::touch) && crossed_in(kTouchRadius2) &&
        !touch_wasted(w, e)) {
        if (switch_entity_program(w, slot, EntityState::touch, 0, 0, 0)) {
            if (kind_of(w, e) == EntityKind::pickup) e.health = 0;
            setup_entity_step(w, slot);
        }
    }

    if (alive() && has_program(w, e, EntityState::away)) {
        double now = 0.0;
        double then = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double a = w.position[i] - waypoint0[i];
            const double b = w.prev_position[i] - waypoint0[i];
            now += a * a;
            then += b * b;
        }
        if (now >= kAwayRadius2 && then < kAwayRadius2) start(w, slot, EntityState::away);
    }

    if (alive() && e.state == static_cast<std::uint8_t>(EntityState::sight) &&
        has_program(w, e, EntityState::alert) &&
        !sees_box(w, slot, type_of(w, e).half_width[0], 0.0, routes)) {
        start(w, slot, EntityState::alert);
    }
}

// One coordinate between the move's ends; 64-bit so that far-apart ends cannot
// overflow. A step without duration stands at its end.
float interpolate(std::int32_t from, std::int32_t to, std::int64_t t, std::int64_t d) {
    if (d == 0) return static_cast<float>(to);
    return static_cast<float>((static_cast<std::int64_t>(to) * t + from * (d - t)) / d);
}

// Position within an animation's cycle, as a percentage.
float cycle_percent(const Animation& a, std::uint32_t t) {
    const float scale = static_cast<float>(a.cycle_ms) / 100.0f;
    if (t == a.cycle_ms) return static_cast<float>(a.cycle_ms) / scale;
    return static_cast<float>(t % a.cycle_ms) / scale;
}

int key_count(const Animation& a) {
    if (a.frame_count == 0) return 1;  // no keys: key 0 stands for the whole cycle
    return a.frame_count < kAnimationKeys ? a.frame_count : kAnimationKeys;
}

// The animation a step plays, or null when it holds the current frame or names
// nothing that can be played.
const Animation* step_animation(const World& w, const Entity& e) {
    const std::uint8_t index = e.program.anim[e.step < kProgramSteps ? e.step : 0];
    if (index == kHoldFrame || index >= kTypeAnimations) return nullptr;
    const Animation& a = type_of(w, e).animations[index];
    return a.cycle_ms == 0 ? nullptr : &a;
}

void choose_frame(const World& w, Entity& e) {
    const Animation* a = step_animation(w, e);
    if (a == nullptr) return;
    const float p = cycle_percent(*a, e.elapsed_ms);
    const int n = key_count(*a);
    int key = n - 1;
    if (p <= static_cast<float>(a->shares[0])) {
        key = 0;
    } else {
        std::int32_t before = a->shares[0];
        for (int j = 1; j < n; ++j) {
            if (p - static_cast<float>(before) <= static_cast<float>(a->shares[j])) {
                key = j;
                break;
            }
            before += a->shares[j];
        }
    }
    e.frame = a->frames[key];
}

// The six segments on the player's box that decide whether a moving entity takes the
// player along, and what of their test depends only on the player: whether the map
// blocks one of them. That part is kept while the player stays put, so that each
// moving entity only tests the boxes near the player.
struct CarryProbe {
    bool known = false;
    double at[3] = {};
    bool map_blocked = false;
    float segments[6][2][3] = {};
    float lo[3] = {};
    float hi[3] = {};
    // Where an entity's position must lie for any box of the types to come near the
    // segments; an entity standing elsewhere is passed over without its box.
    float near_lo[3] = {};
    float near_hi[3] = {};
};

void aim_probe(World& w, CarryProbe& probe) {
    const double* p = w.position;
    if (probe.known && probe.at[0] == p[0] && probe.at[1] == p[1] && probe.at[2] == p[2]) return;
    const double hw = w.player_half_width;
    const double eh = w.eye_height;
    const double ends[6][2][3] = {
        {{p[0] - hw, p[1] - eh, p[2] + hw}, {p[0] + hw, p[1] + hw, p[2] + hw}},
        {{p[0] - hw, p[1] - eh, p[2] - hw}, {p[0] + hw, p[1] + hw, p[2] - hw}},
        {{p[0] + hw, p[1] - eh, p[2] - hw}, {p[0] + hw, p[1] + hw, p[2] + hw}},
        {{p[0] - hw, p[1] - eh, p[2] - hw}, {p[0] - hw, p[1] + hw, p[2] + hw}},
        {{p[0] - hw, p[1] + hw, p[2] - hw}, {p[0] + hw, p[1] + hw, p[2] + hw}},
        {{p[0] - hw, p[1] - eh, p[2] - hw}, {p[0] + hw, p[1] - hw, p[2] + hw}},
    };
    for (int s = 0; s < 6; ++s) {
        for (int end = 0; end < 2; ++end) {
            for (int k = 0; k < 3; ++k) {
                probe.segments[s][end][k] = static_cast<float>(ends[s][end][k]);
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        probe.lo[k] = probe.segments[0][0][k];
        probe.hi[k] = probe.segments[0][0][k];
        for (const auto& seg : probe.segments) {
            for (const auto& q : seg) {
                probe.lo[k] = q[k] < probe.lo[k] ? q[k] : probe.lo[k];
                probe.hi[k] = q[k] > probe.hi[k] ? q[k] : probe.hi[k];
            }
        }
    }
    // A box lies within [position - side, position + side] on x and z and within
    // [position, position + up] on y. The near bounds widen the apart test's by that
    // and by a margin far above any rounding of these sums, so that a position outside
    // them gives a box that the test finds apart.
    float side = 0.0f;
    float up = 0.0f;
    obstacle_extent(w, side, up);
    for (int k = 0; k < 3; ++k) {
        const float slack = 1.0f + 1e-5f * (std::fabs(probe.lo[k]) + std::fabs(probe.hi[k]));
        const float margin =
            1.0f + 1e-5f * (std::fabs(probe.lo[k]) + std::fabs(probe.hi[k]) + side + up);
        const float below = k == 1 ? up : side;
        const float above = k == 1 ? 0.0f : side;
        probe.near_lo[k] = probe.lo[k] - slack - below - margin;
        probe.near_hi[k] = probe.hi[k] + slack + above + margin;
    }
    probe.map_blocked = false;
    for (const auto& seg : probe.segments) {
        if (!trace_segment(w.map, seg[0], seg[1])) {
            probe.map_blocked = true;
            break;
        }
    }
    for (int k = 0; k < 3; ++k) probe.at[k] = p[k];
    probe.known = true;
}

// Whether one of the six segments is blocked, by the map or by an obstacle's box.
bool player_box_touched(World& w, CarryProbe& probe, const StageSlots& slots) {
    aim_probe(w, probe);
    if (probe.map_blocked) return true;
    for (int n = 0; n < slots.count; ++n) {
        const int i = slots.slot[n];
        const float* at = w.entities[i].position;
        if (!(at[0] >= probe.near_lo[0] && at[0] <= probe.near_hi[0] && at[1] >= probe.near_lo[1] &&
              at[1] <= probe.near_hi[1] && at[2] >= probe.near_lo[2] &&
              at[2] <= probe.near_hi[2])) {
            continue;
        }
        float lo[3];
        float hi[3];
        if (!entity_box(w, i, lo, hi)) continue;
        bool apart = false;
        for (int k = 0; k < 3; ++k) {
            const float slack = 1.0f + 1e-5f * (std::fabs(probe.lo[k]) + std::fabs(probe.hi[k]));
            if (probe.hi[k] + slack < lo[k] || probe.lo[k] - slack > hi[k]) apart = true;
        }
        if (apart) continue;
        for (const auto& seg : probe.segments) {
            float farthest = 0.0f;
            segment_box_hit(w, seg[0], seg[1], lo, hi, farthest);
            if (farthest != 0.0f) return true;
        }
    }
    return false;
}

// A moving entity takes the player along by its whole displacement when anything
// touches the player's box: the entity itself, another one or the map.
void carry_player(World& w, CarryProbe& probe, const StageSlots& slots, const float before[3],
                  const Entity& e) {
    const float moved[3] = {e.position[0] - before[0], e.position[1] - before[1],
                            e.position[2] - before[2]};
    // Standing still it carries nothing, and the segment tests can be left out:
    // adding the zero displacement changes no position but turns a -0 into +0.
    const bool still = moved[0] == 0.0f && moved[1] == 0.0f && moved[2] == 0.0f;
    const auto negative_zero = [](double v) { return v == 0.0 && std::signbit(v); };
    if (still && !negative_zero(w.position[0]) && !negative_zero(w.position[1]) &&
        !negative_zero(w.position[2])) {
        return;
    }
    if (!player_box_touched(w, probe, slots)) return;
    for (int i = 0; i < 3; ++i) w.position[i] += static_cast<double>(moved[i]);
}

// Runs the program forward until the step that holds the elapsed time.
void run_rounds(World& w, std::uint8_t slot) {
    Entity& e = w.entities[slot];
    for (int round = 1; e.duration_ms < e.elapsed_ms; ++round) {
        e.elapsed_ms = static_cast<std::uint16_t>(e.elapsed_ms - e.duration_ms);
        e.yaw += e.turn_delta;
        e.step = static_cast<std::uint8_t>(e.step + 1);
        bool started = false;
        if (e.step >= e.program.step_count) {
            e.position[0] = static_cast<float>(e.to_x);
            e.position[1] = static_cast<float>(e.to_y);
            e.position[2] = static_cast<float>(e.to_z);
            if (e.health != 0) {
                const EntityState next = e.alert_ms > 0 ? EntityState::alert : EntityState::idle;
                started = switch_entity_program(w, slot, next, 0, 0, 0) ||
                          (next == EntityState::alert &&
                           switch_entity_program(w, slot, EntityState::idle, 0, 0, 0));
            }
            if (!started) {
                // Dead, or alive without a program to go on with: it stays at the end
                // of its last step.
                e.elapsed_ms = e.duration_ms;
                e.step = static_cast<std::uint8_t>(
                    e.program.step_count > 0 ? e.program.step_count - 1 : 0);
                return;
            }
        }
        // A dead entity whose time ends exactly where its last step begins stays there.
        if (at_end(e)) return;
        if (!started) {
            perform_entity_action(w, slot, e.program.action[e.step], 0, 0, 0,
                                  e.program.action_param[e.step]);
        }
        setup_entity_step(w, slot);
        if (e.elapsed_ms <= e.duration_ms || round == kRoundLimit) return;
    }
}

void update_entity(World& w, CarryProbe& probe, BlockingRoutes& routes, std::uint8_t slot,
                   std::uint32_t ms) {
    Entity& e = w.entities[slot];
    if (!in_current_stage(w, e) || resting(w, e)) return;

    const bool moves =
        e.from_x != e.to_x || e.from_y != e.to_y || e.from_z != e.to_z || e.turn_delta != 0.0f;
    if (w.haptic_simplification != 0 && moves) {
        const std::uint32_t r = e.haptic_remainder + 4u * ms;
        e.elapsed_ms = static_cast<std::uint16_t>(e.elapsed_ms + r / 5u);
        e.haptic_remainder = static_cast<std::uint8_t>(r % 5u);
    } else {
        e.elapsed_ms = static_cast<std::uint16_t>(e.elapsed_ms + ms);
    }
    if (e.alert_ms != 0)
        e.alert_ms = static_cast<std::uint16_t>(e.alert_ms > ms ? e.alert_ms - ms : 0);

    const float before[3] = {e.position[0], e.position[1], e.position[2]};
    float fc = 0.0f;
    float fs = 0.0f;
    table_direction(w, e.yaw, fc, fs);

    run_rounds(w, slot);
    fire_triggers(w, slot, before, fc, fs, routes);

    const std::int64_t t = e.elapsed_ms;
    const std::int64_t d = e.duration_ms;
    e.position[0] = interpolate(e.from_x, e.to_x, t, d);
    e.position[1] = interpolate(e.from_y, e.to_y, t, d);
    e.position[2] = interpolate(e.from_z, e.to_z, t, d);

    // Dead blink-kind entities blink out through the last second of their last step:
    // on the even slices they keep their frame and carry nothing.
    if (blinking_out(w, e) && on_hidden_slice(e)) return;

    choose_frame(w, e);
    if (w.free_move == 0) carry_player(w, probe, *routes.stage_slots, before, e);
}

}  // namespace

void update_entities(World& w, std::uint32_t ms) {
    if (w.sim_active == 0 || w.entity_count == 0) return;
    const std::uint32_t frame = ms & 0xFFFFu;
    const int count = w.entity_count < kEntitySlots ? w.entity_count : kEntitySlots;
    CarryProbe probe;
    // Neither the stage nor the slots in use change during the update.
    StageSlots slots;
    gather_stage_slots(w, slots);
    BlockingRoutes routes;
    routes.stage_slots = &slots;
    for (int i = 0; i < count; ++i) {
        update_entity(w, probe, routes, static_cast<std::uint8_t>(i), frame);
    }
}

EntityPose entity_pose(const World& w, std::uint8_t slot) {
    const Entity& e = w.entities[slot];
    EntityPose pose;
    pose.visible = in_current_stage(w, e) ? 1 : 0;
    const EntityKind kind = kind_of(w, e);
    if ((kind == EntityKind::vanish || kind == EntityKind::pickup) && at_end(e)) pose.visible = 0;
    if (blinking_out(w, e) && (e.elapsed_ms == e.duration_ms || on_hidden_slice(e))) {
        pose.visible = 0;
    }

    pose.angle = e.duration_ms == 0 ? e.yaw
                                    : e.yaw + static_cast<float>(e.elapsed_ms) * e.turn_delta /
                                                  static_cast<float>(e.duration_ms);

    const Animation* a = step_animation(w, e);
    if (a == nullptr) {
        pose.from_frame = pose.to_frame = e.frame;
        pose.blend = 0.0f;
        return pose;
    }
    float u = cycle_percent(*a, e.elapsed_ms);
    if (u > 99.0f) u = 99.0f;
    const int n = key_count(*a);
    int key = 0;
    if (n >= 2) {
        while (key < n - 1 && u > static_cast<float>(a->shares[key])) {
            u -= static_cast<float>(a->shares[key]);
            ++key;
        }
    }
    pose.to_frame = a->frames[key];
    pose.from_frame = key == 0 ? a->frames[n - 1] : a->frames[key - 1];
    pose.blend = u / static_cast<float>(a->shares[key]);
    return pose;
}

}  // namespace drov
