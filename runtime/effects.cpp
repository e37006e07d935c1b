/*
 * Turns game events into sounds, particle emitters, splash damage and score, and advances the
 * emitters and particles over time. spawn_event starts an event and calls allocate_emitter for its
 * particle kinds; update_effects then ages the particles, moves the projectiles and lets running
 * emitters give birth to new particles. A particle refers to its emitter by index, and the emitter
 * to its kind, so a particle's lifetime is found through both. For that reason an emitter slot may
 * be reused only after the particles pointing at it are marked dead.
 */
#include "effects.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "collision.h"
#include "entities.h"
#include "float_conversion.h"
#include "level_flow.h"
#include "player_damage.h"
#include "random.h"
#include "scoring.h"
#include "sound.h"
#include "world.h"

namespace drov {

namespace {

// Effect sound k of an event sits in sound bank slot 9 + k.
constexpr int kEffectSoundBase = 9;
// Valid sound ids are 1 to 30, which reach bank slots 10 to 39.
constexpr int kEffectSoundCount = 30;

// Such an emitter does not stop with age, and allocate_emitter does not take its slot back.
bool endless(const ParticleKind& k) { return k.emitter_life_ms >= kEndlessEmitterMs; }

// A kind outside the table falls back to kind 0, so callers can use the result unchecked.
const ParticleKind& kind_of(const World& w, const Emitter& e) {
    return w.particle_kinds[e.kind < kParticleKindSlots ? e.kind : 0];
}

// One component above 0.001 in size is enough. Emitters at rest skip the wall and player tests in
// step_emitter.
bool is_projectile(const Emitter& e) {
    for (const float v : e.velocity) {
        if (std::fabs(static_cast<double>(v)) > 0.001) return true;
    }
    return false;
}

std::uint8_t clamp_channel(std::int32_t v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// A colour channel drawn uniformly within +-jitter of c, clamped to 0..255.
std::uint8_t jittered(std::uint8_t c, std::uint8_t jitter, std::uint32_t r) {
    // With c = 100 and jitter = 20, a draw of 0 gives 80 and a draw of 32767 gives 120. With c =
    // 10 the low end is -10, which is clamped to 0.
    const double low = static_cast<double>(static_cast<std::int32_t>(c) - jitter);
    return clamp_channel(trunc_i32(low + static_cast<double>(r) * (2.0 * jitter) / 32767.0));
}

// Opacity of a particle born when its emitter is `age` old: fading toward 0 at the
// end of the emitter's life once the fade has begun.
std::uint8_t faded(const ParticleKind& k, std::uint8_t alpha, std::uint32_t age) {
    // A fade_ms of 0 means no fade. With alpha 200, a fade from 1000 and a life of 3000 ms, age
    // 2000 takes 1000 * 200 / 2000 = 100 and leaves 100.
    if (k.fade_ms == 0 || age < k.fade_ms) return alpha;
    const float part = static_cast<float>(age - k.fade_ms) * static_cast<float>(alpha) /
                       static_cast<float>(static_cast<std::int32_t>(k.emitter_life_ms) - k.fade_ms);
    const float t = std::trunc(part);
    // The test is false for NaN and infinity, which a zero divisor gives when the fade starts
    // exactly at the end of life. Nothing is taken then, and the conversion stays defined.
    const std::int64_t taken =
        (t >= -2147483648.0f && t < 2147483648.0f) ? static_cast<std::int64_t>(t) : 0;
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(alpha) - taken);
}

void emit_particles(World& w, std::uint8_t index, std::uint32_t ms) {
    Emitter& em = w.emitters[index];
    const ParticleKind& k = kind_of(w, em);
    if (k.rate == 0 || k.rate > 1000) return;  // no whole-millisecond interval
    const std::uint64_t interval = 1000u / k.rate;
    // 64-bit: an age near the top of its range cannot wrap into a huge count.
    const std::uint64_t age = em.age_ms;
    // Counts the multiples of the interval passed between age and age + ms. At a rate of 30 the
    // interval is 33 ms, so age 50 and a step of 20 give 70 / 33 - 50 / 33 = 2 - 1 = 1 particle.
    const std::uint64_t count = (age + ms) / interval - age / interval;
    const int pool = k.pool & 1;
    const float spread = static_cast<float>(k.spread) / 100.0f;
    for (std::uint64_t j = 0; j < count; ++j) {
        // The ring holds the next slot to write. Once it has gone round, new particles replace the
        // oldest ones even if those are still alive.
        std::uint8_t& ring = w.particle_ring[pool];
        if (ring >= kParticlesPerPool) ring = 0;
        Particle& p = w.particles[pool][ring];
        p.emitter = index;
        std::uint32_t r[10];
        // The draws have fixed uses: r[0] for the starting age, r[1] to r[3] for velocity, r[4] to
        // r[6] for the start colour and r[7] to r[9] for the end colour.
        for (auto& v : r) v = random_draw(w);
        const std::uint32_t life_tenth = k.life_ms / 10u;
        p.age_ms =
            static_cast<std::uint16_t>(static_cast<std::uint64_t>(k.rate) * j +
                                       static_cast<std::uint64_t>(trunc_i32(
                                           static_cast<double>(r[0]) * life_tenth / 32767.0)));
        for (int c = 0; c < 3; ++c) {
            // The drift enters twice, as the base and as the middle of the random range. A drift
            // of 3 with a spread of 1 gives velocities from 5 to 7.
            const float d = k.drift[c];
            const auto low = static_cast<double>(d - spread);
            const auto high = static_cast<double>(d + spread);
            p.velocity[c] =
                static_cast<float>(static_cast<double>(d) +
                                   (low + static_cast<double>(r[1 + c]) * (high - low) / 32767.0));
        }
        for (int c = 0; c < 3; ++c) {
            p.start_rgb[c] = jittered(k.start_rgb[c], k.start_jitter, r[4 + c]);
        }
        for (int c = 0; c < 3; ++c) p.end_rgb[c] = jittered(k.end_rgb[c], k.end_jitter, r[7 + c]);
        p.start_alpha = faded(k, k.start_alpha, em.age_ms);
        p.end_alpha = faded(k, k.end_alpha, em.age_ms);
        ring = static_cast<std::uint8_t>(ring + 1 < kParticlesPerPool ? ring + 1 : 0);
    }
}

// A projectile that reaches the player: the closer to the middle, the harder it hits.
void projectile_hit_test(World& w, Emitter& em) {
    const double dx = static_cast<double>(em.position[0]) - w.position[0];
    const double dz = static_cast<double>(em.position[2]) - w.position[2];
    const double dy = static_cast<double>(em.position[1]) - w.position[1];
    const double d2 = dx * dx + dz * dz;
    // The hit zone is an upright cylinder around the player's position, with a radius of 100 and
    // reaching 100 up and down.
    if (!(d2 < 10000.0 && std::fabs(dy) < 100.0)) return;
    // An invincible player does not stop the projectile; it flies on.
    if (em.age_ms >= kind_of(w, em).emitter_life_ms || w.invincible != 0) return;
    em.age_ms = kEndedProjectileAge;
    // Before scaling, a dead-centre hit does 10 + 8 + 5 = 23, one 50 units off does 7 + 5 = 12,
    // and one at the rim does 5.
    std::int32_t damage = trunc_i32((10000.0 - d2) * 10.0 / 10000.0);
    if (d2 < 50.0) damage += 8;
    damage += 5;
    hurt_player(w, scale_player_damage(w, damage, 1.2));
}

void step_emitter(World& w, std::uint8_t index, std::uint32_t ms) {
    Emitter& em = w.emitters[index];
    em.age_ms += ms;
    if (is_projectile(em)) {
        const auto step = static_cast<float>(ms);
        const float target[3] = {em.position[0] + em.velocity[0] * step,
                                 em.position[1] + em.velocity[1] * step,
                                 em.position[2] + em.velocity[2] * step};
        // The whole step is tested, not just its end, so a long step cannot jump through a wall. A
        // blocked projectile stays at its last clear position.
        if (!segment_clear(w, em.position, target, -1, false)) {
            em.age_ms = kEndedProjectileAge;
        } else {
            for (int c = 0; c < 3; ++c) em.position[c] = target[c];
            projectile_hit_test(w, em);
        }
    }
    const ParticleKind& k = kind_of(w, em);
    // The age is read only now because a wall or a hit above may have overwritten it.
    if (endless(k) || em.age_ms < k.emitter_life_ms) emit_particles(w, index, ms);
}

}  // namespace

// emitter_count and the ring positions are kept, so allocate_emitter goes on searching the same
// slots afterwards.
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

// Returns true on every path, even for an event outside the table or when no emitter was free.
bool spawn_event(World& w, float x, float y, float z, std::int32_t event, float vx, float vy,
                 float vz) {
    if (event < 0 || event >= kEffectEventSlots) return true;
    const EffectEvent& ev = w.effect_events[event];

    if (sounds_on(w) && ev.sound_count != 0) {
        const double dx = w.position[0] - static_cast<double>(x);
        const double dy = w.position[1] - static_cast<double>(y);
        const double dz = w.position[2] - static_cast<double>(z);
        const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy + dz * dz));
        const std::uint32_t r = random_draw(w);
        const std::int32_t count = ev.sound_count;
        std::int32_t i = trunc_i32(static_cast<double>(r) * count / 32767.0);
        // A draw of 32767 gives exactly count, one past the end: with 3 sounds, 16383 picks index
        // 1 but 32767 gives 3 and is pulled back to 2.
        if (i > count - 1) i = count - 1;
        if (i > 4) i = 4;
        const std::int32_t id = ev.sounds[i];
        if (id >= 1 && id <= kEffectSoundCount) {
            // The last argument falls with distance from the player: 100 at the spot, 50 at 5000
            // units, 0 at 10000 and negative beyond.
            queue_sound(*w.sound_bank[kEffectSoundBase + id], false, (10000.0f - d) / 100.0f);
        }
    }

    const int kinds = ev.particle_kind_count < 5 ? ev.particle_kind_count : 5;
    // The result is ignored, so kinds that find no free emitter are silently dropped.
    for (int j = 0; j < kinds; ++j) allocate_emitter(w, ev.particle_kinds[j], x, y, z, vx, vy, vz);

    if (ev.splash_damage != 0) {
        apply_splash_damage(w, x, y, z, ev.splash_damage, ev.splash_radius);
    }

    if (ev.bonus != 0) {
        add_score(w, ev.bonus);
        // Twenty bytes hold even the longest 32-bit value: "+-2147483648 Bonus!" is 19 characters
        // plus the terminator.
        char text[20];
        std::snprintf(text, sizeof text, "+%d Bonus!", static_cast<int>(ev.bonus));
        show_message(w, text);
    }
    return true;
}

// Prefers a finished slot, then an unused one, and returns false if neither exists or the kind is
// outside the table.
bool allocate_emitter(World& w, std::uint8_t kind, float x, float y, float z, float vx, float vy,
                      float vz) {
    if (kind >= kParticleKindSlots) return false;
    const std::uint8_t n = w.emitter_count < kEmittersInUse ? w.emitter_count : kEmittersInUse;
    int slot = -1;
    if (n == 0) {
        slot = 0;
        w.emitter_count = 1;
    } else {
        // The stopped emitters whose last particles have died; their particles are
        // killed in one pass over the pools.
        std::uint32_t reusable = 0;
        for (int s = 0; s < n; ++s) {
            const Emitter& e = w.emitters[s];
            const ParticleKind& k = kind_of(w, e);
            // A particle born at the very end of the emitter's life may live another life_ms. With
            // lives of 2000 and 500 ms the slot is free from age 2501.
            if (!endless(k) &&
                e.age_ms > static_cast<std::uint32_t>(k.emitter_life_ms) + k.life_ms) {
                reusable |= 1u << s;
                slot = s;
            }
        }
        // A leftover particle would be measured against the new kind's lifetime and could come
        // back to life, so the particles of the reusable slots are killed before the slot changes
        // kind.
        if (reusable != 0) {
            for (auto& pool : w.particles) {
                for (auto& p : pool) {
                    if (p.emitter < 32 && (reusable >> p.emitter & 1u) != 0) {
                        p.age_ms = kDeadAgeMs;
                    }
                }
            }
        } else if (n < kEmittersInUse) {
            slot = n;
            w.emitter_count = static_cast<std::uint8_t>(n + 1);
        } else {
            return false;
        }
    }
    Emitter& e = w.emitters[slot];
    e.kind = kind;
    e.age_ms = 0;
    e.position[0] = x;
    e.position[1] = y;
    e.position[2] = z;
    e.velocity[0] = vx;
    e.velocity[1] = vy;
    e.velocity[2] = vz;
    return true;
}

// Changes the kind itself, so emitters of that kind started later drift the same way. Particles
// already born keep their velocity.
void set_particle_drift(World& w, std::uint8_t kind, float dx, float dy, float dz, float x, float y,
                        float z) {
    if (kind >= kParticleKindSlots) return;
    float* drift = w.particle_kinds[kind].drift;
    drift[0] = dx;
    drift[1] = dy;
    drift[2] = dz;
    const int n = w.emitter_count < kEmitterSlots ? w.emitter_count : kEmitterSlots;
    for (int i = 0; i < n; ++i) {
        Emitter& e = w.emitters[i];
        if (e.kind != kind) continue;
        e.position[0] = x;
        e.position[1] = y;
        e.position[2] = z;
    }
}

void update_effects(World& w, std::uint32_t ms) {
    const auto step = static_cast<std::uint16_t>(ms);
    for (auto& pool : w.particles) {
        for (auto& p : pool) {
            const Emitter& e = w.emitters[p.emitter < kEmitterSlots ? p.emitter : 0];
            // Ageing stops once the lifetime is reached, so a dead particle's 16-bit age does not
            // creep up and wrap back to young. With a life of 500, age 490 plus a step of 20 stays
            // at 510.
            if (p.age_ms < kind_of(w, e).life_ms)
                p.age_ms = static_cast<std::uint16_t>(p.age_ms + step);
        }
    }
    const int n = w.emitter_count < kEmittersInUse ? w.emitter_count : kEmittersInUse;
    // Emitters step after the ageing pass, so particles born in this call keep their birth age
    // until the next one.
    for (int i = 0; i < n; ++i) step_emitter(w, static_cast<std::uint8_t>(i), step);
}

}  // namespace drov
