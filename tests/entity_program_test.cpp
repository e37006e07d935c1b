#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "angles.h"
#include "entities.h"
#include "level_flow.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

constexpr float kPiF = 3.14159265358979f;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// The whole-turn reductions the slow way, one turn at a time: the reference for the
// fast ones.
float stepwise_down(float x, double limit, bool or_equal) {
    while (or_equal ? static_cast<double>(x) >= limit : static_cast<double>(x) > limit) {
        x = static_cast<float>(static_cast<double>(x) - kTwoPi);
    }
    return x;
}

float stepwise_up(float x, double limit, bool or_equal) {
    while (or_equal ? static_cast<double>(x) <= limit : static_cast<double>(x) < limit) {
        x = static_cast<float>(static_cast<double>(x) + kTwoPi);
    }
    return x;
}

float stepwise_heading(float h) { return stepwise_down(stepwise_up(h, 0.0, false), kTwoPi, true); }

float stepwise_turn(float t) { return stepwise_up(stepwise_down(t, kPi, false), -kPi, false); }

int table_index(float theta) { return static_cast<int>(100.0f * theta); }

struct Point {
    std::int32_t x, y, z;
};

// One entity in slot 0 with the given waypoints, standing at waypoint `at`, running a
// one-step program whose step is `step`.
struct ProgramFixture {
    std::unique_ptr<World> world = test::make_world();

    Entity& entity() { return world->entities[0]; }

    void place(const std::vector<Point>& waypoints, std::uint8_t at) {
        world->entity_count = 1;
        Entity& e = entity();
        e = Entity{};
        for (std::size_t k = 0; k < waypoints.size(); ++k) {
            e.waypoint_x[k] = waypoints[k].x;
            e.waypoint_y[k] = waypoints[k].y;
            e.waypoint_z[k] = waypoints[k].z;
        }
        e.waypoint_count = static_cast<std::uint8_t>(waypoints.size());
        e.waypoint = at;
        e.prev_waypoint = at;
        e.at_waypoint = 1;
        e.remembered_waypoint = 100;
        e.stage = 1;
        e.from_x = e.to_x = waypoints[at].x;
        e.from_y = e.to_y = waypoints[at].y;
        e.from_z = e.to_z = waypoints[at].z;
        e.position[0] = static_cast<float>(waypoints[at].x);
        e.position[1] = static_cast<float>(waypoints[at].y);
        e.position[2] = static_cast<float>(waypoints[at].z);
    }

    // The entity's step 0 becomes the given step.
    void program(std::uint8_t waypoint, std::int32_t turn, std::uint16_t duration = 100,
                 std::uint16_t max_move = 0, std::uint8_t speed = 0) {
        BehaviourProgram p;
        p.step_count = 1;
        p.anim[0] = 100;
        p.waypoint[0] = waypoint;
        p.turn[0] = turn;
        p.duration_ms[0] = duration;
        p.max_move[0] = max_move;
        p.speed_factor[0] = speed;
        entity().program = p;
        entity().step = 0;
    }

    void player_at(double x, double z) {
        world->position[0] = x;
        world->position[2] = z;
    }

    void setup() { setup_entity_step(*world, 0); }
};

// Four corners of a square, walked in one direction.
const std::vector<Point> kSquare = {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}};

struct TargetCase {
    const char* name;
    std::uint8_t code;
    std::uint8_t at;  // current waypoint
    std::uint8_t at_waypoint;
    std::uint8_t prev;
    std::uint8_t remembered;
    double player_x, player_z;
    std::uint8_t expected;
};

TEST(EntityProgram, WaypointCodesPickTheTarget) {
    const TargetCase cases[] = {
        {"stay", 100, 2, 1, 1, 100, 0, 0, 2},
        {"next", 101, 1, 1, 0, 100, 0, 0, 2},
        {"next wraps to 0", 101, 3, 1, 2, 100, 0, 0, 0},
        {"next short of the waypoint goes there again", 101, 1, 0, 0, 100, 0, 0, 1},
        {"remembered", 102, 0, 1, 0, 2, 0, 0, 2},
        {"remembered none stays", 102, 1, 1, 0, 100, 0, 0, 1},
        {"nearer: the next one", 103, 1, 1, 0, 100, 1000, 1000, 2},
        {"nearer: the one before", 103, 1, 1, 0, 100, 0, 0, 0},
        {"nearer: a tie keeps the next one", 103, 0, 1, 0, 100, 500, 500, 1},
        {"nearer short of the waypoint: current or previous", 103, 2, 0, 3, 100, 0, 1000, 3},
        {"nearer short of the waypoint: the current one", 103, 2, 0, 3, 100, 1000, 1000, 2},
        {"a waypoint index", 3, 0, 1, 0, 100, 0, 0, 3},
    };
    for (const auto& c : cases) {
        ProgramFixture f;
        f.place(kSquare, c.at);
        f.entity().at_waypoint = c.at_waypoint;
        f.entity().prev_waypoint = c.prev;
        f.entity().remembered_waypoint = c.remembered;
        f.player_at(c.player_x, c.player_z);
        f.program(c.code, 0);
        f.setup();
        const Entity& e = f.entity();
        EXPECT_EQ(e.waypoint, c.expected) << c.name;
        EXPECT_EQ(e.remembered_waypoint, c.remembered) << c.name;
        EXPECT_EQ(e.prev_waypoint, c.expected != c.at ? c.at : c.prev) << c.name;
        if (c.code != 100) {
            EXPECT_EQ(e.to_x, kSquare[c.expected].x) << c.name;
            EXPECT_EQ(e.to_z, kSquare[c.expected].z) << c.name;
        }
    }
}

TEST(EntityProgram, OneWaypointKeepsTheEntityInPlace) {
    for (std::uint8_t code : {std::uint8_t{101}, std::uint8_t{103}}) {
        ProgramFixture f;
        f.place({{50, 0, 70}}, 0);
        f.player_at(400, 400);
        f.program(code, 0);
        f.setup();
        EXPECT_EQ(f.entity().waypoint, 0) << int{code};
        EXPECT_EQ(f.entity().to_x, 50);
        EXPECT_EQ(f.entity().to_z, 70);
    }
}

TEST(EntityProgram, StayKeepsTheMoveEndWhereTheLastOneEnded) {
    ProgramFixture f;
    f.place(kSquare, 1);
    f.entity().to_x = 640;  // the previous move ended short of waypoint 1
    f.entity().at_waypoint = 0;
    f.program(100, 0, 250);
    f.setup();
    const Entity& e = f.entity();
    EXPECT_EQ(e.duration_ms, 250);
    EXPECT_EQ(e.from_x, 640);
    EXPECT_EQ(e.to_x, 640);
    EXPECT_EQ(e.at_waypoint, 0);
}

TEST(EntityProgram, RelativeTurns) {
    struct Case {
        std::int32_t degrees;
        float expected;
    };
    const Case cases[] = {
        {-25, static_cast<float>(static_cast<double>(-25.0f / 180.0f) * 3.141592653589793)},
        {50, static_cast<float>(static_cast<double>(50.0f / 180.0f) * 3.141592653589793)},
        {0, 0.0f},
    };
    for (const auto& c : cases) {
        ProgramFixture f;
        f.place(kSquare, 0);
        f.program(100, c.degrees);
        f.setup();
        EXPECT_EQ(f.entity().turn_delta, c.expected) << c.degrees;
    }

    // 180 degrees comes out just above pi in 32 bits and is wrapped: the entity turns
    // through -180 degrees.
    ProgramFixture f;
    f.place(kSquare, 0);
    f.program(100, 180);
    f.setup();
    EXPECT_LT(f.entity().turn_delta, 0.0f);
    EXPECT_NEAR(f.entity().turn_delta, -kPiF, 1e-6f);
}

TEST(EntityProgram, FacingTurns) {
    // The entity stands at waypoint 0 of the square, facing +x (yaw 0.25 plus a
    // whole turn, so that the wrap shows); the player is near waypoint 3.
    const float yaw = 0.25f + 2.0f * kPiF;
    struct Case {
        const char* name;
        std::int32_t code;
        float heading;  // heading of the expected target
        std::uint8_t remembered;
    };
    const Case cases[] = {
        {"face the player", 1000, heading_to(0, 0, -300, 900), 100},
        {"face the next waypoint", 1002, 0.0f, 1},
        {"face the nearer neighbour", 1001, kPiF / 2, 3},
        {"face the farther neighbour", 1004, 0.0f, 1},
    };
    for (const auto& c : cases) {
        ProgramFixture f;
        f.place(kSquare, 0);
        f.entity().yaw = yaw;
        f.entity().remembered_waypoint = 2;
        f.player_at(-300, 900);
        f.program(100, c.code);
        f.setup();
        const Entity& e = f.entity();
        EXPECT_EQ(e.remembered_waypoint, c.remembered) << c.name;
        EXPECT_GE(e.turn_delta, -kPiF) << c.name;
        EXPECT_LE(e.turn_delta, kPiF) << c.name;
        // After the step the entity faces the target, up to whole turns.
        const double facing =
            std::remainder(static_cast<double>(yaw + e.turn_delta) - static_cast<double>(c.heading),
                           2 * 3.141592653589793);
        EXPECT_NEAR(facing, 0.0, 1e-5) << c.name;
    }
}

// Facing the next waypoint straight along +x (heading 0) from a yaw of many turns: up
// to 10000 radians the turn is wrapped one turn at a time, each step rounding to a
// float; beyond, the whole turns are taken off first, so that a long patrol goes on.
TEST(EntityProgram, FacingTurnsFromFarYaws) {
    struct Case {
        float yaw;
        float expected;
    };
    const Case cases[] = {
        {9000.37f, stepwise_turn(-9000.37f)},
        {-9999.5f, stepwise_turn(9999.5f)},
        {10000.5f, stepwise_turn(static_cast<float>(std::remainder(-10000.5, kTwoPi)))},
        {-123456.7f,
         stepwise_turn(static_cast<float>(std::remainder(static_cast<double>(123456.7f), kTwoPi)))},
    };
    // The stepwise wrap of 9000 radians rounds away from the exact remainder.
    ASSERT_NE(cases[0].expected,
              static_cast<float>(std::remainder(static_cast<double>(-9000.37f), kTwoPi)));
    for (const auto& c : cases) {
        ProgramFixture f;
        f.place(kSquare, 0);
        f.entity().yaw = c.yaw;
        f.program(100, 1002);
        ASSERT_NO_THROW(f.setup()) << c.yaw;
        EXPECT_EQ(f.entity().turn_delta, c.expected) << c.yaw;
    }
}

// The player equally far from both candidates: facing the nearer one keeps the first
// candidate, facing the farther one takes the second.
TEST(EntityProgram, FacingTiesBetweenTheCandidates) {
    struct Case {
        const char* name;
        std::int32_t code;
        std::uint8_t at_waypoint;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"nearer, at the waypoint: the next one", 1001, 1, 1},
        {"farther, at the waypoint: the one before", 1004, 1, 3},
        {"nearer, short of it: the current one", 1001, 0, 2},
        {"farther, short of it: the previous one", 1004, 0, 0},
    };
    for (const auto& c : cases) {
        ProgramFixture f;
        // At waypoint 0 the candidates are 1 and 3; short of waypoint 2, coming from 0,
        // they are 2 and 0. The player stands as far from one as from the other.
        f.place(kSquare, c.at_waypoint != 0 ? 0 : 2);
        f.entity().at_waypoint = c.at_waypoint;
        f.entity().prev_waypoint = 0;
        if (c.at_waypoint != 0) {
            f.player_at(500, 500);
        } else {
            f.player_at(0, 1000);
            f.entity().to_x = 500;  // stopped in the middle of the square
            f.entity().to_z = 500;
        }
        f.program(100, c.code);
        f.setup();
        EXPECT_EQ(f.entity().remembered_waypoint, c.expected) << c.name;
        const float heading = heading_to(
            static_cast<float>(f.entity().to_x), static_cast<float>(f.entity().to_z),
            static_cast<float>(kSquare[c.expected].x), static_cast<float>(kSquare[c.expected].z));
        EXPECT_EQ(f.entity().turn_delta, stepwise_turn(heading - f.entity().yaw)) << c.name;
    }
}

TEST(EntityProgram, FacingTheStartPointItselfUsesHeadingZero) {
    ProgramFixture f;
    f.place({{100, 0, 100}, {100, 0, 100}}, 0);
    f.entity().yaw = 1.0f;
    f.program(100, 1002);
    f.setup();
    EXPECT_EQ(f.entity().turn_delta, -1.0f);
}

TEST(EntityProgram, UnknownTurnCodesKeepThePreviousTurn) {
    for (std::int32_t code : {1003, 1005, 5000}) {
        ProgramFixture f;
        f.place(kSquare, 0);
        f.entity().turn_delta = 0.75f;
        f.program(100, code);
        f.setup();
        EXPECT_EQ(f.entity().turn_delta, 0.75f) << code;
    }
}

TEST(EntityProgram, FacePlayerForgetsTheRememberedWaypoint) {
    ProgramFixture f;
    f.place(kSquare, 0);
    f.entity().remembered_waypoint = 2;
    f.program(100, 1000);
    f.setup();
    EXPECT_EQ(f.entity().remembered_waypoint, 100);
    // A following walk to the remembered waypoint stays at the current one.
    f.program(102, 0);
    f.setup();
    EXPECT_EQ(f.entity().waypoint, 0);
}

TEST(EntityProgram, AbsurdTurnRaisesAfterTheTurnFields) {
    ProgramFixture f;
    f.place(kSquare, 0);
    f.program(101, -600000, 321);
    try {
        f.setup();
        FAIL() << "no error";
    } catch (const std::runtime_error& err) {
        EXPECT_EQ(std::string(err.what()), "Moc velka turn_delta");
    }
    const Entity& e = f.entity();
    EXPECT_EQ(e.duration_ms, 321);
    EXPECT_EQ(e.waypoint, 1);
    EXPECT_EQ(e.prev_waypoint, 0);
    EXPECT_GT(std::fabs(e.turn_delta), 10000.0f);
    // The move was not set up.
    EXPECT_EQ(e.to_x, 0);
    EXPECT_EQ(e.to_z, 0);
}

// A long patrol in one direction: face the next waypoint, walk there, and again, for
// far more rounds than the unwrapped heading would allow before the turn check.
TEST(EntityProgram, LongPatrolKeepsGoing) {
    ProgramFixture f;
    f.place(kSquare, 0);
    BehaviourProgram p;
    p.step_count = 2;
    p.anim[0] = 100;
    p.waypoint[0] = 100;
    p.turn[0] = 1002;
    p.duration_ms[0] = 100;
    p.anim[1] = 0;
    p.waypoint[1] = 102;
    p.speed_factor[1] = 1;
    f.entity().program = p;
    Entity& e = f.entity();
    const int rounds = 2500;
    for (int i = 0; i < rounds * 4; ++i) {
        for (std::uint8_t s = 0; s < 2; ++s) {
            e.step = s;
            ASSERT_NO_THROW(f.setup()) << "round " << i / 4;
            ASSERT_LE(std::fabs(e.turn_delta), kPiF) << "round " << i / 4;
            e.yaw += e.turn_delta;
        }
    }
    // Two and a half thousand turns to the left, and the entity is back at its start
    // facing along the first side of the square.
    EXPECT_GT(std::fabs(e.yaw), 10000.0f);
    EXPECT_EQ(e.waypoint, 0);
    EXPECT_NEAR(std::remainder(static_cast<double>(e.yaw), 2 * 3.141592653589793), -kPiF / 2, 5e-3);
}

TEST(EntityProgram, MaxMoveStopsShortAndTheNextStepResumes) {
    ProgramFixture f;
    f.place({{0, 0, 0}, {300, 40, 400}}, 0);
    f.program(101, 0, 100, 250);
    f.setup();
    Entity& e = f.entity();
    EXPECT_EQ(e.waypoint, 1);
    EXPECT_EQ(e.to_x, 150);  // half of the 500-unit move
    EXPECT_EQ(e.to_z, 200);
    EXPECT_EQ(e.to_y, 20);
    EXPECT_EQ(e.at_waypoint, 0);

    // The next "next" step heads for waypoint 1 again instead of skipping it.
    f.program(101, 0);
    f.setup();
    EXPECT_EQ(e.waypoint, 1);
    EXPECT_EQ(e.from_x, 150);
    EXPECT_EQ(e.to_x, 300);
    EXPECT_EQ(e.to_z, 400);
    EXPECT_EQ(e.at_waypoint, 1);
}

TEST(EntityProgram, MoveWithinTheCapIsNotCut) {
    ProgramFixture f;
    f.place({{0, 0, 0}, {30, 0, 40}}, 0);
    f.program(1, 0, 100, 50);
    f.setup();
    EXPECT_EQ(f.entity().to_x, 30);
    EXPECT_EQ(f.entity().to_z, 40);
    EXPECT_EQ(f.entity().at_waypoint, 1);
}

TEST(EntityProgram, SpeedFactorSetsTheDuration) {
    struct Case {
        const char* name;
        Point target;
        std::uint8_t speed;
        std::uint16_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {"3-4-12 move of 13 units", {3, 12, 4}, 5, 65},
        {"no move", {0, 0, 0}, 5, 0},
        {"longer than 16 bits keeps the low bits", {20000, 0, 0}, 5, static_cast<std::uint16_t>(100000)},
    };
    // clang-format on
    for (const auto& c : cases) {
        ProgramFixture f;
        f.place({{0, 0, 0}, c.target}, 0);
        f.program(1, 0, 999, 0, c.speed);
        f.setup();
        EXPECT_EQ(f.entity().duration_ms, c.expected) << c.name;
    }
}

TEST(EntityProgram, AMoveInYOnlyLeavesAtWaypointAlone) {
    ProgramFixture f;
    f.place({{0, 0, 0}, {0, 300, 0}}, 0);
    f.entity().at_waypoint = 0;
    f.program(1, 0);
    f.setup();
    EXPECT_EQ(f.entity().to_y, 300);
    EXPECT_EQ(f.entity().at_waypoint, 0);
}

TEST(EntityProgram, SwitchWithoutAProgramChangesNothing) {
    ProgramFixture f;
    f.place(kSquare, 0);
    for (std::uint8_t type = 22; type < 30; ++type) {
        f.entity().type = type;
        for (int state = 0; state < 10; ++state) {
            const WorldState before = test::capture(*f.world);
            EXPECT_FALSE(
                switch_entity_program(*f.world, 0, static_cast<EntityState>(state), 0, 0, 0));
            EXPECT_TRUE(test::unchanged(before, *f.world)) << int{type} << " " << state;
        }
    }
    // Type 0 has no program for the near state either.
    f.entity().type = 0;
    EXPECT_FALSE(switch_entity_program(*f.world, 0, EntityState::near, 0, 0, 0));
}

TEST(EntityProgram, SwitchStartsTheProgramWhereTheEntityStands) {
    ProgramFixture f;
    f.place(kSquare, 0);
    Entity& e = f.entity();
    e.type = 0;
    e.step = 3;
    e.elapsed_ms = 77;
    // Half way along a move from waypoint 0 to waypoint 1.
    e.to_x = 1000;
    e.position[0] = 512.75f;
    e.position[1] = -3.5f;
    e.position[2] = 0.25f;
    ASSERT_TRUE(switch_entity_program(*f.world, 0, EntityState::alert, 0, 0, 0));
    EXPECT_EQ(e.program, f.world->entity_types[0].programs[5]);
    EXPECT_EQ(e.state, 5);
    EXPECT_EQ(e.step, 0);
    EXPECT_EQ(e.elapsed_ms, 0);
    EXPECT_EQ(e.at_waypoint, 0);
    EXPECT_EQ(e.to_x, 512);
    EXPECT_EQ(e.to_y, -3);
    EXPECT_EQ(e.to_z, 0);

    // Standing at a point, a switch leaves at_waypoint as it is.
    f.place(kSquare, 2);
    f.entity().type = 0;
    ASSERT_TRUE(switch_entity_program(*f.world, 0, EntityState::sight, 0, 0, 0));
    EXPECT_EQ(f.entity().at_waypoint, 1);
}

TEST(EntityProgram, HeadingTo) {
    EXPECT_EQ(heading_to(5, 5, 5, 5), 0.0f);
    // Distinct points whose squared distance underflows count as one point, not NaN.
    EXPECT_EQ(heading_to(0, 0, 1e-30f, 0), 0.0f);
    EXPECT_EQ(heading_to(0, 0, 0, -3e-20f), 0.0f);
    EXPECT_EQ(heading_to(1e-21f, 0, 0, 1e-21f), 0.0f);
    // The smallest distances whose squares stay normal still point the right way.
    EXPECT_EQ(heading_to(0, 0, 2e-19f, 0), 0.0f);
    EXPECT_NEAR(heading_to(0, 0, -2e-19f, 0), 3.14159265f, 1e-6f);
    EXPECT_NEAR(heading_to(0, 0, 0, -2e-19f), -1.5707964f, 1e-6f);
    EXPECT_EQ(heading_to(0, 0, 10, 0), 0.0f);
    EXPECT_EQ(heading_to(0, 0, 0, 10), std::acos(0.0f));
    EXPECT_EQ(heading_to(0, 0, 0, -10), -std::acos(0.0f));
    EXPECT_EQ(heading_to(0, 0, -10, 0), std::acos(-1.0f));
    const float points[][2] = {{3, 4}, {-7, 2}, {-1, -9}, {250, -0.5f}, {1e4f, 3e3f}};
    for (const auto& p : points) {
        EXPECT_NEAR(heading_to(1, 2, p[0] + 1, p[1] + 2), std::atan2(p[1], p[0]), 1e-4f)
            << p[0] << " " << p[1];
    }

    // Exactly the 32-bit arccosine of the normalised x, its sign from the arcsine of z,
    // each the double-precision function rounded once to 32 bits.
    const auto acos_heading = [](float ax, float az, float bx, float bz) {
        const float dx = bx - ax;
        const float dz = bz - az;
        const float l = std::sqrt(dx * dx + dz * dz);
        const auto theta = static_cast<float>(std::acos(static_cast<double>(dx / l)));
        return std::asin(static_cast<double>(dz / l)) < 0.0 ? -theta : theta;
    };
    // Where the Linux C library's own acosf is one step off (0x3f9fe0bc), the heading is
    // the one the Windows C runtime gives, so that a game plays the same on both.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(heading_to(0, 0, 1, 3)), 0x3f9fe0bbu);
    // clang-format off
    const float segments[][4] = {
        {1, 2, 4, 6},         {0, 0, -7, 2},       {3, -5, 2, -14},    {-20, 7, 230, 6.5f},
        {0, 0, 1e4f, 3e3f},   {100, 100, 101, 300}, {-3, -3, -2.5f, -3.001f},
        {512, -40, 300, 60},  {0.1f, 0.2f, 0.3f, 0.7f}, {-1000, 0, 1000, 1},
        {7, 7, -9, 13},       {0, 0, -1, -1e-3f},
    };
    // clang-format on
    int apart_from_atan2 = 0;
    for (const auto& p : segments) {
        const float expected = acos_heading(p[0], p[1], p[2], p[3]);
        EXPECT_EQ(heading_to(p[0], p[1], p[2], p[3]), expected)
            << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
        if (expected != std::atan2(p[3] - p[1], p[2] - p[0])) ++apart_from_atan2;
    }
    // The points are chosen so that an atan2 in place of the arc-cosine formula shows.
    EXPECT_GE(apart_from_atan2, 3);
}

// One walk of the stepwise loop from a start value to its end. `passed` holds values the
// walk went through, which must each reduce to where the walk ended: those near the
// edges of a binade, where the rounding changes, and every 997th of the others.
struct Walk {
    std::vector<float> passed;
    float heading_end = 0.0f;  // the table direction's reduction into [0, 2*pi)
    float turn_end = 0.0f;     // the turn wrap's first loop: to pi from above, -pi from below
    float up_end = 0.0f;       // negative starts: the end of "while < 0, add 2*pi"
};

bool near_binade_edge(float magnitude, double& low) {
    while (static_cast<double>(magnitude) < low) low /= 2.0;
    return static_cast<double>(magnitude) - low < 32.0 ||
           2.0 * low - static_cast<double>(magnitude) < 32.0;
}

Walk walk_down(float start) {
    Walk walk;
    double low = 268435456.0;
    float x = start;
    bool heading_done = false;
    for (std::size_t n = 0;; ++n) {
        if (!heading_done && static_cast<double>(x) < kTwoPi) {
            walk.heading_end = x;
            heading_done = true;
        }
        if (!(static_cast<double>(x) > kPi)) break;
        if (!heading_done && (near_binade_edge(x, low) || n % 997 == 0)) walk.passed.push_back(x);
        x = static_cast<float>(static_cast<double>(x) - kTwoPi);
    }
    walk.turn_end = x;
    return walk;
}

Walk walk_up(float start) {
    Walk walk;
    double low = 268435456.0;
    float x = start;
    bool turn_done = false;
    for (std::size_t n = 0;; ++n) {
        if (!turn_done && static_cast<double>(x) >= -kPi) {
            walk.turn_end = x;
            turn_done = true;
        }
        if (!(static_cast<double>(x) < 0.0)) break;
        if (!turn_done && (near_binade_edge(-x, low) || n % 997 == 0)) walk.passed.push_back(x);
        x = static_cast<float>(static_cast<double>(x) + kTwoPi);
    }
    walk.up_end = x;
    walk.heading_end = stepwise_down(x, kTwoPi, true);
    return walk;
}

// Starts in every binade up to 2^27, the last one where the loop still ends; the walks
// from them cross every binade below on their way down.
const float kWalkStarts[] = {
    134217728.0f, 134217720.0f, 123456789.0f, 1.0e8f,    87654321.0f, 33554436.0f,
    16777215.0f,  5000000.5f,   1234567.9f,   65537.25f, 60000.0f,    9000.123f,
    777.77f,      40.5f,        17.0f,        8.0f,
};

TEST(TurnReduction, TakesTurnsOffAsTheStepwiseLoopDoes) {
    auto w = test::make_world();
    std::size_t checked = 0;
    for (float start : kWalkStarts) {
        const Walk walk = walk_down(start);
        for (float z : walk.passed) {
            ASSERT_EQ(subtract_turns(z, kTwoPi, TurnBound::at_or_past), walk.heading_end)
                << "from " << z;
            ASSERT_EQ(subtract_turns(z, kPi, TurnBound::past), walk.turn_end) << "from " << z;
            float c = 2, s = 2;
            table_direction(*w, z, c, s);
            const int i = table_index(walk.heading_end);
            ASSERT_EQ(c, w->cos_table[i]) << "from " << z;
            ASSERT_EQ(s, w->sin_table[i]) << "from " << z;
        }
        checked += walk.passed.size();
    }
    EXPECT_GT(checked, 80000u);  // the walks did go through the binades
}

TEST(TurnReduction, AddsTurnsAsTheStepwiseLoopDoes) {
    auto w = test::make_world();
    std::size_t checked = 0;
    for (float start : kWalkStarts) {
        const Walk walk = walk_up(-start);
        for (float z : walk.passed) {
            ASSERT_EQ(add_turns(z, 0.0, TurnBound::past), walk.up_end) << "from " << z;
            ASSERT_EQ(add_turns(z, -kPi, TurnBound::past), walk.turn_end) << "from " << z;
            float c = 2, s = 2;
            table_direction(*w, z, c, s);
            const int i = table_index(walk.heading_end);
            ASSERT_EQ(c, w->cos_table[i]) << "from " << z;
            ASSERT_EQ(s, w->sin_table[i]) << "from " << z;
        }
        checked += walk.passed.size();
    }
    EXPECT_GT(checked, 80000u);  // the walks did go through the binades
}

TEST(TurnReduction, BoundsAndValuesTheLoopNeverFinishes) {
    // At the bound: "at or past" takes one more turn than "past".
    EXPECT_EQ(subtract_turns(static_cast<float>(kTwoPi), kTwoPi, TurnBound::at_or_past),
              stepwise_down(static_cast<float>(kTwoPi), kTwoPi, true));
    EXPECT_EQ(subtract_turns(2.0f, 2.0, TurnBound::past), 2.0f);
    EXPECT_EQ(subtract_turns(2.0f, 2.0, TurnBound::at_or_past), stepwise_down(2.0f, 2.0, true));
    EXPECT_EQ(add_turns(-2.0f, -2.0, TurnBound::past), -2.0f);
    EXPECT_EQ(add_turns(-2.0f, -2.0, TurnBound::at_or_past), stepwise_up(-2.0f, -2.0, true));
    EXPECT_EQ(add_turns(5.0f, 0.0, TurnBound::past), 5.0f);
    EXPECT_EQ(subtract_turns(-50.0f, kPi, TurnBound::past), -50.0f);

    // Above 2^27 a turn no longer changes the float: the exact remainder is taken.
    for (float huge : {134217744.0f, 1.0e9f, 3.0e38f}) {
        const auto rest = static_cast<float>(std::fmod(static_cast<double>(huge), kTwoPi));
        EXPECT_EQ(subtract_turns(huge, kTwoPi, TurnBound::at_or_past),
                  stepwise_down(rest, kTwoPi, true))
            << huge;
        EXPECT_EQ(add_turns(-huge, 0.0, TurnBound::past), stepwise_up(-rest, 0.0, false)) << huge;
    }
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(subtract_turns(inf, kPi, TurnBound::past)));
    EXPECT_TRUE(std::isnan(add_turns(-inf, -kPi, TurnBound::past)));
    EXPECT_TRUE(
        std::isnan(subtract_turns(std::numeric_limits<float>::quiet_NaN(), kPi, TurnBound::past)));
}

TEST(EntityProgram, TableDirection) {
    auto w = test::make_world();
    struct Case {
        float heading;
        int index;
    };
    // clang-format off
    const Case cases[] = {
        {0.0f, 0},    {1.57f, 157}, {-0.01f, 627}, {6.35f, 6},
        {-6.3f, 626}, {20.0f, 115},   {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        float cs = 0, sn = 0;
        table_direction(*w, c.heading, cs, sn);
        EXPECT_EQ(cs, w->cos_table[c.index]) << c.heading;
        EXPECT_EQ(sn, w->sin_table[c.index]) << c.heading;
    }
    // Far headings give the index the stepwise loop gives.
    for (float far : {60000.0f, -60000.0f, 65536.75f, 1.0e6f, -1.0e6f, 1.0e8f, -1.0e8f}) {
        float cs = 2, sn = 2;
        table_direction(*w, far, cs, sn);
        const int i = table_index(stepwise_heading(far));
        EXPECT_EQ(cs, w->cos_table[i]) << far;
        EXPECT_EQ(sn, w->sin_table[i]) << far;
    }
    // Headings far beyond any reachable patrol still come back at once.
    for (float huge : {1e8f, -1e8f, 3e38f}) {
        float cs = 2, sn = 2;
        table_direction(*w, huge, cs, sn);
        EXPECT_LE(cs * cs + sn * sn, 1.0001f) << huge;
    }
}

// --- Damage -------------------------------------------------------------------------

// One entity of the given type in slot 0, restarted as a level start would.
struct DamageFixture {
    std::unique_ptr<World> world = test::make_world();

    explicit DamageFixture(std::uint8_t type) {
        world->entity_count = 1;
        Entity& e = world->entities[0];
        e = Entity{};
        e.type = type;
        e.waypoint_x[0] = 100;
        e.waypoint_y[0] = 20;
        e.waypoint_z[0] = 300;
        e.waypoint_count = 1;
        e.stage = 1;
        restart_stage(*world, 1);
    }

    Entity& entity() { return world->entities[0]; }
};

TEST(EntityDamage, ScoresHealthAndProgram) {
    struct Case {
        const char* name;
        std::uint8_t type;
        std::uint32_t health;
        std::int32_t amount;
        std::int32_t score;
        std::uint32_t health_after;
        EntityState state_after;
    };
    const Case cases[] = {
        {"a wound scores amount^1.2 / 20", 0, 100, 50, 5, 50, EntityState::hit},
        {"a kill by 100 scores 12 + 10", 0, 100, 100, 22, 0, EntityState::death},
        {"a kill by exactly the health", 0, 37, 37, 3 + 10, 0, EntityState::death},
        {"149 scores 20 by the power", 0, 100, 149, 30, 0, EntityState::death},
        {"from 150 up a wound scores 20", 0, 1000, 150, 20, 850, EntityState::hit},
        {"and a kill 30", 0, 100, 5000, 30, 0, EntityState::death},
        {"no damage still starts the hit program", 0, 100, 0, 0, 100, EntityState::hit},
        {"a non-enemy scores nothing", 11, 100, 100, 0, 0, EntityState::death},
        {"health 9000 is still damaged", 2, 9000, 100, 0, 8900, EntityState::idle},
    };
    for (const auto& c : cases) {
        DamageFixture f(c.type);
        f.entity().health = c.health;
        f.entity().elapsed_ms = 40;
        damage_entity(*f.world, 0, c.amount, 0, 0, 0);
        const Entity& e = f.entity();
        EXPECT_EQ(f.world->score, c.score) << c.name;
        EXPECT_EQ(e.health, c.health_after) << c.name;
        EXPECT_EQ(e.state, static_cast<std::uint8_t>(c.state_after)) << c.name;
        if (c.state_after != EntityState::idle) {
            // The new program starts at its first step, set up.
            const BehaviourProgram& p = f.world->entity_types[c.type].programs[e.state];
            EXPECT_EQ(e.program, p) << c.name;
            EXPECT_EQ(e.step, 0) << c.name;
            EXPECT_EQ(e.elapsed_ms, 0) << c.name;
            if (p.speed_factor[0] == 0) {
                EXPECT_EQ(e.duration_ms, p.duration_ms[0]) << c.name;
            }
        }
    }
}

TEST(EntityDamage, TheBossKeepsItsProgramWhenWounded) {
    DamageFixture f(15);
    ASSERT_EQ(f.entity().health, 5000u);
    f.entity().elapsed_ms = 123;
    const Entity before = f.entity();
    damage_entity(*f.world, 0, 400, 0, 0, 0);
    Entity expected = before;
    expected.health = 4600;
    EXPECT_EQ(f.entity(), expected);
    EXPECT_EQ(f.world->score, 20);
}

TEST(EntityDamage, RefusedTargetsChangeNothing) {
    struct Case {
        const char* name;
        std::uint8_t type;
        std::uint32_t health;
        std::int32_t amount;
    };
    const Case cases[] = {
        {"dead", 0, 0, 100},
        {"above the damage window", 0, 9001, 100},
        {"never damaged: type 16", kUndamageableType, 100, 100},
        {"a door at 10000", 2, 10000, 5000},
        {"negative damage", 0, 50, -20},
    };
    for (const auto& c : cases) {
        DamageFixture f(c.type);
        f.entity().health = c.health;
        const WorldState before = test::capture(*f.world);
        damage_entity(*f.world, 0, c.amount, 10, 20, 30);
        EXPECT_TRUE(test::unchanged(before, *f.world)) << c.name;
    }
}

}  // namespace
}  // namespace drov
