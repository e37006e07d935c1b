#include "effects.h"

#include "world.h"

namespace drov {

// Effects are not built yet: these do nothing.
void reset_effects(World&) {}
bool spawn_event(World&, float, float, float, std::int32_t, float, float, float) { return true; }
bool allocate_emitter(World&, std::uint8_t, float, float, float, float, float, float) {
    return false;
}
void set_particle_drift(World&, std::uint8_t, float, float, float, float, float, float) {}
void update_effects(World&, std::uint32_t) {}

}  // namespace drov
