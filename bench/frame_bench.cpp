#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "frame_step.h"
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
