#include "effects.h"

#include "world.h"

namespace drov {

void reset_effects(World& w) {
    for (auto& e : w.emitters) {
        e = Emitter{};
        e.age_ms = kDeadAgeMs;
    }
    for (auto& pool : w.particles) {
        for (auto& p : pool) {
            p = Particle{};
            p.age_ms = kDeadAgeMs;
        }
    }
}

// Playing events and running emitters and particles are not built yet: these do
// nothing.
bool spawn_event(World&, float, float, float, std::int32_t, float, float, float) { return true; }
bool allocate_emitter(World&, std::uint8_t, float, float, float, float, float, float) {
    return false;
}
void set_particle_drift(World&, std::uint8_t, float, float, float, float, float, float) {}
void update_effects(World&, std::uint32_t) {}

}  // namespace drov
