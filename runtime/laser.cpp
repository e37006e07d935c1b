/*
 * Runs the laser weapon: trigger, energy, recharge, damage and the beam's end point, with its
 * state kept in World. update_laser steps through a frame one millisecond at a time and, at each
 * damage interval, calls trace_laser_beam and then damages the entity it found. trace_laser_beam
 * first finds the wall with trace_beam_precise, then looks for a nearer entity box.
 * trace_beam_precise walks the map's BSP tree in double precision, nearest part first, and leaves
 * the struck plane in the map, where its caller reads it before restoring the old planes.
 */
#include "laser.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "collision.h"
#include "entities.h"
#include "laser_internal.h"
#include "level_rules.h"
#include "scoring.h"
#include "weapons.h"
#include "world.h"

namespace drov {

namespace {

// Used both for spending and for recharging, so a full recharge takes as long as a full discharge,
// apart from any wait before it.
constexpr std::int32_t kEnergyPerMs = 3;
constexpr float kHapticBeamMargin = 30.0f;
constexpr float kParallel = 1e-8f;

// Serial counters for the scripts: they stop at their top instead of overflowing.
void raise_serial(std::int32_t& serial) {
    if (serial < std::numeric_limits<std::int32_t>::max()) ++serial;
}

void copy4(float out[4], const float in[4]) {
    for (int k = 0; k < 4; ++k) out[k] = in[k];
}

void damage_tick(World& w) {
    // Needs laser_hit_entity to be 0 or more and laser_end to come from the same trace;
    // update_laser checks the first and traces just before the call.
    const std::int32_t e = w.laser_hit_entity;
    // The upgrade shifts the damage left by one bit, so 10 becomes 20.
    const std::int32_t amount = w.weapons[kLaserWeapon].damage
                                << (has_upgrade(w, UpgradeBit::double_damage) ? 1 : 0);
    const auto at = [&](int k) {
        const float v = w.laser_end[k];
        // Converting a float outside the 32-bit range is undefined, so such a value, or a NaN,
        // becomes 0.
        return v > -2147483648.0f && v < 2147483648.0f ? static_cast<std::int32_t>(v) : 0;
    };
    const auto index = static_cast<std::uint8_t>(e);
    damage_entity(w, index, amount, at(0), at(1), at(2));
    const Entity& entity = w.entities[index];
    // The trace accepts only entities with health of at least 1, so zero here means this tick made
    // the kill. The type is range-checked before it indexes the table.
    if (entity.health == 0 && entity.type < kEntityTypeSlots &&
        w.entity_types[entity.type].enemy != 0) {
        count_combo_kill(w);
    }
}

// --- The precise beam trace ------------------------------------------------------

struct SplitPlane {
    float n[3];
    float offset;
    std::int32_t link;  // the split before it on the same path, -1 none
};

// A stretch of the beam still to be examined. t0 and t1 are fractions of the way from start (0) to
// end (1), and plane is the one through which the stretch was entered, all zero for the stretch at
// the beam's start.
struct BeamPart {
    std::int32_t code;  // node index, -1 solid, -2 a part inside an open leaf
    double t0;
    double t1;
    float plane[4];
    std::int32_t chain;  // last split plane on the path, -1 none
};

// Limits on one trace. Running out of stack or visits makes the trace report a blocked beam, so
// damaged or cyclic map data cannot loop forever.
constexpr std::size_t kBeamStack = 128;
constexpr std::size_t kInlinePlanes = 128;
constexpr std::int64_t kBeamVisits = 100000;

// The split planes of one trace: the first 128 in place, the rest on the heap, which
// only a trace through a very finely cut region ever needs.
class SplitPlanes {
public:
    // Planes are not removed during a trace, so the returned index stays usable as a link. Adding
    // may move the heap part, so a reference from operator[] must not be kept across this call.
    std::int32_t add(const SplitPlane& p) {
        if (count_ < kInlinePlanes) {
            inline_[count_] = p;
        } else {
            overflow_.push_back(p);
        }
        return static_cast<std::int32_t>(count_++);
    }
    const SplitPlane& operator[](std::int32_t i) const {
        // Takes an index returned by add, not the -1 that ends a chain. Index 130 reads
        // overflow_[2].
        const auto k = static_cast<std::size_t>(i);
        return k < kInlinePlanes ? inline_[k] : overflow_[k - kInlinePlanes];
    }

private:
    SplitPlane inline_[kInlinePlanes];
    std::vector<SplitPlane> overflow_;
    std::size_t count_ = 0;
};

double ulp(float v) {
    // Measured upwards, so 1.0 gives 2^-23 but -1.0 gives 2^-24; within_ulps takes the larger step
    // of its two values.
    const float up = std::nextafter(v, std::numeric_limits<float>::infinity());
    return std::fabs(static_cast<double>(up) - static_cast<double>(v));
}

double larger(double a, double b) { return a > b ? a : b; }

// Whether a and b differ by at most `units` units in the last place of the larger of
// ulp(a) and ulp(b). An ulp is never more than 2^-23 of the magnitude (or the least
// subnormal step), which settles most pairs without a nextafter.
bool within_ulps(float a, float b, double units) {
    const double diff = std::fabs(static_cast<double>(a) - static_cast<double>(b));
    if (diff == 0.0) return true;
    const double magnitude = larger(std::fabs(static_cast<double>(a)), std::fabs(double(b)));
    // (Above the largest float the step is infinite: only the exact test decides.)
    if (magnitude < std::numeric_limits<float>::max() &&
        diff > units * (magnitude * 0x1p-23 + 0x1p-149)) {
        return false;
    }
    // For 1.0 and the next float above it, the difference and the step are both 2^-23, so one unit
    // is enough and the pair matches.
    return diff <= units * larger(ulp(a), ulp(b));
}

bool same_within_last_digits(const SplitPlane& r, const float n[3], float offset) {
    for (int k = 0; k < 3; ++k) {
        if (!within_ulps(r.n[k], n[k], 1.0)) return false;
    }
    return within_ulps(r.offset, offset, 2.0);
}

}  // namespace

// Restores full energy and clears the counters, but leaves laser_access as it is.
void reset_laser(World& w) {
    w.laser_energy = kLaserFullEnergy;
    w.laser_recharge_delay = 0;
    w.laser_tick = 0;
    w.laser_locked = 0;
    w.laser_trigger_lock = 0;
    w.laser_trigger = 0;
    w.laser_active = 0;
    w.laser_hit = 0;
    w.laser_charging = 0;
    w.laser_hit_entity = -1;
    for (auto& v : w.laser_end) v = 0.0f;
    w.laser_ready_serial = 0;
    w.laser_empty_serial = 0;
}

// Taking access away while the laser is selected falls back to weapon 0. Energy and recharge delay
// are kept for when access returns.
void apply_laser_access(World& w, bool enabled) {
    w.laser_access = enabled ? 1 : 0;
    if (enabled) return;
    if (w.weapon == kLaserWeapon) switch_weapon(w, 0);
    w.laser_charging = 0;
    w.laser_active = 0;
    w.laser_hit = 0;
}

void update_laser(World& w, std::int32_t ms) {
    // Without access the energy does not recharge either; just the visible signs of the beam are
    // cleared.
    if (w.laser_access == 0) {
        w.laser_charging = 0;
        w.laser_active = 0;
        w.laser_hit = 0;
        return;
    }
    const AdvanceInput& in = w.input;
    const bool trigger = (in.fire != 0 || in.held != 0) && in.released == 0;
    bool pressed = false;
    if (trigger) {
        // A new press is a fire event, or a trigger that was up in the previous update.
        pressed = in.fire != 0 || w.laser_trigger == 0;
    } else {
        // Letting go is what lifts the lock set when the energy ran out, so holding the trigger
        // through a recharge does not restart the beam.
        w.laser_trigger_lock = 0;
    }
    w.laser_trigger = trigger ? 1 : 0;
    w.laser_locked = w.laser_energy == 0 ? 1 : 0;

    bool firing = false;
    if (w.weapon == kLaserWeapon && weapon_available(w, kLaserWeapon) && trigger &&
        w.laser_trigger_lock == 0 && w.laser_energy > 0) {
        firing = true;
        // One shot is counted per press or restarted beam, not per damage tick. This must read
        // laser_active before it is cleared below.
        if (pressed || w.laser_active == 0) {
            ++w.shots_fired;
            w.shot_ms = 1;
        }
    }
    w.laser_active = 0;
    w.laser_charging = 0;

    const auto tick_interval = static_cast<std::int32_t>(w.weapons[kLaserWeapon].interval_ms);
    for (std::int32_t k = 0; k < ms; ++k) {
        if (firing) {
            w.laser_active = 1;
            // Stops at zero: 4 leaves 1, and 1 leaves 0 instead of -2.
            w.laser_energy = w.laser_energy < 4 ? 0 : w.laser_energy - kEnergyPerMs;
            w.laser_recharge_delay = kLaserRechargeWaitMs;
            // The tick count survives between updates, so short frames add up: with an interval of
            // 50 and a count of 49, the next firing millisecond does damage.
            if (++w.laser_tick >= tick_interval) {
                w.laser_tick = 0;
                // Traced anew at each damage tick, since the previous tick may have killed the
                // entity that stopped the beam.
                trace_laser_beam(w);
                if (w.laser_hit_entity >= 0) damage_tick(w);
            }
            if (w.laser_energy == 0) {
                raise_serial(w.laser_empty_serial);
                w.laser_locked = 1;
                w.laser_trigger_lock = 1;
                // Running dry skips the wait, so recharging starts with the next millisecond, even
                // in this same update. Releasing early leaves the wait in place.
                w.laser_recharge_delay = 0;
                w.laser_active = 0;
                firing = false;
            }
        } else if (w.laser_recharge_delay > 0) {
            --w.laser_recharge_delay;
        } else if (w.laser_energy < kLaserFullEnergy) {
            w.laser_charging = 1;
            const std::int32_t more = w.laser_energy + kEnergyPerMs;
            w.laser_energy = more < kLaserFullEnergy ? more : kLaserFullEnergy;
            w.laser_locked = 0;
            if (w.laser_energy == kLaserFullEnergy) {
                w.laser_charging = 0;
                raise_serial(w.laser_ready_serial);
            }
        }
    }

    // The last trace shows the beam as it stands after this frame's damage; without an active beam
    // the old target must not linger.
    if (w.laser_active == 1) {
        trace_laser_beam(w);
    } else {
        w.laser_hit = 0;
        w.laser_hit_entity = -1;
    }
}

void trace_laser_beam(World& w) {
    float saved_hit[4], saved_cross[4];
    // trace_beam_precise overwrites both planes, so they are put back at the end for other users
    // of the map.
    copy4(saved_hit, w.map.hit_plane);
    copy4(saved_cross, w.map.cross_plane);

    const float o[3] = {static_cast<float>(w.position[0]), static_cast<float>(w.position[1]),
                        static_cast<float>(w.position[2])};
    const float* d = w.direction;
    const auto reach = static_cast<float>(w.weapons[kLaserWeapon].range);
    const float far[3] = {reach * d[0] + o[0], reach * d[1] + o[1], reach * d[2] + o[2]};

    const bool clear = trace_beam_precise(w.map, o, far);
    w.laser_hit = clear ? 0 : 1;
    w.laser_hit_entity = -1;
    float length = reach;
    if (!clear) {
        const float* n = w.map.hit_plane;
        const float den = (d[0] * n[0] + d[1] * n[1]) + d[2] * n[2];
        // A trace that gave up, or started in solid space, leaves a zero plane, so den is 0 and
        // the length becomes 0; no entity can then be nearer.
        if (std::fabs(den) > kParallel) {
            // Distance along the direction to the plane. From the origin along (1,0,0), the plane
            // (-1,0,0) with offset 5 gives den -1 and t 5.
            const float t = -(((o[0] * n[0] + o[1] * n[1]) + o[2] * n[2]) + n[3]) / den;
            length = t < 0.0f ? 0.0f : (t < reach ? t : reach);
        } else {
            length = 0.0f;
        }
    }

    const float margin = w.haptic_simplification != 0 ? kHapticBeamMargin : 0.0f;
    const int count = w.entity_count < kEntitySlots ? w.entity_count : kEntitySlots;
    for (int i = 0; i < count; ++i) {
        const Entity& e = w.entities[i];
        if (e.health < 1 || e.health > kMaxDamageableHealth || !in_current_stage(w, e)) continue;
        if (e.type >= kEntityTypeSlots) continue;
        const EntityType& type = w.entity_types[e.type];
        const float half = type.half_width[0];
        const float height = type.height[0];
        const float* p = e.position;
        const float lo[3] = {p[0] - half - margin, p[1] - margin, p[2] - half - margin};
        const float hi[3] = {p[0] + half + margin, p[1] + height + margin, p[2] + half + margin};

        // Clips the beam against the box one axis at a time. tmin starts at 0, so a beam that
        // begins inside the box hits at once.
        float tmin = 0.0f;
        float tmax = length;
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k) {
            // A beam running along the slab does not cross its faces, so it must already lie
            // between them; this also avoids dividing by almost zero.
            if (std::fabs(d[k]) < kParallel) {
                inside = lo[k] <= o[k] && o[k] <= hi[k];
                continue;
            }
            const float t1 = (lo[k] - o[k]) / d[k];
            const float t2 = (hi[k] - o[k]) / d[k];
            const float t_far = t1 > t2 ? t1 : t2;
            const float t_near = t1 < t2 ? t1 : t2;
            if (t_far < tmax) tmax = t_far;
            if (t_near > tmin) tmin = t_near;
        }
        // length shrinks with each hit, so the nearest entity wins; on a tie the wall or the
        // earlier entity stays.
        if (!inside || tmin > tmax || tmin >= length) continue;

        if (margin != 0.0f) {
            const float entry[3] = {
                std::fmin(std::fmax(o[0] + tmin * d[0], p[0] - half), p[0] + half),
                std::fmin(std::fmax(o[1] + tmin * d[1], p[1]), p[1] + height),
                std::fmin(std::fmax(o[2] + tmin * d[2], p[2] - half), p[2] + half)};
            // A widened box can reach past a corner, so the way to the closest point of the real
            // box must be clear too. This overwrites the hit plane, but length has already been
            // taken from it.
            if (!trace_beam_precise(w.map, o, entry)) continue;
        }
        w.laser_hit = 1;
        w.laser_hit_entity = i;
        length = tmin;
    }

    for (int k = 0; k < 3; ++k) w.laser_end[k] = o[k] + length * d[k];
    copy4(w.map.hit_plane, saved_hit);
    copy4(w.map.cross_plane, saved_cross);
}

// Returns true when the way is clear. False means solid space was struck, with its plane in the
// map, or that the trace gave up, with the planes left at zero.
bool trace_beam_precise(StageMap& map, const float a[3], const float b[3]) {
    for (int k = 0; k < 4; ++k) map.hit_plane[k] = map.cross_plane[k] = 0.0f;
    const double A[3] = {a[0], a[1], a[2]};
    const double D[3] = {static_cast<double>(b[0]) - A[0], static_cast<double>(b[1]) - A[1],
                         static_cast<double>(b[2]) - A[2]};
    double m[3];  // per axis the larger magnitude of the two ends
    for (int k = 0; k < 3; ++k) m[k] = larger(std::fabs(A[k]), std::fabs(double(b[k])));

    SplitPlanes planes;
    BeamPart stack[kBeamStack];
    std::size_t size = 0;
    stack[size++] = BeamPart{0, 0.0, 1.0, {0.0f, 0.0f, 0.0f, 0.0f}, -1};
    std::int64_t visits = 0;
    const std::size_t node_count = map.nodes.size();

    for (;;) {
        BeamPart& top = stack[size - 1];
        // Stretches of no length and those in open leaves are done; when the stack is empty
        // nothing solid lay on the way.
        if (top.t0 >= top.t1 || top.code == -2) {
            if (--size == 0) return true;
            continue;
        }
        if (top.code == -1) {
            copy4(map.hit_plane, top.plane);
            copy4(map.cross_plane, top.plane);
            return false;
        }
        // An unknown code or an index past the nodes counts as blocked, so a map without nodes
        // blocks the beam.
        if (top.code < 0 || static_cast<std::size_t>(top.code) >= node_count ||
            ++visits > kBeamVisits) {
            return false;
        }

        const BspNode& node = map.nodes[static_cast<std::size_t>(top.code)];
        float n[3];
        for (int k = 0; k < 3; ++k) {
            n[k] = std::fabs(static_cast<double>(node.normal[k])) < 1e-10 ? 0.0f : node.normal[k];
        }
        float offset = node.offset;
        // If a plane nearly equals one already split on this path, the earlier one is used
        // exactly. Otherwise rounding differences between the two could cut tiny false stretches
        // near the shared surface.
        for (std::int32_t r = top.chain; r >= 0; r = planes[r].link) {
            const SplitPlane& split = planes[r];
            if (same_within_last_digits(split, n, offset)) {
                for (int k = 0; k < 3; ++k) n[k] = split.n[k];
                offset = split.offset;
                break;
            }
        }

        const std::int32_t front = node.front_is_leaf == 1 ? -2 : node.front;
        const std::int32_t back = node.back;
        const double nx = n[0];
        const double ny = n[1];
        const double nz = n[2];
        const double dist0 = ((A[0] * nx + A[1] * ny) + A[2] * nz) + static_cast<double>(offset);
        const double slope = (nx * D[0] + ny * D[1]) + nz * D[2];
        double d0 = top.t0 * slope + dist0;
        double d1 = top.t1 * slope + dist0;
        // Distances this close to the plane, for the magnitudes involved, count as on it.
        const double tolerance =
            (((std::fabs(static_cast<double>(offset)) + m[0]) + m[1]) + m[2]) * 0x1p-46;
        // The tolerance grows with the coordinates: magnitudes adding up to 1024 give 2^-36. An
        // end on the plane then counts as in front.
        if (std::fabs(d0) <= tolerance) d0 = 0.0;
        if (std::fabs(d1) <= tolerance) d1 = 0.0;

        if (d0 >= 0.0 && d1 >= 0.0) {
            top.code = front;
            continue;
        }
        if (d0 < 0.0 && d1 < 0.0) {
            top.code = back;
            continue;
        }

        if (size == kBeamStack) return false;
        const std::int32_t r = planes.add(SplitPlane{{n[0], n[1], n[2]}, offset, top.chain});
        // The ends lie on different sides, so slope is not zero. From x 2 to 12 with the plane x =
        // 5, dist0 is -3 and slope 10, so tx is 0.3. Clamping keeps rounding from pushing it
        // outside the stretch.
        double tx = -dist0 / slope;
        if (tx < top.t0) {
            tx = top.t0;
        } else {
            tx = tx < top.t1 ? tx : top.t1;
        }
        const bool starts_in_front = d0 >= 0.0;
        const BeamPart near{starts_in_front ? front : back,
                            top.t0,
                            tx,
                            {top.plane[0], top.plane[1], top.plane[2], top.plane[3]},
                            r};
        // Turns the stored plane towards the side the beam comes from; in the example it becomes
        // (-1,0,0) with offset 5.
        const float sign = starts_in_front ? 1.0f : -1.0f;
        // The current entry becomes the far stretch and the near one goes on top, so the first
        // solid stretch met is the closest.
        top.code = starts_in_front ? back : front;
        top.t0 = tx;
        top.plane[0] = n[0] * sign;
        top.plane[1] = n[1] * sign;
        top.plane[2] = n[2] * sign;
        top.plane[3] = offset * sign;
        top.chain = r;
        stack[size++] = near;
    }
}

}  // namespace drov
