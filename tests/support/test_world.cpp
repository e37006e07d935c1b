/*
 * Both helpers start from create_world, and the second then overwrites all three exit coordinates
 * with 90000.
 */
#include "support/test_world.h"

namespace drov::test {

std::unique_ptr<World> make_world() { return create_world(); }

std::unique_ptr<World> make_playing_world() {
    auto world = create_world();
    world->map.exit_point[0] = 90000;
    world->map.exit_point[1] = 90000;
    world->map.exit_point[2] = 90000;
    return world;
}

}  // namespace drov::test
