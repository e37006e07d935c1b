// Map geometry queries on the hand-built maps of the tests.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "alloc_counter.h"
#include "collision.h"
#include "map_check.h"
#include "polyhedron.h"
#include "support/map_builder.h"
#include "world.h"

namespace {

using drov::StageMap;

// A hall of 16 x 16 pillared cells (3,331 nodes, 1,024 leaves, paths of up to 18 nodes).
StageMap hall() { return drov::test::pillar_map(16); }

// Deterministic points spread over the hall, some inside pillars.
std::vector<std::array<float, 3>> hall_points(std::size_t count) {
    std::vector<std::array<float, 3>> points;
    // The fixed seed gives the same points in each run. Unsigned overflow wraps modulo 2^32, as
    // this generator needs.
    std::uint32_t s = 12345;
    const auto next = [&s] {
        s = s * 1103515245u + 12345u;
        // Bits 8 to 19 become one of 4,096 steps in [0, 1), so the result never reaches 1. The low
        // eight bits are dropped because they repeat with short periods in this kind of generator.
        return static_cast<float>((s >> 8) % 4096u) / 4096.0f;
    };
    for (std::size_t i = 0; i < count; ++i) {
        // Braced initialisers are evaluated left to right, so the three draws go to x, y and z in
        // a fixed order. x and z are whole numbers from 0 to 4095, and y runs from 10 to just
        // under 390.
        points.push_back({next() * 4096.0f, 10.0f + next() * 380.0f, next() * 4096.0f});
    }
    return points;
}

// Call this after the timing loop, when the iteration count is final. `before` has to be read once
// the setup is done, or the map and the point list would count as allocations of the measured
// call.
void report_allocations(benchmark::State& state, std::size_t before) {
    state.counters["allocs_per_op"] = static_cast<double>(drov_bench_allocations() - before) /
                                      static_cast<double>(state.iterations());
}

void BM_LocateLeaf(benchmark::State& state) {
    const StageMap map = hall();
    const auto points = hall_points(256);
    std::size_t i = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        // The mask works as a modulo only because there are exactly 256 points, a power of two;
        // another count needs another mask.
        const auto& p = points[i++ & 255u];
        benchmark::DoNotOptimize(drov::locate_leaf(map, p[0], p[1], p[2]));
    }
    report_allocations(state, before);
}
BENCHMARK(BM_LocateLeaf);

// Segments of `length` units from the points, half of them along an axis.
std::vector<std::array<float, 6>> hall_segments(float length) {
    std::vector<std::array<float, 6>> segments;
    const auto points = hall_points(256);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        // Of every four segments, the first runs along x, the second along z and the other two
        // diagonally. The factors 0.6 and 0.8 keep the horizontal length equal: for 512 the
        // diagonal is 307.2 by 409.6, which is again 512. Each segment also drops 5 units in y.
        const float dx = (i % 4 == 0) ? length : (i % 4 == 1 ? 0.0f : length * 0.6f);
        const float dz = (i % 4 == 1) ? length : (i % 4 == 0 ? 0.0f : length * 0.8f);
        segments.push_back({p[0], p[1], p[2], p[0] + dx, p[1] - 5.0f, p[2] + dz});
    }
    return segments;
}

void BM_TraceSegment(benchmark::State& state) {
    StageMap map = hall();
    const auto segments = hall_segments(static_cast<float>(state.range(0)));
    std::size_t i = 0;
    std::int64_t clear = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        const auto& s = segments[i++ & 255u];
        // Elements 0 to 2 of a segment are its start and 3 to 5 its end, hence the offset of 3.
        // Summing the results keeps the call from being optimised away and shows how many segments
        // got through, which matters because a blocked trace can cost a different amount from a
        // clear one.
        clear += drov::trace_segment(map, s.data(), s.data() + 3) ? 1 : 0;
    }
    report_allocations(state, before);
    state.counters["clear_share"] =
        static_cast<double>(clear) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TraceSegment)->Arg(64)->Arg(512)->Arg(2048);

void BM_TraceSegmentStack(benchmark::State& state) {
    StageMap map = hall();
    map.large_map = 1;
    const auto segments = hall_segments(static_cast<float>(state.range(0)));
    std::size_t i = 0;
    std::int64_t clear = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        const auto& s = segments[i++ & 255u];
        // This form takes its end points as doubles, so the floats are widened first. The copy is
        // inside the timed loop and is a small part of the reported time.
        const double a[3] = {s[0], s[1], s[2]};
        const double b[3] = {s[3], s[4], s[5]};
        clear += drov::trace_segment_stack(map, a, b) ? 1 : 0;
    }
    report_allocations(state, before);
    state.counters["clear_share"] =
        static_cast<double>(clear) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TraceSegmentStack)->Arg(64)->Arg(512)->Arg(2048);

// 154 fixtures of 20 x 100 x 20 in rows across the open room, tested with segments of
// 1,500 units that the map lets through: every box is tested, some are crossed.
void BM_SegmentClear154(benchmark::State& state) {
    auto w = drov::create_world();
    w->map = drov::test::room_map();
    w->stage = 1;
    w->entity_types[0].kind = 0;
    w->entity_types[0].half_width[0] = 10.0f;
    w->entity_types[0].height[0] = 100.0f;
    w->entity_count = 154;
    for (int i = 0; i < 154; ++i) {
        drov::Entity& e = w->entities[i];
        e.stage = 1;
        e.type = 0;
        // The fixtures stand in 11 rows of 14, and the integer division i / 14 picks the row. x
        // runs from -900 to 660 in steps of 120, and z from -900 to 700 in steps of 160. Slot 15,
        // for example, is at x = -780, z = -740.
        e.position[0] = -900.0f + 120.0f * static_cast<float>(i % 14);
        e.position[1] = 0.0f;
        e.position[2] = -900.0f + 160.0f * static_cast<float>(i / 14);
    }
    std::vector<std::array<float, 6>> segments;
    for (int k = 0; k < 64; ++k) {
        const float z = -950.0f + 29.0f * static_cast<float>(k);
        // The end mirrors the start in z, so the segments fan across the rows at different slopes.
        // The first goes from z = -950 to 950, the last from 877 to -877.
        segments.push_back({-750.0f, 40.0f + static_cast<float>(k), z, 750.0f, 60.0f, -z});
    }
    std::size_t i = 0;
    std::int64_t clear = 0;
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        const auto& s = segments[i++ & 63u];
        // Entity indices start at 0, so -1 names none of the fixtures. The benchmark argument
        // becomes the last flag, so both of its settings are timed on the same segments.
        clear += drov::segment_clear(*w, s.data(), s.data() + 3, -1, state.range(0) != 0) ? 1 : 0;
    }
    report_allocations(state, before);
    state.counters["clear_share"] =
        static_cast<double>(clear) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SegmentClear154)->Arg(0)->Arg(1);

// Player boxes on a map; range(0) picks the map: 0 slab, 1 pillar hall.
void BM_BoxIsFree(benchmark::State& state) {
    auto w = drov::create_world();
    w->map = state.range(0) == 0 ? drov::test::slab_map() : hall();
    std::vector<std::array<double, 3>> positions;
    for (const auto& p : hall_points(256)) {
        if (state.range(0) == 0) {
            // The hall points are centred and shrunk for the slab map: x and z fall in -256 to
            // just under 256, y in 62.5 to just under 157.5. In the pillar hall x and z stay as
            // they are, and y is squeezed into 105 to just under 295.
            positions.push_back({(p[0] - 2048.0) / 8.0, 60.0 + p[1] / 4.0, (p[2] - 2048.0) / 8.0});
        } else {
            positions.push_back({p[0], 100.0 + p[1] / 2.0, p[2]});
        }
    }
    std::size_t i = 0;
    std::int64_t free = 0;
    drov::BoxScratchUse use;
    // An untimed pass over all the positions with one shared usage record, which supplies the two
    // peak counters below. It comes before the allocation count is read, so nothing it allocates
    // is charged to box_is_free.
    for (const auto& p : positions) {
        drov::box_touches_solid(*w, p.data(), 0, 0, drov::kBoxScratchVertices,
                                drov::kBoxScratchPolygons, &use);
    }
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        free += drov::box_is_free(*w, positions[i++ & 255u].data()) ? 1 : 0;
    }
    report_allocations(state, before);
    state.counters["free_share"] =
        static_cast<double>(free) / static_cast<double>(state.iterations());
    state.counters["peak_scratch_vertices"] = static_cast<double>(use.peak_vertices);
    state.counters["peak_scratch_polygons"] = static_cast<double>(use.peak_polygons);
}
BENCHMARK(BM_BoxIsFree)->Arg(0)->Arg(1);

// The worst usual case of the level-9 step: a player stuck sideways in a pillar.
void BM_UnstickPlayer(benchmark::State& state) {
    auto w = drov::create_world();
    w->map = hall();
    w->level = 9;
    const double free_position[3] = {128.0 - 32.0 - 20.0, 200.0, 128.0};
    const std::size_t before = drov_bench_allocations();
    for (auto _ : state) {
        // The start is restored in each iteration; otherwise only the first call would surely meet
        // the stuck player. Here x is 86, 10 units further in than the free position's 76.
        w->position[0] = 128.0 - 32.0 - 10.0;
        w->position[1] = 200.0;
        w->position[2] = 128.0;
        drov::unstick_player(*w, free_position);
        benchmark::DoNotOptimize(w->position[0]);
    }
    report_allocations(state, before);
}
BENCHMARK(BM_UnstickPlayer);

// The map check on a hall of about 20,000 nodes, as large as the largest built-in map.
void BM_CheckMap(benchmark::State& state) {
    const StageMap map = drov::test::pillar_map(40);
    for (auto _ : state) {
        const drov::MapCheckResult r = drov::check_map(map);
        benchmark::DoNotOptimize(r.deepest_path);
    }
    // Reports the node count beside the time, so that the cost can be related to the map's size.
    state.counters["nodes"] = static_cast<double>(map.nodes.size());
}
BENCHMARK(BM_CheckMap)->Unit(benchmark::kMillisecond);

}  // namespace
