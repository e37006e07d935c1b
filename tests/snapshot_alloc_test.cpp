// Memory running out at any point of a load: the load reports false and the live World
// is as it was, also when it happens during the second parse into the live World.
// This executable replaces the global operator new to fail on request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "frame_step.h"
#include "level_flow.h"
#include "snapshot.h"
#include "support/snapshot_bytes.h"
#include "support/test_world.h"
#include "world.h"

namespace {
// Allocations still allowed before the next one fails; negative: none fails.
long g_allocations_left = -1;
// Allocations made so far.
long g_allocations_made = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++g_allocations_made;
    if (g_allocations_left == 0) throw std::bad_alloc();
    if (g_allocations_left > 0) --g_allocations_left;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace drov {
namespace {

TEST(SnapshotLoadOutOfMemory, EveryFailedAllocationLeavesTheWorldAsItWas) {
    auto source = test::make_world();
    ASSERT_TRUE(begin_level(*source, 2, 1, 0, false, 1));
    for (int i = 0; i < 30; ++i)
        advance_world(*source, 16, AdvanceInput{1.0f, 0.0f, 0, 0, 0, 0}, 0.05f, 0.0f);
    // Longer than any short-string buffer, so the second parse must allocate for it.
    show_message(*source, "Kill at least 50% of enemies! Kill at least 50% of enemies!");
    const std::vector<std::uint8_t> bytes = write_snapshot(*source);

    // A fresh World holds no checkpoint and a shorter message: taking the save's needs
    // memory in the live World too.
    auto live = test::make_world();
    const WorldState before = test::capture(*live);
    long failures = 0;
    for (long allowed = 0;; ++allowed) {
        g_allocations_left = allowed;
        bool ok = false;
        try {
            ok = apply_snapshot(*live, bytes);
        } catch (...) {
            g_allocations_left = -1;
            FAIL() << "an exception left apply_snapshot after " << allowed << " allocations";
        }
        g_allocations_left = -1;
        if (ok) break;
        ++failures;
        ASSERT_TRUE(test::unchanged(before, *live)) << "failed allocation " << allowed;
    }
    EXPECT_GT(failures, 0);
    EXPECT_EQ(write_snapshot(*live), bytes);
}

// The size and checksum gates refuse before anything is set up or parsed: such a
// load allocates nothing, while one that passes them builds the scratch World.
TEST(SnapshotLoadOutOfMemory, GatesRefuseWithoutAParse) {
    auto source = test::make_world();
    ASSERT_TRUE(begin_level(*source, 1, 1, 0, false, 1));
    const test::Bytes saved = write_snapshot(*source);
    auto padded = [&](std::size_t size) {
        test::Bytes b = saved;
        b.insert(b.end() - 4, size - b.size(), 0);
        test::reseal(b);
        return b;
    };
    test::Bytes flipped = saved;
    flipped[saved.size() / 2] ^= 0x10;
    test::Bytes zeros(8, 0);
    test::reseal(zeros);

    struct Case {
        std::string what;
        test::Bytes bytes;
        bool gated;
    };
    const std::vector<Case> cases = {
        {"7 bytes", test::Bytes(saved.begin(), saved.begin() + 7), true},
        {"a valid save padded and resealed to 65,537 bytes", padded(65537), true},
        {"a flipped byte", flipped, true},
        {"8 zero bytes, resealed", zeros, false},
        {"a valid save padded and resealed to 65,536 bytes", padded(65536), false},
    };
    auto live = test::make_world();
    const WorldState before = test::capture(*live);
    for (const Case& c : cases) {
        const long made = g_allocations_made;
        EXPECT_FALSE(apply_snapshot(*live, c.bytes)) << c.what;
        const long during = g_allocations_made - made;
        if (c.gated) {
            EXPECT_EQ(during, 0) << c.what;
        } else {
            EXPECT_GT(during, 0) << c.what << " passes the gates";
        }
        EXPECT_TRUE(test::unchanged(before, *live)) << c.what;
    }
    const long made = g_allocations_made;
    EXPECT_TRUE(apply_snapshot(*live, saved));
    EXPECT_GT(g_allocations_made - made, 0);
}

}  // namespace
}  // namespace drov
