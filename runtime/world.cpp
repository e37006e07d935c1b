/*
 * Creates, resets and releases a World. Set-up first clears every region to its defaults, then
 * fills the tables, binds the sounds, and loads content, map and entities before starting stage 1.
 * Later steps overwrite what earlier ones set, so their order matters. If any of them throws, the
 * containers are released and the exception travels on to the caller.
 */
#include "world.h"

#include <cmath>
#include <string>

#include "angles.h"
#include "content/content.h"
#include "laser.h"
#include "level_flow.h"
#include "player.h"
#include "sound.h"

namespace drov {

namespace {

// The order must match SoundSlot: entry 2 is the death sound and entries 7 to 9 are the hurt
// sounds.
constexpr const char* kFixedSoundNames[10] = {
    "jump.wav",  "fall.wav",  "smrt.wav",   "teleport.wav", "step1.wav",
    "step2.wav", "step3.wav", "zasah1.wav", "zasah2.wav",   "zasah3.wav",
};

// Set-up begins with every field at zero, then the non-zero defaults. Assignment per
// region keeps the containers' storage and avoids a record-sized temporary.
void clear_fields(World& w) {
    w.stage_pending = 0;
    w.checkpoint_loaded = 0;
    w.cheated = 0;
    w.unlock_all = 0;
    w.checkpoint.clear();
    for (auto& r : w.result) r = 0;
    w.shots_fired = 0;

    StageMap& m = w.map;
    for (auto& v : m.hit_plane) v = 0.0f;
    for (auto& v : m.cross_plane) v = 0.0f;
    m.nodes.clear();
    m.node_data.clear();
    m.leaves.clear();
    m.visibility.clear();
    m.leaf_count = 0;
    m.large_map = 0;
    // No leaf yet; fire_hitscan does nothing while this is -1.
    m.player_leaf = -1;
    for (auto& v : m.start_point) v = 0;
    for (auto& v : m.exit_point) v = 0;
    w.input = AdvanceInput{};

    w.sim_active = 1;
    w.free_move = 0;
    w.blink_out = 1;
    w.invincible = 0;
    w.sound_mode = 100;
    w.haptic_simplification = 0;
    w.baby_access = 0;
    w.bonus_access = 0;
    w.laser_access = 0;

    reset_laser(w);

    for (auto& t : w.entity_types) t = EntityType{};
    for (auto& e : w.entities) e = Entity{};
    for (auto& u : w.upgrades) u = 0;
    w.entity_count = 0;
    for (auto& k : w.particle_kinds) k = ParticleKind{};
    for (auto& e : w.emitters) e = Emitter{};
    for (auto& e : w.effect_events) e = EffectEvent{};
    for (auto& pool : w.particles)
        for (auto& p : pool) p = Particle{};
    for (auto& r : w.particle_ring) r = 0;
    w.emitter_count = 0;
    w.particle_kind_count = 0;
    w.effect_event_count = 0;

    for (auto& v : w.position) v = 0.0;
    for (auto& v : w.prev_position) v = 0.0;
    reset_player_motion(w);
    for (auto& v : w.direction) v = 0.0f;
    for (auto& v : w.move_direction) v = 0.0f;

    // Every slot gets the same baseline, the laser included; set_laser_weapon adjusts that one
    // later.
    for (auto& weapon : w.weapons) {
        weapon = Weapon{};
        weapon.interval_ms = 200;
        weapon.damage = 100;
        weapon.range = 5000;
        weapon.recoil = 3;
        weapon.knockback = 2;
        weapon.automatic = 0;
        weapon.muzzle_event = -1;
        weapon.impact_event = 6;
    }
    w.weapon = 0;
    w.level = 1;
    w.stage = 1;
    w.difficulty = 1;
    w.eye_height = kEyeHeight;
    w.player_half_width = kPlayerHalfWidth;
    w.health = 100;
    w.max_health = 100;
    w.health_display = 100;
    w.combo = 0;
    w.score = 0;
    w.score_display = 0;
    w.time_limit_s = 120;

    reset_stage_clocks(w);
    w.completed = 0;

    w.rng_state = 1;
    w.message.clear();
    for (auto& v : w.sin_table) v = 0.0f;
    for (auto& v : w.cos_table) v = 0.0f;
    w.sound_queue.clear();
    // This also drops each sound's queue pointer, so bind_sounds has to run afterwards or requests
    // would be discarded.
    for (auto& s : w.sounds) s = Sound{};
    for (auto& b : w.sound_bank) b = nullptr;
}

void fill_tables(World& w) {
    for (int i = 0; i < kTableSize; ++i) {
        // The tables step by 0.01, so index 157 holds the value for 1.57.
        const float angle = static_cast<float>(i) / 100.0f;
        w.sin_table[i] = sin32(angle);
        w.cos_table[i] = cos32(angle);
    }
}

// Stores raw pointers to the World's own queue and sounds. A copied World would still point into
// the original, so it must stay in place or be bound again.
void bind_sounds(World& w) {
    for (int j = 0; j < 10; ++j) w.sounds[j].name = kFixedSoundNames[j];
    // Slots 10 to 39 become ef1.wav to ef30.wav.
    for (int j = 0; j < 30; ++j) w.sounds[10 + j].name = "ef" + std::to_string(j + 1) + ".wav";
    for (auto& s : w.sounds) {
        s.queue = &w.sound_queue;
        s.looping = 0;
    }
    // The bank covers slots 0 to 39 only; the six weapon sounds at 40 to 45 are reached through
    // their weapons.
    for (int j = 0; j < kSoundBankSlots; ++j) w.sound_bank[j] = &w.sounds[j];
    for (int k = 0; k < kWeaponCount; ++k) {
        w.sounds[kFirstWeaponSound + k].name = "zbran" + std::to_string(k + 1) + ".wav";
        w.weapons[k].sound = &w.sounds[kFirstWeaponSound + k];
    }
}

// Runs after init_content so that these values win for the laser slot. Its range and muzzle event
// are not touched and keep what was set before.
void set_laser_weapon(World& w) {
    Weapon& laser = w.weapons[kLaserWeapon];
    laser.automatic = 1;
    laser.interval_ms = static_cast<std::uint32_t>(kLaserTickMs);
    laser.damage = 10;
    laser.recoil = 0;
    laser.knockback = 0;
    laser.impact_event = -1;
}

}  // namespace

void init_world(World& world) {
    try {
        clear_fields(world);
        // Room for 128 requests up front spares the queue from growing during ordinary frames.
        world.sound_queue.reserve(128);
        fill_tables(world);
        bind_sounds(world);
        init_content(world);
        set_laser_weapon(world);
        load_map(world);
        populate_level(world);
        restart_stage(world, 1);
    } catch (...) {
        // Releases the containers of the half-built World; the object itself still belongs to the
        // caller.
        teardown_world(world);
        throw;
    }
}

// Swapping with an empty temporary gives the memory back, which clear() would not do. Running it
// twice is harmless, as the containers are then already empty.
void teardown_world(World& world) {
    for (int i = kSoundCount - 1; i >= 0; --i) std::string().swap(world.sounds[i].name);
    std::vector<SoundEvent>().swap(world.sound_queue);
    std::string().swap(world.message);
    std::vector<std::uint8_t>().swap(world.map.visibility);
    std::vector<BspLeaf>().swap(world.map.leaves);
    std::vector<BspNode>().swap(world.map.nodes);
    std::vector<NodeData>().swap(world.map.node_data);
    std::vector<std::uint8_t>().swap(world.checkpoint);
}

void delete_world(std::unique_ptr<World>& world) {
    // Ownership is taken first, so the caller's pointer is already null during teardown. A null
    // pointer is accepted, and the World is destroyed when owned goes out of scope.
    std::unique_ptr<World> owned = std::move(world);
    if (!owned) return;
    teardown_world(*owned);
}

std::unique_ptr<World> create_world() {
    auto world = std::make_unique<World>();
    // If this throws, the unique_ptr destroys the World on the way out.
    init_world(*world);
    return world;
}

}  // namespace drov
