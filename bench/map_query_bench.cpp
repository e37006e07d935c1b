// Map geometry queries on the largest built-in maps: points and segments along the
// stages' routes, where the player really goes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "alloc_counter.h"
#include "collision.h"
#include "entities.h"
#include "level_flow.h"
#include "support/content_layout.h"
#include "world.h"

namespace {

// Level and stage of each benchmarked map: 92 has the most nodes, 62 the most of
// the maps with visibility bits, 21 the deepest paths.
std::int32_t level_of(std::int64_t map_id) { return static_cast<std::int32_t>(map_id / 10); }
// Map 92, for example, is level 9, stage 2.
std::int32_t stage_of(std::int64_t map_id) { return static_cast<std::int32_t>(map_id % 10); }

// Goes through the normal level start instead of loading only the map, because the clearance and
// sight-ray benchmarks also need the stage's entities in place.
std::unique_ptr<drov::World> world_on(std::int64_t map_id) {
    auto w = drov::create_world();
    w->bonus_access = 1;
    drov::begin_level(*w, level_of(map_id), 1, 0, false, stage_of(map_id));
    return w;
}

// Eye points along the map's route, every 16 units, with a little sideways jitter.
std::vector<std::array<float, 3>> route_eyes(std::int64_t map_id) {
    // The list stays empty if no layout has this id or its route has fewer than two points. The
    // callers take indices modulo its size, so they need a map with a real route.
    std::vector<std::array<float, 3>> eyes;
    for (const auto& layout : drov::test::content_layouts()) {
        if (layout.id != map_id) continue;
        std::uint32_t s = 7;
        for (std::size_t k = 1; k < layout.route.size(); ++k) {
            const auto& a = layout.route[k - 1];
            const auto& b = layout.route[k];
            // Each leg is cut into 16 equal parts whatever its length: a leg of 256 units gives
            // points 16 apart, one of 512 gives 32. t stops at 15, so the end of a leg appears
            // only as the start of the next and the route's last point is left out. A route of
            // five points gives 64 eyes.
            for (int t = 0; t < 16; ++t) {
                s = s * 1103515245u + 12345u;
                // The remainder lies in 0 to 32, so the jitter is a whole number from -16 to 16.
                // It is added to x and subtracted from z, which moves the point along one diagonal
                // whatever the direction of the leg.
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

// Expects `before` to be read after the World and the eye points are built, and has to run after
// the loop, when the iteration count is final.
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
        // The number of eyes depends on the route and need not be a power of two, so this takes a
        // true remainder instead of a mask.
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
        // The index wraps, so the last `ahead` eyes are paired with the first ones and their
        // segments can cut right across the map. With 16 points to a leg, a distance of 16 joins
        // the same place on two successive legs, and 1 joins close neighbours.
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
        // Four points further on is a quarter of a leg.
        const auto& b = eyes[(i + 4) % eyes.size()];
        ++i;
        benchmark::DoNotOptimize(drov::segment_clear(*w, a.data(), b.data(), -1, false));
    }
    report_allocations(state, before);
    // This is the number of slots in use, which can include entities outside the current stage.
    state.counters["entities"] = w->entity_count;
}
BENCHMARK(BM_RealSegmentClear)->Arg(92)->Arg(62);

// The entities' sight rays from eye points along the route: nine rays to each
// entity's box from one eye, all of them sharing one set of routes as in the entity
// update (range(1) = 1: plain segment_clear instead, for comparison). Per ray.
void BM_RealSightRays(benchmark::State& state) {
    auto w = world_on(state.range(0));
    const auto eyes = route_eyes(state.range(0));
    std::vector<std::array<float, 3>> targets;
    std::vector<std::int32_t> owners;
    for (int i = 0; i < w->entity_count; ++i) {
        const drov::Entity& e = w->entities[i];
        // Entities of other stages get no rays, so the number of targets can be well below nine
        // times entity_count.
        if (!drov::in_current_stage(*w, e)) continue;
        const float h = w->entity_types[e.type].height[0];
        // The corner targets are drawn in to 65% of the half width, so they lie inside the sides
        // of the box: a half width of 10 puts them 6.5 from the axis.
        const float s = 0.65f * w->entity_types[e.type].half_width[0];
        const float* p = e.position;
        // One point at mid-height on the axis, four corners 10 units above the base and four at
        // full height. p[1] is the base, so heights are added to it.
        const float points[9][3] = {
            {p[0], p[1] + h / 2, p[2]},      {p[0] - s, p[1] + 10, p[2] - s},
            {p[0] + s, p[1] + 10, p[2] - s}, {p[0] - s, p[1] + 10, p[2] + s},
            {p[0] + s, p[1] + 10, p[2] + s}, {p[0] - s, p[1] + h, p[2] - s},
            {p[0] + s, p[1] + h, p[2] - s},  {p[0] - s, p[1] + h, p[2] + s},
            {p[0] + s, p[1] + h, p[2] + s},
        };
        for (const auto& q : points) {
            targets.push_back({q[0], q[1], q[2]});
            owners.push_back(i);
        }
    }
    drov::StageSlots slots;
    // Gathered once for the whole run, which holds because nothing in the loop moves entities or
    // changes the stage. The time of gathering is therefore not part of the result.
    drov::gather_stage_slots(*w, slots);
    std::size_t eye = 0;
    std::int64_t rays = 0;
    std::int64_t clear = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        const auto& a = eyes[eye++ % eyes.size()];
        // A new set for each eye, shared by all the rays from it, so the cost of building the
        // routes is spread over those rays. It holds a plain pointer to `slots`, which has to
        // outlive it.
        drov::BlockingRoutes routes;
        routes.stage_slots = &slots;
        for (std::size_t k = 0; k < targets.size(); ++k) {
            // The choice is made inside the loop, so both variants bear the same small overhead.
            // Each ray passes on the index of the entity it aims at.
            const bool c = state.range(1) == 0
                               ? drov::segment_clear_routed(*w, a.data(), targets[k].data(),
                                                            owners[k], false, routes)
                               : drov::segment_clear(*w, a.data(), targets[k].data(), owners[k],
                                                     false);
            clear += c ? 1 : 0;
        }
        rays += static_cast<std::int64_t>(targets.size());
    }
    // One iteration handles one eye with all its rays, so this is an average per eye, not per ray.
    state.counters["allocs_per_eye"] = static_cast<double>(drov_bench_allocations() - before) /
                                       static_cast<double>(state.iterations());
    state.counters["rays_per_eye"] = static_cast<double>(targets.size());
    // With kInvert the rate is turned over into seconds per ray: 1,000 rays in 0.001 s show as one
    // microsecond.
    state.counters["ray_time"] = benchmark::Counter(
        static_cast<double>(rays), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Divided by the rays rather than the iterations, because each iteration adds many results to
    // `clear`.
    state.counters["clear_share"] = static_cast<double>(clear) / static_cast<double>(rays);
}
BENCHMARK(BM_RealSightRays)->Args({92, 0})->Args({92, 1})->Args({62, 0})->Args({62, 1})->Args({11, 0});

void BM_RealBoxIsFree(benchmark::State& state) {
    auto w = world_on(state.range(0));
    std::vector<std::array<double, 3>> positions;
    // box_is_free takes doubles, so the eyes are widened beforehand, outside the measured loop.
    for (const auto& p : route_eyes(state.range(0))) positions.push_back({p[0], p[1], p[2]});
    std::size_t i = 0;
    std::int64_t free = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        // The sum keeps the result in use and yields the share of free places, which helps to
        // explain differences in time between the maps.
        free += drov::box_is_free(*w, positions[i++ % positions.size()].data()) ? 1 : 0;
    }
    report_allocations(state, before);
    state.counters["free_share"] =
        static_cast<double>(free) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RealBoxIsFree)->Arg(92)->Arg(91)->Arg(93);

}  // namespace
