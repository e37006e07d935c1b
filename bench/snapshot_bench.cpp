// Saving and loading the largest snapshots: level 9 (154 entities) with its nested
// checkpoint, 28,422 bytes. The load sets up a scratch World and builds the level
// twice by design; the other figures show what the rest of the load costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "content/content.h"
#include "level_flow.h"
#include "level_rules.h"
#include "snapshot.h"
#include "world.h"

namespace {

// Gives every benchmark here the same starting point: each call builds a separate World by the
// same begin_level call, so a snapshot taken from one can be loaded into another. bonus_access is
// set first so that begin_level already sees it.
std::unique_ptr<drov::World> level9_world() {
    auto w = drov::create_world();
    w->bonus_access = 1;
    drov::begin_level(*w, 9, static_cast<std::int32_t>(drov::Difficulty::normal), 0, false, 1);
    return w;
}

// Call it after the timed loop, when iterations() is the final count. Bytes are totalled over the
// run (28,422 bytes in 1,000 iterations are 28,422,000), while allocs is the growth of the counter
// since allocations_before divided by the iterations.
void report_bytes(benchmark::State& state, std::size_t bytes, std::size_t allocations_before) {
    const double n = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["snapshot_bytes"] = static_cast<double>(bytes);
    state.counters["allocs"] =
        static_cast<double>(drov_bench_allocations() - allocations_before) / n;
}

void BM_WriteSnapshotLevel9(benchmark::State& state) {
    auto w = level9_world();
    std::size_t size = 0;
    // Read after the world is built, so that the setup does not count towards allocs.
    const std::size_t allocations = drov_bench_allocations();
    for (auto _ : state) {
        auto bytes = drov::write_snapshot(*w);
        // Kept outside the loop because the buffer itself is gone at the end of its iteration.
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    report_bytes(state, size, allocations);
}
BENCHMARK(BM_WriteSnapshotLevel9);

void BM_ApplySnapshotLevel9(benchmark::State& state) {
    const auto source = level9_world();
    const std::vector<std::uint8_t> bytes = drov::write_snapshot(*source);
    // The load overwrites this world, not the one the bytes came from, and the same world takes
    // every iteration's load.
    auto live = level9_world();
    const std::size_t allocations = drov_bench_allocations();
    for (auto _ : state) {
        const bool ok = drov::apply_snapshot(*live, bytes);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("the level-9 save was refused");
    }
    report_bytes(state, bytes.size(), allocations);
}
BENCHMARK(BM_ApplySnapshotLevel9)->Unit(benchmark::kMicrosecond);

// The parts of a load, for comparison.
void BM_LoadPartSetUpScratchWorld(benchmark::State& state) {
    // Creating, initialising and deleting the world are all inside the timed loop, so the figure
    // includes the teardown.
    for (auto _ : state) {
        auto w = std::make_unique<drov::World>();
        drov::init_world(*w);
        std::unique_ptr<drov::World> owned = std::move(w);
        drov::delete_world(owned);
    }
}
BENCHMARK(BM_LoadPartSetUpScratchWorld)->Unit(benchmark::kMicrosecond);

// One iteration is a single build on a reused World; a load does two, so count this figure twice
// when comparing.
void BM_LoadPartRebuildLevel9(benchmark::State& state) {
    auto w = level9_world();
    for (auto _ : state) {
        drov::load_map(*w);
        drov::populate_level(*w);
        drov::restart_stage(*w, 1);
        benchmark::DoNotOptimize(w->entity_count);
    }
}
BENCHMARK(BM_LoadPartRebuildLevel9)->Unit(benchmark::kMicrosecond);

void BM_LoadPartParseLevel9(benchmark::State& state) {
    const auto source = level9_world();
    const std::vector<std::uint8_t> bytes = drov::write_snapshot(*source);
    auto w = level9_world();
    for (auto _ : state) {
        // A new reader for each pass, so that parsing starts again at the first byte.
        drov::SnapshotReader reader{bytes};
        drov::parse_snapshot(reader, *w);
        benchmark::DoNotOptimize(reader.position);
    }
    // The counter is read after the loop here, so allocs leaves out what the parsing allocated.
    report_bytes(state, bytes.size(), drov_bench_allocations());
}
BENCHMARK(BM_LoadPartParseLevel9)->Unit(benchmark::kMicrosecond);

void BM_LoadPartChecksumLevel9(benchmark::State& state) {
    const auto source = level9_world();
    const std::vector<std::uint8_t> bytes = drov::write_snapshot(*source);
    // The hash covers all but the last four bytes, as many as a 32-bit hash takes: 28,418 of
    // 28,422.
    for (auto _ : state) benchmark::DoNotOptimize(drov::fnv1a32(bytes.data(), bytes.size() - 4));
    report_bytes(state, bytes.size(), drov_bench_allocations());
}
BENCHMARK(BM_LoadPartChecksumLevel9);

void BM_LoadPartCopyLiveState(benchmark::State& state) {
    const auto w = level9_world();
    for (auto _ : state) {
        // The cast narrows the copy to the WorldState part of the World; allocating and freeing
        // its heap block are timed too.
        auto copy = std::make_unique<drov::WorldState>(static_cast<const drov::WorldState&>(*w));
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_LoadPartCopyLiveState)->Unit(benchmark::kMicrosecond);

}  // namespace
