/*
 * Measures the two steps that fill a World with level content: loading a map and placing the
 * entities. Each benchmark sets the level fields that select the content, then repeats the call on
 * the same World, so the figures describe refilling a used World. Allocations are the difference
 * of the global counter around the loop.
 */
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "content/content.h"
#include "world.h"

namespace {

// Loading a map copies its whole table entry into the World; the argument is the map.
void BM_LoadMap(benchmark::State& state) {
    auto world = drov::create_world();
    const int id = static_cast<int>(state.range(0));
    // The argument packs level and stage in decimal: 62 is level 6, stage 2.
    world->level = id / 10;
    world->stage = id % 10;
    // The first load stays outside the measurement, so each timed load replaces a map of the same
    // size.
    drov::load_map(*world);
    const std::size_t allocations_before = drov_bench_allocations();
    for (auto _ : state) {
        drov::load_map(*world);
        benchmark::DoNotOptimize(world->map.nodes.data());
    }
    const double loads = static_cast<double>(state.iterations());
    state.counters["allocs_per_load"] =
        static_cast<double>(drov_bench_allocations() - allocations_before) / loads;
    state.counters["bytes"] = static_cast<double>(world->map.nodes.size() * sizeof(drov::BspNode) +
                                                  world->map.leaves.size() * sizeof(drov::BspLeaf) +
                                                  world->map.visibility.size());
}
BENCHMARK(BM_LoadMap)->Arg(11)->Arg(62)->Arg(92);

// Placing the 154 entities of level 9 at normal difficulty.
void BM_PopulateLevel9(benchmark::State& state) {
    auto world = drov::create_world();
    world->level = 9;
    world->difficulty = 1;
    const std::size_t allocations_before = drov_bench_allocations();
    for (auto _ : state) {
        drov::populate_level(*world);
        // Index 153 is the last of the 154 slots.
        benchmark::DoNotOptimize(world->entities[153].waypoint_x[0]);
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(drov_bench_allocations() - allocations_before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_PopulateLevel9);

}  // namespace
