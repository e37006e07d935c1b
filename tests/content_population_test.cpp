/*
 * Holds populate_level to recorded figures and then checks that the placements fit the maps. Most
 * tests go through list_of, which sets level and difficulty on a new world, runs populate_level
 * and turns the filled slots into Rows that can be counted and compared. Lists A, B and C are
 * difficulties 0, 1 and 2, while difficulty 3 gives list A again. The PopulateLevel tests reuse
 * one world instead, because they look at which slots and fields a call writes and which it
 * leaves. The last test loads the map of each row's stage and traces the entity's box along its
 * waypoints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "content/builtin_populations.h"
#include "content/builtin_types.h"
#include "content/content.h"
#include "level_rules.h"
#include "support/content_layout.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

using LevelTable = LevelPopulationFigures;

const std::vector<LevelTable>& tables() { return population_figures(); }

// One placement row, as populate_level writes it.
struct Row {
    // stage2 is 0 for a row that belongs to one stage only.
    int type, count, flag, stage, stage2;
    std::vector<std::array<int, 3>> wp;
    // Compares every member, the waypoints in their order included. The searches and the
    // whole-list comparisons below rest on it.
    bool operator==(const Row&) const = default;
};

// Each call makes its own world, so lists can be taken in any order without affecting each other.
std::vector<Row> list_of(int level, int difficulty) {
    auto w = test::make_world();
    w->level = level;
    w->difficulty = difficulty;
    populate_level(*w);
    std::vector<Row> out;
    // Slots from entity_count on are not part of the list and may still hold rows of an earlier
    // one, as make_world has already populated level 1.
    for (int i = 0; i < w->entity_count; ++i) {
        const Entity& e = w->entities[i];
        Row r{e.type, e.waypoint_count, e.placement_flag, e.stage, e.stage2, {}};
        for (int k = 0; k < e.waypoint_count; ++k)
            r.wp.push_back({e.waypoint_x[k], e.waypoint_y[k], e.waypoint_z[k]});
        out.push_back(r);
    }
    return out;
}

// 0, 1, 2: stage 1, 2 or 3 only; 3: stages 1 and 2; 4: stages 2 and 3; -1: a stage
// the level does not have, or a second stage that is not the next one.
int category(int level, const Row& r) {
    // In a level of three stages, stage 2 alone gives 1, stages 1 and 2 give 3, and stages 2 and 3
    // give 4. Stage 3 with a second stage 4 gives -1, because 4 is beyond the count.
    const int n = stage_count(level);
    if (r.stage < 1 || r.stage > n) return -1;
    if (r.stage2 == 0) return r.stage - 1;
    if (r.stage2 != r.stage + 1 || r.stage2 > n) return -1;
    return r.stage == 1 ? 3 : 4;
}

TEST(Population, EveryListHasItsSizeStagesFlagsAndTypes) {
    // Counts rows by their number of waypoints over all levels and lists together, so it is
    // compared only after both loops.
    std::map<int, int> histogram;
    for (const LevelTable& lt : tables()) {
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE("level " + std::to_string(lt.level) + " list " +
                         std::string(1, char('A' + x)));
            const std::vector<Row> rows = list_of(lt.level, x);
            const PopulationListFigures& t = lt.lists[x];
            ASSERT_EQ(static_cast<int>(rows.size()), t.size);
            int stages[5] = {0, 0, 0, 0, 0}, flags = 0;
            std::map<int, int> types;
            for (const Row& r : rows) {
                const int c = category(lt.level, r);
                // Must stop the test here, since c is the index into stages on the next line and
                // -1 would lie outside it.
                ASSERT_GE(c, 0) << "stage " << r.stage << ", second stage " << r.stage2;
                ++stages[c];
                // With flags limited to 0 and 1, their sum is the number of flagged rows.
                ASSERT_TRUE(r.flag == 0 || r.flag == 1) << "flag " << r.flag;
                flags += r.flag;
                if (r.flag) {
                    EXPECT_EQ(r.type, lt.flag_type);
                }
                ++types[r.type];
                ++histogram[r.count];
            }
            for (int c = 0; c < 5; ++c) EXPECT_EQ(stages[c], t.stages[c]) << "stage category " << c;
            EXPECT_EQ(flags, t.flags);
            // Whole maps are compared, so a type that the figures do not name fails just as a
            // wrong count does.
            EXPECT_EQ(types, (std::map<int, int>(t.types.begin(), t.types.end())));
        }
    }
    EXPECT_EQ(histogram, waypoint_count_figures());
}

TEST(Population, EveryLevelHasItsTimeLimitAtEveryDifficulty) {
    auto w = test::make_world();
    for (const LevelTable& lt : tables()) {
        for (int d = 0; d < 4; ++d) {
            w->level = lt.level;
            w->difficulty = d;
            // A value that no level is expected to have, so a call that leaves the limit alone is
            // noticed.
            w->time_limit_s = 1;
            populate_level(*w);
            EXPECT_EQ(w->time_limit_s, lt.time_limit_s)
                << "level " << lt.level << " difficulty " << d;
        }
    }
}

// The rows that take part in two stages, by type.
TEST(Population, TwoStageRowsHaveTheirTypes) {
    struct TwoStage {
        int level;
        // first_two holds the rows of stages 1 and 2, last_two those of stages 2 and 3.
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
        // Stays null for a level that is not in want. Such a level must have no two-stage rows at
        // all, which the empty map none stands for below.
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
                // The check above leaves only neighbouring stages, so the first stage alone
                // decides which of the two maps counts the row.
                ++(r.stage == 1 ? first_two : last_two)[r.type];
            }
            const std::map<int, int> none;
            EXPECT_EQ(first_two, t ? t->first_two[x] : none);
            EXPECT_EQ(last_two, t ? t->last_two[x] : none);
        }
    }
    // Level 2 gives 3 rows, level 3 gives 3 + 3 + 4 = 10, level 4 gives 6 + 7 = 13 and level 6
    // gives 3 * 6 = 18, which makes 44.
    EXPECT_EQ(total, 44);
}

TEST(Population, PinnedRowsStandAtTheirIndices) {
    std::map<int, int> pinned_per_level;
    for (const PinnedRow& t : pinned_rows()) {
        ++pinned_per_level[t.level];
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE("level " + std::to_string(t.level) + " type " + std::to_string(t.type) +
                         " list " + std::string(1, char('A' + x)));
            const std::vector<Row> list = list_of(t.level, x);
            // A pinned row is the same in all three lists; only its index differs from list to
            // list. Its waypoint count is taken from the waypoints themselves.
            const Row want{t.type,   static_cast<int>(t.waypoints.size()),
                           t.flag,   t.stage,
                           t.stage2, t.waypoints};
            // at() throws when a list is too short for the index, which fails the test instead of
            // reading past the end.
            EXPECT_EQ(list.at(static_cast<std::size_t>(t.index[x])), want);
        }
    }
    // Every row of level 5 is pinned, in every list and in Baby Mode too.
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(static_cast<int>(list_of(5, d).size()), pinned_per_level[5])
            << "difficulty " << d;
    }
}

TEST(Population, ListsOfALevelRelateAsTheGameHasThem) {
    // Counts the rows of the easier list that have no partner in the harder one. A partner is
    // erased once it is used, so duplicates pair off one to one: a row that stands twice in the
    // easier list and once in the harder counts as one miss.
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
            // Level 5 has one list for all difficulties, so the checks below, which expect
            // differences, do not apply to it.
            continue;
        }
        if (lt.level == 9) {
            EXPECT_EQ(b, c);
        }
        // On these levels every row of an easier list comes back in the harder one. Elsewhere each
        // step up in difficulty drops one to three rows, so a harder list is not simply the easier
        // one with additions.
        const bool nest = lt.level == 2 || lt.level == 9;
        // Pairs of addresses, so the lists are not copied: A with B, then B with C.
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
                // Fewer than half of the easier list's rows may stand at the same index in the
                // harder one. Equal lists, such as B and C of level 9, were left out by the
                // condition above.
                EXPECT_LT(same_place, static_cast<int>(easy->size()) / 2);
            }
        }
        // Stages interleave.
        for (const auto* list : {&a, &b, &c}) {
            int changes = 0;
            // Counts the places where a row's stage differs from that of the row before it. Three
            // stages stored one after the other would give 2, so more than 4 means that they are
            // mixed.
            for (std::size_t i = 1; i < list->size(); ++i)
                changes += (*list)[i].stage != (*list)[i - 1].stage;
            // A list with a single stage has no changes to count and is let off.
            const bool one_stage = std::all_of(list->begin(), list->end(), [&](const Row& r) {
                return r.stage == (*list)[0].stage;
            });
            if (!one_stage) {
                EXPECT_GT(changes, 4);
            }
        }
        // Only list A is counted: one boss row on level 7, none on the other levels that get this
        // far.
        const int bosses = static_cast<int>(
            std::count_if(a.begin(), a.end(), [](const Row& r) { return r.type == kBossType; }));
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
    // Difficulty 3 must give the same count as 0. It runs right after a list of 154, so a count
    // that was not set anew would show.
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
        // Slot 100 is inside level 9's list of 152 rows and past level 1's longest of 42, so it
        // must still hold the level 9 row.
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
        // The two runs are meant to differ in the difficulty field alone. Setting it in the
        // snapshot lets all the rest of the state be compared in one go.
        easy.difficulty = 3;
        w->level = 9;
        w->difficulty = 1;
        // The same filling as before the first run, so that the slots beyond the list are equal in
        // both runs as well.
        populate_level(*w);
        w->level = lt.level;
        w->difficulty = 3;
        populate_level(*w);
        EXPECT_TRUE(test::unchanged(easy, *w)) << "level " << lt.level;
    }
}

TEST(PopulateLevel, PlacedSlotsHoldThePlacementAndZeroElsewhere) {
    auto w = test::make_world();
    // Puts marks in fields that a placement should clear. One left standing in a placed slot means
    // that the slot was not reset first.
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
        // Starts from a default Entity and takes over just the placement fields of the slot
        // itself. The comparison therefore says nothing about those values, which other tests
        // hold, and proves that every other field is at its default.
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
        // Each placed entity needs a waypoint 0, the place where it stands.
        EXPECT_GE(e.waypoint_count, 1);
    }
    EXPECT_EQ(w->entities[w->entity_count].health, 77u);  // beyond the count: untouched
}

TEST(PopulateLevel, LevelsWithoutAnEntryAndBadDifficulties) {
    auto w = test::make_world();
    // For a level without an entry the call changes nothing: entities, count and time limit stay
    // as they were.
    for (int level : {0, 8, 10, -1, 90}) {
        w->level = level;
        const WorldState before = test::capture(*w);
        populate_level(*w);
        EXPECT_TRUE(test::unchanged(before, *w)) << "level " << level;
    }
    for (int d : {4, -1, 99}) {
        w->level = 1;
        w->difficulty = d;
        // Here the call does write one thing. The time limit depends on the level alone, so level
        // 1's 120 replaces this 7 even though the difficulty selects no list.
        w->time_limit_s = 7;
        WorldState before = test::capture(*w);
        before.time_limit_s = 120;
        populate_level(*w);
        EXPECT_TRUE(test::unchanged(before, *w)) << "difficulty " << d;
    }
}

struct TypeBox {
    // hx and hz are half extents from the centre, h is the full height from the feet up.
    float hx, h, hz;
    bool walking;
};

// The box of a type as the world's type table has it, and whether its programs walk
// it between its waypoints.
TypeBox box_of(const World& w, int type) {
    // A type without a depth of its own has a square footprint: the half width then serves for hz
    // too.
    const EntityType& t = w.entity_types[type];
    return {t.half_width[0], t.height[0], t.own_depth ? t.half_depth[0] : t.half_width[0],
            walks(type)};
}

bool open_at(const StageMap& m, double x, double y, double z) {
    // locate_leaf gives a negative number for a point in solid space.
    return locate_leaf(m, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)) >= 0;
}

// The entity's box swept from one waypoint to the next runs through open space.
bool sweep_open(StageMap& m, const TypeBox& b, const std::array<int, 3>& p,
                const std::array<int, 3>& q) {
    // The box is narrowed by 5 percent on each side so that merely touching a wall does not count
    // as a hit. With a half width of 20, the offsets are -19, 0 and 19.
    const float fx = b.hx * 0.95f, fz = b.hz * 0.95f;
    for (float dx : {-fx, 0.0f, fx}) {
        for (float dz : {-fz, 0.0f, fz}) {
            // Three heights over nine footprint points make 27 parallel segments. The lowest and
            // highest keep 1 unit away from floor and ceiling: a height of 90 gives 1, 45 and 89.
            for (float dy : {1.0f, b.h * 0.5f, b.h - 1.0f}) {
                const float a[3] = {static_cast<float>(p[0]) + dx, static_cast<float>(p[1]) + dy,
                                    static_cast<float>(p[2]) + dz};
                const float c[3] = {static_cast<float>(q[0]) + dx, static_cast<float>(q[1]) + dy,
                                    static_cast<float>(q[2]) + dz};
                // trace_segment returns true for a clear segment, and the first blocked one
                // settles the answer.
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
                // A box without width would shrink the sweep to a few segments on one line and
                // make it pass too easily.
                ASSERT_GT(b.hx, 0.0f) << "type " << r.type;
                // A two-stage row is placed in both stages, so its waypoints must fit both maps.
                for (int stage : {r.stage, r.stage2}) {
                    if (stage == 0) continue;
                    SCOPED_TRACE("level " + std::to_string(lt.level) + " list " +
                                 std::string(1, char('A' + x)) + " row " + std::to_string(i) +
                                 " type " + std::to_string(r.type) + " on stage " +
                                 std::to_string(stage));
                    w->level = lt.level;
                    w->stage = stage;
                    // Must follow the two assignments above. It replaces the map, and the lookups
                    // and traces below read w->map.
                    load_map(*w);
                    for (std::size_t k = 0; k < r.wp.size(); ++k) {
                        const auto& p = r.wp[k];
                        ASSERT_TRUE(open_at(w->map, p[0], p[1], p[2])) << "waypoint " << k;
                        ASSERT_TRUE(open_at(w->map, p[0], p[1] + static_cast<double>(b.h), p[2]))
                            << "waypoint " << k << " headroom";
                        // Open at the waypoint and solid 2 units below it means that it stands on
                        // a floor. A type that does not walk has to do so only at waypoint 0; its
                        // later ones may be in the air.
                        if (b.walking || k == 0) {
                            ASSERT_FALSE(open_at(w->map, p[0], p[1] - 2, p[2]))
                                << "waypoint " << k << " off the floor";
                        }
                        // The last waypoint leads back to the first: with three, k = 2 is followed
                        // by 0. With a single one q would be p itself, so nothing is swept.
                        const auto& q = r.wp[(k + 1) % r.wp.size()];
                        if (r.wp.size() > 1) {
                            ASSERT_TRUE(sweep_open(w->map, b, p, q))
                                << "segment from waypoint " << k;
                        }
                    }
                    // Waypoint 0 lies in a room that entities may use (the tests of the
                    // routes walk to each of them).
                    const test::MapLayout* lay = nullptr;
                    // Layouts are found by the same id rule as maps, so level 6 stage 2 is 62.
                    for (const auto& l : layouts)
                        if (l.id == lt.level * 10 + stage) lay = &l;
                    ASSERT_NE(lay, nullptr);
                    const auto& p = r.wp[0];
                    // Only x and z are compared, with the edges counted as inside; the height has
                    // been checked against the map above. A room whose host flag is off does not
                    // count, even if the point lies in it.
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
