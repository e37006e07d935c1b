#pragma once
// Effects: effect events played at points, emitters (an emitter with a velocity is a
// projectile) and the two particle ring pools.

#include <cstdint>

namespace drov {

struct World;

inline constexpr int kParticleKindSlots = 30;
inline constexpr int kEffectEventSlots = 40;
inline constexpr int kEmitterSlots = 30;
inline constexpr int kEmittersInUse = 20;
inline constexpr int kParticlePools = 2;
inline constexpr int kParticlesPerPool = 70;
// The age of an emitter slot or particle that is not alive.
inline constexpr std::uint16_t kDeadAgeMs = 60000;
// The muzzle flash: its drift follows the view and is saved with the game.
inline constexpr int kMuzzleFlashKind = 9;
// Kinds whose emitters run at least this long never stop: only a reset ends them.
inline constexpr std::uint16_t kEndlessEmitterMs = 31000;
// Age given to a projectile once it has struck something.
inline constexpr std::uint32_t kEndedProjectileAge = 5000;
// The event an entity launches as its projectile, one unit per millisecond.
inline constexpr std::int32_t kProjectileEvent = 17;

struct ParticleKind {
    std::uint16_t rate = 0;  // particles per second
    std::uint16_t life_ms = 0;
    std::uint8_t start_rgb[3] = {};
    std::uint8_t start_alpha = 0;
    std::uint8_t start_jitter = 0;
    std::uint8_t end_rgb[3] = {};
    std::uint8_t end_alpha = 0;
    std::uint8_t end_jitter = 0;
    std::uint8_t start_size = 0;
    std::uint8_t end_size = 0;
    float drift[3] = {};  // tenths of a unit per ms
    std::uint16_t spread = 0;
    std::uint8_t gravity = 0;
    std::uint16_t fade_ms = 0;
    std::uint16_t emitter_life_ms = 0;  // 31000 or more: endless
    std::uint8_t sprite = 0;
    std::uint8_t pool = 0;
    std::uint8_t at_point = 0;

    bool operator==(const ParticleKind&) const = default;
};

struct EffectEvent {
    std::uint8_t particle_kinds[5] = {};
    std::uint8_t sounds[5] = {};      // effect sound ids 1..30
    std::uint16_t splash_radius = 0;  // 0 = the player alone
    std::uint16_t shot_strength = 0;
    std::uint16_t bonus = 0;
    std::int32_t splash_damage = 0;  // negative heals
    std::uint8_t particle_kind_count = 0;
    std::uint8_t sound_count = 0;

    bool operator==(const EffectEvent&) const = default;
};

struct Emitter {
    float position[3] = {};
    std::uint32_t age_ms = 0;
    std::uint8_t kind = 0;
    std::uint8_t reserved = 0;
    float velocity[3] = {};  // units per ms

    bool operator==(const Emitter&) const = default;
};

struct Particle {
    std::uint8_t emitter = 0;
    std::uint16_t age_ms = 0;  // kDeadAgeMs = dead
    std::uint8_t start_rgb[3] = {};
    std::uint8_t end_rgb[3] = {};
    std::uint8_t start_alpha = 0;
    std::uint8_t end_alpha = 0;
    float velocity[3] = {};  // tenths of a unit per ms, relative to the emitter

    bool operator==(const Particle&) const = default;
};

// Every emitter slot and every particle of both pools dead; the count and the rings
// are left to the caller.
void reset_effects(World& world);

// Plays an effect event at a point: its sound, one emitter per particle kind (with
// the velocity: a projectile when it is not zero), its splash and its bonus. Always
// true; an event outside the table plays nothing.
bool spawn_event(World& world, float x, float y, float z, std::int32_t event, float vx, float vy,
                 float vz);

// Writes one emitter into a free or reusable slot; false when every slot is busy.
bool allocate_emitter(World& world, std::uint8_t kind, float x, float y, float z, float vx,
                      float vy, float vz);

// Sets a kind's drift and moves every emitter of that kind to (x, y, z).
void set_particle_drift(World& world, std::uint8_t kind, float dx, float dy, float dz, float x,
                        float y, float z);

// Advances particles, emitters and projectiles by `ms` (one sub-step).
void update_effects(World& world, std::uint32_t ms);

}  // namespace drov
