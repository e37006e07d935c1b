// The validating loader: a snapshot is parsed into a scratch World and tested there
// before the live World is touched.

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <type_traits>

#include "entities.h"
#include "laser.h"
#include "level_flow.h"
#include "level_rules.h"
#include "snapshot.h"
#include "sound.h"
#include "weapons.h"
#include "world.h"

namespace drov {

namespace {

namespace lim = snapshot_limits;

constexpr std::uint8_t kLastState = 9;
constexpr std::uint32_t kMaxEntityHealth = 10000;
constexpr std::uint8_t kMaxHapticRemainder = 4;

// Restoring the live World after a failed second parse must not itself fail.
static_assert(std::is_nothrow_move_assignable_v<WorldState>);

std::uint32_t read_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool within(double v, double limit) { return std::fabs(v) <= limit; }

// The value tests that the format leaves to the loader.
bool player_values_sound(const World& w) {
    if (w.map.player_leaf < -1 || w.map.player_leaf >= w.map.leaf_count) return false;
    if (w.max_health < 100 || w.max_health > 200) return false;
    if (w.health > w.max_health || w.health_display > w.max_health) return false;
    const bool laser_owned = w.unlock_all != 0 || has_upgrade(w, UpgradeBit::laser);
    if (!weapon_available(w, w.weapon) && !(w.weapon == kLaserWeapon && laser_owned)) return false;
    if (w.death_ms < 0 || w.death_ms > kDeathRestoreMs) return false;
    if (w.emitter_count > kEmittersInUse) return false;
    if (w.score < 0 || w.score_display < 0) return false;
    if (w.laser_energy < 0 || w.laser_energy > kLaserFullEnergy) return false;
    if (w.laser_recharge_delay < 0 || w.laser_recharge_delay > kLaserRechargeWaitMs) return false;
    if (w.laser_tick < 0 || w.laser_tick >= kLaserTickMs) return false;
    if (w.laser_locked != 0 && (w.laser_recharge_delay != 0 || w.laser_energy == kLaserFullEnergy))
        return false;
    for (double p : w.position)
        if (!within(p, 100000.0)) return false;
    if (!within(w.pitch, 1.11)) return false;
    return true;
}

bool entity_values_sound(const World& w, const Entity& e) {
    if (e.type >= kEntityTypeSlots) return false;
    const EntityType& type = w.entity_types[e.type];
    if (e.state > kLastState) return false;
    if (e.step >= type.programs[e.state].step_count) return false;
    if (e.waypoint >= e.waypoint_count || e.prev_waypoint >= e.waypoint_count) return false;
    if (e.frame >= type.frame_count) return false;
    if (e.remembered_waypoint != kNoWaypoint && e.remembered_waypoint >= e.waypoint_count)
        return false;
    if (e.duration_ms == 0 || e.elapsed_ms > e.duration_ms) return false;
    if (e.health > kMaxEntityHealth) return false;
    if (e.haptic_remainder > kMaxHapticRemainder) return false;
    return true;
}

bool effect_values_sound(const World& w) {
    for (const Emitter& e : w.emitters)
        if (e.kind >= w.particle_kind_count) return false;
    for (int pool = 0; pool < kParticlePools; ++pool) {
        if (w.particle_ring[pool] > kParticlesPerPool - 1) return false;
        for (const Particle& p : w.particles[pool])
            if (p.emitter > kEmitterSlots - 1) return false;
    }
    return true;
}

// Values that no play produces and that would later make a frame loop without end,
// overflow 32-bit arithmetic or throw.
bool player_values_playable(const World& w) {
    if (!within(w.forward_speed, lim::kMaxPlayerSpeed) ||
        !within(w.vertical_speed, lim::kMaxPlayerSpeed) ||
        !within(w.side_speed, lim::kMaxPlayerSpeed))
        return false;
    for (float d : w.direction)
        if (!within(d, lim::kMaxDirectionComponent)) return false;
    if (w.score > lim::kMaxScore || w.score_display > lim::kMaxScore) return false;
    if (w.combo > lim::kMaxCombo) return false;
    if (w.laser_ready_serial < 0 || w.laser_ready_serial > lim::kMaxLaserReadySerial) return false;
    // Play waits for the next stage only where there is one; elsewhere nothing would
    // ever end the wait.
    if (w.stage_pending != 0 && !is_valid_stage(w.level, w.stage + 1)) return false;
    return true;
}

bool in_range(double v, std::int64_t low, std::int64_t high) {
    return v >= static_cast<double>(low) && v <= static_cast<double>(high);
}

bool entity_values_playable(const World& w, const Entity& e) {
    const EntityType& type = w.entity_types[e.type];
    if (!within(e.turn_delta, lim::kMaxTurnDelta)) return false;
    if (!within(e.yaw, lim::kMaxEntityYaw)) return false;

    // Moves run between waypoint slots, so every point of play lies in their box.
    const std::int32_t* slots[3] = {e.waypoint_x, e.waypoint_y, e.waypoint_z};
    const std::int32_t from[3] = {e.from_x, e.from_y, e.from_z};
    const std::int32_t to[3] = {e.to_x, e.to_y, e.to_z};
    for (int axis = 0; axis < 3; ++axis) {
        std::int64_t low = slots[axis][0];
        std::int64_t high = slots[axis][0];
        for (int k = 1; k < kWaypoints; ++k) {
            low = std::min<std::int64_t>(low, slots[axis][k]);
            high = std::max<std::int64_t>(high, slots[axis][k]);
        }
        low -= lim::kEntityBoxMargin;
        high += lim::kEntityBoxMargin;
        if (from[axis] < low || from[axis] > high || to[axis] < low || to[axis] > high)
            return false;
        if (!in_range(e.position[axis], low, high)) return false;
    }

    if (e.alert_ms != 0 && type.programs[static_cast<int>(EntityState::alert)].step_count == 0)
        return false;
    return true;
}

bool effect_values_playable(const World& w) {
    for (const Emitter& e : w.emitters)
        if (e.age_ms > lim::kMaxEmitterAge) return false;
    for (float d : w.particle_kinds[kMuzzleFlashKind].drift)
        if (!within(d, lim::kMaxMuzzleDrift)) return false;
    return true;
}

bool values_sound(const World& w) {
    if (!player_values_sound(w)) return false;
    for (std::size_t i = 0; i < w.entity_count; ++i)
        if (!entity_values_sound(w, w.entities[i])) return false;
    if (!effect_values_sound(w)) return false;

    if (!player_values_playable(w)) return false;
    for (std::size_t i = 0; i < w.entity_count; ++i)
        if (!entity_values_playable(w, w.entities[i])) return false;
    return effect_values_playable(w);
}

// What a load sets that the snapshot does not carry.
void adjust_after_load(World& w) {
    w.laser_locked = w.laser_energy == 0 ? 1 : 0;
    if (w.weapon == kLaserWeapon && w.laser_access == 0) w.weapon = 0;
    for (std::size_t i = 0; i < w.entity_count; ++i) {
        Entity& e = w.entities[i];
        e.program = w.entity_types[e.type].programs[e.state];
    }
    w.input = AdvanceInput{};
    w.sound_queue.clear();
    for (Weapon& weapon : w.weapons) stop_sound(*weapon.sound);
}

// Frees the scratch World on every way out, exceptions of any type included.
struct ScratchOwner {
    std::unique_ptr<World> world;
    ~ScratchOwner() { delete_world(world); }
};

// Parses and tests the snapshot on a scratch World with the live World's access.
bool accepted_on_scratch(const World& live, const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<World> memory = std::make_unique<World>();
    init_world(*memory);  // on failure it has released what it built; `memory` frees the rest
    ScratchOwner scratch{std::move(memory)};
    World& s = *scratch.world;
    s.baby_access = live.baby_access;
    s.bonus_access = live.bonus_access;
    s.laser_access = live.laser_access;

    SnapshotReader reader{bytes};
    parse_snapshot(reader, s);
    if (reader.position != bytes.size() - kTrailerBytes) return false;
    return values_sound(s);
}

}  // namespace

bool apply_snapshot(World& live, const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kMinSnapshotBytes || bytes.size() > kMaxSnapshotBytes) return false;
    const std::size_t body = bytes.size() - kTrailerBytes;
    if (fnv1a32(bytes.data(), body) != read_le32(bytes.data() + body)) return false;

    std::unique_ptr<WorldState> before;
    try {
        if (!accepted_on_scratch(live, bytes)) return false;
        // A copy of the live state lets a failure of the second parse (memory running
        // out) put the World back as it was instead of leaving it part-written.
        before = std::make_unique<WorldState>(static_cast<const WorldState&>(live));
        before->sound_queue.reserve(live.sound_queue.capacity());
    } catch (const std::exception&) {
        return false;
    }

    try {
        SnapshotReader reader{bytes};
        parse_snapshot(reader, live);
        adjust_after_load(live);
    } catch (const std::exception&) {
        static_cast<WorldState&>(live) = std::move(*before);
        return false;
    } catch (...) {
        static_cast<WorldState&>(live) = std::move(*before);
        throw;
    }
    return true;
}

}  // namespace drov
