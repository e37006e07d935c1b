// The world side of the control methods: the steps that are not another module's.
#include "session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "level_flow.h"
#include "snapshot.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

// Sets the duration alone; the other fields keep the defaults of FrameCommand, so a test that
// needs input fills in the returned command before passing it to session::advance.
FrameCommand frame(std::int32_t ms) {
    FrameCommand c;
    c.milliseconds = ms;
    return c;
}

TEST(SessionLoad, RefusesNoBytesAndTooManyWithoutTouchingTheWorld) {
    auto w = test::make_world();
    const std::vector<std::uint8_t> saved = session::save_state(*w);
    session::advance(*w, frame(100));
    const WorldState before = test::capture(*w);

    EXPECT_FALSE(session::load_state(*w, {}));
    std::vector<std::uint8_t> too_long(kMaxSnapshotBytes + 1, 0);
    // A genuine save opens this buffer and zeros follow it, which makes it one byte longer than
    // kMaxSnapshotBytes.
    std::copy(saved.begin(), saved.end(), too_long.begin());
    EXPECT_FALSE(session::load_state(*w, too_long));
    // At the limit the bytes reach the snapshot loader, which refuses these.
    const std::vector<std::uint8_t> at_limit(kMaxSnapshotBytes, 0);
    EXPECT_FALSE(session::load_state(*w, at_limit));
    // One capture serves all three refusals, so a change left behind by any of them shows here.
    EXPECT_TRUE(test::unchanged(before, *w));
}

TEST(SessionLoad, ASaveOfNormalPlayLoadsBack) {
    auto w = test::make_world();
    ASSERT_TRUE(session::start_level(*w, 2, 1, 0, false, 1));
    // 20 frames of 16 ms put 320 ms of play into the save.
    for (int i = 0; i < 20; ++i) session::advance(*w, frame(16));
    const std::vector<std::uint8_t> saved = session::save_state(*w);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(session::load_state(*w, saved));
    // The load and the second save must give back the same bytes, so nothing stored may be rounded
    // or reset on the way.
    EXPECT_EQ(session::save_state(*w), saved);
}

TEST(SessionAdvance, NarrowsTheAxesAndTheViewTurns) {
    auto w = test::make_playing_world();
    FrameCommand c = frame(16);
    // 0.1 has no exact binary form, so float and double hold different values for it; that makes
    // the narrowing visible in the exact comparison below.
    c.forward = 0.1;
    c.side = -2.5;
    c.yaw = 0.3;
    c.pitch = -0.2;
    c.fire = true;
    c.released = true;
    session::advance(*w, c);
    EXPECT_EQ(w->input.forward, static_cast<float>(0.1));
    // The side axis is limited to the range -1 to 1: -2.5 arrives as -1.
    EXPECT_EQ(w->input.side, -1.0f);
    EXPECT_EQ(w->input.fire, 1);
    EXPECT_EQ(w->input.jump, 0);
    EXPECT_EQ(w->input.held, 0);
    EXPECT_EQ(w->input.released, 1);
    // The turn passes through float before it reaches the double yaw. Adding 0.3 as a double would
    // give a slightly different number and fail this exact check.
    EXPECT_EQ(w->yaw, static_cast<double>(static_cast<float>(0.3)));
    EXPECT_EQ(w->pitch, static_cast<double>(static_cast<float>(-0.2)));
}

TEST(SessionSwitches, InvincibilityRevivesADeadPlayer) {
    auto w = test::make_playing_world();
    w->health = 0;
    // A display value apart from the health, and both timers running, give the revival something
    // to reset in each field checked below.
    w->health_display = 30;
    w->death_ms = 250;
    w->damage_ms = 40;
    session::set_test_invincible(*w, true);
    EXPECT_EQ(w->invincible, 1);
    EXPECT_EQ(w->cheated, 1);
    EXPECT_EQ(w->health, w->max_health);
    EXPECT_EQ(w->health_display, w->max_health);
    EXPECT_EQ(w->death_ms, 0);
    EXPECT_EQ(w->damage_ms, 0u);
    EXPECT_EQ(w->respawn_ms, -1);
    // The next frame runs as for a living player: the level clock moves.
    session::advance(*w, frame(16));
    EXPECT_EQ(w->time_ms, 16u);
    EXPECT_EQ(w->death_ms, 0);

    // Health well below the maximum shows that switching invincibility off does not refill it
    // again.
    w->health = 10;
    const WorldState before = test::capture(*w);
    session::set_test_invincible(*w, false);
    // Comparing a whole state with just one field altered also proves that cheated stays 1 after
    // the switch is turned off.
    WorldState expected = before;
    expected.invincible = 0;
    EXPECT_TRUE(expected == test::capture(*w));
}

TEST(SessionSwitches, UnlockDropsAWeaponNoLongerAvailable) {
    auto w = test::make_playing_world();
    session::set_test_unlock(*w, true);
    EXPECT_EQ(w->unlock_all, 1);
    EXPECT_EQ(w->cheated, 1);
    // Weapon 3 is available here through the unlock alone, which is why clearing the unlock must
    // take it away.
    ASSERT_TRUE(session::select_weapon(*w, 3));
    // Setting the same value again does nothing at all.
    const WorldState unlocked = test::capture(*w);
    session::set_test_unlock(*w, true);
    EXPECT_TRUE(test::unchanged(unlocked, *w));

    // Emptied so that the count below covers only what this one switch queues.
    w->sound_queue.clear();
    session::set_test_unlock(*w, false);
    EXPECT_EQ(w->unlock_all, 0);
    EXPECT_EQ(w->weapon, 0);
    // Falling back to weapon 0 queues exactly one entry, and it has stop set.
    ASSERT_EQ(w->sound_queue.size(), 1u);
    EXPECT_EQ(w->sound_queue[0].name, "zbran4.wav");
    EXPECT_EQ(w->sound_queue[0].stop, 1);
}

TEST(SessionSwitches, UnlockKeepsAWeaponStillAvailable) {
    auto w = test::make_world();
    ASSERT_TRUE(
        session::start_level(*w, 1, 1, 1 << static_cast<int>(UpgradeBit::weapon_2), false, 1));
    // The upgrade bit passed to start_level already puts weapon 2 in hand, so no selection is
    // needed.
    ASSERT_EQ(w->weapon, 2);
    session::set_test_unlock(*w, true);
    w->sound_queue.clear();
    // Weapon 2 rests on its upgrade and not on the unlock, so it stays available and nothing is
    // queued.
    session::set_test_unlock(*w, false);
    EXPECT_EQ(w->weapon, 2);
    EXPECT_TRUE(w->sound_queue.empty());
}

TEST(SessionWeapons, IndicesOutsideTheSixAreRefused) {
    auto w = test::make_world();
    // With everything unlocked, a refusal can only come from the range check. Valid indices run
    // from 0 to 5, and the two calls below try the nearest values on either side.
    session::set_test_unlock(*w, true);
    const WorldState before = test::capture(*w);
    EXPECT_FALSE(session::select_weapon(*w, 6));
    EXPECT_FALSE(session::select_weapon(*w, -1));
    EXPECT_TRUE(test::unchanged(before, *w));
}

TEST(SessionLevel, RestartKeepsTheStageAndTheCheckpoint) {
    auto w = test::make_world();
    ASSERT_TRUE(session::start_level(*w, 2, 1, 0, false, 2));
    w->checkpoint_loaded = 1;
    const std::vector<std::uint8_t> checkpoint = w->checkpoint;
    ASSERT_FALSE(checkpoint.empty());
    // Score, display, clock and generator state are all moved off their starting values, so that a
    // restart which forgot one of them would be noticed.
    w->score = 700;
    w->score_display = 650;
    w->time_ms = 5000;
    w->rng_state = 12345;
    session::restart(*w);
    EXPECT_EQ(w->level, 2);
    EXPECT_EQ(w->stage, 2);
    EXPECT_EQ(w->score, 0);
    EXPECT_EQ(w->score_display, 0);
    EXPECT_EQ(w->time_ms, 0u);
    EXPECT_EQ(w->checkpoint, checkpoint);
    EXPECT_EQ(w->checkpoint_loaded, 1);

    // The same as a restart with seed 1 from here.
    auto other = test::make_world();
    ASSERT_TRUE(session::start_level(*other, 2, 1, 0, false, 2));
    // The restart keeps this flag and the snapshot stores it, so the second world needs the same
    // value for the bytes to match.
    other->checkpoint_loaded = 1;
    restart_stage(*other, 1);
    // This world never had the altered score, clock or generator state, so equal bytes mean the
    // restart in the first one wiped them all.
    EXPECT_EQ(write_snapshot(*other), write_snapshot(*w));
}

TEST(SessionLevel, TheExitOfAStageIsFoundByTheNextFrame) {
    auto w = test::make_world();
    ASSERT_TRUE(session::start_level(*w, 2, 1, 0, false, 1));
    const auto exit = w->map.exit_point;
    const std::int32_t leaf = w->map.player_leaf;
    const float direction = w->direction[2];
    session::inspect_exit(*w);
    // The exit point is held in float and the position in double; widening is exact, so plain
    // equality works.
    EXPECT_EQ(w->position[0], static_cast<double>(exit[0]));
    EXPECT_EQ(w->position[1], static_cast<double>(exit[1]));
    EXPECT_EQ(w->position[2], static_cast<double>(exit[2]));
    EXPECT_EQ(w->cheated, 1);
    // Only the position jumps. The leaf still belongs to the old place, and the stage change is
    // not yet pending, until a frame is run.
    EXPECT_EQ(w->map.player_leaf, leaf);
    EXPECT_EQ(w->direction[2], direction);
    EXPECT_EQ(w->stage_pending, 0);

    session::advance(*w, frame(16));
    EXPECT_EQ(w->stage_pending, 1);
    EXPECT_TRUE(session::next_stage(*w));
    EXPECT_EQ(w->stage, 2);
}

TEST(SessionAccess, TheFlagsOnlyStore) {
    auto w = test::make_world();
    ASSERT_TRUE(session::start_level(*w, 1, 1, 0, false, 1));
    session::set_bonus_access(*w, true);
    session::set_baby_access(*w, true);
    EXPECT_EQ(w->bonus_access, 1);
    EXPECT_EQ(w->baby_access, 1);
    // Level 9 needs the bonus access and difficulty 3 the baby access, so both grants have to come
    // before this start.
    ASSERT_TRUE(session::start_level(*w, 9, 3, 0, false, 1));
    // Revoking does not end the level; the frames then stand still.
    session::set_bonus_access(*w, false);
    EXPECT_EQ(w->level, 9);
    const WorldState before = test::capture(*w);
    session::advance(*w, frame(16));
    EXPECT_TRUE(test::unchanged(before, *w));
    session::set_bonus_access(*w, true);
    // Now the other flag is missing. Either one alone must be enough to hold the clock.
    session::set_baby_access(*w, false);
    session::advance(*w, frame(16));
    EXPECT_EQ(w->time_ms, 0u);
    session::set_baby_access(*w, true);
    session::advance(*w, frame(16));
    // The clock reads one frame, not three: the two held frames are not made up for later.
    EXPECT_EQ(w->time_ms, 16u);

    session::set_haptic_simplification(*w, true);
    EXPECT_EQ(w->haptic_simplification, 1);
    session::set_haptic_simplification(*w, false);
    EXPECT_EQ(w->haptic_simplification, 0);
}

// Revoking the access drops the laser weapon.
TEST(SessionAccess, RevokingLaserAccessDropsTheLaser) {
    auto w = test::make_world();
    session::set_laser_access(*w, true);
    // The unlock stays on to the end, so the weapon can be lost below only through the laser
    // access.
    session::set_test_unlock(*w, true);
    ASSERT_TRUE(session::select_weapon(*w, 5));
    // Set by hand with no frame run afterwards, so the revoking call itself has to clear all
    // three.
    w->laser_active = 1;
    w->laser_hit = 1;
    w->laser_charging = 1;
    session::set_laser_access(*w, false);
    EXPECT_EQ(w->laser_access, 0);
    EXPECT_EQ(w->weapon, 0);
    EXPECT_EQ(w->laser_active, 0);
    EXPECT_EQ(w->laser_hit, 0);
    EXPECT_EQ(w->laser_charging, 0);
}

TEST(SessionAccess, GrantingLaserAccessChangesNothingElse) {
    auto w = test::make_world();
    const WorldState before = test::capture(*w);
    session::set_laser_access(*w, true);
    // The whole state is compared, so a grant that also selected the laser or touched its energy
    // would fail.
    WorldState expected = before;
    expected.laser_access = 1;
    EXPECT_TRUE(expected == test::capture(*w));
}

}  // namespace
}  // namespace drov
