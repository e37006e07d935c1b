#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "frame_step.h"
#include "support/frame_scenarios.h"
#include "world.h"

namespace {

// One frame of 16 ms on a freshly set-up World, the player walking forward.
void BM_AdvanceWorld16ms(benchmark::State& state) {
    auto world = drov::create_world();
    drov::AdvanceInput input;
    input.forward = 1.0f;
    const std::size_t allocations_before = drov_bench_allocations();
    for (auto _ : state) {
        drov::advance_world(*world, 16, input, 0.001f, 0.0f);
        benchmark::DoNotOptimize(world->position[0]);
        if (world->sound_queue.size() > 1024) world->sound_queue.clear();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] =
        static_cast<double>(drov_bench_allocations() - allocations_before) / frames;
}
BENCHMARK(BM_AdvanceWorld16ms);

}  // namespace

namespace {

// The frame scenarios of the instruction-count profiler (bench/frame_profile.cpp), so
// that its counts and these times describe the same frames. level9_1 .. level9_3 are a
// 16 ms frame of level 9 with everything running: the player walking and turning, the
// stage's entities moving, shooting and triggering, the effects.
void BM_FrameScenario(benchmark::State& state, const char* name) {
    auto scenario = drov::test::make_frame_scenario(name);
    const std::size_t allocations_before = drov_bench_allocations();
    for (auto _ : state) {
        scenario->frame();
        benchmark::DoNotOptimize(scenario->world().position[0]);
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(drov_bench_allocations() - allocations_before) /
        static_cast<double>(state.iterations());
    state.counters["emitters"] = scenario->world().emitter_count;
}
BENCHMARK_CAPTURE(BM_FrameScenario, level9_1, "level9-1");
BENCHMARK_CAPTURE(BM_FrameScenario, level9_2, "level9-2");
BENCHMARK_CAPTURE(BM_FrameScenario, level9_3, "level9-3");
BENCHMARK_CAPTURE(BM_FrameScenario, level9_busy_1, "level9-busy-1");
BENCHMARK_CAPTURE(BM_FrameScenario, level9_busy_2, "level9-busy-2");
BENCHMARK_CAPTURE(BM_FrameScenario, level9_busy_3, "level9-busy-3");
BENCHMARK_CAPTURE(BM_FrameScenario, level9_firing, "level9-firing");
BENCHMARK_CAPTURE(BM_FrameScenario, level1, "level1");

}  // namespace
