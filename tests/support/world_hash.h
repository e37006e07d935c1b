#pragma once
// A 64-bit hash of a whole WorldState, field by field, for tests that must show two
// runs ending every frame in the same state without keeping the states themselves.

#include <cstdint>

#include "world.h"

namespace drov::test {

struct WorldHashOptions {
    // The map's trace scratch planes (hit_plane, cross_plane): every query rewrites
    // them and the game reads them only right after its own query.
    bool scratch_planes = true;
    // The tables that set-up and the loaders fill and play never changes: the map's
    // nodes, leaves and visibility bits, entity types, particle kinds, effect events,
    // weapons, the sine and cosine tables and the sound records. Hashing them every
    // frame costs more than the rest together.
    bool content_tables = true;
};

std::uint64_t hash_world_state(const WorldState& state, WorldHashOptions options = {});

}  // namespace drov::test
