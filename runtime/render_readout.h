#pragma once
// What the engine draws and plays after a frame, as flat records of 32-bit floats the
// scripts read by position: one pose per entity slot, one record per live particle,
// and the queued sound requests.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace drov {

struct World;

inline constexpr std::size_t kPoseFloats = 12;
inline constexpr std::size_t kParticleFloats = 10;

// Floats 0..2 position (engine units), 3 angle, 4 from-frame, 5 to-frame, 6 blend,
// 7 shown (1 or 0), 8..10 light, 11 health; one record per slot 0..entity_count-1.
std::size_t entity_pose_float_count(const World& world);
void write_entity_poses(const World& world, std::span<float> out);

// Floats 0..2 position (engine units), 3 size, 4..6 colour, 7 alpha, 8 sprite, 9 pool;
// pool 0's live particles first, then pool 1's, each in slot order.
std::size_t live_particle_count(const World& world);
void write_particles(const World& world, std::span<float> out);

struct SoundRequest {
    std::string_view name;  // UTF-8, up to the first zero byte
    double volume = 0.0;
    bool stop = false;
};

// Hands every queued request to `take` in queue order, then empties the queue (which
// keeps its storage). The names are valid only during the call.
template <class Take>
void drain_sound_requests(World& world, Take&& take);

}  // namespace drov

#include "world.h"

namespace drov {

template <class Take>
void drain_sound_requests(World& world, Take&& take) {
    for (const SoundEvent& e : world.sound_queue) {
        const std::string_view name = e.name;
        take(SoundRequest{name.substr(0, name.find('\0')), static_cast<double>(e.volume),
                          e.stop != 0});
    }
    world.sound_queue.clear();
}

}  // namespace drov
