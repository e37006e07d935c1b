/*
 * Checks how effects are started, aged and ended by setting up a world, calling the effect
 * functions by hand and reading the world's arrays back. An event or a direct allocation fills
 * emitter slots, and update_effects then ages those emitters, moves projectiles and writes
 * particles into the ring of each pool. Particles refer to their emitter by slot number, which is
 * why slot reuse and clearing get tests of their own. Tests of random draws or sounds set or
 * record the generator state, or empty the sound queue, just before the call they measure. The map
 * tests zero the emitter count and call reset_effects before they place a map's effects again.
 */
#include "effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "content/content.h"
#include "entities.h"
#include "level_flow.h"
#include "level_rules.h"
#include "random.h"
#include "support/entity_scene.h"
#include "support/map_builder.h"
#include "world.h"

namespace drov {
namespace {

using test::Scene;

// Counts slots by the dead mark alone: an emitter that has finished emitting but still holds an
// ordinary age counts as live.
int live_emitters(const World& w) {
    int n = 0;
    for (int i = 0; i < w.emitter_count; ++i) {
        if (w.emitters[i].age_ms != kDeadAgeMs) ++n;
    }
    return n;
}

// Slots fill in the order in which the event lists its kinds, each at the event's own point. The
// ages are exactly 0 because no update runs between the event and the checks.
TEST(Effects, TheFirstEventAfterARestartTakesSlotsFromZero) {
    Scene s;
    ASSERT_EQ(s.world->emitter_count, 0);
    spawn_event(*s.world, 1, 2, 3, 28, 0, 0, 0);  // kinds 2 and 16
    ASSERT_EQ(s.world->emitter_count, 2);
    EXPECT_EQ(s.world->emitters[0].kind, 2);
    EXPECT_EQ(s.world->emitters[1].kind, 16);
    for (int i = 0; i < 2; ++i) {
        const Emitter& e = s.world->emitters[i];
        EXPECT_EQ(e.age_ms, 0u);
        EXPECT_EQ(e.position[0], 1.0f);
        EXPECT_EQ(e.position[1], 2.0f);
        EXPECT_EQ(e.position[2], 3.0f);
    }
}

// A slot is finished once its age exceeds emission time plus particle life: 200 + 3000 = 3200, so
// 3201 is finished and 3200 is not. Allocation takes a finished slot before it grows the count.
// Particles know their emitter only by slot number, so any left alive would pass to the slot's new
// owner.
TEST(Effects, ReusesTheHighestFinishedSlotAndKillsTheParticlesOfAll) {
    Scene s;
    World& w = *s.world;
    // Slots 0 to 3: kind 4 (emits 200 ms, particles live 3000 ms); 1 and 3 finished.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(allocate_emitter(w, 4, 0, 0, 0, 0, 0, 0));
    // Gives the emitters live particles in pool 0 first. Without them the zero counts expected
    // after the allocation would prove nothing.
    for (int i = 0; i < 3; ++i) update_effects(w, 17);
    w.emitters[1].age_ms = 3201;
    w.emitters[3].age_ms = 3201;
    w.emitters[2].age_ms = 3200;  // not yet past its particles' life
    std::vector<int> owners(4, 0);
    for (const Particle& p : w.particles[0]) {
        if (p.age_ms != kDeadAgeMs) ++owners[p.emitter];
    }
    ASSERT_GT(owners[1], 0);
    ASSERT_GT(owners[3], 0);

    ASSERT_TRUE(allocate_emitter(w, 10, 5, 5, 5, 0, 0, 0));
    EXPECT_EQ(w.emitter_count, 4);
    EXPECT_EQ(w.emitters[3].kind, 10);
    EXPECT_EQ(w.emitters[3].age_ms, 0u);
    EXPECT_EQ(w.emitters[1].kind, 4);
    std::vector<int> after(4, 0);
    for (const Particle& p : w.particles[0]) {
        if (p.age_ms != kDeadAgeMs) ++after[p.emitter];
    }
    // Slot 1 has lost its particles too, although only slot 3 was taken; the unfinished slots 0
    // and 2 keep all of theirs.
    EXPECT_EQ(after, (std::vector<int>{owners[0], 0, owners[2], 0}));
    // The next one takes slot 1, the last finished one left.
    ASSERT_TRUE(allocate_emitter(w, 10, 5, 5, 5, 0, 0, 0));
    EXPECT_EQ(w.emitters[1].kind, 10);
    EXPECT_EQ(w.emitter_count, 4);
}

// When no slot can be had, only the emitters of an event are dropped. Its score, message, sound
// and splash damage must still happen, and spawn_event still returns true.
TEST(Effects, WithEveryEndlessSlotBusyAnEventStillSoundsSplashesAndPays) {
    Scene s;
    World& w = *s.world;
    for (int i = 0; i < kEmittersInUse; ++i) ASSERT_TRUE(allocate_emitter(w, 5, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(allocate_emitter(w, 4, 0, 0, 0, 0, 0, 0));
    for (int i = 0; i < 10; ++i) update_effects(w, 17);
    // However long they have run.
    for (int i = 0; i < kEmittersInUse; ++i) w.emitters[i].age_ms += 100000;
    // Copies all kEmitterSlots entries, not just the kEmittersInUse that are filled, so a write
    // past the usable range would show up as well.
    const std::vector<Emitter> emitters(w.emitters, w.emitters + kEmitterSlots);
    w.sound_queue.clear();
    w.score = 5;
    EXPECT_TRUE(spawn_event(w, 0, 0, 0, 33, 0, 0, 0));  // bonus 200, one sound
    EXPECT_EQ(w.emitter_count, kEmittersInUse);
    EXPECT_EQ(std::vector<Emitter>(w.emitters, w.emitters + kEmitterSlots), emitters);
    EXPECT_EQ(w.score, 205);
    EXPECT_EQ(w.message, "+200 Bonus!");
    ASSERT_EQ(w.sound_queue.size(), 1u);
    EXPECT_EQ(w.sound_queue[0].name, "ef22.wav");

    // A splash event with no room for its emitters still deals its damage.
    w.health = 100;
    // Placed exactly at the player, where the splash is strongest, so that it takes the whole 100
    // health.
    spawn_event(w, static_cast<float>(w.position[0]), static_cast<float>(w.position[1]),
                static_cast<float>(w.position[2]), 13, 0, 0, 0);
    EXPECT_EQ(w.health, 0);
    EXPECT_EQ(std::vector<Emitter>(w.emitters, w.emitters + kEmitterSlots), emitters);
}

TEST(Effects, TheRingsOverwriteInOrder) {
    Scene s;
    World& w = *s.world;
    // Kind 8 is endless, 25 particles a second into pool 1: one every 40 ms.
    ASSERT_TRUE(allocate_emitter(w, 8, 0, 0, 0, 0, 0, 0));
    // Collects each new value of the ring index. A step of 17 ms is shorter than the 40 ms
    // interval, so the index moves by at most one per call and no value is missed. The first entry
    // is 0, because ages 17 to 34 contain no multiple of 40.
    std::vector<int> rings;
    for (int i = 0; i < 167; ++i) {
        update_effects(w, 17);
        if (rings.empty() || rings.back() != w.particle_ring[1])
            rings.push_back(w.particle_ring[1]);
    }
    // 168 * 17 ms of emitter age hold 71 intervals: the 71st particle went into slot 0.
    EXPECT_EQ(w.particle_ring[1], 1);
    EXPECT_EQ(w.particle_ring[0], 0);
    std::vector<int> expected;
    for (int r = 0; r < kParticlesPerPool; ++r) expected.push_back(r);
    expected.push_back(0);
    expected.push_back(1);
    EXPECT_EQ(rings, expected);
    for (const Particle& p : w.particles[1]) EXPECT_EQ(p.emitter, 0);
}

TEST(Effects, ParticlesTakeTenDrawsEachAndAreNotAgedInTheCallThatEmitsThem) {
    Scene s;
    World& w = *s.world;
    ASSERT_TRUE(allocate_emitter(w, 19, 0, 0, 0, 0, 0, 0));  // 150 a second, live 80 ms
    // Taken after the allocation, so that only the draws of the update are counted.
    const std::uint32_t seed = w.rng_state;
    update_effects(w, 17);
    // Interval 6 ms: ages 17 to 34 hold (34 / 6) - (17 / 6) = 3 emissions.
    EXPECT_EQ(w.particle_ring[1], 3);
    // Replays the generator 30 steps, ten for each of the three particles. A particle that is
    // already past its life when emitted still uses up its ten draws.
    std::uint32_t expected = seed;
    for (int i = 0; i < 30; ++i) expected = next_random_state(expected);
    EXPECT_EQ(w.rng_state, expected);
    // The second and third start 150 and 300 ms old, past their life: only the first
    // is live, and it has not been aged (its start age is at most 8 ms).
    EXPECT_LE(w.particles[1][0].age_ms, 8);
    EXPECT_GE(w.particles[1][1].age_ms, 150);
    EXPECT_GE(w.particles[1][2].age_ms, 300);
}

// The first draw sets the start age, the next three the velocity along x, y and z, then three the
// start colour and the last three the end colour. Changing the order of the draws changes every
// value below.
TEST(Effects, AParticlesFieldsComeFromItsTenDrawsInOrder) {
    // Kind 20: drift (0, 15, 0), spread 1000 (10 either way), colours (255, 0, 0) to
    // (200, 50, 50) within 70, opacities 100 to 50 fading from 700 ms on, emitting for
    // 2500 ms, 50 a second, particles living 600 ms.
    Scene s;
    World& w = *s.world;
    ASSERT_TRUE(allocate_emitter(w, 20, 0, 0, 0, 0, 0, 0));
    w.emitters[0].age_ms = 1595;  // 1612 after the sub-step: one particle, 912 ms into the fade
    // Set after the allocation so that the update's first draw is the known one. At 50 a second
    // the interval is 20 ms, and ages 1612 to 1629 contain one multiple of it, 1620, hence a
    // single particle.
    w.rng_state = next_random_state(next_random_state(next_random_state(1)));
    // The draws from here: 26500, 19169, 15724, 11478, 29358, 26962, 24464, 5705, 28145, 23281.
    update_effects(w, 17);
    ASSERT_EQ(w.particle_ring[1], 1);
    const Particle& p = w.particles[1][0];
    EXPECT_EQ(p.emitter, 0);
    EXPECT_EQ(p.age_ms, 48);  // 26500 * 60 / 32767
    // Between drift - 10 and drift + 10, plus the drift once more.
    EXPECT_FLOAT_EQ(p.velocity[0], -10.0f + 19169.0f * 20.0f / 32767.0f);
    // The y drift of 15 counts twice: the range starts at 15 - 10 = 5 and another 15 is added, so
    // the result is 20 + 9.6 = 29.6. On x and z the drift is 0 and the doubling doesn't show.
    EXPECT_FLOAT_EQ(p.velocity[1], 15.0f + 5.0f + 15724.0f * 20.0f / 32767.0f);
    EXPECT_FLOAT_EQ(p.velocity[2], -10.0f + 11478.0f * 20.0f / 32767.0f);
    // Within 70 of the kind's colours, clamped.
    EXPECT_EQ(p.start_rgb[0], 255);  // 185 + 125.4
    EXPECT_EQ(p.start_rgb[1], 45);   // -70 + 115.2
    EXPECT_EQ(p.start_rgb[2], 34);   // -70 + 104.5
    EXPECT_EQ(p.end_rgb[0], 154);    // 130 + 24.4
    EXPECT_EQ(p.end_rgb[1], 100);    // -20 + 120.3
    EXPECT_EQ(p.end_rgb[2], 79);     // -20 + 99.5
    // 912 of the 1800 ms from the fade's start to the emitter's end: 50.7 and 25.3 off.
    EXPECT_EQ(p.start_alpha, 100 - 50);
    EXPECT_EQ(p.end_alpha, 50 - 25);
}

TEST(Effects, AnEmitterAtTheTopOfItsAgeEmitsAFewParticlesNotBillions) {
    Scene s;
    World& w = *s.world;
    ASSERT_TRUE(allocate_emitter(w, 8, 0, 0, 0, 0, 0, 0));  // endless, one every 40 ms
    // Emissions are counted up to 17 ms past the current age, and 0xFFFFFFF0 + 17 wraps to 1.
    // Subtracting interval counts as unsigned numbers would then give 0 - 107374182, which is more
    // than four billion particles.
    w.emitters[0].age_ms = 0xFFFFFFF0u - 17u;  // the sub-step ends 16 ms short of the wrap
    update_effects(w, 17);
    EXPECT_LE(w.particle_ring[1], 1);
}

// Both values fit 100 - distance / 100: 12000 units give -20 and the point (0, 300, 400), 500
// units away, gives 95. The volume isn't held at zero, and a sound with a negative volume is still
// queued.
TEST(Effects, SoundVolumeFallsWithDistance) {
    Scene s;
    World& w = *s.world;
    s.place_player(0, 0, 0);
    w.sound_queue.clear();
    spawn_event(w, 12000, 0, 0, 1, 0, 0, 0);
    spawn_event(w, 0, 300, 400, 1, 0, 0, 0);
    ASSERT_EQ(w.sound_queue.size(), 2u);
    EXPECT_EQ(w.sound_queue[0].volume, -20.0f);
    EXPECT_EQ(w.sound_queue[1].volume, 95.0f);

    // Without sounds nothing is queued and nothing drawn.
    w.sound_mode = 0;
    const std::uint32_t before = w.rng_state;
    spawn_event(w, 0, 0, 0, 1, 0, 0, 0);
    EXPECT_EQ(w.sound_queue.size(), 2u);
    EXPECT_EQ(w.rng_state, before);
}

// Setting the drift changes the kind itself and also moves the emitters of that kind to the given
// point. Slot 0 shows that a finished emitter is moved too, and slot 1, of another kind, that the
// rest stay put.
TEST(Effects, DriftMovesEveryEmitterOfTheKind) {
    Scene s;
    World& w = *s.world;
    allocate_emitter(w, kMuzzleFlashKind, 1, 1, 1, 0, 0, 0);
    allocate_emitter(w, 4, 1, 1, 1, 0, 0, 0);
    allocate_emitter(w, kMuzzleFlashKind, 2, 2, 2, 0, 0, 0);
    w.emitters[0].age_ms = 100;  // finished, its particles still live
    set_particle_drift(w, kMuzzleFlashKind, 0.5f, 0, -3, 7, 8, 9);
    EXPECT_EQ(w.particle_kinds[kMuzzleFlashKind].drift[0], 0.5f);
    EXPECT_EQ(w.particle_kinds[kMuzzleFlashKind].drift[2], -3.0f);
    for (int i : {0, 2}) {
        EXPECT_EQ(w.emitters[i].position[0], 7.0f);
        EXPECT_EQ(w.emitters[i].position[2], 9.0f);
    }
    EXPECT_EQ(w.emitters[1].position[0], 1.0f);
}

// A projectile one millisecond short of the given point.
void launch_at(World& w, float x, float y, float z) {
    // The projectile covers one unit a millisecond along +x, so update_effects(w, 1) brings it
    // exactly to x. A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(allocate_emitter(w, 14, x - 1.0f, y, z, 1.0f, 0.0f, 0.0f));
}

// Difficulty scales the damage first and the fraction is dropped; armour then divides by 1.2 and
// the fraction is dropped again. On normal, 23 becomes 27, and 27 / 1.2 = 22.5 becomes 22. In the
// last case 18 / 1.2 in single precision falls just under 15, which truncation would turn into 14.
TEST(Projectiles, DamageByDifficultyAndArmour) {
    struct Case {
        Difficulty difficulty;
        bool armour;
        int damage;
        float off = 0.0f;  // how far to the side the projectile passes
    };
    // 23 at point blank before scaling, 12 at 50 units.
    const Case cases[] = {
        {Difficulty::easy, false, 23},
        {Difficulty::normal, false, 27},
        {Difficulty::hard, false, 35},
        {Difficulty::baby_mode, false, 17},
        {Difficulty::easy, true, 19},
        {Difficulty::normal, true, 22},
        {Difficulty::hard, true, 29},
        {Difficulty::baby_mode, true, 14},
        // 18 / 1.2 is 15 in double precision (14 in single).
        {Difficulty::hard, true, 15, 50.0f},
    };
    for (const auto& c : cases) {
        Scene s;
        World& w = *s.world;
        w.difficulty = static_cast<std::int32_t>(c.difficulty);
        w.upgrades[static_cast<int>(UpgradeBit::armour)] = c.armour ? 1 : 0;
        s.place_player(100, 100, 100);
        w.sound_queue.clear();
        // The offset lies along z, across the flight along x, so it is the distance at which the
        // projectile passes the player.
        launch_at(w, 100, 100, 100 + c.off);
        update_effects(w, 1);
        EXPECT_EQ(w.health, 100 - c.damage) << static_cast<int>(c.difficulty) << c.armour;
        EXPECT_EQ(w.damage_ms, 1u);
        EXPECT_EQ(w.emitters[0].age_ms, kEndedProjectileAge);
        ASSERT_EQ(w.sound_queue.size(), 1u);
        // Only the start of the name is compared, because the hurt sound is picked at random from
        // several.
        EXPECT_EQ(w.sound_queue[0].name.substr(0, 5), "zasah");
    }
}

TEST(Projectiles, TheHitCircleAndItsEdges) {
    struct Case {
        const char* name;
        float dx, dy, dz;
        int damage;  // 0: no hit
    };
    const Case cases[] = {
        {"point blank", 0, 0, 0, 23},
        {"within the middle", 0, 0, 7, 9 + 8 + 5},
        {"just outside the middle", 0, 0, 7.1f, 9 + 5},
        {"on the middle's edge", 5, 0, 5, 9 + 5},
        {"half way out", 50, 0, 0, 7 + 5},
        {"exactly 100 units out", 0, 0, 100, 0},
        {"99 above", 0, 99, 0, 23},
        {"100 above", 0, 100, 0, 0},
    };
    for (const auto& c : cases) {
        Scene s;
        World& w = *s.world;
        w.difficulty = static_cast<std::int32_t>(Difficulty::easy);
        s.place_player(0, 100, 0);
        // The case at (5, 0, 5) also shows that the hit is judged after the move: from its start
        // at x = 4 the squared distance is 41, which would still earn the extra 8.
        launch_at(w, c.dx, 100 + c.dy, c.dz);
        update_effects(w, 1);
        EXPECT_EQ(100 - w.health, c.damage) << c.name;
        // A miss leaves the projectile flying with its ordinary age of 1 ms; a hit replaces the
        // age with the ended mark.
        EXPECT_EQ(w.emitters[0].age_ms, c.damage != 0 ? kEndedProjectileAge : 1u) << c.name;
    }
}

TEST(Projectiles, ABlockedMoveEndsWhereItWas) {
    Scene s(test::wall_map());  // solid for -16 < x < 16
    World& w = *s.world;
    s.place_player(500, 100, 0);
    ASSERT_TRUE(allocate_emitter(w, 14, -20, 100, 0, 1, 0, 0));
    // Ten units would take it from -20 to -10, inside the wall. It ends at its old position and is
    // not moved up to the wall's face at -16.
    update_effects(w, 10);
    EXPECT_EQ(w.emitters[0].position[0], -20.0f);
    EXPECT_EQ(w.emitters[0].age_ms, kEndedProjectileAge);
    EXPECT_EQ(w.health, 100);
    // An ended projectile neither hits nor emits.
    const std::uint8_t ring = w.particle_ring[1];
    // Puts the ended projectile 20 units from the player, well within the 100 units at which a
    // flying one would hit.
    w.emitters[0].position[0] = 480;
    update_effects(w, 17);
    EXPECT_EQ(w.health, 100);
    EXPECT_EQ(w.particle_ring[1], ring);
}

// Health stops at exactly 0, and the death sound takes the place of the hurt sound, so the random
// pick of a hurt sound is skipped along with its draw.
TEST(Projectiles, AKillingHitQueuesTheDeathSoundAndDrawsNothing) {
    Scene s;
    World& w = *s.world;
    w.health = 20;
    s.place_player(0, 100, 0);
    w.sound_queue.clear();
    launch_at(w, 0, 100, 0);
    // Kind 14 emits 10 a second: none in this millisecond, so no draw but the hit's.
    const std::uint32_t seed = w.rng_state;
    update_effects(w, 1);
    EXPECT_EQ(w.health, 0);
    ASSERT_EQ(w.sound_queue.size(), 1u);
    EXPECT_EQ(w.sound_queue[0].name, "smrt.wav");
    EXPECT_EQ(w.rng_state, seed);
}

TEST(Projectiles, InvincibleTakesNothing) {
    Scene s;
    World& w = *s.world;
    w.invincible = 1;
    s.place_player(0, 100, 0);
    launch_at(w, 0, 100, 0);
    update_effects(w, 1);
    EXPECT_EQ(w.health, 100);
    // The projectile isn't used up: against an invincible player it counts as a miss and flies on.
    EXPECT_EQ(w.emitters[0].age_ms, 1u);
}

// --- Fixed effects per map -------------------------------------------------------------

TEST(MapEffects, MapTwentyTwoHoldsItsFiveEmittersAfterEveryRestart) {
    auto w = test::make_world();
    ASSERT_TRUE(begin_level(*w, 2, 1, 0, false, 2));
    // The first round checks the state after begin_level, the later ones the state after
    // restart_stage. A restart that added to the old emitters would show as a count above five.
    for (int restart = 0; restart < 4; ++restart) {
        ASSERT_EQ(w->emitter_count, 5) << restart;
        const std::uint8_t kinds[] = {5, 13, 5, 13, 8};
        const float xs[] = {-4000, -4000, -2841, -2841, 1200};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(w->emitters[i].kind, kinds[i]) << i;
            EXPECT_EQ(w->emitters[i].position[0], xs[i]) << i;
            EXPECT_LT(w->emitters[i].age_ms, 1000u) << i;
        }
        // Adds 510 ms to the ages. Emitters that survived the restarts would reach 1020 by the
        // third round and fail the bound of 1000.
        for (int i = 0; i < 30; ++i) update_effects(*w, 17);
        restart_stage(*w, 1);
    }
}

TEST(MapEffects, EnteringStageTwoOfLevelTwoStartsMapTwentyTwosEffectsAfterAClearing) {
    auto w = test::make_world();
    ASSERT_TRUE(begin_level(*w, 2, 1, 0, false, 1));
    ASSERT_EQ(w->emitter_count, 0);
    // Leaves emitters, and an update's worth of effects, from the old map, so that entering the
    // next stage has something to clear.
    spawn_event(*w, 0, 0, 0, 28, 0, 0, 0);
    spawn_event(*w, 0, 0, 0, 35, 0, 0, 0);
    update_effects(*w, 17);
    w->stage_pending = 1;
    ASSERT_TRUE(enter_next_stage(*w));
    EXPECT_EQ(w->emitter_count, 5);
    EXPECT_EQ(live_emitters(*w), 5);
    EXPECT_EQ(w->emitters[4].kind, 8);
    EXPECT_EQ(w->emitters[4].position[2], 3006.0f);
    // The new map's emitters are in place but no update has run since, so any live particle would
    // be a leftover.
    for (const auto& pool : w->particles) {
        for (const Particle& p : pool) EXPECT_EQ(p.age_ms, kDeadAgeMs);
    }
}

TEST(MapEffects, EveryFixedEffectByMapInOrder) {
    struct Fixed {
        float x, y, z;
        std::uint8_t kind;
    };
    // The bonus level is absent here because its effect stands at the loaded map's exit, not at a
    // fixed point; it has a test of its own.
    struct Case {
        std::int32_t level, stage;
        std::vector<Fixed> emitters;
    };
    // Event 7 starts kinds 5 and 13, event 8 kinds 6 and 7, event 9 kind 8.
    const Case cases[] = {
        {1, 1, {{-3808, 240, 736, 8}}},
        {2,
         2,
         {{-4000, -576, 2430, 5},
          {-4000, -576, 2430, 13},
          {-2841, -576, 2430, 5},
          {-2841, -576, 2430, 13},
          {1200, -421, 3006, 8}}},
        {3, 2, {{3840, -1776, 64, 8}}},
        {4, 3, {{-1820, -3491, 243, 8}}},
        {5, 1, {{-3576, -960, -1952, 8}}},
        {6, 3, {{624, -915, 2074, 6}, {624, -915, 2074, 7}, {-1650, -963, -1888, 8}}},
        {7, 2, {{600, -2130, 2640, 8}}},
    };
    auto w = test::make_world();
    for (const auto& c : cases) {
        // Level and stage are set directly and no map is loaded: the fixed effects are chosen by
        // these two numbers alone.
        w->level = c.level;
        w->stage = c.stage;
        w->emitter_count = 0;
        reset_effects(*w);
        place_map_effects(*w);
        ASSERT_EQ(w->emitter_count, c.emitters.size()) << c.level << "/" << c.stage;
        for (std::size_t i = 0; i < c.emitters.size(); ++i) {
            const Emitter& e = w->emitters[i];
            const Fixed& f = c.emitters[i];
            EXPECT_EQ(e.kind, f.kind) << c.level << "/" << c.stage << " " << i;
            EXPECT_EQ(e.position[0], f.x) << c.level << "/" << c.stage << " " << i;
            EXPECT_EQ(e.position[1], f.y) << c.level << "/" << c.stage << " " << i;
            EXPECT_EQ(e.position[2], f.z) << c.level << "/" << c.stage << " " << i;
            for (const float v : e.velocity) EXPECT_EQ(v, 0.0f);
        }
    }
}

TEST(MapEffects, TheBonusLevelsLastStageMarksItsExit) {
    auto w = test::make_world();
    w->bonus_access = 1;
    ASSERT_TRUE(begin_level(*w, 9, 1, 0, false, 3));
    ASSERT_EQ(w->emitter_count, 1);
    EXPECT_EQ(w->emitters[0].kind, 8);
    EXPECT_EQ(w->emitters[0].position[0], 1820.0f);
    EXPECT_EQ(w->emitters[0].position[1], 423.0f);
    EXPECT_EQ(w->emitters[0].position[2], 14125.0f);
    // The effect stands 90 units above the exit point, here 333 + 90 = 423.
    EXPECT_EQ(w->map.exit_point[1] + 90, 423);

    // It follows the loaded map's exit.
    w->map.exit_point[0] = -7;
    w->emitter_count = 0;
    reset_effects(*w);
    place_map_effects(*w);
    EXPECT_EQ(w->emitters[0].position[0], -7.0f);
}

TEST(MapEffects, EachMapStartsItsOwnAndNoneDrawsARandomNumber) {
    struct Case {
        std::int32_t level, stage;
        int emitters;
    };
    const Case cases[] = {{1, 1, 1}, {2, 1, 0}, {2, 2, 5}, {3, 1, 0}, {3, 2, 1}, {4, 1, 0},
                          {4, 2, 0}, {4, 3, 1}, {5, 1, 1}, {6, 1, 0}, {6, 2, 0}, {6, 3, 3},
                          {7, 1, 0}, {7, 2, 1}, {9, 1, 0}, {9, 2, 0}, {9, 3, 1}};
    auto w = test::make_world();
    for (const auto& c : cases) {
        w->level = c.level;
        w->stage = c.stage;
        w->emitter_count = 0;
        reset_effects(*w);
        // Set after reset_effects, so that the comparison covers place_map_effects alone.
        w->rng_state = 0x1234567u;
        w->sound_queue.clear();
        place_map_effects(*w);
        EXPECT_EQ(w->emitter_count, c.emitters) << c.level << "/" << c.stage;
        EXPECT_EQ(w->rng_state, 0x1234567u) << c.level << "/" << c.stage;
        EXPECT_TRUE(w->sound_queue.empty());
        for (int i = 0; i < c.emitters; ++i) {
            // A kind is endless when its emission time is at or above the threshold, not only when
            // it equals it. A fixed effect has to be, since nothing starts it again while the
            // stage runs.
            EXPECT_GE(w->particle_kinds[w->emitters[i].kind].emitter_life_ms, kEndlessEmitterMs);
        }
    }
    // Level 1's one effect.
    w->level = 1;
    w->stage = 1;
    w->emitter_count = 0;
    reset_effects(*w);
    place_map_effects(*w);
    EXPECT_EQ(w->emitters[0].position[0], -3808.0f);
    EXPECT_EQ(w->emitters[0].position[1], 240.0f);
    EXPECT_EQ(w->emitters[0].position[2], 736.0f);
}

}  // namespace
}  // namespace drov
