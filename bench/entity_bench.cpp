#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "alloc_counter.h"
#include "angles.h"
#include "effects.h"
#include "entities.h"
#include "level_flow.h"
#include "world.h"

namespace {

// The table direction of one heading, from a plain angle up to 10^8 radians, near the
// largest heading for which the stepwise reduction still ends (2^27).
void BM_TableDirection(benchmark::State& state) {
    auto world = drov::create_world();
    // Read through a volatile, so that every call reduces the heading anew.
    volatile float heading = static_cast<float>(state.range(0)) + 0.37f;
    float c = 0.0f;
    float s = 0.0f;
    for (auto _ : state) {
        drov::table_direction(*world, heading, c, s);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_TableDirection)->Arg(1)->Arg(10000)->Arg(1000000)->Arg(100000000)->Arg(-100000000);

}  // namespace

namespace {

// Level 9 at normal difficulty holds all 154 entity slots; the argument is the stage.
// The player is invincible, so that the entities' shots never end the run.
std::unique_ptr<drov::World> level9_world(int stage) {
    auto world = drov::create_world();
    world->bonus_access = 1;
    world->invincible = 1;
    drov::begin_level(*world, 9, 1, 0, false, stage);
    return world;
}

void BM_UpdateEntitiesLevel9(benchmark::State& state) {
    auto world = level9_world(static_cast<int>(state.range(0)));
    const std::size_t allocations_before = drov_bench_allocations();
    for (auto _ : state) {
        drov::update_entities(*world, 16);
        benchmark::DoNotOptimize(world->entities[0].position[0]);
        world->sound_queue.clear();  // drained every frame, as the engine does
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(drov_bench_allocations() - allocations_before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_UpdateEntitiesLevel9)->Arg(1)->Arg(2)->Arg(3);

// Twenty emitters, the rings full: fifteen endless effects and five projectiles.
void BM_UpdateEffects20Emitters(benchmark::State& state) {
    auto world = level9_world(1);
    world->emitter_count = 0;
    drov::reset_effects(*world);
    const std::uint8_t endless[] = {5, 6, 7, 8, 13};
    const double eye[3] = {world->position[0], world->position[1], world->position[2]};
    for (int i = 0; i < 15; ++i) {
        drov::allocate_emitter(*world, endless[i % 5],
                               static_cast<float>(eye[0]) + 10.0f * static_cast<float>(i),
                               static_cast<float>(eye[1]), static_cast<float>(eye[2]), 0, 0, 0);
    }
    for (int i = 0; i < 5; ++i) {
        drov::allocate_emitter(*world, 14, static_cast<float>(eye[0]),
                               static_cast<float>(eye[1]) + 40.0f, static_cast<float>(eye[2]),
                               0.3f * static_cast<float>(i - 2), 0.0f, 0.5f);
    }
    for (int i = 0; i < 400; ++i) drov::update_effects(*world, 17);  // fill the rings
    const std::size_t allocations_before = drov_bench_allocations();
    for (auto _ : state) {
        drov::update_effects(*world, 17);
        benchmark::DoNotOptimize(world->particles[0][0].age_ms);
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(drov_bench_allocations() - allocations_before) /
        static_cast<double>(state.iterations());
    state.counters["emitters"] = world->emitter_count;
}
BENCHMARK(BM_UpdateEffects20Emitters);

}  // namespace
