#pragma once
// A World for the player's tests: a given map, no entities or effects, no exit within
// reach, and the player standing (or floating) at a given place.

#include <memory>
#include <string>
#include <vector>

#include "collision.h"
#include "world.h"

namespace drov::test {

// Puts the World on `map` with the player's feet at (x, feet, z), looking along +z,
// all speeds 0, no entities, no emitters or particles, and an empty sound queue. The exit is moved
// out of reach.
void put_player(World& world, StageMap map, double x, double feet, double z);

// A World on `map` with the player put there as above.
std::unique_ptr<World> player_world(StageMap map, double x, double feet, double z);

// One frame of `ms` milliseconds through the frame step, with the given input.
void frame(World& world, std::int32_t ms, const AdvanceInput& input, float yaw_delta = 0.0f,
           float pitch_delta = 0.0f);

// Names of the play requests (not the stops) in the queue, in order; with `stops`,
// the stop requests as "stop <name>".
std::vector<std::string> queued(const World& world, bool stops = false);

double feet_of(const World& world);

}  // namespace drov::test
