#pragma once
// The laser's beam traces, open to the tests.

namespace drov {

struct World;
struct StageMap;

// Recomputes the beam's end, whether it hits, and the entity it ends on, from the
// current eye and view. Leaves the map's trace planes as they were.
void trace_laser_beam(World& world);

// Double-precision trace of a -> b that measures a node whose plane repeats a split
// plane of its path with that split's own values. True when the segment runs through
// open space; when blocked, hit_plane and cross_plane hold the plane where it entered
// solid, turned to face a.
bool trace_beam_precise(StageMap& map, const float a[3], const float b[3]);

}  // namespace drov
