#pragma once
// The World: the complete state of one game session in one flat record.
//
// Every Sound refers to its own World's queue, and the sound bank and the weapons
// refer to its own sounds, so a World is created in place and never copied or moved.
// WorldState holds the fields and can be copied and compared, which tests use to
// check that a refused request changed nothing; a copy is only a picture of a World,
// never a playable one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "angles.h"
#include "collision.h"
#include "effects.h"
#include "entities.h"
#include "frame_step.h"
#include "level_rules.h"
#include "sound.h"
#include "weapons.h"

namespace drov {

struct WorldState {
    // Progress and mode flags, checkpoint, result.
    std::uint8_t stage_pending = 0;
    std::uint8_t checkpoint_loaded = 0;
    std::uint8_t cheated = 0;
    std::uint8_t unlock_all = 0;
    std::vector<std::uint8_t> checkpoint;  // empty = none
    std::int32_t result[6] = {};
    std::uint32_t shots_fired = 0;

    // Stage geometry and input.
    StageMap map;
    AdvanceInput input;

    // Fixed settings and play switches.
    std::uint8_t sim_active = 0;
    std::uint8_t free_move = 0;
    std::uint8_t blink_out = 0;
    std::uint8_t invincible = 0;
    std::int32_t sound_mode = 0;
    std::uint8_t haptic_simplification = 0;
    std::uint8_t baby_access = 0;
    std::uint8_t bonus_access = 0;
    std::uint8_t laser_access = 0;

    // Laser state.
    std::int32_t laser_energy = 0;
    std::int32_t laser_recharge_delay = 0;
    std::int32_t laser_tick = 0;
    std::uint8_t laser_locked = 0;
    std::uint8_t laser_trigger_lock = 0;
    std::uint8_t laser_trigger = 0;
    std::uint8_t laser_active = 0;
    std::uint8_t laser_hit = 0;
    std::uint8_t laser_charging = 0;
    std::int32_t laser_hit_entity = 0;
    float laser_end[3] = {};
    std::int32_t laser_ready_serial = 0;
    std::int32_t laser_empty_serial = 0;

    // Content and level tables.
    EntityType entity_types[kEntityTypeSlots] = {};
    Entity entities[kEntitySlots] = {};
    std::uint8_t upgrades[kUpgradeCount] = {};
    std::uint16_t entity_count = 0;
    ParticleKind particle_kinds[kParticleKindSlots] = {};
    Emitter emitters[kEmitterSlots] = {};
    EffectEvent effect_events[kEffectEventSlots] = {};
    Particle particles[kParticlePools][kParticlesPerPool] = {};
    std::uint8_t particle_ring[kParticlePools] = {};
    std::uint8_t emitter_count = 0;
    std::uint8_t particle_kind_count = 0;
    std::uint8_t effect_event_count = 0;

    // Player.
    double position[3] = {};  // the eye point
    double reserved_time = 0.0;
    std::uint32_t move_ms = 0;
    double prev_position[3] = {};
    double yaw = 0.0;
    double pitch = 0.0;
    double forward_speed = 0.0;
    double vertical_speed = 0.0;
    double side_speed = 0.0;
    double recoil = 0.0;
    float direction[3] = {};
    float move_direction[3] = {};

    // Weapons, level and player status.
    Weapon weapons[kWeaponCount] = {};
    std::int32_t weapon = 0;
    std::int32_t level = 0;
    std::int32_t stage = 0;
    std::int32_t difficulty = 0;
    float eye_height = 0.0f;
    float player_half_width = 0.0f;
    std::uint8_t health = 0;
    std::uint8_t max_health = 0;
    std::uint8_t health_display = 0;
    std::uint8_t combo = 0;
    std::int32_t score = 0;
    std::int32_t score_display = 0;
    std::uint16_t time_limit_s = 0;

    // Timers (milliseconds).
    std::uint32_t shot_ms = 0;
    std::uint32_t time_ms = 0;
    std::uint32_t prev_time_ms = 0;
    std::uint32_t damage_ms = 0;
    std::uint32_t kill_ms = 0;
    std::uint32_t message_ms = 0;
    std::uint8_t completed = 0;
    std::int32_t death_ms = 0;
    std::int32_t respawn_ms = 0;

    // Generator, message, tables and sounds.
    std::uint32_t rng_state = 0;
    std::string message;
    float sin_table[kTableSize] = {};
    float cos_table[kTableSize] = {};
    std::vector<SoundEvent> sound_queue;
    Sound sounds[kSoundCount] = {};
    Sound* sound_bank[kSoundBankSlots] = {};

    bool operator==(const WorldState&) const = default;
};

struct World : WorldState {
    World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    World(World&&) = delete;
    World& operator=(World&&) = delete;
    ~World() = default;
};

// Sets a World up in place. On an exception it releases what it built and rethrows.
void init_world(World& world);

// Releases everything the World owns; its own memory belongs to its owner.
void teardown_world(World& world);

// Takes the owning reference, clears it, tears the World down and frees it.
void delete_world(std::unique_ptr<World>& world);

// Allocates a World and sets it up.
std::unique_ptr<World> create_world();

}  // namespace drov
