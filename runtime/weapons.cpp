/*
 * Resolves an instant-hit shot along the player's view and manages which weapon is selected. A
 * shot runs through the entities of the current stage, testing aim first, then line of sight, then
 * range, before it deals damage or plays an impact. Only if no hit claims the impact is the view
 * ray followed to a wall. Damage draws from the World's random generator, so the number and order
 * of draws affect everything drawn afterwards. Selection and halting also keep the laser flags and
 * the looping weapon sounds in step.
 */
#include "weapons.h"

#include <cmath>

#include "collision.h"
#include "effects.h"
#include "entities.h"
#include "level_rules.h"
#include "random.h"
#include "scoring.h"
#include "sound.h"
#include "weapons_internal.h"
#include "world.h"

namespace drov {

namespace {

// How far the entity's box is widened on each side for the second, more forgiving aim test.
constexpr float kHapticAimMargin = 30.0f;
constexpr float kAlertDistance = 2000.0f;
constexpr std::uint16_t kAlertMs = 10000;
constexpr int kHeadshotlessWeapon = 4;
constexpr float kWallRay = 3000.0f;
// Upper bound on the steps of the wall walk, so it ends even if the segment never comes clear.
constexpr int kWallWalkMoves = 5000;
constexpr float kWallProbe = 70.0f;

bool has_program(const EntityType& type, EntityState state) {
    return type.programs[static_cast<int>(state)].step_count != 0;
}

void to_float(const double in[3], float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(in[k]);
}

// The negated range test also catches NaN, which ends up as INT32_MIN; converting such values
// directly would be undefined behaviour.
std::int32_t trunc_to_int(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return v > 0.0 ? INT32_MAX : INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// The random factor of a shot's damage with its bonuses for close range: three to
// five draws, in this order.
float damage_factor(World& w, float d) {
    // Gives 5 for a draw of 0 and 20 for a draw of 32767. At a distance of 2000 or more this is
    // the only draw; below that there are three, and below 1000 five.
    float f = static_cast<float>(static_cast<int>(15.0 * random_draw(w) / 32767.0) + 5);
    if (d < 2000.0f) {
        // The draws get their own statements because the order of calls inside one expression is
        // not fixed.
        const double r = random_draw(w);
        const double r2 = random_draw(w);
        const double near = (2000.0 - static_cast<double>(d)) / 500.0;
        f = static_cast<float>(
            f + (std::trunc(5.0 * r / 32767.0) + 5.0 + near + std::trunc(r2 * near / 32767.0)));
    }
    // This adds to the bonus above. At distance 500, near is 3 and close is 2.5, so with every
    // draw at 0 the factor is 5 + 8 + 12.5 = 25.5.
    if (d < 1000.0f) {
        const double r = random_draw(w);
        const double r2 = random_draw(w);
        const double close = (1000.0 - static_cast<double>(d)) / 200.0;
        f = static_cast<float>(
            f + (std::trunc(10.0 * r / 32767.0) + 10.0 + close + std::trunc(r2 * close / 32767.0)));
    }
    return f;
}

// The caller must have checked that the type has an alert program.
void alert_entity(World& w, std::uint8_t index) {
    Entity& e = w.entities[index];
    switch_entity_program(w, index, EntityState::alert, 0, 0, 0);
    e.alert_ms = kAlertMs;
    setup_entity_step(w, index);
}

// After the entity loop, when nothing took the shot: the view ray is walked to the
// wall and the impact played one unit in front of it, within the weapon's range. The
// multiples of the view are singles, the sums doubles.
void wall_impact(World& w, const Weapon& weapon) {
    const double* p = w.position;
    const float* view = w.direction;
    const double d[3] = {view[0], view[1], view[2]};
    double q[3], v[3];
    for (int k = 0; k < 3; ++k) {
        // Start at the far end of the ray, 3000 view lengths ahead; the walk then pulls this point
        // back towards the eye.
        q[k] = p[k] + static_cast<double>(kWallRay * view[k]);
        v[k] = q[k] - p[k];
    }
    float fp[3], fq[3];
    to_float(p, fp);
    for (int moves = 0; moves < kWallWalkMoves; ++moves) {
        to_float(q, fq);
        // A blocked test leaves the blocking plane in map.hit_plane, which the next lines read, so
        // no other segment test may come between.
        if (segment_clear(w, fp, fq, -1, false)) break;
        const float* n = w.map.hit_plane;
        const double along = (n[0] * v[0] + n[1] * v[1]) + n[2] * v[2];
        // The share of v at which the ray meets the plane. With the eye at the origin, a view of
        // (1, 0, 0) and a wall at x = 1500, s is 0.5 and the new end point is x = 1499.
        const double s = -(((n[0] * p[0] + n[1] * p[1]) + n[2] * p[2]) + n[3]) / along;
        // A plane the ray does not cross (all zero, or parallel to it) gives no better
        // point: the walk stops where it is.
        if (!std::isfinite(s)) break;
        for (int k = 0; k < 3; ++k) q[k] = p[k] + s * v[k] - d[k];
    }
    double r[3];
    // Probe 70 view lengths past the point found. If even that segment is clear there is no wall
    // to mark, as when the full ray met nothing.
    for (int k = 0; k < 3; ++k) r[k] = q[k] + static_cast<double>(kWallProbe * view[k]);
    float fr[3];
    to_float(r, fr);
    if (segment_clear(w, fp, fr, -1, false)) return;
    const double dx = r[0] - p[0];
    const double dy = r[1] - p[1];
    const double dz = r[2] - p[2];
    // The range is measured to the probe point rather than the impact point, and is squared as a
    // double so a large range cannot overflow an integer.
    const double range = weapon.range;
    if (weapon.impact_event >= 0 && dx * dx + dy * dy + dz * dz < range * range) {
        to_float(q, fq);
        spawn_event(w, fq[0], fq[1], fq[2], weapon.impact_event, 0.0f, 0.0f, 0.0f);
    }
}

}  // namespace

bool aim_test(const World& w, const Entity& e, const EntityType& type, float margin,
              AimProbe& probe) {
    const double* p = w.position;
    const double d[3] = {w.direction[0], w.direction[1], w.direction[2]};
    const double ex = e.position[0];
    const double ey = e.position[1];
    const double ez = e.position[2];
    const double half = type.half_width[0];
    const double height = type.height[0];
    const double reach = half + static_cast<double>(margin);
    // The box stands on the entity's position, so it reaches from ey up to ey + height, while half
    // applies to both sides horizontally.
    const double low = ey - static_cast<double>(margin);
    const double high = ey + height + static_cast<double>(margin);
    const double middle = ey + height / 2.0;

    // A view with no x component divides by zero; the resulting infinity or NaN is rejected by the
    // isfinite test below.
    probe.t = (ex - p[0]) / d[0];
    probe.hit[0] = ex;
    probe.hit[1] = p[1] + probe.t * d[1];
    probe.hit[2] = p[2] + probe.t * d[2];
    if (std::isfinite(probe.t) && std::fabs(probe.hit[2] - ez) <= reach && low <= probe.hit[1] &&
        probe.hit[1] <= high) {
        // Distance from the middle of the box, vertical plus horizontal, cut to a whole number;
        // the shot's damage falls as it grows.
        probe.error = static_cast<std::uint32_t>(std::fabs(probe.hit[1] - middle) +
                                                 std::fabs(probe.hit[2] - ez));
        // A plane met inside the box but behind the eye ends the test as a miss; the z plane is
        // not tried.
        return probe.t >= 0.0;
    }

    probe.t = (ez - p[2]) / d[2];
    probe.hit[0] = p[0] + probe.t * d[0];
    probe.hit[1] = p[1] + probe.t * d[1];
    probe.hit[2] = ez;
    if (std::isfinite(probe.t) && std::fabs(probe.hit[0] - ex) <= reach && low <= probe.hit[1] &&
        probe.hit[1] <= high) {
        probe.error = static_cast<std::uint32_t>(std::fabs(probe.hit[1] - middle) +
                                                 std::fabs(probe.hit[0] - ex));
        return probe.t >= 0.0;
    }
    return false;
}

// The loop does not stop at the first hit, so one shot can affect several entities. An entity that
// is missed may still be alerted.
void fire_hitscan(World& w) {
    if (w.sim_active == 0 || w.map.player_leaf == -1) return;
    const Weapon& weapon = w.weapons[w.weapon];
    const double* p = w.position;
    float eye[3];
    to_float(p, eye);
    const bool explosive = weapon.impact_event >= 0 && weapon.impact_event < kEffectEventSlots &&
                           w.effect_events[weapon.impact_event].splash_damage != 0;

    // Cleared by a hit on an enemy or on the undamageable type. Hitting any other entity leaves it
    // set, so the wall impact is still tried.
    bool impact = true;
    AimProbe probe;
    const int count = w.entity_count < kEntitySlots ? w.entity_count : kEntitySlots;
    for (int i = 0; i < count; ++i) {
        Entity& e = w.entities[i];
        if (e.health < 1 || e.health > kMaxDamageableHealth || !in_current_stage(w, e)) continue;
        if (e.type >= kEntityTypeSlots) continue;  // no such type: nothing to aim at
        const EntityType& type = w.entity_types[e.type];
        const auto index = static_cast<std::uint8_t>(i);

        bool aimed = aim_test(w, e, type, 0.0f, probe);
        bool near_hit = false;
        // The wider test runs only after the exact one fails; near_hit remembers this, since such
        // hits get an extra sight check and no headshot.
        if (!aimed && w.haptic_simplification != 0) {
            aimed = aim_test(w, e, type, kHapticAimMargin, probe);
            near_hit = aimed;
        }

        const double dx = p[0] - e.position[0];
        const double dy = p[1] - e.position[1];
        const double dz = p[2] - e.position[2];
        const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy + dz * dz));
        // Taken before any damage is dealt, so it reflects the state the entity had when the shot
        // was fired.
        const bool idle_near =
            d < kAlertDistance && e.state == static_cast<std::uint8_t>(EntityState::idle);

        const float half = type.half_width[0];
        const float height = type.height[0];
        float hit[3];
        to_float(probe.hit, hit);
        // The line of sight is asked only for an aimed shot: for a missed aim it would
        // change nothing but the scratch planes.
        bool missed = !aimed || !std::isfinite(probe.t) || !segment_clear(w, eye, hit, i, false);
        // 0 is a centred shot. With height 160 and half width 40 the divisor is 80 + 20 = 100, so
        // an error of 50 gives 0.5. After a miss the value is not used.
        float aim = static_cast<float>(probe.error) / (height / 2.0f + half / 2.0f);
        if (!missed && near_hit) {
            // A near hit may lie outside the real box, so it is clamped to the nearest point of it
            // and that point must be visible too; otherwise the margin could reach a body hidden
            // behind a corner.
            const float body[3] = {
                std::fmin(std::fmax(hit[0], e.position[0] - half), e.position[0] + half),
                std::fmin(std::fmax(hit[1], e.position[1]), e.position[1] + height),
                std::fmin(std::fmax(hit[2], e.position[2] - half), e.position[2] + half)};
            missed = !segment_clear(w, eye, body, i, false);
            if (aim > 1.0f) aim = 1.0f;
        }
        if (missed) {
            if (idle_near && has_program(type, EntityState::alert)) alert_entity(w, index);
            continue;
        }

        // Beyond the weapon's range an aimed shot does nothing to the entity, not even alert it.
        if (!(d < static_cast<float>(weapon.range))) continue;

        if (e.type == kUndamageableType) {
            if (weapon.impact_event >= 0) {
                spawn_event(w, hit[0], hit[1], hit[2], weapon.impact_event, 0.0f, 0.0f, 0.0f);
            }
            impact = false;
        } else {
            const float factor = damage_factor(w, d);
            // Only the aim factor is worked in double; the damage itself is a single.
            float damage = static_cast<float>(weapon.damage *
                                              (factor * (1.5 - static_cast<double>(aim))) / 100.0);
            // A headshot needs an exact hit within an eighth of the height from the top: for
            // height 160, less than 20 units away. The 100 is added before doubling, so 20 becomes
            // 120 and then 240 with the upgrade.
            if (!near_hit && w.weapon != kHeadshotlessWeapon &&
                std::fabs(probe.hit[1] - (e.position[1] + static_cast<double>(height))) <
                    0.125 * static_cast<double>(height) &&
                type.headshots != 0) {
                damage += 100.0f;
                if (type.enemy != 0) award_headshot(w);
            }
            if (has_upgrade(w, UpgradeBit::double_damage)) damage *= 2.0f;
            damage_entity(w, index, trunc_to_int(damage), trunc_to_int(probe.hit[0]),
                          trunc_to_int(probe.hit[1]), trunc_to_int(probe.hit[2]));
        }

        if (type.enemy != 0) {
            if (explosive) {
                spawn_event(w, hit[0], hit[1], hit[2], weapon.impact_event, 0.0f, 0.0f, 0.0f);
            }
            impact = false;
            // Entities at 0 health were skipped at the top of the loop, so 0 here means this shot
            // made the kill.
            if (e.health == 0) count_combo_kill(w);
        }
        // Only the timer is renewed here; the program is not switched as it is for a near miss.
        if (has_program(type, EntityState::alert)) e.alert_ms = kAlertMs;
    }

    if (impact) wall_impact(w, weapon);
}

bool weapon_available(const World& w, std::int32_t index) {
    switch (index) {
        case 0: return true;
        case 1:
        case 2:
        case 3:
        // Weapons 1 to 4 are unlocked by upgrades 2 to 5, hence the shift by one.
        case 4: return w.unlock_all != 0 || w.upgrades[index + 1] != 0;
        case kLaserWeapon:
            // Unlocking everything replaces the upgrade but not the access flag.
            return w.laser_access != 0 && (w.unlock_all != 0 || has_upgrade(w, UpgradeBit::laser));
        default: return false;
    }
}

bool switch_weapon(World& w, std::int32_t index) {
    if (!weapon_available(w, index)) return false;
    // The stop is queued whether or not the sound loops, and also when the same weapon is chosen
    // again. The current weapon must already have its sound bound.
    stop_sound(*w.weapons[w.weapon].sound);
    if (w.weapon == kLaserWeapon && index != kLaserWeapon) {
        w.laser_active = 0;
        w.laser_hit = 0;
    }
    w.weapon = index;
    return true;
}

// Leaves the selected weapon as it is and queues stops only for sounds flagged as looping, so
// silent weapons add no requests.
void halt_weapon_loops(World& w) {
    w.laser_active = 0;
    w.laser_hit = 0;
    for (auto& weapon : w.weapons) {
        if (weapon.sound != nullptr && weapon.sound->looping != 0) stop_sound(*weapon.sound);
    }
}

}  // namespace drov
