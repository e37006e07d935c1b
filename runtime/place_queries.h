#pragma once
// The engine's questions to the current stage's collision and visibility geometry:
// line of sight between engine points, the leaves visible from the player's leaf, the
// light flares the player can see, and moving the player to a chosen place.

#include <cstddef>
#include <cstdint>
#include <span>

#include "state_readout.h"

namespace drov {

struct World;

// A point as the engine gives it (engine units; world units for flare positions).
struct EnginePoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Whether the line between two engine points runs clear of the map's solid; false for
// a non-finite component or an end in solid. Leaves the trace planes as it found them.
bool line_visible(World& world, const EngineVector& from, const EngineVector& to);

// Moves the player to an engine point and view when the session runs with bonus
// access and every weapon unlocked and the place is open; false changes nothing.
bool inspect_place(World& world, const EngineVector& position, double yaw, double pitch);

// One entry per leaf of the current map: 1 when it is visible from the player's leaf.
std::size_t visible_leaf_count(const World& world);
void write_visible_leaves(const World& world, std::span<std::int32_t> out);

// One byte per flare position (world units): 1 when the player can see it. False, with
// nothing written, when the player stands in solid (the engine then gets no bytes).
bool write_flare_visibility(World& world, std::span<const EngineVector> positions,
                            std::span<std::uint8_t> out);

}  // namespace drov
