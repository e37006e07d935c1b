#pragma once
// The laser's beam, shared by the files of the laser module and its tests; the rest
// of the simulation calls update_laser and apply_laser_access.

namespace drov {

struct World;
struct StageMap;

// Recomputes laser_end, laser_hit and laser_hit_entity from the current position and
// view.
void trace_laser_beam(World& world);

// The beam's own double-precision map trace: true when a -> b runs through open space;
// when it is blocked, hit_plane and cross_plane hold the plane where it entered solid,
// turned to face a.
bool trace_beam_precise(StageMap& map, const float a[3], const float b[3]);

}  // namespace drov
