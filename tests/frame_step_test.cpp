/*
 * Drives the frame step with chosen frame times and inputs and checks what each frame leaves in
 * the world. The advance_world tests build a fresh playing world, set the few fields they are
 * about, run one or more frames and compare fields or a whole captured state. State carries over
 * from frame to frame, so where a test runs several, their order is part of the case.
 */
#include "frame_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "level_flow.h"
#include "sound.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

AdvanceInput no_input() { return AdvanceInput{}; }

// A frame time and the pieces expected from it: steps of 17 ms, then the remainder if there is
// one. 250 gives 14 steps of 17, which make 238, and a last one of 12; 0 gives no call at all.
struct SplitCase {
    std::uint32_t total;
    std::vector<std::uint32_t> steps;
};

TEST(FrameStep, SubStepSplitting) {
    // clang-format off
    const SplitCase cases[] = {
        {40, {17, 17, 6}},
        {17, {17}},
        {34, {17, 17}},
        {1, {1}},
        {0, {}},
        {250, {17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 12}},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::uint32_t> seen;
        for_each_sub_step(c.total, [&](std::uint32_t n) {
            seen.push_back(n);
            return true;
        });
        EXPECT_EQ(seen, c.steps) << "total " << c.total;
    }
}

// The callback returns false on its second call, so the last 6 ms of the 40 are not handed out.
TEST(FrameStep, SubStepsStopWhenTheStepSaysSo) {
    std::vector<std::uint32_t> seen;
    for_each_sub_step(40, [&](std::uint32_t n) {
        seen.push_back(n);
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{17, 17}));
}

// A frame that advance_world must refuse: arrange puts the world into the refused state, and does
// nothing where ms alone is the reason.
struct Refusal {
    const char* name;
    std::function<void(World&)> arrange;
    std::int32_t ms;
};

TEST(FrameStep, RefusedFramesChangeNothing) {
    const Refusal cases[] = {
        {"zero ms", [](World&) {}, 0},
        {"negative ms", [](World&) {}, -16},
        {"bonus level without access", [](World& w) { w.level = 9; }, 16},
        {"baby mode without access", [](World& w) { w.difficulty = 3; }, 16},
        {"level completed", [](World& w) { w.completed = 1; }, 16},
        {"stage pending", [](World& w) { w.stage_pending = 1; }, 16},
    };
    for (const auto& c : cases) {
        auto w = test::make_playing_world();
        c.arrange(*w);
        // Something for the easing to act on, so that a leak would show.
        w->health = 50;
        w->score = 1000;
        // Captured after the arranging, so only what the frame does can differ. The input and both
        // turns are nonzero, so storing or applying them would show as well.
        const WorldState before = test::capture(*w);
        AdvanceInput in;
        in.forward = 1.0f;
        in.fire = 1;
        advance_world(*w, c.ms, in, 0.5f, 0.25f);
        EXPECT_TRUE(test::unchanged(before, *w)) << c.name;
    }
}

TEST(FrameStep, GrantedModesRun) {
    auto w = test::make_playing_world();
    w->level = 9;
    w->bonus_access = 1;
    advance_world(*w, 16, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->time_ms, 16u);

    auto b = test::make_playing_world();
    b->difficulty = 3;
    b->baby_access = 1;
    advance_world(*b, 16, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(b->time_ms, 16u);
}

TEST(FrameStep, FrameTimeIsClampedTo250) {
    auto a = test::make_playing_world();
    auto b = test::make_playing_world();
    advance_world(*a, 1000, no_input(), 0.0f, 0.0f);
    advance_world(*b, 250, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(a->time_ms, 250u);
    EXPECT_EQ(a->move_ms, 250u);
    EXPECT_EQ(a->message_ms, 5250u);
    WorldState sa = test::capture(*a);
    WorldState sb = test::capture(*b);
    // The captured sounds, sound bank and weapons hold pointers into their own world, so two equal
    // runs would still differ there. Those of b are pointed at a's objects before the comparison;
    // weapon k has the sound in slot 40 + k.
    for (auto& s : sb.sounds) s.queue = &a->sound_queue;
    for (int j = 0; j < kSoundBankSlots; ++j) sb.sound_bank[j] = &a->sounds[j];
    for (int k = 0; k < kWeaponCount; ++k) sb.weapons[k].sound = &a->sounds[40 + k];
    EXPECT_TRUE(sa == sb);
}

// health is the target and shown the displayed value before the frame; the score test puts scores
// in the same fields.
struct EaseCase {
    int health, shown, ms, expected;
};

// The expected step is ms / 10 in whole numbers, but at least 1, and it stops at the target: 16 ms
// moves 1, 250 ms moves 25, 1 ms still moves 1, and from 99 a 250 ms frame goes only to 100.
TEST(FrameStep, HealthDisplayEasing) {
    const EaseCase cases[] = {
        {50, 100, 16, 99},   {50, 100, 250, 75}, {100, 50, 16, 51}, {100, 50, 250, 75},
        {100, 99, 250, 100}, {50, 51, 250, 50},  {70, 70, 16, 70},  {50, 100, 1, 99},
    };
    for (const auto& c : cases) {
        auto w = test::make_playing_world();
        w->health = static_cast<std::uint8_t>(c.health);
        w->health_display = static_cast<std::uint8_t>(c.shown);
        advance_world(*w, c.ms, no_input(), 0.0f, 0.0f);
        EXPECT_EQ(w->health_display, c.expected) << c.health << " " << c.shown << " " << c.ms;
    }
}

// Here the step is ms / 5, again at least 1: 16 ms moves 3, 250 ms moves 50 and 4 ms moves 1. From
// 998 the step of 50 is cut at 1000.
TEST(FrameStep, ScoreDisplayEasing) {
    const EaseCase cases[] = {
        {1000, 0, 16, 3},       {1000, 0, 250, 50}, {0, 1000, 16, 997}, {0, 1000, 250, 950},
        {1000, 998, 250, 1000}, {10, 10, 16, 10},   {1000, 0, 4, 1},
    };
    for (const auto& c : cases) {
        auto w = test::make_playing_world();
        w->score = c.health;
        w->score_display = c.shown;
        advance_world(*w, c.ms, no_input(), 0.0f, 0.0f);
        EXPECT_EQ(w->score_display, c.expected) << c.health << " " << c.shown << " " << c.ms;
    }
}

TEST(FrameStep, DeadPlayerTimelineAndRespawnClock) {
    auto w = test::make_playing_world();
    w->health = 0;
    w->health_display = 0;
    w->respawn_ms = 120;  // a running respawn clock stops at death
    const auto time_before = w->time_ms;
    advance_world(*w, 250, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->death_ms, 250);
    EXPECT_EQ(w->respawn_ms, -1);
    EXPECT_EQ(w->time_ms, time_before);  // a dead player's world stands still
    advance_world(*w, 250, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->death_ms, 500);
    EXPECT_EQ(w->respawn_ms, -1);
    // This frame takes the death time from 500 to 750, past the limit of 500, so the restart
    // happens within it and starts the respawn clock at 0.
    advance_world(*w, 250, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->respawn_ms, 0);
    // No checkpoint is stored: the stage restarted, the player is back at full health.
    EXPECT_EQ(w->health, w->max_health);
    EXPECT_EQ(w->death_ms, 0);

    // The clock then runs for 500 ms.
    advance_world(*w, 250, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->respawn_ms, 250);
    advance_world(*w, 250, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->respawn_ms, 500);
    // At exactly 500 the clock was still running; this frame passes it, and the clock returns to
    // -1, its value when stopped.
    advance_world(*w, 250, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->respawn_ms, -1);
}

TEST(FrameStep, DeathRestoresAt501MsNotBefore) {
    auto w = test::make_playing_world();
    w->health = 0;
    w->health_display = 0;
    w->score = 300;  // a restore starts the stage over with 0
    advance_world(*w, 250, no_input(), 0.0f, 0.0f);
    advance_world(*w, 250, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->death_ms, 500);
    EXPECT_EQ(w->health, 0);
    EXPECT_EQ(w->score, 300);
    EXPECT_EQ(w->respawn_ms, -1);

    advance_world(*w, 1, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->health, w->max_health);
    EXPECT_EQ(w->score, 0);
    EXPECT_EQ(w->death_ms, 0);
    EXPECT_EQ(w->respawn_ms, 0);
}

TEST(FrameStep, DeadPlayerStopsLoopingWeaponSounds) {
    auto w = test::make_playing_world();
    w->sound_queue.clear();
    // The start of the loop is the queue's first event, so the stop that the dead player's frame
    // adds is the second, with volume 0.
    queue_sound(*w->weapons[1].sound, true, 100.0f);
    w->laser_active = 1;
    w->health = 0;
    advance_world(*w, 16, no_input(), 0.0f, 0.0f);
    ASSERT_EQ(w->sound_queue.size(), 2u);
    EXPECT_EQ(w->sound_queue[1], (SoundEvent{"zbran2.wav", 0.0f, 1}));
    EXPECT_EQ(w->laser_active, 0);
    EXPECT_EQ(w->weapons[1].sound->looping, 0);
}

TEST(FrameStep, TimersCountByTheFrame) {
    auto w = test::make_playing_world();
    w->time_ms = 1000;
    advance_world(*w, 40, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->prev_time_ms, 1000u);
    EXPECT_EQ(w->time_ms, 1040u);
    EXPECT_EQ(w->shot_ms, 0u);  // no shot since the restart: stays 0
    EXPECT_EQ(w->damage_ms, 0u);
    EXPECT_EQ(w->kill_ms, kNoRecentKillMs);  // beyond 4999: rests

    // The limits are tested before the frame is added: 29999 and 4999 still take the 40 ms and end
    // at 30039 and 5039, where the next frame leaves them. shot_ms, once it is not 0, goes on
    // counting.
    w->shot_ms = 1;
    w->damage_ms = 29999;
    w->kill_ms = 4999;
    advance_world(*w, 40, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->shot_ms, 41u);
    EXPECT_EQ(w->damage_ms, 30039u);
    EXPECT_EQ(w->kill_ms, 5039u);
    advance_world(*w, 40, no_input(), 0.0f, 0.0f);
    EXPECT_EQ(w->damage_ms, 30039u);  // passed 29,999: stops
    EXPECT_EQ(w->kill_ms, 5039u);
    EXPECT_EQ(w->shot_ms, 81u);
}

TEST(FrameStep, InputIsStoredClamped) {
    auto w = test::make_playing_world();
    AdvanceInput in;
    in.forward = 3.0f;
    in.side = -2.5f;
    in.fire = 1;
    in.held = 1;
    in.released = 1;
    in.jump = 1;
    advance_world(*w, 16, in, 0.0f, 0.0f);
    EXPECT_EQ(w->input.forward, 1.0f);
    EXPECT_EQ(w->input.side, -1.0f);
    EXPECT_EQ(w->input.fire, 1);
    EXPECT_EQ(w->input.held, 1);
    EXPECT_EQ(w->input.released, 1);
    EXPECT_EQ(w->input.jump, 1);

    in.forward = 0.25f;
    // NaN compares false with both bounds, so a clamp made of comparisons alone would let it
    // through; it must be stored as 0.
    in.side = std::numeric_limits<float>::quiet_NaN();
    advance_world(*w, 16, in, 0.0f, 0.0f);
    EXPECT_EQ(w->input.forward, 0.25f);
    EXPECT_EQ(w->input.side, 0.0f);
}

TEST(FrameStep, ViewTurnsAndDirection) {
    auto w = test::make_playing_world();
    w->position[0] = 5.0;
    advance_world(*w, 16, no_input(), 4.0f, 0.5f);
    // The yaw is kept within half a turn either way: 4.0 becomes 4.0 - 6.2832, about -2.2832. The
    // exact comparison needs the same double arithmetic here as in the step.
    const double yaw = std::remainder(static_cast<double>(4.0f), 6.283185307179586);
    EXPECT_EQ(w->yaw, yaw);
    EXPECT_EQ(w->pitch, 0.5);
    EXPECT_EQ(w->prev_position[0], 5.0);
    EXPECT_EQ(w->direction[0], static_cast<float>(std::cos(0.5) * std::sin(yaw)));
    EXPECT_EQ(w->direction[1], static_cast<float>(std::sin(0.5)));
    EXPECT_EQ(w->direction[2], static_cast<float>(std::cos(0.5) * std::cos(yaw)));

    // A turn that is not a number is no turn at all.
    advance_world(*w, 16, no_input(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(w->yaw, yaw);
    EXPECT_EQ(w->pitch, 0.5);
}

}  // namespace
}  // namespace drov
