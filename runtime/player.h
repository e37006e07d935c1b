#pragma once
// Player controller: one movement sub-step with gravity, walking, step-up, jump,
// strafe and collision, plus the recoil, firing and movement sounds of the sub-step.

#include <cstdint>

namespace drov {

struct World;

// One sub-step of `ms` milliseconds (1..17, as the frame step cuts the frame).
void step_player(World& world, std::uint32_t ms);

}  // namespace drov
