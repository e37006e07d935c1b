#pragma once
#include <cstddef>

// Heap allocations made through operator new since the program started.
std::size_t drov_bench_allocations();

// Blocks given back through operator delete since the program started: with the
// allocations, how many blocks are live.
std::size_t drov_bench_deallocations();
