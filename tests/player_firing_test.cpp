// The firing steps of the player's sub-step: recoil, the press, held and release
// rules with their sounds, knockback, and the footsteps.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "effects.h"
#include "frame_step.h"
#include "player.h"
#include "player_internal.h"
#include "random.h"
#include "support/map_builder.h"
#include "support/player_world.h"
#include "weapons.h"
#include "world.h"

namespace drov {
namespace {

std::unique_ptr<World> armed(std::int32_t weapon) {
    auto w = test::player_world(test::room_map(), 0, 0, 0);
    w->unlock_all = 1;
    w->laser_access = 1;
    w->weapon = weapon;
    return w;
}

AdvanceInput trigger(bool fire, bool held, bool released = false) {
    AdvanceInput in;
    in.fire = fire ? 1 : 0;
    in.held = held ? 1 : 0;
    in.released = released ? 1 : 0;
    return in;
}

TEST(PlayerRecoil, RisesToItsPeakAt90MsAndFallsToZeroAt800) {
    struct Case {
        std::int32_t weapon;
        std::uint32_t shot_ms;
        double recoil;
    };
    const Case cases[] = {
        {4, 0, 0.0},   {4, 45, 0.0275}, {4, 89, 0.11 * 89 * 89 / 8100},
        {4, 90, 0.11}, {4, 445, 0.055}, {4, 799, 0.11 / 710},
        {4, 800, 0.0}, {4, 30000, 0.0}, {0, 90, 0.03},
        {1, 90, 0.0},  {2, 90, 0.08},   {3, 90, 0.02},
        {5, 90, 0.0},
    };
    for (const auto& c : cases) {
        auto w = armed(c.weapon);
        w->shot_ms = c.shot_ms;
        w->recoil = 1.0;
        player_recoil(*w);
        EXPECT_NEAR(w->recoil, c.recoil, 1e-7) << "weapon " << c.weapon << " at " << c.shot_ms;
        EXPECT_EQ(w->recoil, static_cast<double>(static_cast<float>(w->recoil)));
    }
}

TEST(PlayerFiring, APressFiresOnceTheIntervalHasPassed) {
    auto w = armed(0);
    test::frame(*w, 16, trigger(true, false));  // first press after the restart: at once
    EXPECT_EQ(w->shots_fired, 1u);
    EXPECT_EQ(w->shot_ms, 1u);
    EXPECT_EQ(test::queued(*w), std::vector<std::string>{"zbran1.wav"});
    EXPECT_EQ(w->weapons[0].sound->looping, 0);
    w->sound_queue.clear();

    test::frame(*w, 199, trigger(true, false));  // 199 ms after the shot: dropped
    EXPECT_EQ(w->shots_fired, 1u);
    test::frame(*w, 1, trigger(false, true));  // held does nothing for a single-shot weapon
    EXPECT_EQ(w->shots_fired, 1u);
    EXPECT_TRUE(w->sound_queue.empty());
    test::frame(*w, 1, trigger(true, false));  // 201 ms: fires
    EXPECT_EQ(w->shots_fired, 2u);
    EXPECT_EQ(test::queued(*w), std::vector<std::string>{"zbran1.wav"});
}

TEST(PlayerFiring, APressNeedsMoreThanTheIntervalAndHeldFireAsMuchAsIt) {
    // shot_ms is 1 right after a shot, so 201 on a press means 200 ms since that shot.
    struct Case {
        std::int32_t weapon;
        std::uint32_t shot_ms;
        bool fire, held;
        bool fires;
    };
    const Case cases[] = {
        {0, 0, true, false, true},   {0, 200, true, false, false},  {0, 201, true, false, true},
        {1, 50, true, false, false}, {1, 51, true, false, true},    {1, 49, false, true, false},
        {1, 50, false, true, true},  {0, 5000, false, true, false},
    };
    for (const auto& c : cases) {
        auto w = armed(c.weapon);
        w->shot_ms = c.shot_ms;
        w->input = trigger(c.fire, c.held);
        step_player(*w, 17);
        EXPECT_EQ(w->shots_fired, c.fires ? 1u : 0u)
            << "weapon " << c.weapon << " at " << c.shot_ms << (c.fire ? " pressed" : " held");
        EXPECT_EQ(w->shot_ms, c.fires ? 1u : c.shot_ms);
    }
}

TEST(PlayerFiring, AnAutomaticWeaponLoopsWhileHeldAndStopsOnRelease) {
    auto w = armed(1);  // interval 50 ms
    test::frame(*w, 16, trigger(true, true));
    EXPECT_EQ(w->shots_fired, 1u);
    EXPECT_EQ(w->weapons[1].sound->looping, 1);
    EXPECT_EQ(test::queued(*w), std::vector<std::string>{"zbran2.wav"});
    w->sound_queue.clear();

    // Held: a shot whenever 50 ms have passed, with no new play request.
    std::vector<std::uint32_t> fired_at;
    for (int k = 1; k <= 12; ++k) {
        const std::uint32_t before = w->shots_fired;
        test::frame(*w, 16, trigger(false, true));
        if (w->shots_fired != before) fired_at.push_back(static_cast<std::uint32_t>(k));
    }
    EXPECT_EQ(fired_at, (std::vector<std::uint32_t>{4, 8, 12}));  // shot_ms 65: 1 + 4 * 16
    EXPECT_TRUE(test::queued(*w).empty());

    // A release in a frame of two sub-steps stops the loop in each.
    test::frame(*w, 34, trigger(false, false, true));
    EXPECT_EQ(test::queued(*w, true),
              (std::vector<std::string>{"stop zbran2.wav", "stop zbran2.wav"}));
    EXPECT_EQ(w->weapons[1].sound->looping, 0);
    w->sound_queue.clear();

    // Held again: the loop is asked for anew.
    test::frame(*w, 16, trigger(false, true));
    EXPECT_EQ(test::queued(*w), std::vector<std::string>{"zbran2.wav"});
    EXPECT_EQ(w->weapons[1].sound->looping, 1);
}

// Emitters of one particle kind, by position.
std::vector<std::array<float, 3>> emitters_of(const World& w, std::uint8_t kind) {
    std::vector<std::array<float, 3>> at;
    for (int i = 0; i < w.emitter_count; ++i) {
        const Emitter& e = w.emitters[i];
        if (e.kind == kind) at.push_back({e.position[0], e.position[1], e.position[2]});
    }
    return at;
}

TEST(PlayerFiring, MuzzleFlashesFollowTheViewFromAQuarterOfTheEyeHeightDown) {
    // Weapon 1 given event 6 (one emitter of kind 4) as its own muzzle event: the press
    // plays it, held fire plays event 10 (kind 9) whatever the weapon's event is; each
    // turns kind 9's drift to three times the view and brings its emitters to the muzzle.
    auto w = armed(1);
    w->weapons[1].muzzle_event = 6;
    w->direction[0] = 0.6f;
    w->direction[1] = -0.1f;
    w->direction[2] = 0.8f;
    w->position[0] = 10.0;
    w->input = trigger(true, false);
    step_player(*w, 17);
    const std::array<float, 3> muzzle{10.0f, static_cast<float>(w->position[1] - 22.5), 0.0f};
    using Points = std::vector<std::array<float, 3>>;
    EXPECT_EQ(emitters_of(*w, 4), Points{muzzle});
    EXPECT_TRUE(emitters_of(*w, kMuzzleFlashKind).empty());
    const float* drift = w->particle_kinds[kMuzzleFlashKind].drift;
    EXPECT_EQ(drift[0], 3.0f * 0.6f);
    EXPECT_EQ(drift[1], 3.0f * -0.1f);
    EXPECT_EQ(drift[2], 3.0f * 0.8f);

    w->shot_ms = 50;
    w->input = trigger(false, true);
    step_player(*w, 17);
    EXPECT_EQ(emitters_of(*w, 4), Points{muzzle});
    EXPECT_EQ(emitters_of(*w, kMuzzleFlashKind), Points{muzzle});

    // Without a muzzle event of its own a weapon flashes nothing, held or pressed.
    auto plain = armed(3);
    plain->particle_kinds[kMuzzleFlashKind].drift[0] = 7.0f;
    plain->shot_ms = 200;
    plain->input = trigger(true, true);
    step_player(*plain, 17);
    plain->shot_ms = 200;
    step_player(*plain, 17);
    EXPECT_EQ(plain->shots_fired, 2u);
    EXPECT_TRUE(emitters_of(*plain, kMuzzleFlashKind).empty());
    EXPECT_EQ(plain->particle_kinds[kMuzzleFlashKind].drift[0], 7.0f);
}

TEST(PlayerFiring, EveryPressShotPushesThePlayerBack) {
    // From a speed well above the zero band, friction takes the same from both runs.
    for (std::int32_t weapon = 0; weapon <= 4; ++weapon) {
        double speed[2];
        double knockback = 0.0;
        for (const bool fire : {false, true}) {
            auto w = armed(weapon);
            w->forward_speed = 3.0;
            w->input = trigger(fire, false);
            step_player(*w, 17);
            speed[fire] = w->forward_speed;
            knockback = w->weapons[weapon].knockback;
        }
        EXPECT_NEAR(speed[1] - speed[0], -knockback / 10.0, 1e-6) << "weapon " << weapon;
    }
    // From rest: the push is a single tenth, and friction of the same sub-step follows it.
    auto w = armed(4);
    w->input = trigger(true, false);
    step_player(*w, 17);
    EXPECT_EQ(w->forward_speed,
              static_cast<double>(18.0f / -10.0f) + static_cast<double>(17.0f / 150.0f));
}

TEST(PlayerFiring, HeldShotsPushNothing) {
    auto w = armed(3);  // automatic, knockback 8
    w->shot_ms = 200;
    w->forward_speed = 3.0;
    w->input = trigger(false, true);
    step_player(*w, 17);
    EXPECT_EQ(w->shots_fired, 1u);
    EXPECT_DOUBLE_EQ(w->forward_speed, 3.0 - static_cast<double>(17.0f / 150.0f));
}

TEST(PlayerFiring, TheLaserFiresElsewhereAndOnlyItsStopIsQueuedHere) {
    auto w = armed(kLaserWeapon);
    w->input = trigger(true, true);
    step_player(*w, 17);
    EXPECT_EQ(w->shots_fired, 0u);
    EXPECT_TRUE(w->sound_queue.empty());
    w->input = trigger(false, false, true);
    step_player(*w, 17);
    EXPECT_EQ(test::queued(*w, true), std::vector<std::string>{"stop zbran6.wav"});
}

TEST(PlayerSounds, TheSoundSettingsGateAllButTheFootstepsAndTheStops) {
    // A jump, a press of weapon 1 and of the single-shot weapon 0, a landing, a fall
    // below the kill plane, a footstep and a release, with the sound setting at 100, 0
    // and 255. The single-shot weapon ignores the release.
    for (const std::int32_t mode : {100, 0, 255}) {
        const bool on = mode == 100;
        std::vector<std::string> heard;
        const auto listen = [&](World& w) {
            const auto names = test::queued(w, true);
            heard.insert(heard.end(), names.begin(), names.end());
        };
        auto w = armed(1);
        w->sound_mode = mode;
        w->input.jump = 1;
        step_player(*w, 17);
        listen(*w);
        auto shot = armed(1);
        shot->sound_mode = mode;
        shot->input = trigger(true, false);
        step_player(*shot, 17);
        EXPECT_EQ(shot->shots_fired, 1u);
        listen(*shot);
        auto single = armed(0);
        single->sound_mode = mode;
        single->input = trigger(true, false, true);
        step_player(*single, 17);
        listen(*single);
        auto landing = test::player_world(test::room_map(), 0, 2.5, 0);
        landing->sound_mode = mode;
        landing->prev_position[1] += 10.0;
        player_landing_sound(*landing);
        listen(*landing);
        auto falling = test::player_world(test::room_map(), 0, 0, 0);
        falling->sound_mode = mode;
        falling->position[1] = -4000.0;
        step_player(*falling, 17);
        EXPECT_EQ(falling->health, 0);
        listen(*falling);
        auto walking = armed(0);
        walking->sound_mode = mode;
        walking->time_ms = 400;
        walking->prev_time_ms = 399;
        walking->input.forward = 1.0f;
        walking->input.released = 1;
        walking->weapon = 1;
        step_player(*walking, 17);
        listen(*walking);
        ASSERT_EQ(heard.size(), on ? 7u : 2u) << mode;
        if (on) {
            const std::vector<std::string> gated = {"jump.wav", "zbran2.wav", "zbran1.wav",
                                                    "fall.wav", "smrt.wav"};
            EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 5), gated);
        }
        // The release of the firing step comes before the footstep.
        EXPECT_EQ(heard[heard.size() - 2], "stop zbran2.wav") << mode;
        EXPECT_EQ(heard.back().substr(0, 4), "step") << mode;
    }
}

// The footstep that the generator's next draws choose.// The footstep that the generator's next
// draws choose.
std::string expected_step(std::uint32_t state) {
    state = next_random_state(state);
    if (static_cast<int>(random_value(state) * 3 / 32767.0) == 0) return "step1.wav";
    state = next_random_state(state);
    return static_cast<int>(random_value(state) * 2 / 32767.0) != 0 ? "step3.wav" : "step2.wav";
}

TEST(PlayerFootsteps, OnePerSubStepOfAFrameThatCrossesA400MsMark) {
    struct Case {
        const char* name;
        std::uint32_t time_ms;
        std::int32_t frame_ms;
        float forward, side;
        int steps;
    };
    const Case cases[] = {
        {"17 ms across the mark", 390, 17, 1.0f, 0.0f, 1},
        {"34 ms across the mark", 380, 34, 1.0f, 0.0f, 2},
        {"strafing across the mark", 390, 17, 0.0f, -1.0f, 1},
        {"short of the mark", 300, 17, 1.0f, 0.0f, 0},
        {"no input", 390, 17, 0.0f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        for (const std::uint32_t seed : {1u, 77u, 123456u, 987654321u}) {
            auto w = armed(0);
            w->time_ms = c.time_ms;
            w->rng_state = seed;
            AdvanceInput in;
            in.forward = c.forward;
            in.side = c.side;
            test::frame(*w, c.frame_ms, in);
            const auto names = test::queued(*w);
            ASSERT_EQ(static_cast<int>(names.size()), c.steps) << c.name;
            std::uint32_t state = seed;
            for (const auto& name : names) {
                EXPECT_EQ(name, expected_step(state)) << c.name << ", seed " << seed;
                const std::uint32_t first = next_random_state(state);
                state = static_cast<int>(random_value(first) * 3 / 32767.0) == 0
                            ? first
                            : next_random_state(first);
            }
            EXPECT_EQ(w->rng_state, state) << c.name;
        }
    }
}

TEST(PlayerFootsteps, NoneInTheAir) {
    auto w = test::player_world(test::room_map(), 0, 200, 0);
    w->time_ms = 390;
    AdvanceInput in;
    in.forward = 1.0f;
    test::frame(*w, 17, in);
    EXPECT_TRUE(w->sound_queue.empty());
}

}  // namespace
}  // namespace drov
