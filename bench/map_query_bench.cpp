// Map geometry queries on the largest built-in maps: points and segments along the
// stages' routes, where the player really goes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "alloc_counter.h"
#include "collision.h"
#include "level_flow.h"
#include "support/content_layout.h"
#include "world.h"

namespace {

// Level and stage of each benchmarked map: 92 has the most nodes, 62 the most of
// the maps with visibility bits, 21 the deepest paths.
std::int32_t level_of(std::int64_t map_id) { return static_cast<std::int32_t>(map_id / 10); }
std::int32_t stage_of(std::int64_t map_id) { return static_cast<std::int32_t>(map_id % 10); }

std::unique_ptr<drov::World> world_on(std::int64_t map_id) {
    auto w = drov::create_world();
    w->bonus_access = 1;
    drov::begin_level(*w, level_of(map_id), 1, 0, false, stage_of(map_id));
    return w;
}

// Eye points along the map's route, every 16 units, with a little sideways jitter.
std::vector<std::array<float, 3>> route_eyes(std::int64_t map_id) {
    std::vector<std::array<float, 3>> eyes;
    for (const auto& layout : drov::test::content_layouts()) {
        if (layout.id != map_id) continue;
        std::uint32_t s = 7;
        for (std::size_t k = 1; k < layout.route.size(); ++k) {
            const auto& a = layout.route[k - 1];
            const auto& b = layout.route[k];
            for (int t = 0; t < 16; ++t) {
                s = s * 1103515245u + 12345u;
                const float jitter = static_cast<float>((s >> 8) % 33u) - 16.0f;
                const float f = static_cast<float>(t) / 16.0f;
                eyes.push_back(
                    {static_cast<float>(a.x) + f * static_cast<float>(b.x - a.x) + jitter,
                     static_cast<float>(a.y) + f * static_cast<float>(b.y - a.y) + 91.0f,
                     static_cast<float>(a.z) + f * static_cast<float>(b.z - a.z) - jitter});
            }
        }
    }
    return eyes;
}

void report_allocations(benchmark::State& state, std::size_t before) {
    state.counters["allocs_per_op"] = static_cast<double>(drov_bench_allocations() - before) /
                                      static_cast<double>(state.iterations());
}

void BM_RealLocateLeaf(benchmark::State& state) {
    auto w = world_on(state.range(0));
    const auto eyes = route_eyes(state.range(0));
    std::size_t i = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        const auto& p = eyes[i++ % eyes.size()];
        benchmark::DoNotOptimize(drov::locate_leaf(w->map, p[0], p[1], p[2]));
    }
    report_allocations(state, before);
}
BENCHMARK(BM_RealLocateLeaf)->Arg(92)->Arg(62)->Arg(21);

// Segments from each route point to the one `range(1)` points further on.
void BM_RealTraceSegment(benchmark::State& state) {
    auto w = world_on(state.range(0));
    const auto eyes = route_eyes(state.range(0));
    const auto ahead = static_cast<std::size_t>(state.range(1));
    std::size_t i = 0;
    std::int64_t clear = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        const auto& a = eyes[i % eyes.size()];
        const auto& b = eyes[(i + ahead) % eyes.size()];
        ++i;
        clear += drov::trace_segment(w->map, a.data(), b.data()) ? 1 : 0;
    }
    report_allocations(state, before);
    state.counters["clear_share"] =
        static_cast<double>(clear) / static_cast<double>(state.iterations());
}
// On map 92 this is the double-precision stack form.
BENCHMARK(BM_RealTraceSegment)
    ->Args({92, 1})
    ->Args({92, 16})
    ->Args({62, 1})
    ->Args({62, 16})
    ->Args({21, 16});

// Segment clearance against the map and the stage's placed entities.
void BM_RealSegmentClear(benchmark::State& state) {
    auto w = world_on(state.range(0));
    const auto eyes = route_eyes(state.range(0));
    std::size_t i = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        const auto& a = eyes[i % eyes.size()];
        const auto& b = eyes[(i + 4) % eyes.size()];
        ++i;
        benchmark::DoNotOptimize(drov::segment_clear(*w, a.data(), b.data(), -1, false));
    }
    report_allocations(state, before);
    state.counters["entities"] = w->entity_count;
}
BENCHMARK(BM_RealSegmentClear)->Arg(92)->Arg(62);

void BM_RealBoxIsFree(benchmark::State& state) {
    auto w = world_on(state.range(0));
    std::vector<std::array<double, 3>> positions;
    for (const auto& p : route_eyes(state.range(0))) positions.push_back({p[0], p[1], p[2]});
    std::size_t i = 0;
    std::int64_t free = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        free += drov::box_is_free(*w, positions[i++ % positions.size()].data()) ? 1 : 0;
    }
    report_allocations(state, before);
    state.counters["free_share"] =
        static_cast<double>(free) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RealBoxIsFree)->Arg(92)->Arg(91)->Arg(93);

}  // namespace
