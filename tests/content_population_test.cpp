#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "content/content.h"
#include "support/content_layout.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

struct ListTable {
    int size;
    int stages[5];  // stage 1, 2, 3 only; stages 1 and 2; stages 2 and 3
    int flags;
    std::map<int, int> types;
};

struct LevelTable {
    int level;
    int time_limit;
    ListTable list[3];  // A, B, C
};

// The population tables of the game.
const std::vector<LevelTable>& tables() {
    // clang-format off
    static const std::vector<LevelTable> t = {
        {1, 120,
         {{35, {35, 0, 0, 0, 0}, 3, {{1, 11}, {3, 8}, {8, 6}, {10, 4}, {16, 1}, {20, 5}}},
          {38, {38, 0, 0, 0, 0}, 2, {{1, 11}, {3, 11}, {8, 6}, {10, 4}, {16, 1}, {20, 5}}},
          {42, {42, 0, 0, 0, 0}, 3, {{1, 12}, {3, 14}, {8, 6}, {10, 4}, {16, 1}, {20, 5}}}}},
        {2, 240,
         {{60, {27, 32, 0, 1, 0}, 0, {{9, 27}, {10, 6}, {16, 1}, {17, 16}, {18, 6}, {19, 1}, {20, 3}}},
          {68, {32, 35, 0, 1, 0}, 0, {{9, 32}, {10, 6}, {16, 1}, {17, 19}, {18, 6}, {19, 1}, {20, 3}}},
          {78, {37, 40, 0, 1, 0}, 0, {{9, 35}, {10, 6}, {16, 1}, {17, 24}, {18, 8}, {19, 1}, {20, 3}}}}},
        {3, 240,
         {{66, {27, 36, 0, 3, 0}, 8, {{0, 10}, {1, 15}, {3, 10}, {8, 9}, {10, 10}, {11, 4}, {14, 3}, {16, 1}, {20, 2}, {21, 2}}},
          {73, {32, 38, 0, 3, 0}, 10, {{0, 11}, {1, 18}, {3, 13}, {8, 9}, {10, 10}, {11, 4}, {14, 3}, {16, 1}, {20, 2}, {21, 2}}},
          {84, {36, 44, 0, 4, 0}, 13, {{0, 11}, {1, 22}, {3, 20}, {8, 9}, {10, 10}, {11, 4}, {14, 3}, {16, 1}, {20, 2}, {21, 2}}}}},
        {4, 240,
         {{88, {29, 29, 26, 2, 2}, 5,
           {{0, 23}, {1, 8}, {2, 1}, {3, 29}, {4, 1}, {5, 1}, {7, 1}, {8, 13}, {10, 8}, {16, 1}, {20, 2}}},
          {101, {34, 32, 31, 2, 2}, 6,
           {{0, 27}, {1, 9}, {2, 1}, {3, 37}, {4, 1}, {5, 1}, {7, 1}, {8, 13}, {10, 8}, {16, 1}, {20, 2}}},
          {113, {40, 35, 33, 2, 3}, 7,
           {{0, 31}, {1, 10}, {2, 1}, {3, 44}, {4, 1}, {5, 1}, {7, 1}, {8, 13}, {10, 8}, {16, 1}, {20, 2}}}}},
        {5, 60,
         {{4, {4, 0, 0, 0, 0}, 0, {{16, 1}, {20, 3}}},
          {4, {4, 0, 0, 0, 0}, 0, {{16, 1}, {20, 3}}},
          {4, {4, 0, 0, 0, 0}, 0, {{16, 1}, {20, 3}}}}},
        {6, 300,
         {{97, {12, 28, 51, 6, 0}, 6, {{0, 41}, {3, 27}, {8, 14}, {10, 10}, {16, 1}, {17, 1}, {20, 3}}},
          {107, {15, 33, 53, 6, 0}, 6, {{0, 40}, {3, 37}, {8, 14}, {10, 10}, {16, 1}, {17, 2}, {20, 3}}},
          {120, {18, 37, 59, 6, 0}, 7, {{0, 47}, {3, 44}, {8, 14}, {10, 9}, {16, 1}, {17, 2}, {20, 3}}}}},
        {7, 250,
         {{81, {42, 39, 0, 0, 0}, 0, {{8, 14}, {9, 8}, {10, 12}, {12, 19}, {13, 23}, {15, 1}, {16, 1}, {20, 3}}},
          {84, {43, 41, 0, 0, 0}, 0, {{8, 14}, {9, 8}, {10, 12}, {12, 22}, {13, 23}, {15, 1}, {16, 1}, {20, 3}}},
          {95, {50, 45, 0, 0, 0}, 0, {{8, 14}, {9, 8}, {10, 12}, {12, 25}, {13, 31}, {15, 1}, {16, 1}, {20, 3}}}}},
        {9, 420,
         {{152, {48, 62, 42, 0, 0}, 0, {{1, 21}, {8, 20}, {9, 20}, {10, 23}, {12, 2}, {13, 16}, {17, 19}, {18, 10}, {20, 21}}},
          {154, {49, 62, 43, 0, 0}, 0, {{1, 21}, {8, 20}, {9, 20}, {10, 23}, {12, 3}, {13, 16}, {17, 20}, {18, 10}, {20, 21}}},
          {154, {49, 62, 43, 0, 0}, 0, {{1, 21}, {8, 20}, {9, 20}, {10, 23}, {12, 3}, {13, 16}, {17, 20}, {18, 10}, {20, 21}}}}},
    };
    // clang-format on
    return t;
}

// One placement row, as populate_level writes it.
struct Row {
    int type, count, flag, stage, stage2;
    std::vector<std::array<int, 3>> wp;
    bool operator==(const Row&) const = default;
};

std::vector<Row> list_of(int level, int difficulty) {
    auto w = test::make_world();
    w->level = level;
    w->difficulty = difficulty;
    populate_level(*w);
    std::vector<Row> out;
    for (int i = 0; i < w->entity_count; ++i) {
        const Entity& e = w->entities[i];
        Row r{e.type, e.waypoint_count, e.placement_flag, e.stage, e.stage2, {}};
        for (int k = 0; k < e.waypoint_count; ++k)
            r.wp.push_back({e.waypoint_x[k], e.waypoint_y[k], e.waypoint_z[k]});
        out.push_back(r);
    }
    return out;
}

int stages_of(int level) {
    switch (level) {
        case 1:
        case 5: return 1;
        case 2:
        case 3:
        case 7: return 2;
        default: return 3;
    }
}

// 0, 1, 2: stage 1, 2 or 3 only; 3: stages 1 and 2; 4: stages 2 and 3; -1: a stage
// the level does not have, or a second stage that is not the next one.
int category(int level, const Row& r) {
    const int n = stages_of(level);
    if (r.stage < 1 || r.stage > n) return -1;
    if (r.stage2 == 0) return r.stage - 1;
    if (r.stage2 != r.stage + 1 || r.stage2 > n) return -1;
    return r.stage == 1 ? 3 : 4;
}

TEST(Population, EveryListHasItsSizeStagesFlagsAndTypes) {
    std::map<int, int> histogram;
    for (const LevelTable& lt : tables()) {
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE("level " + std::to_string(lt.level) + " list " +
                         std::string(1, char('A' + x)));
            const std::vector<Row> rows = list_of(lt.level, x);
            const ListTable& t = lt.list[x];
            ASSERT_EQ(static_cast<int>(rows.size()), t.size);
            int stages[5] = {0, 0, 0, 0, 0}, flags = 0;
            std::map<int, int> types;
            for (const Row& r : rows) {
                const int c = category(lt.level, r);
                ASSERT_GE(c, 0) << "stage " << r.stage << ", second stage " << r.stage2;
                ++stages[c];
                ASSERT_TRUE(r.flag == 0 || r.flag == 1) << "flag " << r.flag;
                flags += r.flag;
                if (r.flag) {
                    EXPECT_TRUE(r.type == 0 || r.type == 1);
                }
                ++types[r.type];
                ++histogram[r.count];
            }
            for (int c = 0; c < 5; ++c) EXPECT_EQ(stages[c], t.stages[c]) << "stage category " << c;
            EXPECT_EQ(flags, t.flags);
            EXPECT_EQ(types, t.types);
        }
    }
    const std::map<int, int> want = {{1, 572}, {2, 764}, {3, 32}, {4, 377}, {5, 20},
                                     {6, 87},  {7, 12},  {8, 35}, {11, 3}};
    EXPECT_EQ(histogram, want);
}

TEST(Population, EveryLevelHasItsTimeLimitAtEveryDifficulty) {
    const int limits[][2] = {{1, 120}, {2, 240}, {3, 240}, {4, 240},
                             {5, 60},  {6, 300}, {7, 250}, {9, 420}};
    auto w = test::make_world();
    for (const auto& [level, limit] : limits) {
        for (int d = 0; d < 4; ++d) {
            w->level = level;
            w->difficulty = d;
            w->time_limit_s = 1;
            populate_level(*w);
            EXPECT_EQ(w->time_limit_s, limit) << "level " << level << " difficulty " << d;
        }
    }
}

// The rows that take part in two stages, by type.
TEST(Population, TwoStageRowsHaveTheirTypes) {
    struct TwoStage {
        int level;
        std::map<int, int> first_two[3], last_two[3];  // per list A, B, C: type -> rows
    };
    const std::map<int, int> level6 = {{0, 1}, {3, 2}, {10, 1}, {8, 2}};
    // clang-format off
    const TwoStage want[] = {
        {2, {{{19, 1}}, {{19, 1}}, {{19, 1}}}, {}},
        {3, {{{3, 1}, {21, 2}}, {{3, 1}, {21, 2}}, {{3, 2}, {21, 2}}}, {}},
        {4, {{{4, 1}, {10, 1}}, {{4, 1}, {10, 1}}, {{4, 1}, {10, 1}}}, {{{0, 2}}, {{0, 2}}, {{0, 3}}}},
        {6, {level6, level6, level6}, {}},
    };
    // clang-format on
    int total = 0;
    for (const LevelTable& lt : tables()) {
        const TwoStage* t = nullptr;
        for (const TwoStage& x : want)
            if (x.level == lt.level) t = &x;
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE("level " + std::to_string(lt.level) + " list " +
                         std::string(1, char('A' + x)));
            std::map<int, int> first_two, last_two;
            for (const Row& r : list_of(lt.level, x)) {
                if (r.stage2 == 0) continue;
                ++total;
                ASSERT_EQ(r.stage2, r.stage + 1);
                ++(r.stage == 1 ? first_two : last_two)[r.type];
            }
            const std::map<int, int> none;
            EXPECT_EQ(first_two, t ? t->first_two[x] : none);
            EXPECT_EQ(last_two, t ? t->last_two[x] : none);
        }
    }
    EXPECT_EQ(total, 44);
}

TEST(Population, TellingRowsStandAtTheirIndices) {
    struct Telling {
        int level, type, stage, stage2, flag;
        int index[3];
        std::vector<std::array<int, 3>> wp;
    };
    // clang-format off
    const Telling rows[] = {
        {2, 17, 2, 0, 0, {25, 30, 35},
         {{965, -865, -1775}, {1328, -865, -1788}, {1323, -865, -1639}, {1577, -865, -1639}, {1577, -865, -1814},
          {1892, -865, -1816}, {1615, -865, -1810}, {1527, -865, -1601}, {1289, -865, -1609}, {1297, -865, -1791},
          {978, -865, -1795}}},
        {2, 19, 1, 2, 0, {58, 66, 76}, {{2247, -843, -3888}, {2247, -663, -3888}}},
        {7, 15, 2, 0, 0, {63, 66, 77},
         {{1480, -2467, 3080}, {1480, -2467, 2176}, {408, -2467, 1704}, {1480, -2467, 2176}, {1480, -2467, 3080},
          {408, -2467, 3672}}},
        {1, 1, 1, 0, 1, {19, 21, 25},
         {{-2128, -259, -512}, {-2524, -259, -499}, {-2505, -259, 624}, {-1908, -259, 624}, {-2538, -259, 589},
          {-2516, -259, -524}}},
    };
    // clang-format on
    for (const Telling& t : rows) {
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE("level " + std::to_string(t.level) + " type " + std::to_string(t.type) +
                         " list " + std::string(1, char('A' + x)));
            const std::vector<Row> list = list_of(t.level, x);
            const Row want{t.type, static_cast<int>(t.wp.size()), t.flag, t.stage, t.stage2, t.wp};
            EXPECT_EQ(list.at(static_cast<std::size_t>(t.index[x])), want);
        }
    }
    const std::vector<Row> level5 = {
        {20, 1, 0, 1, 0, {{3369, -3015, -91}}},
        {20, 1, 0, 1, 0, {{44, -3015, -250}}},
        {20, 1, 0, 1, 0, {{1766, -1954, 842}}},
        {16, 2, 0, 1, 0, {{1777, -2522, -1776}, {1757, -2522, -451}}},
    };
    for (int d = 0; d < 4; ++d) EXPECT_EQ(list_of(5, d), level5) << "difficulty " << d;
}

TEST(Population, ListsOfALevelRelateAsTheGameHasThem) {
    auto missing = [](const std::vector<Row>& easier, const std::vector<Row>& harder) {
        std::vector<Row> left = harder;
        int miss = 0;
        for (const Row& r : easier) {
            auto it = std::find(left.begin(), left.end(), r);
            if (it == left.end()) {
                ++miss;
            } else {
                left.erase(it);
            }
        }
        return miss;
    };
    for (const LevelTable& lt : tables()) {
        SCOPED_TRACE("level " + std::to_string(lt.level));
        const auto a = list_of(lt.level, 0), b = list_of(lt.level, 1), c = list_of(lt.level, 2);
        if (lt.level == 5) {
            EXPECT_EQ(a, b);
            EXPECT_EQ(b, c);
            continue;
        }
        if (lt.level == 9) {
            EXPECT_EQ(b, c);
        }
        const bool nest = lt.level == 2 || lt.level == 9;
        for (const auto& [easy, hard] : {std::pair{&a, &b}, std::pair{&b, &c}}) {
            const int miss = missing(*easy, *hard);
            if (nest) {
                EXPECT_EQ(miss, 0);
            } else {
                EXPECT_LE(miss, 3);
                EXPECT_GE(miss, 1);
            }
            // Shared rows mostly stand at other places, so every list is held whole.
            if (easy != hard && *easy != *hard) {
                int same_place = 0;
                for (std::size_t i = 0; i < easy->size() && i < hard->size(); ++i)
                    same_place += (*easy)[i] == (*hard)[i];
                EXPECT_LT(same_place, static_cast<int>(easy->size()) / 2);
            }
        }
        // Stages interleave.
        for (const auto* list : {&a, &b, &c}) {
            int changes = 0;
            for (std::size_t i = 1; i < list->size(); ++i)
                changes += (*list)[i].stage != (*list)[i - 1].stage;
            const bool one_stage = std::all_of(list->begin(), list->end(), [&](const Row& r) {
                return r.stage == (*list)[0].stage;
            });
            if (!one_stage) {
                EXPECT_GT(changes, 4);
            }
        }
        const int bosses = static_cast<int>(
            std::count_if(a.begin(), a.end(), [](const Row& r) { return r.type == 15; }));
        EXPECT_EQ(bosses, lt.level == 7 ? 1 : 0);
    }
}

TEST(PopulateLevel, FillsTheSlotsFromTheListOfTheDifficulty) {
    auto w = test::make_world();
    w->level = 9;
    for (int d : {1, 2}) {
        w->difficulty = d;
        populate_level(*w);
        EXPECT_EQ(w->entity_count, 154);
    }
    for (int d : {0, 3}) {
        w->difficulty = d;
        populate_level(*w);
        EXPECT_EQ(w->entity_count, 152);
        EXPECT_EQ(w->time_limit_s, 420);
    }
    // Level 1 after level 9: the count is level 1's; the slots beyond it are not written.
    const Entity slot100 = w->entities[100];
    for (int d : {0, 1, 2}) {
        w->level = 1;
        w->difficulty = d;
        populate_level(*w);
        EXPECT_EQ(w->entity_count, d == 0 ? 35 : d == 1 ? 38 : 42);
        EXPECT_EQ(w->time_limit_s, 120);
        EXPECT_EQ(w->entities[100], slot100);
    }
}

TEST(PopulateLevel, BabyModeIsTheEasyListByteForByte) {
    auto w = test::make_world();
    for (const LevelTable& lt : tables()) {
        // Fill the slots with another level first, so that every written byte shows.
        w->level = 9;
        w->difficulty = 1;
        populate_level(*w);
        w->level = lt.level;
        w->difficulty = 0;
        populate_level(*w);
        WorldState easy = test::capture(*w);
        easy.difficulty = 3;
        w->level = 9;
        w->difficulty = 1;
        populate_level(*w);
        w->level = lt.level;
        w->difficulty = 3;
        populate_level(*w);
        EXPECT_TRUE(test::unchanged(easy, *w)) << "level " << lt.level;
    }
}

TEST(PopulateLevel, PlacedSlotsHoldThePlacementAndZeroElsewhere) {
    auto w = test::make_world();
    for (Entity& e : w->entities) {
        e.health = 77;
        e.waypoint_x[15] = 5;
        e.yaw = 1.0f;
        e.program.step_count = 3;
    }
    w->level = 6;
    w->difficulty = 2;
    populate_level(*w);
    for (int i = 0; i < w->entity_count; ++i) {
        const Entity& e = w->entities[i];
        Entity want;
        want.type = e.type;
        want.waypoint_count = e.waypoint_count;
        want.placement_flag = e.placement_flag;
        want.stage = e.stage;
        want.stage2 = e.stage2;
        for (int k = 0; k < e.waypoint_count; ++k) {
            want.waypoint_x[k] = e.waypoint_x[k];
            want.waypoint_y[k] = e.waypoint_y[k];
            want.waypoint_z[k] = e.waypoint_z[k];
        }
        EXPECT_EQ(e, want) << "slot " << i;
        EXPECT_GE(e.waypoint_count, 1);
    }
    EXPECT_EQ(w->entities[w->entity_count].health, 77u);  // beyond the count: untouched
}

TEST(PopulateLevel, LevelsWithoutAnEntryAndBadDifficulties) {
    auto w = test::make_world();
    for (int level : {0, 8, 10, -1, 90}) {
        w->level = level;
        const WorldState before = test::capture(*w);
        populate_level(*w);
        EXPECT_TRUE(test::unchanged(before, *w)) << "level " << level;
    }
    for (int d : {4, -1, 99}) {
        w->level = 1;
        w->difficulty = d;
        w->time_limit_s = 7;
        WorldState before = test::capture(*w);
        before.time_limit_s = 120;
        populate_level(*w);
        EXPECT_TRUE(test::unchanged(before, *w)) << "difficulty " << d;
    }
}

struct TypeBox {
    float hx, h, hz;
    bool walks;
};

// The box of a type as the world's type table has it, and whether its programs walk
// it between its waypoints.
TypeBox box_of(const World& w, int type) {
    const EntityType& t = w.entity_types[type];
    const bool walks = type == 0 || type == 1 || type == 9 || type == 11 || type == 12 ||
                       type == 13 || type == 14 || type == 15 || type == 16 || type == 17 ||
                       type == 18;
    return {t.half_width[0], t.height[0], t.own_depth ? t.half_depth[0] : t.half_width[0], walks};
}

bool open_at(const StageMap& m, double x, double y, double z) {
    return locate_leaf(m, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)) >= 0;
}

// The entity's box swept from one waypoint to the next runs through open space.
bool sweep_open(StageMap& m, const TypeBox& b, const std::array<int, 3>& p,
                const std::array<int, 3>& q) {
    const float fx = b.hx * 0.95f, fz = b.hz * 0.95f;
    for (float dx : {-fx, 0.0f, fx}) {
        for (float dz : {-fz, 0.0f, fz}) {
            for (float dy : {1.0f, b.h * 0.5f, b.h - 1.0f}) {
                const float a[3] = {static_cast<float>(p[0]) + dx, static_cast<float>(p[1]) + dy,
                                    static_cast<float>(p[2]) + dz};
                const float c[3] = {static_cast<float>(q[0]) + dx, static_cast<float>(q[1]) + dy,
                                    static_cast<float>(q[2]) + dz};
                if (!trace_segment(m, a, c)) return false;
            }
        }
    }
    return true;
}

TEST(Population, WaypointsStandInOpenSpaceOnTheFloorsOfTheirRooms) {
    const std::vector<test::MapLayout> layouts = test::content_layouts();
    auto w = test::make_world();
    for (const LevelTable& lt : tables()) {
        for (int x = 0; x < 3; ++x) {
            const std::vector<Row> rows = list_of(lt.level, x);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Row& r = rows[i];
                const TypeBox b = box_of(*w, r.type);
                ASSERT_GT(b.hx, 0.0f) << "type " << r.type;
                for (int stage : {r.stage, r.stage2}) {
                    if (stage == 0) continue;
                    SCOPED_TRACE("level " + std::to_string(lt.level) + " list " +
                                 std::string(1, char('A' + x)) + " row " + std::to_string(i) +
                                 " type " + std::to_string(r.type) + " on stage " +
                                 std::to_string(stage));
                    w->level = lt.level;
                    w->stage = stage;
                    load_map(*w);
                    for (std::size_t k = 0; k < r.wp.size(); ++k) {
                        const auto& p = r.wp[k];
                        ASSERT_TRUE(open_at(w->map, p[0], p[1], p[2])) << "waypoint " << k;
                        ASSERT_TRUE(open_at(w->map, p[0], p[1] + static_cast<double>(b.h), p[2]))
                            << "waypoint " << k << " headroom";
                        if (b.walks || k == 0) {
                            ASSERT_FALSE(open_at(w->map, p[0], p[1] - 2, p[2]))
                                << "waypoint " << k << " off the floor";
                        }
                        const auto& q = r.wp[(k + 1) % r.wp.size()];
                        if (r.wp.size() > 1) {
                            ASSERT_TRUE(sweep_open(w->map, b, p, q))
                                << "segment from waypoint " << k;
                        }
                    }
                    // Waypoint 0 lies in a room that entities may use (the tests of the
                    // routes walk to each of them).
                    const test::MapLayout* lay = nullptr;
                    for (const auto& l : layouts)
                        if (l.id == lt.level * 10 + stage) lay = &l;
                    ASSERT_NE(lay, nullptr);
                    const auto& p = r.wp[0];
                    const bool in_host = std::any_of(
                        lay->rooms.begin(), lay->rooms.end(), [&](const test::LayoutRoom& rm) {
                            return rm.host && rm.x0 <= p[0] && p[0] <= rm.x1 && rm.z0 <= p[2] &&
                                   p[2] <= rm.z1;
                        });
                    EXPECT_TRUE(in_host);
                }
            }
        }
    }
}

}  // namespace
}  // namespace drov
