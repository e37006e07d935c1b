#pragma once
// Helpers shared by the runtime tests.

#include <memory>

#include "world.h"

namespace drov::test {

// A World set up as a new session's World is.
std::unique_ptr<World> make_world();

// The same with the map's exit moved out of reach, for tests of play that must not
// end the level on the way.
std::unique_ptr<World> make_playing_world();

// A picture of the whole state, for "nothing changed" checks.
inline WorldState capture(const World& world) { return static_cast<const WorldState&>(world); }
inline bool unchanged(const WorldState& before, const World& world) {
    return before == static_cast<const WorldState&>(world);
}

}  // namespace drov::test
