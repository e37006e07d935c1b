#pragma once
#include <cstddef>

// Heap allocations made through operator new since the program started.
std::size_t drov_bench_allocations();
