// The geometry queries run many times per sub-step and must not touch the heap. This
// executable counts every operator new, so it holds only these checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "collision.h"
#include "support/map_builder.h"
#include "support/test_world.h"
#include "world.h"

namespace {
long g_allocations = 0;
}

// The default array form of operator new forwards here, so vector, string and array storage all
// raise the count.
void* operator new(std::size_t size) {
    ++g_allocations;
    // malloc may return null for zero bytes, which would look like exhaustion and throw, so a zero
    // size asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory comes from malloc above, so both the plain and the sized delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace drov {
namespace {

TEST(Allocations, GeometryQueriesAllocateNothing) {
    const long at_start = g_allocations;
    auto w = test::make_world();
    ASSERT_GT(g_allocations, at_start);  // the counter sees allocations
    w->map = test::pillar_map(8);
    w->entity_count = 154;
    w->entity_types[0].half_width[0] = 10.0f;
    w->entity_types[0].height[0] = 50.0f;
    for (int i = 0; i < 154; ++i) {
        w->entities[i].stage = 1;
        // The row runs along x from 20 to 20 + 13 * 153 = 2009 at z = 40, so the segment from a to
        // b follows it.
        w->entities[i].position[0] = 20.0f + 13.0f * static_cast<float>(i);
        w->entities[i].position[2] = 40.0f;
    }
    const float a[3] = {40, 30, 40};
    const float b[3] = {2000, 30, 40};
    const float c[3] = {40, 30, 2000};
    const double da[3] = {40, 30, 40};
    const double db[3] = {2000, 30, 2000};
    const double pos[3][3] = {{128, 200, 180}, {128, 200, 170}, {300, 95, 300}};

    // Read after the World, map and entities are set up, so their allocations stay out of the
    // difference.
    const long before = g_allocations;
    long found = 0;
    // Keep assertions out of this loop: gtest may allocate, and that would be counted too.
    for (int round = 0; round < 3; ++round) {
        found += locate_leaf(w->map, a[0], a[1], a[2]);
        found += trace_segment(w->map, a, b) ? 1 : 0;
        found += trace_segment(w->map, a, c) ? 1 : 0;
        found += trace_segment_stack(w->map, da, db) ? 1 : 0;
        found += leaf_pair_visible(w->map, 0, 3) ? 1 : 0;
        found += segment_clear(*w, a, b, -1, true) ? 1 : 0;
        found += segment_clear(*w, a, c, 3, false) ? 1 : 0;
        for (const auto& p : pos) found += box_is_free(*w, p) ? 1 : 0;
    }
    EXPECT_EQ(g_allocations - before, 0);
    EXPECT_NE(found, 0);
}

}  // namespace
}  // namespace drov
