/*
 * Advances the world's stored generator state and returns the draw's value.
 */
#include "random.h"

#include "world.h"

namespace drov {

std::uint32_t random_draw(World& world) {
    world.rng_state = next_random_state(world.rng_state);
    return random_value(world.rng_state);
}

}  // namespace drov
