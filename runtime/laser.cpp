#include "laser.h"

#include "world.h"

namespace drov {

// The laser is not built yet: its operations do nothing.
void update_laser(World&, std::int32_t) {}
void apply_laser_access(World& w, bool enabled) { w.laser_access = enabled ? 1 : 0; }
void trace_laser_beam(World&) {}
bool trace_beam_precise(StageMap&, const float[3], const float[3]) { return false; }

}  // namespace drov
