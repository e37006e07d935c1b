/*
 * Checks the state a World has after set-up, then its teardown, deletion and repeated set-up in
 * place. Each test builds its own World through the support helper, so none depends on what
 * another left behind. Much of the checking is about pointers: sounds, the bank and weapons refer
 * to members of the same World, which also shapes how two Worlds are compared at the end.
 */
#include "world.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <type_traits>

#include "random.h"
#include "sound.h"
#include "support/test_world.h"

namespace drov {
namespace {

// A copied or moved World would keep sound pointers that lead into the old object, so all four
// operations have to stay unavailable.
static_assert(!std::is_copy_constructible_v<World> && !std::is_move_constructible_v<World>);
static_assert(!std::is_copy_assignable_v<World> && !std::is_move_assignable_v<World>);

TEST(World, FreshWorldDefaults) {
    auto w = test::make_world();
    EXPECT_EQ(w->level, 1);
    EXPECT_EQ(w->stage, 1);
    EXPECT_EQ(w->difficulty, 1);
    EXPECT_EQ(w->weapon, 0);
    EXPECT_EQ(w->health, 100);
    EXPECT_EQ(w->max_health, 100);
    EXPECT_EQ(w->health_display, 100);
    EXPECT_EQ(w->laser_energy, 6000);
    EXPECT_EQ(w->laser_hit_entity, -1);
    EXPECT_EQ(w->kill_ms, 10000u);
    EXPECT_EQ(w->message_ms, 5000u);
    EXPECT_EQ(w->respawn_ms, -1);
    EXPECT_TRUE(w->checkpoint.empty());
    EXPECT_TRUE(w->message.empty());
    EXPECT_EQ(w->sim_active, 1);
    EXPECT_EQ(w->free_move, 0);
    EXPECT_EQ(w->blink_out, 1);
    EXPECT_EQ(w->sound_mode, 100);
    EXPECT_EQ(w->eye_height, 90.0f);
    EXPECT_EQ(w->player_half_width, 15.0f);
    EXPECT_EQ(w->baby_access + w->bonus_access + w->laser_access + w->invincible, 0);
    // Capacity is checked here, not size: the queue has room for 128 events before it must
    // reallocate.
    EXPECT_GE(w->sound_queue.capacity(), 128u);
}

// The state is set by hand so that the result does not hang on the set-up's seed. Each draw
// advances it, so the order of the values counts.
TEST(World, RandomSequenceAfterSeedOne) {
    auto w = test::make_world();
    w->rng_state = 1;
    const std::uint32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (std::uint32_t e : expected) EXPECT_EQ(random_draw(*w), e);
}

// The index is the angle in hundredths of a radian, so entry 157 stands for 1.57, close to a
// quarter turn.
TEST(World, SineAndCosineTables) {
    auto w = test::make_world();
    EXPECT_EQ(w->sin_table[0], 0.0f);
    EXPECT_EQ(w->cos_table[0], 1.0f);
    EXPECT_EQ(w->sin_table[157], std::sin(1.57f));
    EXPECT_EQ(w->cos_table[157], std::cos(1.57f));
    // Entry 629 is the last one and holds the values of 6.29.
    EXPECT_EQ(w->sin_table[629], std::sin(6.29f));
    EXPECT_EQ(w->cos_table[629], std::cos(6.29f));
    EXPECT_NEAR(w->sin_table[157], 1.0f, 1e-5f);
    // Each entry is the double-precision function rounded once to 32 bits, as the Windows
    // C runtime computes the single-precision ones; the Linux C library's own sinf and
    // cosf are a step off at 12 entries, among them these two (0x3f20f895, 0x3f28f4a8).
    for (int i = 0; i < kTableSize; ++i) {
        // The division is done in float and only then widened; dividing in double would give
        // slightly different angles and could change the last bit of an entry.
        const auto angle = static_cast<double>(static_cast<float>(i) / 100.0f);
        EXPECT_EQ(w->sin_table[i], static_cast<float>(std::sin(angle))) << i;
        EXPECT_EQ(w->cos_table[i], static_cast<float>(std::cos(angle))) << i;
    }
    // Comparing bit patterns pins the exact rounding, which a tolerance would let slip.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(w->sin_table[68]), 0x3f20f894u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(w->cos_table[85]), 0x3f28f4a7u);
}

// The sounds lie in three runs: ten fixed names at 0 to 9, the numbered effects at 10 to 39, and
// one per weapon from 40. Effect n sits at index n + 9, so ef9 is at 18.
TEST(World, SoundNamesBankAndWeaponSounds) {
    auto w = test::make_world();
    const char* fixed[] = {"jump.wav",  "fall.wav",  "smrt.wav",   "teleport.wav", "step1.wav",
                           "step2.wav", "step3.wav", "zasah1.wav", "zasah2.wav",   "zasah3.wav"};
    for (int j = 0; j < 10; ++j) EXPECT_EQ(w->sounds[j].name, fixed[j]);
    EXPECT_EQ(w->sounds[10].name, "ef1.wav");
    EXPECT_EQ(w->sounds[18].name, "ef9.wav");
    EXPECT_EQ(w->sounds[19].name, "ef10.wav");
    EXPECT_EQ(w->sounds[39].name, "ef30.wav");
    for (int j = 0; j < kSoundBankSlots; ++j) EXPECT_EQ(w->sound_bank[j], &w->sounds[j]);
    EXPECT_EQ(w->sound_bank[3]->name, "teleport.wav");
    EXPECT_EQ(w->sound_bank[10]->name, "ef1.wav");
    EXPECT_EQ(w->sound_bank[39]->name, "ef30.wav");
    for (int k = 0; k < kWeaponCount; ++k) {
        EXPECT_EQ(w->weapons[k].sound, &w->sounds[40 + k]);
        EXPECT_EQ(w->weapons[k].sound->name, "zbran" + std::to_string(k + 1) + ".wav");
    }
    for (const Sound& s : w->sounds) {
        EXPECT_EQ(s.queue, &w->sound_queue);
        EXPECT_EQ(s.looping, 0);
    }
}

TEST(World, LaserWeaponValues) {
    auto w = test::make_world();
    const Weapon& laser = w->weapons[kLaserWeapon];
    EXPECT_EQ(laser.automatic, 1);
    EXPECT_EQ(laser.interval_ms, 20u);
    EXPECT_EQ(laser.damage, 10);
    EXPECT_EQ(laser.range, 5000);
    EXPECT_EQ(laser.recoil, 0);
    EXPECT_EQ(laser.knockback, 0);
    EXPECT_EQ(laser.muzzle_event, -1);
    EXPECT_EQ(laser.impact_event, -1);
}

// Zero capacity shows that the memory itself was given back; clearing a vector would empty it but
// keep its allocation.
TEST(World, TeardownReleasesOwnedParts) {
    auto w = test::make_world();
    w->checkpoint.assign(100, 7);
    w->message = "hello";
    queue_sound(w->sounds[0], false, 100.0f);
    teardown_world(*w);
    EXPECT_EQ(w->checkpoint.capacity(), 0u);
    EXPECT_EQ(w->sound_queue.capacity(), 0u);
    EXPECT_TRUE(w->message.empty());
    EXPECT_EQ(w->map.nodes.capacity(), 0u);
    EXPECT_EQ(w->map.node_data.capacity(), 0u);
    for (const Sound& s : w->sounds) EXPECT_TRUE(s.name.empty());
}

TEST(World, DeleteWorldClearsTheReference) {
    auto w = test::make_world();
    delete_world(w);
    EXPECT_EQ(w, nullptr);
    delete_world(w);  // an empty reference is fine
    EXPECT_EQ(w, nullptr);
}

TEST(World, SetUpAgainInPlaceGivesTheSameState) {
    auto a = test::make_world();
    auto b = test::make_world();
    // These changes give init_world old values to overwrite, so a field it failed to reset would
    // show up in the comparison.
    b->score = 77;
    b->message = "x";
    b->checkpoint.assign(10, 1);
    init_world(*b);
    // Sounds and bank point into their own World, so compare everything else.
    WorldState sa = test::capture(*a);
    WorldState sb = test::capture(*b);
    // The captured copy of b still points into b. Redirecting its pointers to the matching members
    // of a lets a plain comparison cover every other field.
    for (auto& s : sb.sounds) s.queue = &a->sound_queue;
    for (int j = 0; j < kSoundBankSlots; ++j) sb.sound_bank[j] = &a->sounds[j];
    for (int k = 0; k < kWeaponCount; ++k) sb.weapons[k].sound = &a->sounds[40 + k];
    EXPECT_TRUE(sa == sb);
}

}  // namespace
}  // namespace drov
