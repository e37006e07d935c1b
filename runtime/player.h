#pragma once
// Player controller: one movement sub-step with gravity, walking, step-up, jump,
// strafe and collision, plus the recoil, firing and movement sounds of the sub-step.

#include <cstdint>

namespace drov {

struct World;

void step_player(World& world, std::uint32_t ms);
void push_out_probe(World& world, double ox, double oy, double oz, bool vertical);
void step_up_player(World& world);
bool ground_contact(const World& world, const double p[3], double centre_depth);

}  // namespace drov
