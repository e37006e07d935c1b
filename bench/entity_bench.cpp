#include <benchmark/benchmark.h>

#include "angles.h"
#include "entities.h"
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
