// The readers of the content data block on small hand-made blocks: a sound block
// loads, and a block whose tables reach past its end or whose counts exceed the
// World's slots is refused before anything is written.
#include "content/content_blob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/content_format.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

namespace cf = content_format;

// One map (id 11: two nodes, three leaves, one visibility byte) and one level (level
// 1: list A of two rows, list B of one row, list C empty).
struct Block {
    std::vector<std::uint8_t> b;
    // Offsets into b rather than pointers, because they stay valid when a test grows the block.
    // The faults use them to find the field they damage.
    std::size_t map = 0, level = 0, nodes = 0, leaves = 0, visibility = 0, list_a = 0, list_b = 0;

    // Overwrites four existing bytes, lowest byte first whatever the host's order: 0x0102 becomes
    // 02 01 00 00. It does not extend b, so the bytes must have been added by grow before.
    void put(std::size_t at, std::uint32_t v) {
        for (std::size_t k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    // Appends n zero bytes and returns where they start; a field that is not set afterwards
    // therefore reads as zero.
    std::size_t grow(std::size_t n) {
        const std::size_t at = b.size();
        b.resize(at + n, 0);
        return at;
    }
    // Appends one row with its waypoints directly behind it. Rows have no fixed size, so the next
    // one is found only through this one's waypoint count. A negative x survives the cast as its
    // two's complement bytes.
    std::size_t row(std::uint8_t type, std::uint8_t waypoints, std::int32_t x) {
        const std::size_t at = grow(cf::kRowHeaderSize + waypoints * cf::kWaypointSize);
        b[at + cf::kRowTypeAt] = type;
        b[at + cf::kRowWaypointCountAt] = waypoints;
        b[at + cf::kRowStageAt] = 1;
        for (std::size_t k = 0; k < waypoints; ++k)
            put(at + cf::kRowHeaderSize + k * cf::kWaypointSize, static_cast<std::uint32_t>(x));
        return at;
    }
    // Offset of a list's entry in the level, with 0, 1 and 2 for lists A, B and C. The entry
    // begins with the row count.
    std::size_t list(int x) const { return level + cf::kListsAt + cf::kListEntrySize * x; }

    Block() {
        // Room for every block the tests make: growing from a few bytes draws a false
        // -Warray-bounds from GCC 12 at -O3.
        b.reserve(4096);
        grow(cf::kHeaderSize);
        for (std::size_t k = 0; k < sizeof cf::kMagic; ++k)
            b[k] = static_cast<std::uint8_t>(cf::kMagic[k]);
        put(cf::kVersionAt, cf::kVersion);
        put(cf::kMapCountAt, 1);
        put(cf::kLevelCountAt, 1);
        map = grow(cf::kMapEntrySize);
        level = grow(cf::kLevelEntrySize);
        put(map + cf::kMapIdAt, 11);
        put(map + cf::kNodeCountAt, 2);
        // Three leaves make 3 * 2 / 2 = 3 pairs, so the single visibility byte is enough. Seven
        // leaves would make 21 pairs and need three bytes, which one of the faults uses.
        put(map + cf::kLeafCountAt, 3);
        put(map + cf::kVisibilityBytesAt, 1);
        put(map + cf::kStartPointAt, 7);
        // Eight bytes on is the third 32-bit coordinate, read back as exit_point[2].
        put(map + cf::kExitPointAt + 8, 9);
        put(level + cf::kLevelAt, 1);
        put(level + cf::kTimeLimitAt, 99);

        nodes = grow(2 * cf::kNodeSize);
        put(map + cf::kNodeOffsetAt, static_cast<std::uint32_t>(nodes));
        put(nodes + 4, 1);
        leaves = grow(3 * cf::kLeafSize);
        put(map + cf::kLeafOffsetAt, static_cast<std::uint32_t>(leaves));
        // Read back as light[1] of the second leaf, so a wrong leaf stride would show.
        b[leaves + 4] = 200;
        visibility = grow(1);
        put(map + cf::kVisibilityOffsetAt, static_cast<std::uint32_t>(visibility));
        // Bits 0 and 2 are set: leaves 0 and 1 see each other, as do 1 and 2, but 0 and 2 do not.
        b[visibility] = 0x05;

        list_a = row(3, 2, -40);
        // Needs no offset of its own, because a list stores only where its first row starts and
        // the others follow on.
        row(8, 1, 12);
        put(list(0), 2);
        put(list(0) + cf::kListOffsetAt, static_cast<std::uint32_t>(list_a));
        list_b = row(9, 3, 5);
        put(list(1), 1);
        put(list(1) + cf::kListOffsetAt, static_cast<std::uint32_t>(list_b));
        // List C keeps a count of zero and starts exactly at the end of the block, which is valid
        // as long as no row is read from there.
        put(list(2) + cf::kListOffsetAt, static_cast<std::uint32_t>(b.size()));
    }
};

// Matches the block's only level entry. The difficulty chooses the list: 0 reads A, 1 reads B and
// 2 reads C.
std::unique_ptr<World> world_at(int difficulty) {
    auto w = test::make_world();
    w->level = 1;
    w->stage = 1;
    w->difficulty = difficulty;
    return w;
}

TEST(ContentBlock, ASoundBlockLoadsItsMapAndPlacesItsRows) {
    const Block block;
    auto w = world_at(0);
    load_map_from(*w, block.b);
    EXPECT_EQ(w->map.nodes.size(), 2u);
    EXPECT_EQ(w->map.nodes[0].front, 1);
    EXPECT_EQ(w->map.leaf_count, 3);
    EXPECT_EQ(w->map.leaves[1].light[1], 200);
    EXPECT_EQ(w->map.visibility, (std::vector<std::uint8_t>{0x05}));
    EXPECT_EQ(w->map.start_point[0], 7);
    EXPECT_EQ(w->map.exit_point[2], 9);

    populate_level_from(*w, block.b);
    EXPECT_EQ(w->time_limit_s, 99);
    ASSERT_EQ(w->entity_count, 2);
    EXPECT_EQ(w->entities[0].type, 3);
    EXPECT_EQ(w->entities[0].waypoint_count, 2);
    EXPECT_EQ(w->entities[0].waypoint_x[1], -40);
    EXPECT_EQ(w->entities[1].type, 8);
    EXPECT_EQ(w->entities[1].waypoint_x[0], 12);

    auto empty = world_at(2);
    populate_level_from(*empty, block.b);
    EXPECT_EQ(empty->entity_count, 0);
}

// One edit to an otherwise sound Block. Each fault gets a fresh block, so a refusal can be put
// down to that edit alone.
struct Fault {
    const char* name;
    std::function<void(Block&)> make;
};

// Runs one reader on a damaged block and expects the exact error text together with an unchanged
// World.
void expect_refused(const char* what, const Block& block, int difficulty,
                    const std::function<void(World&, std::span<const std::uint8_t>)>& read,
                    bool large_map_cleared) {
    SCOPED_TRACE(what);
    auto w = world_at(difficulty);
    // Set to 1 so that a reader clearing the flag can be told from one that leaves it alone.
    w->map.large_map = 1;
    WorldState before = test::capture(*w);
    // The map reader clears this flag even when it refuses the block, so the expected state allows
    // for that one change.
    if (large_map_cleared) before.map.large_map = 0;
    try {
        read(*w, block.b);
        // Records the failure without leaving the function, so the World is still compared below.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), kCorruptContentText);
    }
    EXPECT_TRUE(test::unchanged(before, *w));
}

// Faults that both readers meet first: the header and the two entry tables.
const std::vector<Fault>& header_faults() {
    // Built once and shared by reference; both tests copy it before they append their own faults.
    static const std::vector<Fault> faults = {
        {"a block shorter than its header", [](Block& k) { k.b.resize(cf::kHeaderSize - 1); }},
        {"another magic", [](Block& k) { k.b[7] = '2'; }},
        {"another version", [](Block& k) { k.put(cf::kVersionAt, cf::kVersion + 1); }},
        {"more maps than the block holds", [](Block& k) { k.put(cf::kMapCountAt, 0x10000000u); }},
        {"more levels than the block holds",
         [](Block& k) { k.put(cf::kLevelCountAt, 0x7FFFFFFFu); }},
    };
    return faults;
}

TEST(ContentBlock, MapTablesThatDoNotHoldTogetherAreRefusedBeforeAnyWrite) {
    std::vector<Fault> faults = header_faults();
    // Some values sit at the limits of 32 bits: the offset 0xFFFFFFF0 plus 16 bytes would wrap
    // round to 0, and a leaf count of 0xFFFFFFFF reads as -1 when signed.
    const std::vector<Fault> map_faults = {
        {"a node table past the end", [](Block& k) { k.put(k.map + cf::kNodeCountAt, 100); }},
        {"a node table starting past the end",
         [](Block& k) { k.put(k.map + cf::kNodeOffsetAt, 0xFFFFFFF0u); }},
        {"a negative leaf count", [](Block& k) { k.put(k.map + cf::kLeafCountAt, 0xFFFFFFFFu); }},
        {"a leaf table past the end",
         [](Block& k) {
             k.put(k.map + cf::kLeafOffsetAt, static_cast<std::uint32_t>(k.b.size()));
         }},
        {"visibility bytes past the end",
         [](Block& k) {
             k.put(k.map + cf::kVisibilityOffsetAt, static_cast<std::uint32_t>(k.b.size()));
         }},
        // Leaf pairs would be looked up beyond the bits.
        {"more leaves than visibility bits", [](Block& k) { k.put(k.map + cf::kLeafCountAt, 7); }},
        {"visibility bits on a large map", [](Block& k) { k.put(k.map + cf::kLargeMapAt, 1); }},
        {"a large-map flag of 2", [](Block& k) { k.put(k.map + cf::kLargeMapAt, 2); }},
    };
    faults.insert(faults.end(), map_faults.begin(), map_faults.end());
    for (const Fault& f : faults) {
        Block block;
        f.make(block);
        expect_refused(f.name, block, 0, load_map_from, true);
    }
}

// A fault in a later row must be found before the first row is placed, or the World would be left
// half filled.
TEST(ContentBlock, ListsThatDoNotFitTheSlotsAreRefusedBeforeAnyWrite) {
    std::vector<Fault> faults = header_faults();
    // The last fault asks for four rows where the block holds three from list A onward: A's two
    // and then B's one.
    const std::vector<Fault> list_faults = {
        {"one row more than the entity slots",
         [](Block& k) {
             k.put(k.list(0), kEntitySlots + 1);
             // Adds enough real rows, after those of lists A and B, for the raised count to stay
             // inside the block. Only the slot limit is left to refuse it.
             for (int i = 2; i < kEntitySlots + 1; ++i) k.row(1, 1, 0);
         }},
        {"a row of 17 waypoints",
         [](Block& k) {
             // Steps over list A's first row, a header and two waypoints, to reach the count of
             // the second.
             k.b[k.list_a + cf::kRowHeaderSize + 2 * cf::kWaypointSize + cf::kRowWaypointCountAt] =
                 kWaypoints + 1;
             // That row already has one waypoint, so these bytes make room for all 17 and the
             // block's end is not what stops the reader.
             for (int i = 0; i < kWaypoints; ++i) k.grow(cf::kWaypointSize);
         }},
        {"a type beyond the type slots",
         [](Block& k) { k.b[k.list_a + cf::kRowTypeAt] = kEntityTypeSlots; }},
        {"a list starting past the end",
         [](Block& k) {
             // The same offset is fine for the empty list C; here two rows are still promised.
             k.put(k.list(0) + cf::kListOffsetAt, static_cast<std::uint32_t>(k.b.size()));
         }},
        {"waypoints past the end", [](Block& k) { k.b.resize(k.b.size() - 1); }},
        {"rows past the end", [](Block& k) { k.put(k.list(0), 4); }},
    };
    faults.insert(faults.end(), list_faults.begin(), list_faults.end());
    for (const Fault& f : faults) {
        Block block;
        f.make(block);
        // "waypoints past the end" cuts the last row, which is list B's.
        const int difficulty = std::string(f.name) == "waypoints past the end" ? 1 : 0;
        // The list reader has no business with the map, so here even the large-map flag must stay
        // as it was.
        expect_refused(f.name, block, difficulty, populate_level_from, false);
    }
}

}  // namespace
}  // namespace drov
