// The pose, particle and sound read-outs: record layouts and conversions.
#include "render_readout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects.h"
#include "sound.h"
#include "support/map_builder.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

// Every float starts at -99, so one that write_entity_poses leaves unwritten shows up as a wrong
// value in the tests instead of passing as a plausible zero.
std::vector<float> poses(const World& w) {
    std::vector<float> out(entity_pose_float_count(w), -99.0f);
    write_entity_poses(w, out);
    return out;
}

// The buffer is sized from live_particle_count, so the count and write_particles have to agree on
// which particles are alive. The -99 fill exposes floats left unwritten.
std::vector<float> particles(const World& w) {
    std::vector<float> out(kParticleFloats * live_particle_count(w), -99.0f);
    write_particles(w, out);
    return out;
}

// A world with no particles and one clean particle kind in slot 3.
std::unique_ptr<World> particle_world() {
    auto w = test::make_world();
    for (auto& pool : w->particles) {
        for (auto& p : pool) {
            p = Particle{};
            // A zeroed particle has age 0, which counts as alive, so each slot must be marked dead
            // explicitly.
            p.age_ms = kDeadAgeMs;
        }
    }
    ParticleKind& k = w->particle_kinds[3];
    k = ParticleKind{};
    k.life_ms = 400;
    k.start_size = 20;
    k.end_size = 60;
    k.sprite = 7;
    // Emitter 4 ties the helpers together: particle() points its particles here, and the emitter
    // points on to kind 3 above.
    Emitter& e = w->emitters[4];
    e = Emitter{};
    e.kind = 3;
    e.position[0] = 100.0f;
    e.position[1] = 200.0f;
    e.position[2] = -300.0f;
    return w;
}

// Resets the whole slot before filling it, so velocity is zero until the caller sets it through
// the returned reference. Red fades out, green fades in and blue stays at 51, which lets a test
// tell a blended channel from a constant one. Needs the emitter set up by particle_world.
Particle& particle(World& w, int pool, int slot, std::uint16_t age) {
    Particle& p = w.particles[pool][slot];
    p = Particle{};
    p.emitter = 4;
    p.age_ms = age;
    p.start_rgb[0] = 255;
    p.start_rgb[1] = 0;
    p.start_rgb[2] = 51;
    p.end_rgb[0] = 0;
    p.end_rgb[1] = 255;
    p.end_rgb[2] = 51;
    p.start_alpha = 255;
    p.end_alpha = 0;
    return p;
}

TEST(EntityPoses, OneRecordPerSlotInUse) {
    auto w = test::make_world();
    w->entity_count = 0;
    EXPECT_TRUE(poses(*w).empty());
    w->entity_count = 154;
    // Twelve floats per slot: 154 * 12 = 1848.
    EXPECT_EQ(poses(*w).size(), 1848u);
}

TEST(EntityPoses, PositionHealthAndTheUnlitWhite) {
    auto w = test::make_world();
    w->entity_count = 2;
    for (int i = 0; i < 2; ++i) w->entities[i] = Entity{};
    w->entity_types[0].lit = 0;
    w->entities[1].type = 0;
    w->entities[1].position[0] = 100.0f;
    w->entities[1].position[1] = 0.0f;
    w->entities[1].position[2] = -300.0f;
    w->entities[1].health = 4321;
    const std::vector<float> p = poses(*w);
    ASSERT_EQ(p.size(), 24u);
    // Record 1 starts at float 12. Positions are scaled by 0.01 and z also changes sign, so -300
    // becomes 3. Floats 8 to 10 hold the colour and float 11 the health.
    EXPECT_EQ(p[12 + 0], 1.0f);
    EXPECT_EQ(p[12 + 1], 0.0f);
    EXPECT_EQ(p[12 + 2], 3.0f);
    EXPECT_EQ(p[12 + 8], 1.0f);
    EXPECT_EQ(p[12 + 9], 1.0f);
    EXPECT_EQ(p[12 + 10], 1.0f);
    EXPECT_EQ(p[12 + 11], 4321.0f);
    // The products are 32-bit.
    w->entities[1].position[0] = 123.456f;
    EXPECT_EQ(poses(*w)[12], 123.456f * 0.01f);
}

TEST(EntityPoses, LitEntitiesTakeTheLightAboveThem) {
    auto w = test::make_world();
    w->map = test::slab_map();  // solid for -200 < x, z < 200 and 100 < y < 108
    // All leaves get the same light, so the result depends only on whether the sampled point is
    // solid, not on which leaf it falls in.
    for (auto& leaf : w->map.leaves) {
        leaf.light[0] = 0;
        leaf.light[1] = 87;
        leaf.light[2] = 200;
    }
    w->entity_count = 2;
    for (int i = 0; i < 2; ++i) w->entities[i] = Entity{};
    w->entity_types[5].lit = 1;
    w->entities[0].type = 5;
    w->entities[0].position[1] = 54.0f;  // 50 above lies in the slab
    w->entities[1].type = 5;
    w->entities[1].position[1] = 0.0f;
    const std::vector<float> p = poses(*w);
    // The sample at y = 54 + 50 = 104 is inside the slab, and a point in solid gives plain white.
    EXPECT_EQ(p[8], 1.0f);
    EXPECT_EQ(p[9], 1.0f);
    EXPECT_EQ(p[10], 1.0f);
    // Entity 1 samples at y = 50, below the slab. The expected values fit 80 + 2 * light, capped
    // at 255: 0 gives 80, 87 gives 254, and 200 would give 480 and so ends at 1.
    EXPECT_EQ(p[12 + 8], 80.0f / 255.0f);
    EXPECT_EQ(p[12 + 9], 254.0f / 255.0f);
    EXPECT_EQ(p[12 + 10], 1.0f);
}

TEST(Particles, ALiveParticleOfAgeZeroSitsAtItsEmitter) {
    auto w = particle_world();
    Particle& p = particle(*w, 0, 10, 0);
    // Velocity is multiplied by age, so at age 0 it must not move the particle off its emitter.
    p.velocity[0] = 5.0f;
    const std::vector<float> r = particles(*w);
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0], 100.0f * 0.01f);
    EXPECT_EQ(r[1], 200.0f * 0.01f);
    EXPECT_EQ(r[2], -300.0f * -0.01f);
    EXPECT_EQ(r[3], 20.0f * 0.01f);
    EXPECT_EQ(r[4], 1.0f);
    EXPECT_EQ(r[5], 0.0f);
    EXPECT_EQ(r[6], 51.0f / 255.0f);
    EXPECT_EQ(r[7], 1.0f);
    EXPECT_EQ(r[8], 7.0f);
    EXPECT_EQ(r[9], 0.0f);
}

TEST(Particles, AtTheEndOfItsLifeAParticleIsGone) {
    auto w = particle_world();
    // The life is 400 ms and the bound is exclusive: age 400 is already gone, while 399 below is
    // the last live age.
    particle(*w, 0, 0, 400);
    particle(*w, 0, 1, kDeadAgeMs);
    EXPECT_TRUE(particles(*w).empty());
    particle(*w, 0, 2, 399);
    EXPECT_EQ(particles(*w).size(), 10u);
}

TEST(Particles, PoolZeroFirstThenSlotOrder) {
    auto w = particle_world();
    // Filled in the reverse of the expected order, so output in order of creation would fail.
    particle(*w, 1, 0, 5);
    particle(*w, 0, 69, 300);
    particle(*w, 0, 3, 100);
    const std::vector<float> r = particles(*w);
    ASSERT_EQ(r.size(), 30u);
    // Pool 0 slot 3 (age 100), pool 0 slot 69 (age 300), then pool 1.
    EXPECT_EQ(r[3], (0.75f * 20.0f + 0.25f * 60.0f) * 0.01f);
    // Age 300 of 400 weights the end size by 0.75: 5 + 45 = 50, written as 0.5. The last float of
    // each record is the pool index.
    EXPECT_EQ(r[10 + 3], (0.25f * 20.0f + 0.75f * 60.0f) * 0.01f);
    EXPECT_EQ(r[9], 0.0f);
    EXPECT_EQ(r[19], 0.0f);
    EXPECT_EQ(r[29], 1.0f);
}

TEST(Particles, MotionGravityAndFading) {
    auto w = particle_world();
    w->particle_kinds[3].gravity = 10;
    particle(*w, 0, 0, 100);
    const std::vector<float> still = particles(*w);
    // 10 * 100 * 100 / 5000 = 20 world units down.
    EXPECT_EQ(still[1], (200.0f - 20.0f) * 0.01f);
    EXPECT_EQ(still[0], 1.0f);

    Particle& p = w->particles[0][0];
    p.velocity[0] = 3.0f;  // tenths of a unit per ms
    p.velocity[1] = -1.0f;
    p.velocity[2] = 2.0f;
    const std::vector<float> r = particles(*w);
    const float a = 100.0f;
    // Worked through: x is 30 + 100 = 130, y is -10 + 200 - 20 = 170 and z is 20 - 300 = -280,
    // giving about 1.3, 1.7 and 2.8. The comparison is exact, so regrouping the float arithmetic
    // on either side can change the last bit and fail the test.
    EXPECT_EQ(r[0], (3.0f / 10.0f * a + 100.0f) * 0.01f);
    EXPECT_EQ(r[1], (-1.0f / 10.0f * a + 200.0f + 10.0f * a * a / -5000.0f) * 0.01f);
    EXPECT_EQ(r[2], (2.0f / 10.0f * a + -300.0f) * -0.01f);
    // A quarter of the life has passed, so red is 191.25, green 63.75 and alpha three quarters.
    const float t = a / 400.0f;
    EXPECT_EQ(r[4], ((1.0f - t) * 255.0f + t * 0.0f) / 255.0f);
    EXPECT_EQ(r[5], ((1.0f - t) * 0.0f + t * 255.0f) / 255.0f);
    EXPECT_EQ(r[7], ((1.0f - t) * 255.0f) / 255.0f);

    // Particles follow their emitter's present point.
    w->emitters[4].position[0] = 0.0f;
    EXPECT_EQ(particles(*w)[0], (3.0f / 10.0f * a + 0.0f) * 0.01f);
}

TEST(SoundRequests, HandedOutOnceInOrder) {
    auto w = test::make_world();
    w->sound_queue.clear();
    // Draining must empty the queue yet keep its storage, which the capacity check below verifies.
    const std::size_t capacity = w->sound_queue.capacity();
    queue_sound(w->sounds[0], false, 100.0f);
    // A stop travels through the same queue as the plays, keeps its place between them and arrives
    // with volume 0.
    stop_sound(w->sounds[41]);
    queue_sound(w->sounds[10], true, 37.5f);
    std::vector<std::string> seen;
    drain_sound_requests(*w, [&](const SoundRequest& r) {
        seen.push_back(std::string(r.name) + "/" + std::to_string(r.volume) + "/" +
                       (r.stop ? "stop" : "play"));
    });
    EXPECT_EQ(seen,
              (std::vector<std::string>{"jump.wav/100.000000/play", "zbran2.wav/0.000000/stop",
                                        "ef1.wav/37.500000/play"}));
    EXPECT_TRUE(w->sound_queue.empty());
    EXPECT_EQ(w->sound_queue.capacity(), capacity);
    int more = 0;
    drain_sound_requests(*w, [&](const SoundRequest&) { ++more; });
    EXPECT_EQ(more, 0);
}

TEST(SoundRequests, NamesEndAtTheirFirstZeroByte) {
    auto w = test::make_world();
    w->sound_queue.clear();
    // The explicit length of 12 (7 + 1 + 4) is needed to carry the zero byte and the text after it
    // into the string; without it the constructor would stop at the zero.
    w->sound_queue.push_back(SoundEvent{std::string("ef3.wav\0junk", 12), 0.25f, 0});
    std::string name;
    double volume = 0.0;
    drain_sound_requests(*w, [&](const SoundRequest& r) {
        name = r.name;
        volume = r.volume;
    });
    EXPECT_EQ(name, "ef3.wav");
    EXPECT_EQ(volume, 0.25);
}

}  // namespace
}  // namespace drov
