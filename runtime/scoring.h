#pragma once
// Score awards that several weapons share: the headshot, and the combo chain of
// enemy kills with its HUD messages.

#include <cstdint>

namespace drov {

struct World;

// Kills that follow each other within this many milliseconds continue a chain.
inline constexpr std::uint32_t kComboWindowMs = 1499;

// Adds to the score in the record's own signed 32-bit arithmetic, wrapping.
void add_score(World& world, std::int32_t points);

// "Headshot!!" and its 20 points.
void award_headshot(World& world);

// An enemy was killed: continues the combo chain when the last kill was recent enough
// (the first kill of a chain shows nothing), shows the chain's message and adds its
// points, and restarts the kill clock.
void count_combo_kill(World& world);

}  // namespace drov
