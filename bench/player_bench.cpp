// The player's sub-steps, a hitscan shot, the laser and whole frames on the built-in
// maps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "alloc_counter.h"
#include "entities.h"
#include "frame_step.h"
#include "laser.h"
#include "level_flow.h"
#include "player.h"
#include "support/map_builder.h"
#include "weapons.h"
#include "world.h"

namespace {

using drov::World;

void report(benchmark::State& state, std::size_t allocations_before) {
    state.counters["allocs_per_op"] =
        static_cast<double>(drov_bench_allocations() - allocations_before) /
        static_cast<double>(state.iterations());
}

// Level 1 with the player at `eye`, looking along `yaw`, already at walking speed.
std::unique_ptr<World> level1_at(double x, double y, double z, double yaw) {
    auto w = drov::create_world();
    w->position[0] = x;
    w->position[1] = y;
    w->position[2] = z;
    w->yaw = yaw;
    w->direction[0] = static_cast<float>(std::sin(yaw));
    w->direction[1] = 0.0f;
    w->direction[2] = static_cast<float>(std::cos(yaw));
    w->input.forward = 1.0f;
    w->forward_speed = 0.88;
    return w;
}

// Where a step starts.
struct WorldStateCopy {
    WorldStateCopy(const double p[3], double s) : position{p[0], p[1], p[2]}, speed(s) {}
    double position[3];
    double speed;
};

// One 16 ms sub-step from a fixed place, as a frame of walking makes it.
void run_steps(benchmark::State& state, World& w) {
    const WorldStateCopy start{w.position, w.forward_speed};
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) w.position[k] = w.prev_position[k] = start.position[k];
        w.forward_speed = start.speed;
        w.vertical_speed = 0.0;
        drov::step_player(w, 16);
        benchmark::DoNotOptimize(w.position[0]);
    }
    report(state, before);
}

// In the middle of the first hall of level 1, walking west along it.
void BM_StepPlayerOpenGround(benchmark::State& state) {
    auto w = level1_at(2496, -254 + 92, -640, -1.5707963267948966);
    run_steps(state, *w);
}
BENCHMARK(BM_StepPlayerOpenGround);

// In the hall's north-west corner, walking into it: every probe meets a wall.
void BM_StepPlayerAgainstWalls(benchmark::State& state) {
    auto w = level1_at(2112 + 16, -254 + 92, -1024 + 16, -2.356194490192345);
    run_steps(state, *w);
}
BENCHMARK(BM_StepPlayerAgainstWalls);

// 154 living enemies in a line along the view, the nearest first: every one is aimed
// at and each line of sight is tested against all their boxes.
void BM_HitscanShot154InLine(benchmark::State& state) {
    auto w = drov::create_world();
    w->map = drov::test::build_map(drov::test::Tree::box(-20000, -100, -1000, 20000, 500, 20000));
    w->map.player_leaf = 0;
    w->position[0] = 0.0;
    w->position[1] = 50.0;
    w->position[2] = 0.0;
    w->direction[0] = 0.0f;
    w->direction[1] = 0.0f;
    w->direction[2] = 1.0f;
    w->stage = 1;
    w->weapon = 0;
    w->entity_count = drov::kEntitySlots;
    for (int i = 0; i < drov::kEntitySlots; ++i) {
        drov::Entity& e = w->entities[i];
        e = drov::Entity{};
        e.type = 1;  // an enemy of the content
        e.position[2] = 200.0f + 60.0f * static_cast<float>(i);
        e.stage = 1;
        e.health = 9000;
        e.state = static_cast<std::uint8_t>(drov::EntityState::sight);  // nobody to alert
    }
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        w->entities[0].health = 9000;
        drov::fire_hitscan(*w);
        benchmark::DoNotOptimize(w->entities[0].health);
    }
    report(state, before);
}
BENCHMARK(BM_HitscanShot154InLine);

// A 16 ms laser frame of firing on level 1, across the first hall at its entities.
void BM_LaserFrame(benchmark::State& state) {
    auto w = level1_at(3632, -254 + 92, -640, -1.5707963267948966);
    w->laser_access = 1;
    w->unlock_all = 1;
    w->weapon = drov::kLaserWeapon;
    w->input = drov::AdvanceInput{};
    w->input.held = 1;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        w->laser_energy = drov::kLaserFullEnergy;
        for (int i = 0; i < w->entity_count; ++i) w->entities[i].health = 9000;
        drov::update_laser(*w, 16);
        benchmark::DoNotOptimize(w->laser_end[2]);
    }
    report(state, before);
}
BENCHMARK(BM_LaserFrame);

// Whole 16 ms frames on level 9, stage 1: walking the first hall and firing weapon 0.
void BM_Level9FrameWalkingAndFiring(benchmark::State& state) {
    auto w = drov::create_world();
    w->bonus_access = 1;
    drov::begin_level(*w, 9, 1, 0, false, 1);
    w->invincible = 1;
    const double start[3] = {w->position[0], w->position[1], w->position[2]};
    drov::AdvanceInput input;
    input.forward = 1.0f;
    input.fire = 1;
    // From map 91's start toward its first hall, and back to the start every 2 s.
    const float face = 0.757f;
    drov::advance_world(*w, 16, drov::AdvanceInput{}, face, 0.0f);
    int frame = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        if (++frame == 125) {
            frame = 0;
            for (int k = 0; k < 3; ++k) w->position[k] = start[k];
        }
        drov::advance_world(*w, 16, input, 0.0f, 0.0f);
        benchmark::DoNotOptimize(w->position[2]);
        if (w->sound_queue.size() > 100) w->sound_queue.clear();
    }
    report(state, before);
}
BENCHMARK(BM_Level9FrameWalkingAndFiring);

}  // namespace
