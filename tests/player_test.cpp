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
    }
}

TEST(PlayerSpeed, SpeedsDecayToRestWithoutInput) {
    auto w = test::player_world(test::room_map(), 0, 0, -800);
    for (int k = 0; k < 20; ++k) test::frame(*w, 17, walk(1.0f, 1.0f));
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

// A room whose +x side is a leaning plane: solid where n.p + c < 0, with n = (-a, b, 0)
// through (200, 0, 0).
StageMap room_with_slope(float a, float b) {
    const Plane slope{-a, b, 0.0f, 200.0f * a};
    return test::build_map(Tree::cell({test::above_y(0), test::below_y(500), test::above_x(-1000),
                                       test::above_z(-1000), test::below_z(1000), slope}));
}

TEST(PlayerWalls, APushAgainstASteepPlaneClearsTheMoveCount) {
    struct Case {
        const char* name;
        StageMap map;
        double x;
        bool cleared;
    };
    const Case cases[] = {
        {"a plane of 0.28 up", room_with_slope(0.96f, 0.28f), 170, true},
        {"a wall", test::wall_map(), -40, true},
        {"open floor", test::room_map(), 0, false},
    };
    for (const auto& c : cases) {
        auto w = test::player_world(c.map, c.x, 0, 0);
        w->direction[0] = 1.0f;
        w->direction[2] = 0.0f;
        w->forward_speed = 1.0;
        w->move_ms = 5000;
        w->input.forward = 1.0f;
        step_player(*w, 17);
        EXPECT_EQ(w->move_ms, c.cleared ? 0u : 5017u) << c.name;
    }
}

// A room with a thin pole, 2 x 2 units, standing at the origin.
StageMap room_with_pole() {
    const auto part = [](std::vector<Plane> planes) {
        planes.insert(planes.begin(),
                      {test::above_y(0), test::below_y(500), test::above_x(-1000),
                       test::below_x(1000), test::above_z(-1000), test::below_z(1000)});
        return Tree::cell(planes);
    };
    return test::build_map(Tree::split(
        test::below_x(-1), part({}),
        Tree::split(test::above_x(1), part({}),
                    Tree::split(test::below_z(-1), part({}),
                                Tree::split(test::above_z(1), part({}), Tree::solid())))));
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
