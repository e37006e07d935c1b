#pragma once
// The laser: weapon 5, a beam fed from an energy store.

#include <cstdint>

namespace drov {

struct World;

// A full store: 2000 ms of firing at 3 per millisecond.
inline constexpr std::int32_t kLaserFullEnergy = 6000;
// The wait after the last firing millisecond before the store recharges.
inline constexpr std::int32_t kLaserRechargeWaitMs = 400;
// Firing milliseconds from one damage tick to the next: the laser weapon's interval.
inline constexpr std::int32_t kLaserTickMs = 20;

// The laser's state of a stage start: full store, nothing locked, no beam.
void reset_laser(World& world);

// One frame of the laser: `ms` is the frame's clamped time.
void update_laser(World& world, std::int32_t ms);

// Grants or revokes the laser; a revoked laser is put away.
void apply_laser_access(World& world, bool enabled);

}  // namespace drov
