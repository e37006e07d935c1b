/*
 * Holds the built-in maps to their recorded figures, and load_map to its rules when one World is
 * loaded again and again. The helper load turns a map id into the world's level and stage, from
 * which load_map picks the map and fills w.map. The table tests then compare sizes, points and
 * sample rows and run check_map and locate_leaf on the result. The later tests look at what a
 * second load replaces, what it keeps, and what an unknown id leaves behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>

#include "content/builtin_maps.h"
#include "content/content.h"
#include "map_check.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

// An id is the level times ten plus the stage: 62 gives level 6, stage 2. Both must be set before
// load_map, which takes no id of its own.
void load(World& w, int id) {
    w.level = id / 10;
    w.stage = id % 10;
    load_map(w);
}

TEST(MapTable, EveryMapHasItsCountsPointsAndInvariants) {
    // One world serves the whole loop, so anything left over from the previous map shows up as a
    // wrong size.
    auto w = test::make_world();
    long nodes = 0, leaves = 0, vis = 0;
    for (const BuiltInMap& m : kBuiltInMaps) {
        SCOPED_TRACE("map " + std::to_string(m.id));
        load(*w, m.id);
        const StageMap& s = w->map;
        EXPECT_EQ(static_cast<int>(s.nodes.size()), m.nodes);
        EXPECT_EQ(s.leaf_count, m.leaves);
        EXPECT_EQ(static_cast<int>(s.leaves.size()), m.leaves);
        EXPECT_EQ(static_cast<int>(s.visibility.size()), m.visibility_bytes);
        EXPECT_EQ(s.large_map, m.large ? 1 : 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.start_point[k], m.start[k]);
            EXPECT_EQ(s.exit_point[k], m.exit[k]);
        }
        const MapCheckResult r = check_map(s);
        EXPECT_TRUE(r.ok()) << (r.violations.empty() ? "" : r.violations.front());
        // Equality on one map and strictly less on the others pins kDeepestPath as a maximum that
        // a single map reaches.
        if (m.id == kDeepestMap) {
            EXPECT_EQ(r.deepest_path, kDeepestPath);
        } else {
            EXPECT_LT(r.deepest_path, kDeepestPath);
        }
        const auto& p = m.start;
        const auto& e = m.exit;
        // A result of 0 or more means that the point lies in a leaf, in open space. Start and exit
        // are tried at their own height and 90 units above it, so there must be headroom too.
        EXPECT_GE(locate_leaf(s, float(p[0]), float(p[1]), float(p[2])), 0);
        EXPECT_GE(locate_leaf(s, float(p[0]), float(p[1] + 90), float(p[2])), 0);
        EXPECT_GE(locate_leaf(s, float(e[0]), float(e[1]), float(e[2])), 0);
        EXPECT_GE(locate_leaf(s, float(e[0]), float(e[1] + 90), float(e[2])), 0);
        nodes += m.nodes;
        leaves += m.leaves;
        vis += m.visibility_bytes;
    }
    // The sums come from the table, not from the loaded maps, so they also catch a row that is
    // missing or was changed together with its map.
    EXPECT_EQ(nodes, 97530);
    EXPECT_EQ(leaves, 50957);
    EXPECT_EQ(vis, 1287665);
}

TEST(MapTable, Map11SampleRows) {
    auto w = test::make_world();
    load(*w, 11);
    for (const SampleNode& sample : kMap11Nodes) {
        SCOPED_TRACE("node " + std::to_string(sample.index));
        const BspNode& b = w->map.nodes[static_cast<std::size_t>(sample.index)];
        EXPECT_EQ(b.front_is_leaf, 0);
        EXPECT_EQ(b.front, sample.front);
        EXPECT_EQ(b.back, sample.back);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(b.normal[k], sample.normal[k]) << k;
        EXPECT_EQ(b.offset, sample.offset);
    }
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(w->map.leaves[i].light[k], kMap11Lights[i][k]);
    for (std::size_t i = 0; i < std::size(kMap11Visibility); ++i)
        EXPECT_EQ(w->map.visibility[i], kMap11Visibility[i]) << i;
    // So leaf 0 sees exactly leaves 2, 3, 5, 11, 19 and 22 among 1 to 64.
    for (int b = 1; b <= 64; ++b) {
        const bool want = b == 2 || b == 3 || b == 5 || b == 11 || b == 19 || b == 22;
        // Asking through leaf_pair_visible tests the lookup as well as the stored bytes compared
        // above.
        EXPECT_EQ(leaf_pair_visible(w->map, 0, b), want) << b;
    }
}

TEST(LoadMap, LargeMapAfterASmallOneAndBack) {
    auto w = test::make_world();
    load(*w, 11);
    load(*w, 91);
    // A large map has no visibility table, and the one of map 11 must be emptied, not just
    // ignored.
    EXPECT_TRUE(w->map.visibility.empty());
    EXPECT_EQ(w->map.large_map, 1);
    EXPECT_EQ(w->map.leaf_count, 11758);
    load(*w, 11);
    EXPECT_EQ(w->map.visibility.size(), 48016u);
    EXPECT_EQ(w->map.large_map, 0);
    EXPECT_EQ(w->map.nodes.size(), 2794u);
}

TEST(LoadMap, SameMapTwiceGivesTheSameTables) {
    auto w = test::make_world();
    load(*w, 62);
    // A full copy of the map. A load that appended to the tables instead of replacing them would
    // differ from it.
    const StageMap first = w->map;
    load(*w, 62);
    EXPECT_EQ(w->map, first);
}

TEST(LoadMap, KeepsStorageTracePlanesAndPlayerLeaf) {
    auto w = test::make_world();
    load(*w, 92);
    // Equal data pointers after the next load show that the buffers are reused and not allocated
    // anew.
    const BspNode* nodes = w->map.nodes.data();
    const BspLeaf* leaves = w->map.leaves.data();
    for (int k = 0; k < 4; ++k) {
        // Each component gets its own value, 1.5 to 4.5 and -2.5 to -5.5, so a cleared or swapped
        // one is noticed.
        w->map.hit_plane[k] = 1.5f + static_cast<float>(k);
        w->map.cross_plane[k] = -2.5f - static_cast<float>(k);
    }
    w->map.player_leaf = 1234;
    load(*w, 43);
    EXPECT_EQ(w->map.nodes.data(), nodes);
    EXPECT_EQ(w->map.leaves.data(), leaves);
    EXPECT_EQ(w->map.player_leaf, 1234);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(w->map.hit_plane[k], 1.5f + static_cast<float>(k));
        EXPECT_EQ(w->map.cross_plane[k], -2.5f - static_cast<float>(k));
    }
}

TEST(LoadMap, UnknownIdsRaiseAndKeepThePreviousMap) {
    const int bad[][2] = {{5, 2}, {8, 1}, {8, 2},  {9, 4}, {0, 1},
                          {1, 0}, {1, 2}, {10, 1}, {7, 3}, {-1, 1}};
    auto w = test::make_world();
    // Map 91 is there because it sets large_map to 1. After map 11 the flag is 0 already and its
    // reset would not show.
    for (int previous : {11, 91}) {
        for (const auto& b : bad) {
            SCOPED_TRACE("after map " + std::to_string(previous) + ", level " +
                         std::to_string(b[0]) + " stage " + std::to_string(b[1]));
            // Loaded anew for each case, since the failed call before it has left large_map at 0.
            load(*w, previous);
            w->level = b[0];
            w->stage = b[1];
            // Taken after the bad level and stage are set, so that those two count as unchanged.
            WorldState before = test::capture(*w);
            before.map.large_map = 0;  // the one field that changes before the check
            try {
                load_map(*w);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "unknown map");
            }
            EXPECT_TRUE(test::unchanged(before, *w));
        }
    }
}

TEST(InitWorld, LoadsMap11AndPopulatesLevel1) {
    auto w = test::make_world();
    // No load here: make_world alone must give this state. 38 entities is the size of level 1's
    // list at difficulty 1.
    EXPECT_EQ(w->map.nodes.size(), 2794u);
    EXPECT_EQ(w->map.start_point[0], 3632);
    EXPECT_EQ(w->time_limit_s, 120);
    EXPECT_EQ(w->entity_count, 38);
}

}  // namespace
}  // namespace drov
