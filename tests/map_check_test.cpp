/*
 * Runs check_map over small stage maps and compares its report with what each map should produce.
 * Maps come from the test builder; sound ones must pass with a known depth, while damaged ones
 * start from a sound map and have something altered before the check. The exact wording of the
 * reports is part of what is tested, so rewording a message in check_map means updating the
 * strings here too.
 */
#include "map_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/map_builder.h"

namespace drov {
namespace {

using test::Tree;

// Ends each violation with a newline, so a search for a phrase without one can match only inside a
// single violation. A clean result gives an empty string.
std::string joined(const MapCheckResult& r) {
    std::string all;
    for (const auto& v : r.violations) all += v + "\n";
    return all;
}

TEST(MapCheck, HandBuiltMapsPass) {
    struct Case {
        const char* name;
        StageMap map;
        // Nodes on the longest path from the root, not nodes in the whole map: the wall map has a
        // node 11, so at least 12 nodes, yet its deepest path is 7.
        std::int32_t deepest;
    };
    const Case cases[] = {
        {"room", test::room_map(), 6},
        {"wall", test::wall_map(), 7},
        {"step", test::step_map(), 6},
        {"slab", test::slab_map(), 12},
        {"pillars", test::pillar_map(4), 4 + 4 + 4 + 2},
    };
    for (const auto& c : cases) {
        const MapCheckResult r = check_map(c.map);
        EXPECT_TRUE(r.ok()) << c.name << "\n" << joined(r);
        EXPECT_EQ(r.deepest_path, c.deepest) << c.name;
    }
}

// A single cell bounded by `planes` planes that every point of the room lies in front
// of: one path of that many nodes.
StageMap chain_map(int planes) {
    std::vector<test::Plane> list;
    // Each plane lies one unit below the last, so no two are equal: 101 planes run from -1000 down
    // to -1100, all far below the start point at height 10.
    for (int k = 0; k < planes; ++k)
        list.push_back(test::above_y(-1000.0f - static_cast<float>(k)));
    return test::build_map(Tree::cell(list));
}

TEST(MapCheck, DepthLimitIs100Nodes) {
    const MapCheckResult at_limit = check_map(chain_map(100));
    EXPECT_TRUE(at_limit.ok()) << joined(at_limit);
    EXPECT_EQ(at_limit.deepest_path, 100);
    const MapCheckResult over = check_map(chain_map(101));
    // The reported depth is the real one and isn't capped at the limit.
    EXPECT_EQ(over.deepest_path, 101);
    // ASSERT stops the test here, because reading violations[0] from an empty list would be
    // undefined behaviour.
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.violations[0], "a path passes 101 nodes, more than 100");
    // The lookup gives up after 100 nodes, so the points count as solid too.
    EXPECT_NE(joined(over).find("start point (0, 10, 0) lies in solid"), std::string::npos);
}

// The map is held as a function, so it is built only when the loop reaches the case and no case
// sees another's damage.
struct Fault {
    const char* name;
    std::function<StageMap()> make;
    const char* expected;  // part of one of the lines reported
};

// The map is taken by value, so the edit works on this function's own copy, which is then
// returned.
StageMap changed(StageMap map, const std::function<void(StageMap&)>& change) {
    change(map);
    return map;
}

// Raised points are looked up apart from the points themselves: a start height of 420 is reported
// as 510, which is 420 + 90.
TEST(MapCheck, ReportsEachRuleBroken) {
    // clang-format off
    const Fault faults[] = {
        {"front child not the next node",
         [] { return changed(test::room_map(), [](StageMap& m) { m.nodes[0].front = 2; }); },
         "node 0: front child is node 2, not the next node 1"},
        {"back child pointing backward",
         [] { return changed(test::wall_map(), [](StageMap& m) { m.nodes[6].back = 3; }); },
         "node 6: back child 3"},
        {"back child outside the table",
         [] { return changed(test::wall_map(), [](StageMap& m) { m.nodes[6].back = 99; }); },
         "node 6: back child 99"},
        {"a subtree reached twice",
         [] { return changed(test::room_map(), [](StageMap& m) { m.nodes[4].back = 5; }); },
         "meets node 5 where node 6 should come next"},
        {"a node outside the tree",
         [] {
             // The copy of node 5 becomes node 6, and no existing node is changed to point to it,
             // so a walk from the root can't reach it.
             return changed(test::room_map(), [](StageMap& m) {
                 m.nodes.push_back(m.nodes[5]);
                 m.nodes.back().front = 1;
             });
         },
         "nodes 6 to 6 are not part of the tree"},
        {"leaf numbers out of order",
         [] { return changed(test::wall_map(), [](StageMap& m) { m.nodes[11].front = 2; }); },
         "node 11: front leaf 2, expected leaf 1"},
        {"leaf table longer than the count",
         [] { return changed(test::wall_map(), [](StageMap& m) { m.leaves.resize(3); }); },
         "leaf table holds 3 leaves, leaf count is 2"},
        {"fewer leaf references than leaves",
         [] {
             return changed(test::wall_map(), [](StageMap& m) {
                 // The leaf table grows along with the count so that these two still agree,
                 // leaving the number of front leaves, 2 against 3, as the mismatch sought.
                 m.leaf_count = 3;
                 m.leaves.resize(3);
                 m.visibility.resize(1);
             });
         },
         "2 nodes have a leaf as front child, leaf count is 3"},
        {"normal slightly too long",
         [] {
             // nextafter gives the closest float above 1, about 1.00000012, so even one step of
             // excess length must be reported.
             return changed(test::room_map(),
                            [](StageMap& m) { m.nodes[2].normal[0] = std::nextafter(1.0f, 2.0f); });
         },
         "node 2: normal length"},
        {"front_is_leaf neither 0 nor 1",
         [] { return changed(test::room_map(), [](StageMap& m) { m.nodes[5].front_is_leaf = 2; }); },
         "front_is_leaf is 2"},
        {"offset not finite",
         [] {
             return changed(test::room_map(), [](StageMap& m) {
                 m.nodes[1].offset = std::numeric_limits<float>::infinity();
             });
         },
         "node 1: plane offset is not finite"},
        {"one visibility byte too many",
         [] { return changed(test::slab_map(), [](StageMap& m) { m.visibility.push_back(0); }); },
         "visibility holds 3 bytes, expected 2"},
        {"visibility bytes on a large map",
         [] { return changed(test::slab_map(), [](StageMap& m) { m.large_map = 1; }); },
         "visibility holds 2 bytes, expected 0"},
        {"start point in solid",
         [] { return changed(test::room_map(), [](StageMap& m) { m.start_point[1] = -50; }); },
         "start point (0, -50, 0) lies in solid"},
        {"start point too close under the ceiling",
         [] { return changed(test::room_map(), [](StageMap& m) { m.start_point[1] = 420; }); },
         "start point raised by 90 (0, 510, 0) lies in solid"},
        {"exit point too close under the ceiling",
         [] { return changed(test::room_map(), [](StageMap& m) { m.exit_point[1] = 420; }); },
         "exit point raised by 90 (0, 510, 0) lies in solid"},
        {"start point in a leaf beyond the table",
         [] {
             // The lookup of the start point ends at this node's front leaf, so it finds an open
             // leaf rather than solid, but one with no entry in the table.
             return changed(test::room_map(), [](StageMap& m) { m.nodes[5].front = 4; });
         },
         "start point (0, 10, 0) lies in leaf 4, outside the leaf table"},
    };
    // clang-format on
    for (const auto& f : faults) {
        const MapCheckResult r = check_map(f.make());
        // Looks for the phrase anywhere in the report, since one change can break several rules
        // and the order of their lines doesn't matter here.
        EXPECT_NE(joined(r).find(f.expected), std::string::npos) << f.name << "\n" << joined(r);
    }
}

TEST(MapCheck, UnitNormalTolerance) {
    // 0.8 and 0.6 give length 1 on paper (0.64 + 0.36), but neither is exact as a float, so the
    // check has to accept their rounding. Raising 0.8 to 0.8000001 brings the sum of squares to
    // about 1.0000001, which must already fail.
    StageMap sloped = test::build_map(Tree::split(
        {0.0f, 0.8f, 0.6f, 100.0f}, Tree::box(-1000, 0, -1000, 1000, 500, 1000), Tree::solid()));
    EXPECT_TRUE(check_map(sloped).ok()) << joined(check_map(sloped));
    StageMap off = sloped;
    off.nodes[0].normal[1] = 0.8000001f;
    EXPECT_FALSE(check_map(off).ok());
}

TEST(MapCheck, KeepsTheReportShort) {
    // 60 nodes stay under the depth limit of 100, so that rule adds no line that would upset the
    // exact count below.
    StageMap map = chain_map(60);
    for (auto& n : map.nodes) n.normal[1] = 2.0f;
    const MapCheckResult r = check_map(map);
    // One line beyond the cap is the summary of what was dropped. If the cap were 20, for example,
    // there would be 21 lines, the last one counting 40 more. The cap must stay below 60 for this
    // test to hold.
    ASSERT_EQ(r.violations.size(), static_cast<std::size_t>(kMaxReportsPerRule) + 1);
    EXPECT_EQ(r.violations.back(), std::to_string(60 - kMaxReportsPerRule) +
                                       " more violations of the same rule left out");
}

TEST(MapCheck, EmptyTable) {
    const MapCheckResult r = check_map(StageMap{});
    EXPECT_FALSE(r.ok());
    // With no root node there is no path to measure, so the depth stays 0.
    EXPECT_EQ(r.deepest_path, 0);
    EXPECT_EQ(r.violations[0], "the node table is empty");
}

}  // namespace
}  // namespace drov
