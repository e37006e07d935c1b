#include "laser.h"

#include "laser_internal.h"
#include "world.h"

namespace drov {

void reset_laser(World& w) {
    w.laser_energy = kLaserFullEnergy;
    w.laser_recharge_delay = 0;
    w.laser_tick = 0;
    w.laser_locked = 0;
    w.laser_trigger_lock = 0;
    w.laser_trigger = 0;
    w.laser_active = 0;
    w.laser_hit = 0;
    w.laser_charging = 0;
    w.laser_hit_entity = -1;
    for (auto& v : w.laser_end) v = 0.0f;
    w.laser_ready_serial = 0;
    w.laser_empty_serial = 0;
}

// The laser's firing is not built yet: these do nothing.
void update_laser(World&, std::int32_t) {}
void apply_laser_access(World& w, bool enabled) { w.laser_access = enabled ? 1 : 0; }
void trace_laser_beam(World&) {}
bool trace_beam_precise(StageMap&, const float[3], const float[3]) { return false; }

}  // namespace drov
