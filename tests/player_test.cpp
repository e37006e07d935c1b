// The player controller: speed, jump and fall figures on open ground, then step-up,
// sliding, push-out, landing and the fall-back on small hand-built maps.
#include "player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "angles.h"
#include "frame_step.h"
#include "player_internal.h"
#include "support/map_builder.h"
#include "support/player_world.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

using test::Plane;
using test::Tree;

constexpr float kHalfPi = 1.5707963267948966f;

AdvanceInput walk(float forward, float side = 0.0f) {
    AdvanceInput in;
    in.forward = forward;
    in.side = side;
    return in;
}

int count_of(const std::vector<std::string>& names, const std::string& name) {
    int n = 0;
    for (const auto& s : names) n += s == name;
    return n;
}

// An open box of a room whose floor lies at `floor`.
StageMap tall_room(float floor) {
    return test::build_map(Tree::box(-1000, floor, -1000, 1000, 500, 1000));
}

// The room with its floor raised to `height` for x >= 0.
StageMap step_of(float height) {
    const Tree high = Tree::cell({test::above_y(height), test::below_y(500), test::below_x(1000),
                                  test::above_z(-1000), test::below_z(1000)});
    const Tree low = Tree::cell({test::above_y(0), test::below_y(500), test::above_x(-1000),
                                 test::above_z(-1000), test::below_z(1000)});
    return test::build_map(Tree::split(test::above_x(0), high, low));
}

// The room with its +x side cut off by `side`: solid where n.p + c < 0.
StageMap room_with_plane(const Plane& side) {
    return test::build_map(Tree::cell({test::above_y(0), test::below_y(500), test::above_x(-1000),
                                       test::above_z(-1000), test::below_z(1000), side}));
}

// A room whose +x side is a leaning plane: solid where n.p + c < 0, with n = (-a, b, 0)
// through (200, 0, 0).
StageMap room_with_slope(float a, float b) { return room_with_plane({-a, b, 0.0f, 200.0f * a}); }

// The room with a solid block inside: behind all of `sides` (each with its open side
// out of the block).
StageMap room_with_block(const std::vector<Plane>& sides) {
    const Tree part = Tree::cell({test::above_y(0), test::below_y(500), test::above_x(-1000),
                                  test::below_x(1000), test::above_z(-1000), test::below_z(1000)});
    Tree inner = Tree::solid();
    for (auto it = sides.rbegin(); it != sides.rend(); ++it) inner = Tree::split(*it, part, inner);
    return test::build_map(inner);
}

// --- Speeds on open ground -------------------------------------------------------

struct ForwardCase {
    const char* name;
    float input;
    bool run;
    double cap;  // the bound the speed is held to before friction
};

TEST(PlayerSpeed, ForwardSpeedSettlesAtItsCapLessOneFrictionStep) {
    const double run_cap = static_cast<double>(1.2f);
    const ForwardCase cases[] = {
        {"full forward", 1.0f, false, 1.0},
        {"half forward", 0.5f, false, 0.5},
        {"half forward with the run upgrade", 0.5f, true, run_cap},
        {"full forward with the run upgrade", 1.0f, true, run_cap},
        {"full backward", -1.0f, false, -1.0},
        {"half backward with the run upgrade", -0.5f, true, -run_cap},
    };
    const double friction = static_cast<double>(17.0f / 150.0f);
    for (const auto& c : cases) {
        auto w = test::player_world(test::room_map(), 0, 0, c.input > 0 ? -800 : 800);
        w->upgrades[static_cast<int>(UpgradeBit::run)] = c.run ? 1 : 0;
        test::frame(*w, 17, walk(c.input));
        const double first = static_cast<double>(17.0f * std::fabs(c.input) / 50.0f) - friction;
        EXPECT_DOUBLE_EQ(w->forward_speed, c.input > 0 ? first : -first) << c.name;
        for (int k = 0; k < 40; ++k) test::frame(*w, 17, walk(c.input));
        const double settled = c.cap > 0 ? c.cap - friction : c.cap + friction;
        EXPECT_EQ(w->forward_speed, settled) << c.name;
        // A sub-step moves with the speed its predecessor left.
        const double z = w->position[2];
        test::frame(*w, 17, walk(c.input));
        EXPECT_NEAR(w->position[2] - z, 17.0 * settled, 1e-9) << c.name;
        EXPECT_EQ(w->position[0], 0.0) << c.name;
    }
}

TEST(PlayerSpeed, StrafeStartsAtAHundredthAndMovesWithTwiceItsSpeed) {
    const double friction = static_cast<double>(17.0f / 300.0f);
    for (const float side : {1.0f, -1.0f, 0.5f}) {
        auto w = test::player_world(test::room_map(), 0, 0, 0);
        test::frame(*w, 17, walk(0.0f, side));
        const double a = std::fabs(side);
        const double first = 0.01 + static_cast<double>(17.0f * static_cast<float>(a) / 100.0f);
        EXPECT_DOUBLE_EQ(w->side_speed, side > 0 ? first - friction : -(first - friction)) << side;
        for (int k = 0; k < 40; ++k) test::frame(*w, 17, walk(0.0f, side));
        const double cap = static_cast<double>(0.35f * static_cast<float>(a)) - friction;
        EXPECT_EQ(w->side_speed, side > 0 ? cap : -cap) << side;
        // Looking along +z, a positive side input moves along +x, at twice the speed.
        const double x = w->position[0];
        test::frame(*w, 17, walk(0.0f, side));
        EXPECT_NEAR(w->position[0] - x, 34.0 * w->side_speed, 1e-9) << side;
        EXPECT_EQ(w->position[2], 0.0) << side;
        // Looking along +x, it moves along -z.
        w->yaw = kHalfPi;
        w->direction[0] = 1.0f;
        w->direction[2] = 0.0f;
        const double z = w->position[2];
        test::frame(*w, 17, walk(0.0f, side));
        EXPECT_NEAR(w->position[2] - z, -34.0 * w->side_speed, 1e-9) << side;
    }
}

TEST(PlayerSpeed, FrictionTakesItsStepAndStopsInsideTheZeroBand) {
    const double forward_step = static_cast<double>(17.0f / 150.0f);  // about 0.113
    const double side_step = static_cast<double>(17.0f / 300.0f);     // about 0.057
    struct Case {
        double before, after;
    };
    const Case forward[] = {{0.005, 0.0},
                            {0.01, 0.0},
                            {0.12, 0.0},
                            {-0.12, 0.0},
                            {0.5, 0.5 - forward_step},
                            {-0.5, -0.5 + forward_step}};
    const Case side[] = {
        {0.06, 0.0}, {-0.06, 0.0}, {0.2, 0.2 - side_step}, {-0.2, -0.2 + side_step}};
    for (const auto& c : forward) {
        auto w = test::player_world(test::room_map(), 0, 0, 0);
        w->forward_speed = c.before;
        step_player(*w, 17);
        EXPECT_EQ(w->forward_speed, c.after) << c.before;
    }
    for (const auto& c : side) {
        auto w = test::player_world(test::room_map(), 0, 0, 0);
        w->side_speed = c.before;
        step_player(*w, 17);
        EXPECT_EQ(w->side_speed, c.after) << c.before;
    }
}

TEST(PlayerSpeed, SpeedsDecayToRestWithoutInput) {
    auto w = test::player_world(test::room_map(), 0, 0, -800);
    // The reserved time is cleared by forward input only.
    w->reserved_time = 2.5;
    test::frame(*w, 17, walk(0.0f, 1.0f));
    EXPECT_EQ(w->reserved_time, 2.5);
    for (int k = 0; k < 20; ++k) test::frame(*w, 17, walk(1.0f, 1.0f));
    EXPECT_EQ(w->reserved_time, 0.0);
    int frames = 0;
    while ((w->forward_speed != 0.0 || w->side_speed != 0.0) && frames < 100) {
        test::frame(*w, 17, walk(0.0f));
        ++frames;
    }
    EXPECT_EQ(w->forward_speed, 0.0);
    EXPECT_EQ(w->side_speed, 0.0);
    EXPECT_EQ(frames, 8);  // 0.89 falls by 17/150 a sub-step, the strafe by 17/300
    const WorldState resting = test::capture(*w);
    test::frame(*w, 17, walk(0.0f));
    EXPECT_EQ(w->position[0], resting.position[0]);
    EXPECT_EQ(w->position[1], resting.position[1]);
    EXPECT_EQ(w->position[2], resting.position[2]);
    EXPECT_EQ(w->vertical_speed, 0.0);
}

TEST(PlayerSpeed, HapticSimplificationScalesTheTimeButNotTheCount) {
    for (const bool haptic : {false, true}) {
        auto w = test::player_world(test::room_map(), 0, 0, -800);
        w->haptic_simplification = haptic ? 1 : 0;
        w->move_ms = 0;
        test::frame(*w, 17, walk(1.0f));
        const float dt = haptic ? 17.0f * 0.8f : 17.0f;
        EXPECT_DOUBLE_EQ(w->forward_speed,
                         static_cast<double>(dt / 50.0f) - static_cast<double>(dt / 150.0f));
        // The frame step and the forward input each count the whole 17 ms.
        EXPECT_EQ(w->move_ms, 34u);
    }
}

TEST(PlayerSpeed, PitchIsHeldWithinLimits) {
    auto w = test::player_world(test::room_map(), 0, 0, 0);
    test::frame(*w, 17, walk(0.0f), 0.0f, 3.0f);
    EXPECT_EQ(w->pitch, 1.1);
    test::frame(*w, 17, walk(0.0f), 0.0f, -5.0f);
    EXPECT_EQ(w->pitch, -1.1);
}

// --- Jump, fall and the kill plane ---------------------------------------------

TEST(PlayerJump, AJumpFromTheGroundAndNoSecondOneInTheAir) {
    auto w = test::player_world(test::room_map(), 0, 0, 0);
    test::frame(*w, 17, walk(0.0f));  // standing
    const double eye = w->position[1];
    AdvanceInput jump;
    jump.jump = 1;
    test::frame(*w, 17, jump);
    EXPECT_EQ(w->vertical_speed, 0.7);
    EXPECT_EQ(w->position[1], eye + 3.0);
    EXPECT_EQ(test::queued(*w), std::vector<std::string>{"jump.wav"});
    test::frame(*w, 17, jump);
    EXPECT_DOUBLE_EQ(w->vertical_speed, 0.7 - static_cast<double>(17.0f / 500.0f));

    // Held on, the input jumps again only in the sub-step that lands.
    std::vector<int> jumps;
    for (int k = 0; k < 100; ++k) {
        w->sound_queue.clear();
        test::frame(*w, 17, jump);
        if (count_of(test::queued(*w), "jump.wav") != 0) jumps.push_back(k);
        EXPECT_GE(w->position[1], eye) << k;
    }
    ASSERT_GE(jumps.size(), 2u);
    for (std::size_t i = 1; i < jumps.size(); ++i) EXPECT_EQ(jumps[i] - jumps[i - 1], 41);
}

TEST(PlayerJump, TheJumpAsksOnlyTheVerticalSpeed) {
    // In the air a speed that gravity has just brought within 0.001 of zero jumps too.
    const double g = static_cast<double>(17.0f / 500.0f);
    struct Case {
        const char* name;
        double vertical_speed;  // as the gravity step leaves it
        bool jumps;
    };
    for (const Case c :
         {Case{"at the top of a rise", 0.0005, true}, Case{"falling slowly", -0.0009, true},
          Case{"still rising", 0.002, false}}) {
        auto w = test::player_world(test::room_map(), 0, 200, 0);
        w->vertical_speed = c.vertical_speed + g;
        w->input.jump = 1;
        step_player(*w, 17);
        EXPECT_EQ(w->vertical_speed == 0.7, c.jumps) << c.name;
        EXPECT_EQ(count_of(test::queued(*w), "jump.wav"), c.jumps ? 1 : 0) << c.name;
    }
}

TEST(PlayerJump, UnderALowCeilingTheJumpIsUndoneInItsSubStep) {
    // The head 1 below the ceiling: the jump's 3 units put it into the ceiling, and the
    // collision resolution of the same sub-step takes the eye back to the frame's start.
    auto w =
        test::player_world(test::build_map(Tree::box(-1000, 0, -1000, 1000, 106, 1000)), 0, 0, 0);
    AdvanceInput jump;
    jump.jump = 1;
    test::frame(*w, 17, jump);
    EXPECT_EQ(w->position[1], 90.0);
    EXPECT_EQ(w->vertical_speed, 0.7);
    EXPECT_EQ(test::queued(*w), std::vector<std::string>{"jump.wav"});
}

TEST(PlayerFall, FallSpeedGrowsToItsLimitAndTheKillPlaneKills) {
    for (const bool invincible : {false, true}) {
        auto w = test::player_world(tall_room(-4000), 0, 300, 0);
        w->invincible = invincible ? 1 : 0;
        test::frame(*w, 17, walk(0.0f));
        const double g = static_cast<double>(17.0f / 500.0f);
        EXPECT_EQ(w->vertical_speed, -g);
        test::frame(*w, 17, walk(0.0f));
        EXPECT_EQ(w->vertical_speed, -g - g);
        int deaths = 0;
        for (int k = 0; k < 400 && w->health != 0 && w->position[1] > -3700.0; ++k) {
            test::frame(*w, 17, walk(0.0f));
            deaths += count_of(test::queued(*w), "smrt.wav");
            w->sound_queue.clear();
            if (k > 50) {
                EXPECT_EQ(w->vertical_speed, -1.5);
            }
        }
        EXPECT_LT(w->position[1], -3584.0);
        if (invincible) {
            EXPECT_EQ(w->health, 100);
            EXPECT_EQ(deaths, 0);
        } else {
            EXPECT_EQ(w->health, 0);
            EXPECT_EQ(deaths, 1);
            EXPECT_GT(w->position[1], -3584.0 - 1.5 * 17.0);
        }
    }
}

TEST(PlayerFall, TheLandingSoundNeedsGroundNowAndNoneAtTheFramesStart) {
    // A post 2 x 2 units with its top at 100 stands under the foot centre; the corners
    // reach 3 below the feet, the centre not at all.
    const StageMap post = room_with_block({test::below_x(-1), test::above_x(1), test::below_z(-1),
                                           test::above_z(1), test::above_y(100)});
    struct Case {
        const char* name;
        const StageMap& map;
        double before, now;  // feet
        bool sound;
    };
    const StageMap room = test::room_map();
    const Case cases[] = {
        {"down onto the floor", room, 20, 2.5, true},
        {"down while standing", room, 2.8, 2.5, false},
        {"still in the air", room, 20, 10, false},
        {"down onto the post", post, 120, 99.5, true},
        {"just above the post", post, 120, 101, false},
    };
    for (const auto& c : cases) {
        auto w = test::player_world(c.map, 0, c.now, 0);
        w->prev_position[1] = c.before + w->eye_height;
        player_landing_sound(*w);
        EXPECT_EQ(test::queued(*w),
                  c.sound ? std::vector<std::string>{"fall.wav"} : std::vector<std::string>{})
            << c.name;
    }
}

TEST(PlayerFall, ALandingInALaterFrameSoundsOnceAndRestsTwoUnitsUp) {
    auto w = test::player_world(test::room_map(), 0, 200, 0);
    int landings = 0;
    int landing_frame = -1;
    for (int k = 0; k < 60; ++k) {
        test::frame(*w, 17, walk(0.0f));
        if (count_of(test::queued(*w), "fall.wav") != 0) {
            ++landings;
            landing_frame = k;
        }
        w->sound_queue.clear();
    }
    EXPECT_EQ(landings, 1);
    EXPECT_GT(landing_frame, 5);
    EXPECT_EQ(w->vertical_speed, 0.0);
    EXPECT_GE(test::feet_of(*w), 2.0);
    EXPECT_LT(test::feet_of(*w), 3.0);
}

TEST(PlayerFall, OffALedgeTheFallIsHeldAtTheFramesStartAndLandsInOneFrame) {
    // Every probe segment starts at the frame's start: walking off the raised half in
    // one long frame, the feet are held at the ledge's height until the next frame.
    for (const std::int32_t ms : {250, 17}) {
        auto w = test::player_world(step_of(24), 20, 24, 0);
        w->yaw = -kHalfPi;
        w->direction[0] = -1.0f;
        w->direction[2] = 0.0f;
        test::frame(*w, ms, walk(1.0f));
        if (ms == 250) {
            EXPECT_LT(w->position[0], -100.0);
            EXPECT_GE(test::feet_of(*w), 24.0);
        }
        // Per frame, the landing sounds; every later sub-step of the landing frame meets
        // the test against the frame's start again.
        std::vector<int> landings{count_of(test::queued(*w), "fall.wav")};
        w->sound_queue.clear();
        for (int elapsed = ms; elapsed < 750; elapsed += ms) {
            test::frame(*w, ms, walk(1.0f));
            landings.push_back(count_of(test::queued(*w), "fall.wav"));
            w->sound_queue.clear();
        }
        EXPECT_LT(test::feet_of(*w), 3.0) << ms;  // down on the low floor
        int frames_with_landing = 0;
        for (const int n : landings) {
            if (n == 0) continue;
            ++frames_with_landing;
            EXPECT_EQ(n > 1, ms == 250) << n;
        }
        EXPECT_EQ(frames_with_landing, 1) << ms;
    }
}

// --- Step-up, walls and push-out ---------------------------------------------

TEST(PlayerStepUp, ClimbsAStepBelowTheKneeAndNotAHigherOne) {
    for (const float height : {24.0f, 32.0f}) {
        auto w = test::player_world(step_of(height), -200, 0, 0);
        w->yaw = kHalfPi;
        w->direction[0] = 1.0f;
        w->direction[2] = 0.0f;
        for (int k = 0; k < 40; ++k) test::frame(*w, 17, walk(1.0f));
        if (height == 24.0f) {
            EXPECT_GT(w->position[0], 100.0);
            EXPECT_GE(test::feet_of(*w), 24.0);
            EXPECT_LT(test::feet_of(*w), 27.0);
        } else {
            EXPECT_LT(w->position[0], -15.0 + 1.0);
            EXPECT_GT(w->position[0], -40.0);
            EXPECT_LT(test::feet_of(*w), 3.0);
        }
    }
}

TEST(PlayerStepUp, TheLookAheadMovesTheKneePointsAsTheyStand) {
    // The eye a hair above 113 + 2^-18, a single's midpoint, moving at +x: the rear knee
    // point moved 15 ahead, (x - 15) + 15, rounds to the single above 113, while
    // (x + 15) - 15 would round to 113 itself. A sliver of solid exactly at x = 113, at
    // knee height, lies on the second point only; the step 10 high at x >= 125 under
    // the front corners is climbed.
    const double x = 0x1.c400010000001p+6;
    const float at = 113.0f;
    const Tree low_part = Tree::cell({test::above_y(0), test::below_y(500), test::above_x(-1000),
                                      test::above_z(-1000), test::below_z(1000)});
    const Tree sliver = Tree::split(
        test::below_x(std::nextafter(at, 0.0f)), low_part,
        Tree::split(test::above_x(std::nextafter(at, 200.0f)), low_part,
                    Tree::split(test::below_y(28), low_part,
                                Tree::split(test::above_y(30), low_part, Tree::solid()))));
    const Tree high_part = Tree::cell({test::above_y(10), test::below_y(500), test::below_x(1000),
                                       test::above_z(-1000), test::below_z(1000)});
    auto w = test::player_world(test::build_map(Tree::split(test::below_x(125), sliver, high_part)),
                                x, 0, 0);
    w->prev_position[0] = x - 1.0;
    step_up_player(*w);
    ASSERT_EQ(w->move_direction[0], 1.0f);
    EXPECT_EQ(test::feet_of(*w), 10.0);
}

TEST(PlayerStepUp, TheFrameStartFollowsEachLift) {
    auto w = test::player_world(step_of(24), -20, 0, 0);
    w->direction[0] = 1.0f;
    w->direction[2] = 0.0f;
    w->forward_speed = 1.0;
    step_player(*w, 17);  // one frame's first sub-step, 17 units forward onto the step
    EXPECT_EQ(test::feet_of(*w), 24.0);
    EXPECT_EQ(w->prev_position[1], w->position[1]);
    EXPECT_EQ(w->vertical_speed, 0.0);
    EXPECT_FLOAT_EQ(w->move_direction[0], 1.0f);
}

TEST(PlayerStepUp, AStillFrameClearsTheMoveDirection) {
    auto w = test::player_world(test::room_map(), 0, 0, 0);
    w->move_direction[0] = 1.0f;
    test::frame(*w, 17, walk(0.0f));
    EXPECT_EQ(w->move_direction[0], 0.0f);
    EXPECT_EQ(w->move_direction[1], 0.0f);
    EXPECT_EQ(w->move_direction[2], 0.0f);
}

TEST(PlayerStepUp, TheMoveDirectionIsTheUnitMoveSinceTheFramesStart) {
    // The root of the squared length is taken in single precision.
    struct Case {
        double v[3];
        float direction[3];
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0.007, 0, 0.007}, {0, 0, 0}},  // within 0.01 of the frame's start
        {{0.05, 0, 0}, {1, 0, 0}},
        {{0.5, 0, 2}, {0x1.f0b686p-3f, 0, 0x1.f0b686p-1f}},
    };
    for (const auto& c : cases) {
        auto w = test::player_world(test::room_map(), 0, 0, 0);
        for (int k = 0; k < 3; ++k) w->position[k] += c.v[k];
        step_up_player(*w);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(w->move_direction[k], c.direction[k]) << c.v[0];
    }
}

TEST(PlayerWalls, WalkingAtAWallSlidesAlongIt) {
    // The wall stands across -16 < x < 16; the player walks at 45 degrees into it.
    auto w = test::player_world(test::wall_map(), -200, 0, -400);
    w->yaw = kHalfPi / 2;
    w->direction[0] = std::sin(kHalfPi / 2);
    w->direction[2] = std::cos(kHalfPi / 2);
    for (int k = 0; k < 60; ++k) test::frame(*w, 17, walk(1.0f));
    EXPECT_LE(w->position[0], -31.0);
    EXPECT_GT(w->position[0], -40.0);
    EXPECT_GT(w->position[2], 0.0);  // 400 units along the wall and more
}

TEST(PlayerWalls, APushAgainstASteepPlaneClearsTheMoveCount) {
    // Walking at +x from the floor, or falling from just above a slope (whose surface
    // lies between about 163 and 189 up under the box of the first, 114 and 133 under
    // the second).
    struct Case {
        const char* name;
        StageMap map;
        double x, feet;
        bool walk;
        bool cleared;
    };
    const Case cases[] = {
        {"a plane of 0.28 up", room_with_slope(0.96f, 0.28f), 170, 0, true, true},
        {"a wall", test::wall_map(), -40, 0, true, true},
        {"open floor", test::room_map(), 0, 0, true, false},
        {"a fall onto a plane of 0.75 up", room_with_slope(0.66f, 0.75f), 400, 195, false, true},
        {"a fall onto a plane of 0.85 up", room_with_slope(0.527f, 0.85f), 400, 140, false, false},
    };
    for (const auto& c : cases) {
        auto w = test::player_world(c.map, c.x, c.feet, 0);
        w->direction[0] = 1.0f;
        w->direction[2] = 0.0f;
        w->forward_speed = c.walk ? 1.0 : 0.0;
        w->vertical_speed = c.walk ? 0.0 : -1.5;
        w->move_ms = 5000;
        w->input.forward = c.walk ? 1.0f : 0.0f;
        step_player(*w, 17);
        EXPECT_EQ(w->move_ms, c.cleared ? 0u : (c.walk ? 5017u : 5000u)) << c.name;
    }
}

TEST(PlayerWalls, APushOutMovesThePointPastTheBlockingPlane) {
    // Each case: the frame's start and the eye now, one probe point's offset, the mode,
    // and where one push leaves the eye (the second test then finds the segment clear).
    const float a = 0.66f;
    const float b = 0.75f;  // a steep slope, n = (-a, b, 0), through x = 200 on the floor
    const double into_slope = (-a * 220.0 + b * 10.0) + static_cast<double>(200.0f * a);
    // A slanting wall, n = (-c, 0, -s), through (200, 0, 0).
    const float c = 0.6f;
    const float s = 0.79f;
    const Plane slant{-c, 0.0f, -s, 200.0f * c};
    const float h = std::sqrt(c * c + s * s);
    const double into_slant = (-c * 215.0 + -s * 0.0) + static_cast<double>(200.0f * c);
    struct Case {
        const char* name;
        StageMap map;
        double q[3], p[3], o[3];
        bool vertical;
        double expect[3];
        bool cleared;
    };
    const Case cases[] = {
        // Through the floor: 1 % beyond it, and 2 up for a floor.
        {"a landing",
         test::room_map(),
         {0, 100, 0},
         {0, 86, 0},
         {0, -90, 0},
         true,
         {0, 86.0 - 1.01 * -4.0 + 2.0, 0},
         false},
        // Into a wall: 2 % beyond it, along the floor only.
        {"a wall",
         test::room_map(),
         {980, 50, 0},
         {990, 50, 0},
         {15, 0, 0},
         false,
         {990.0 - 1.02 * -5.0 * -1.0, 50, 0},
         true},
        // The horizontal part of the normal, made unit in singles.
        {"a slanting wall",
         room_with_plane(slant),
         {150, 50, 0},
         {200, 50, 0},
         {15, 0, 0},
         false,
         {200.0 - 1.02 * into_slant * static_cast<double>(-c / h), 50,
          0.0 - 1.02 * into_slant * static_cast<double>(-s / h)},
         true},
        // The full normal: no lift for a plane that is not a floor.
        {"a steep slope, along its normal",
         room_with_slope(a, b),
         {175, 50, 0},
         {205, 40, 0},
         {15, -30, 0},
         true,
         {205.0 - 1.01 * into_slope * static_cast<double>(-a), 40.0 - 1.01 * into_slope * b, 0},
         true},
        // A point that stays in solid leaves the plane all zero: nothing moves; the pushes
        // along the normal keep trying and clear the count, those along the floor give up.
        {"solid in place, along the floor",
         test::room_map(),
         {990, 50, 0},
         {990, 50, 0},
         {15, 0, 0},
         false,
         {990, 50, 0},
         false},
        {"solid in place, along the normal",
         test::room_map(),
         {990, 50, 0},
         {990, 50, 0},
         {15, 0, 0},
         true,
         {990, 50, 0},
         true},
    };
    for (const auto& k : cases) {
        auto w = test::player_world(k.map, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            w->prev_position[i] = k.q[i];
            w->position[i] = k.p[i];
        }
        w->move_ms = 5000;
        push_out_probe(*w, k.o[0], k.o[1], k.o[2], k.vertical);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(w->position[i], k.expect[i]) << k.name << " " << i;
        EXPECT_EQ(w->move_ms, k.cleared ? 0u : 5000u) << k.name;
    }
}

// A room with a thin pole, 2 x 2 units, standing at the origin.
StageMap room_with_pole() {
    return room_with_block(
        {test::below_x(-1), test::above_x(1), test::below_z(-1), test::above_z(1)});
}

// A thin bar across the room along z, 2 by 2 units, its middle at x and `height`.
StageMap room_with_bar(float x, float height) {
    return room_with_block({test::below_x(x - 1.0f), test::above_x(x + 1.0f),
                            test::below_y(height - 1.0f), test::above_y(height + 1.0f)});
}

TEST(PlayerCollision, TheFullTestSeesWhatSlipsBetweenTheProbes) {
    // One sub-step of 20 units at +x that brings a thin obstacle inside the box between
    // the probe points: only the full test sees it, and the player goes back to the
    // frame's start in x and z.
    struct Case {
        const char* name;
        StageMap map;
        double z;
        bool back;
    };
    const Case cases[] = {
        {"nothing in the way", test::room_map(), 7, false},
        // 7 and 7 from the pole: on a diagonal of the head cube's top and bottom faces.
        {"a pole on one diagonal", room_with_pole(), -7, true},
        {"a pole on the other diagonal", room_with_pole(), 7, true},
        // Under the eye, through the side points at three quarters, half and a quarter of
        // the eye height down.
        {"a bar low across the box", room_with_bar(-7, 22.5f), 7, true},
        {"a bar across the middle", room_with_bar(-7, 45.0f), 7, true},
        {"a bar high across the box", room_with_bar(-7, 67.5f), 7, true},
    };
    for (const auto& c : cases) {
        auto w = test::player_world(c.map, -27, 0, c.z);
        w->direction[0] = 1.0f;
        w->direction[2] = 0.0f;
        w->forward_speed = 20.0 / 17.0;
        step_player(*w, 17);
        EXPECT_DOUBLE_EQ(w->position[0], c.back ? -27.0 : -7.0) << c.name;
        EXPECT_EQ(w->position[2], c.z) << c.name;
        EXPECT_EQ(test::feet_of(*w), 0.0) << c.name;
    }
}

TEST(PlayerCollision, AnUnclearPlaceFallsBackToTheFramesStart) {
    // The pole slips between the probe points into the box; only the full test at the
    // end sees it, through the head cube's diagonals, and the player goes back to the
    // frame's start in x and z, losing the first sub-step's move as well.
    auto w = test::player_world(room_with_pole(), -39, 0, -7);
    w->direction[0] = 1.0f;
    w->direction[2] = 0.0f;
    w->forward_speed = 16.0 / 17.0;
    step_player(*w, 17);
    EXPECT_DOUBLE_EQ(w->position[0], -23.0);  // the first sub-step was clear
    w->forward_speed = 16.0 / 17.0;
    step_player(*w, 17);  // same frame: the pole would now stand inside the box
    EXPECT_EQ(w->position[0], -39.0);
    EXPECT_EQ(w->position[2], -7.0);
    EXPECT_EQ(test::feet_of(*w), 0.0);
}

TEST(PlayerCollision, AFrameStartingInSolidSkipsTheCollisionResolution) {
    // Inside the wall the frame's start is solid: the move is kept as it came.
    auto w = test::player_world(test::wall_map(), 0, 0, 0);
    w->direction[0] = 1.0f;
    w->direction[2] = 0.0f;
    w->forward_speed = 1.0;
    step_player(*w, 17);
    EXPECT_DOUBLE_EQ(w->position[0], 17.0);
}

TEST(PlayerCollision, OnTheBonusLevelASubStepThatEndsInSolidIsUndone) {
    // The frame started inside the wall, so nothing stops the sub-step's move into it
    // from the free place where the sub-step began; on level 9 the unstick of the same
    // sub-step takes the player back there.
    for (const std::int32_t level : {1, 9}) {
        auto w = test::player_world(test::wall_map(), -40, 0, 0);
        w->level = level;
        w->prev_position[0] = 0.0;
        w->direction[0] = 1.0f;
        w->direction[2] = 0.0f;
        w->forward_speed = 1.0;
        step_player(*w, 17);
        EXPECT_DOUBLE_EQ(w->position[0], level == 9 ? -40.0 : -23.0) << level;
    }
}

// On a later stage the start-point box keeps the player out, but one who stands in it
// (after a restart) walks out.
TEST(PlayerStartBox, KeepsThePlayerOutButDoesNotHoldOneInside) {
    for (const bool inside : {true, false}) {
        auto w = test::player_world(test::room_map(), inside ? 0.0 : 600.0, 0, -200);
        w->level = 2;
        w->stage = 2;
        w->map.start_point[0] = 0;
        w->map.start_point[1] = 1;
        w->map.start_point[2] = -200;
        w->yaw = inside ? kHalfPi : -kHalfPi;  // out toward +x, or in toward -x
        w->direction[0] = inside ? 1.0f : -1.0f;
        w->direction[2] = 0.0f;
        for (int k = 0; k < 60; ++k) test::frame(*w, 16, walk(1.0f));
        if (inside) {
            EXPECT_GT(w->position[0], 600.0);
        } else {
            EXPECT_GE(w->position[0], 300.0 + 15.0 - 0.5);
            EXPECT_LT(w->position[0], 340.0);
        }
    }
}

}  // namespace
}  // namespace drov
