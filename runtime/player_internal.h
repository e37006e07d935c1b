#pragma once
// The player controller's own steps, shared by the files of the player module and its
// tests; the rest of the simulation calls step_player alone.

namespace drov {

struct World;

// Collide-and-slide of one point of the player's box, given by its offset from the eye;
// `vertical` allows pushes along the full plane normal, otherwise only along its
// horizontal part.
void push_out_probe(World& world, double ox, double oy, double oz, bool vertical);

// After a horizontal move piece: records the move direction and lifts the player onto
// a low obstacle.
void step_up_player(World& world);

// Whether solid lies under the feet of a player whose eye is at p.
bool ground_contact(const World& world, const double p[3], double centre_depth);

}  // namespace drov
