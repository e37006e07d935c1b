/*
 * Turns the World into flat float records for drawing and changes nothing in it. Each entity slot
 * gets a pose record, shown or not, while a particle gets one only as long as it is younger than
 * its kind's life. Neither writer checks the length of its span, so the caller sizes it with the
 * matching count function and leaves the World unchanged between the two calls.
 */
#include "render_readout.h"

#include "collision.h"
#include "entities.h"
#include "state_readout.h"
#include "world.h"

namespace drov {

namespace {

// The life belongs to the kind of the particle's emitter, not to the particle. A kind with a life
// of 0 has no live particles, which keeps write_particles from dividing by zero.
bool particle_live(const World& w, const Particle& p) {
    const Emitter& e = w.emitters[p.emitter];
    return p.age_ms < w.particle_kinds[e.kind].life_ms;
}

// Lit entities take the light of the leaf 50 units above their floor point.
EngineColor entity_light(const World& w, const Entity& e) {
    if (w.entity_types[e.type].lit == 0) return {};
    return leaf_light(w, locate_leaf(w.map, e.position[0], e.position[1] + 50.0f, e.position[2]));
}

}  // namespace

std::size_t entity_pose_float_count(const World& w) { return kPoseFloats * w.entity_count; }

void write_entity_poses(const World& w, std::span<float> out) {
    for (std::uint16_t i = 0; i < w.entity_count; ++i) {
        const Entity& e = w.entities[i];
        const EntityPose pose = entity_pose(w, static_cast<std::uint8_t>(i));
        const EngineColor light = entity_light(w, e);
        float* r = out.data() + kPoseFloats * i;
        // World units are hundredths of an engine unit and z changes sign: (250, 100, 300) becomes
        // (2.5, 1, -3).
        r[0] = e.position[0] * 0.01f;
        r[1] = e.position[1] * 0.01f;
        r[2] = e.position[2] * -0.01f;
        r[3] = pose.angle;
        r[4] = static_cast<float>(pose.from_frame);
        r[5] = static_cast<float>(pose.to_frame);
        r[6] = pose.blend;
        r[7] = pose.visible != 0 ? 1.0f : 0.0f;
        r[8] = light.r;
        r[9] = light.g;
        r[10] = light.b;
        r[11] = static_cast<float>(e.health);
    }
}

std::size_t live_particle_count(const World& w) {
    std::size_t n = 0;
    for (const auto& pool : w.particles) {
        for (const Particle& p : pool) n += particle_live(w, p) ? 1 : 0;
    }
    return n;
}

void write_particles(const World& w, std::span<float> out) {
    float* r = out.data();
    for (int pool = 0; pool < kParticlePools; ++pool) {
        for (const Particle& p : w.particles[pool]) {
            if (!particle_live(w, p)) continue;
            // Extrapolated from the emitter's current point: the particles of a moving
            // emitter move with it.
            const Emitter& e = w.emitters[p.emitter];
            const ParticleKind& k = w.particle_kinds[e.kind];
            const auto a = static_cast<float>(p.age_ms);
            // At age 250 of 1000 this is 0.25, so sizes 40 and 80 blend to 50 units, written as
            // 0.5.
            const float t = a / static_cast<float>(k.life_ms);
            const float u = 1.0f - t;
            float y = p.velocity[1] / 10.0f * a + e.position[1];
            // Gravity acts on y alone: a gravity of 10 at age 100 lowers the particle by 20 units.
            y += static_cast<float>(k.gravity) * a * a / -5000.0f;
            r[0] = (p.velocity[0] / 10.0f * a + e.position[0]) * 0.01f;
            r[1] = y * 0.01f;
            r[2] = (p.velocity[2] / 10.0f * a + e.position[2]) * -0.01f;
            r[3] =
                (u * static_cast<float>(k.start_size) + t * static_cast<float>(k.end_size)) * 0.01f;
            for (int c = 0; c < 3; ++c) {
                r[4 + c] = (u * static_cast<float>(p.start_rgb[c]) +
                            t * static_cast<float>(p.end_rgb[c])) /
                           255.0f;
            }
            r[7] = (u * static_cast<float>(p.start_alpha) + t * static_cast<float>(p.end_alpha)) /
                   255.0f;
            r[8] = static_cast<float>(k.sprite);
            r[9] = static_cast<float>(pool);
            // Moves on only after a live particle, so the records have no gaps.
            r += kParticleFloats;
        }
    }
}

}  // namespace drov
