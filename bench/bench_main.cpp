// Counts heap allocations so that benchmarks can report allocations per iteration.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "alloc_counter.h"

namespace {
// Relaxed ordering is enough for both counters: each is only a tally, and no other data is
// published through it.
std::atomic<std::size_t> g_allocations{0};
std::atomic<std::size_t> g_deallocations{0};

// Deleting null is legal and releases nothing, so counting it would make the live-block difference
// too small.
void count_delete(void* p) {
    if (p != nullptr) g_deallocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

std::size_t drov_bench_allocations() { return g_allocations.load(std::memory_order_relaxed); }
std::size_t drov_bench_deallocations() { return g_deallocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory, so a zero-size request
    // asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    count_delete(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    count_delete(p);
    std::free(p);
}

BENCHMARK_MAIN();
