#pragma once
// Player controller: one movement sub-step with gravity, walking, step-up, jump,
// strafe and collision, plus the recoil, firing and movement sounds of the sub-step.

#include <cstdint>

namespace drov {

struct World;

// The player's box around the eye point: kPlayerHalfWidth to each side in x and z,
// from kEyeHeight below the eye (the feet) to kPlayerHalfWidth above it. Set-up
// stores the two in World::eye_height and World::player_half_width.
inline constexpr float kEyeHeight = 90.0f;
inline constexpr float kPlayerHalfWidth = 15.0f;
inline constexpr float kPlayerHeight = kEyeHeight + kPlayerHalfWidth;
// Steps whose top stays below this height above the feet are climbed.
inline constexpr double kKneeHeight = 29.0;

// One sub-step of `ms` milliseconds (1..17, as the frame step cuts the frame).
void step_player(World& world, std::uint32_t ms);

}  // namespace drov
