#pragma once
// The player controller's own steps, shared by its movement and firing halves and
// open to the tests.

#include <cstdint>

#include "player.h"

namespace drov {

struct World;
struct ObstacleBoxes;

// How far ahead along the move the knee points are tested before a step-up.
inline constexpr float kStepLookAhead = 15.0f;
// Reach of the four foot corners below the feet in the ground test.
inline constexpr double kGroundReach = 3.0;
inline constexpr double kLiftStep = 0.25;
inline constexpr int kMaxLifts = 120;
inline constexpr double kKillPlaneY = -3584.0;

// Whether solid lies under the feet of a player whose eye is at p: the four foot
// corners `kGroundReach` below the feet, and the foot centre `centre_depth` below.
bool ground_contact(const World& world, const double p[3], double centre_depth);

// Collide-and-slide of one point of the player's box, given by its offset from the
// eye: the segment from the frame's start to now is tested and the point pushed out
// along the blocking plane, at most 10 times. `vertical` allows pushes along the full
// normal; otherwise only along its horizontal part.
void push_out_probe(World& world, double ox, double oy, double oz, bool vertical);
// The same with the obstacles near the move already gathered (see gather_obstacles).
void push_out_probe(World& world, double ox, double oy, double oz, bool vertical,
                    const ObstacleBoxes& boxes);

// After each horizontal move piece: records the move direction and lifts a player
// who stands against a low obstacle onto it.
void step_up_player(World& world);

// Steps 11 to 14 of the sub-step: recoil, firing, the landing sound and footsteps.
void player_recoil(World& world);
void player_fire(World& world);
void player_landing_sound(World& world);
void player_footsteps(World& world);

}  // namespace drov
