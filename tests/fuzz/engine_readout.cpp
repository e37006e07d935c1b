/*
 * Reads a world's state, poses, particles, sound requests, visible leaves and flare visibility
 * through the readout functions, and folds the results into one running total. The buffers are
 * members, sized anew from the world's current counts on each read, before the matching write
 * fills them.
 */
#include "engine_readout.h"

#include <span>

#include "place_queries.h"
#include "render_readout.h"
#include "state_readout.h"

namespace drov::fuzz {

void EngineReadout::read(World& w, int flares) {
    const StateValues s = read_state(w);
    double sum = static_cast<double>(s.score + s.health + s.kills + s.boss_health) +
                 static_cast<double>(s.message.size()) + s.player_light.r + s.position.x;
    // The visitor drops its arguments; this call only runs the walk over the state's fields.
    visit_state(s, [](const char*, const auto&) {});

    poses_.resize(entity_pose_float_count(w));
    write_entity_poses(w, poses_);
    particles_.resize(kParticleFloats * live_particle_count(w));
    write_particles(w, particles_);
    for (float v : poses_) sum += v;
    for (float v : particles_) sum += v;

    drain_sound_requests(
        w, [&](const SoundRequest& r) { sum += r.volume + static_cast<double>(r.name.size()); });

    leaves_.resize(visible_leaf_count(w));
    write_visible_leaves(w, leaves_);
    for (std::int32_t v : leaves_) sum += v;

    // Flares a little ahead of the player and at the exit, in world units.
    EngineVector at[2] = {
        {static_cast<float>(w.position[0] + 100.0 * w.direction[0]),
         static_cast<float>(w.position[1]),
         static_cast<float>(w.position[2] + 100.0 * w.direction[2])},
        {static_cast<float>(w.map.exit_point[0]), static_cast<float>(w.map.exit_point[1]),
         static_cast<float>(w.map.exit_point[2])},
    };
    // Held to 0 to 2, the size of the array: -1 gives 0 and 5 gives 2. The flags get the same
    // length, and count only if the query returns true.
    const std::size_t n = flares < 0 ? 0 : (flares > 2 ? 2 : static_cast<std::size_t>(flares));
    flare_flags_.assign(n, 0);
    if (write_flare_visibility(w, std::span<const EngineVector>(at, n), flare_flags_))
        for (std::uint8_t v : flare_flags_) sum += v;
    total_ += sum;
}

}  // namespace drov::fuzz
