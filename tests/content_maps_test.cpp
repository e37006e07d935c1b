#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "content/content.h"
#include "map_check.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

struct MapRow {
    int id, nodes, leaves, vis_bytes;
    std::int32_t start[3], exit[3];
    bool large;
};

// The map table of the game.
const MapRow kMaps[] = {
    {11, 2794, 877, 48016, {3632, -253, -640}, {-3904, 384, 896}, false},
    {21, 3607, 1156, 83449, {640, -1200, 3388}, {2080, -736, -3888}, false},
    {22, 2248, 709, 31374, {1280, -736, -3903}, {1440, -288, 3007}, false},
    {31, 4074, 1587, 157312, {-762, -486, -16}, {-896, -896, -3136}, false},
    {32, 4886, 1505, 141470, {64, -896, -3136}, {3840, -1728, 192}, false},
    {41, 1627, 430, 11530, {672, -448, -3904}, {-2488, -1640, 2616}, false},
    {42, 2186, 649, 26285, {-1792, -1664, 2624}, {2784, -3392, -1536}, false},
    {43, 1290, 453, 12798, {2782, -3544, -2560}, {-2048, -3456, 224}, false},
    {51, 1336, 997, 62064, {1720, -3057, 1816}, {-3592, -1024, -2272}, false},
    {61, 2900, 1188, 88135, {502, -548, -5165}, {845, -582, -1371}, false},
    {62, 6264, 2300, 330482, {-617, -591, -1405}, {-4982, -1000, -1605}, false},
    {63, 3504, 1073, 71891, {-4982, -971, -2348}, {-1920, -1005, -1920}, false},
    {71, 4236, 1507, 141847, {-1456, -1720, -1232}, {-3532, -2968, -1356}, false},
    {72, 3567, 1139, 81012, {-3484, -2960, -2504}, {720, -2104, 2640}, false},
    {91, 18091, 11758, 0, {364, 125, -5616}, {-2600, 208, 1800}, true},
    {92, 19893, 14244, 0, {-3055, 208, 1170}, {845, 208, -1690}, true},
    {93, 15027, 9385, 0, {1560, 208, -1300}, {1820, 333, 14125}, true},
};

void load(World& w, int id) {
    w.level = id / 10;
    w.stage = id % 10;
    load_map(w);
}

TEST(MapTable, EveryMapHasItsCountsPointsAndInvariants) {
    auto w = test::make_world();
    long nodes = 0, leaves = 0, vis = 0;
    for (const MapRow& m : kMaps) {
        SCOPED_TRACE("map " + std::to_string(m.id));
        load(*w, m.id);
        const StageMap& s = w->map;
        EXPECT_EQ(static_cast<int>(s.nodes.size()), m.nodes);
        EXPECT_EQ(s.leaf_count, m.leaves);
        EXPECT_EQ(static_cast<int>(s.leaves.size()), m.leaves);
        EXPECT_EQ(static_cast<int>(s.visibility.size()), m.vis_bytes);
        EXPECT_EQ(s.large_map, m.large ? 1 : 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.start_point[k], m.start[k]);
            EXPECT_EQ(s.exit_point[k], m.exit[k]);
        }
        const MapCheckResult r = check_map(s);
        EXPECT_TRUE(r.ok()) << (r.violations.empty() ? "" : r.violations.front());
        if (m.id == 21) {
            EXPECT_EQ(r.deepest_path, 88);
        } else {
            EXPECT_LE(r.deepest_path, 88);
        }
        const auto& p = m.start;
        const auto& e = m.exit;
        EXPECT_GE(locate_leaf(s, float(p[0]), float(p[1]), float(p[2])), 0);
        EXPECT_GE(locate_leaf(s, float(p[0]), float(p[1] + 90), float(p[2])), 0);
        EXPECT_GE(locate_leaf(s, float(e[0]), float(e[1]), float(e[2])), 0);
        EXPECT_GE(locate_leaf(s, float(e[0]), float(e[1] + 90), float(e[2])), 0);
        nodes += m.nodes;
        leaves += m.leaves;
        vis += m.vis_bytes;
    }
    EXPECT_EQ(nodes, 97530);
    EXPECT_EQ(leaves, 50957);
    EXPECT_EQ(vis, 1287665);
}

TEST(MapTable, Map11SampleRows) {
    auto w = test::make_world();
    load(*w, 11);
    const auto& n = w->map.nodes;
    auto node_is = [&](int i, int front, int back, float nx, float ny, float nz, float offset) {
        SCOPED_TRACE("node " + std::to_string(i));
        const BspNode& b = n[static_cast<std::size_t>(i)];
        EXPECT_EQ(b.front_is_leaf, 0);
        EXPECT_EQ(b.front, front);
        EXPECT_EQ(b.back, back);
        EXPECT_EQ(b.normal[0], nx);
        EXPECT_EQ(b.normal[1], ny);
        EXPECT_EQ(b.normal[2], nz);
        EXPECT_EQ(b.offset, offset);
    };
    node_is(0, 1, 1419, -1, 0, 0, 480);
    node_is(1, 2, 619, 1, 0, 0, 960);
    node_is(3, 4, 177, 0, 0, 1, 32);
    const std::uint8_t lights[3][3] = {{63, 51, 6}, {0, 0, 0}, {54, 44, 5}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(w->map.leaves[static_cast<std::size_t>(i)].light[k], lights[i][k]);
    const std::uint8_t first[8] = {0x16, 0x04, 0x24, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w->map.visibility[static_cast<std::size_t>(i)], first[i]) << i;
    // So leaf 0 sees exactly leaves 2, 3, 5, 11, 19 and 22 among 1 to 64.
    for (int b = 1; b <= 64; ++b) {
        const bool want = b == 2 || b == 3 || b == 5 || b == 11 || b == 19 || b == 22;
        EXPECT_EQ(leaf_pair_visible(w->map, 0, b), want) << b;
    }
}

TEST(LoadMap, LargeMapAfterASmallOneAndBack) {
    auto w = test::make_world();
    load(*w, 11);
    load(*w, 91);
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
    const StageMap first = w->map;
    load(*w, 62);
    EXPECT_EQ(w->map, first);
}

TEST(LoadMap, KeepsStorageTracePlanesAndPlayerLeaf) {
    auto w = test::make_world();
    load(*w, 92);
    const BspNode* nodes = w->map.nodes.data();
    const BspLeaf* leaves = w->map.leaves.data();
    for (int k = 0; k < 4; ++k) {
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
    for (int previous : {11, 91}) {
        for (const auto& b : bad) {
            SCOPED_TRACE("after map " + std::to_string(previous) + ", level " +
                         std::to_string(b[0]) + " stage " + std::to_string(b[1]));
            load(*w, previous);
            w->level = b[0];
            w->stage = b[1];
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
    EXPECT_EQ(w->map.nodes.size(), 2794u);
    EXPECT_EQ(w->map.start_point[0], 3632);
    EXPECT_EQ(w->time_limit_s, 120);
    EXPECT_EQ(w->entity_count, 38);
}

}  // namespace
}  // namespace drov
