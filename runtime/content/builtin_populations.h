#pragma once
// The level populations as the game's tables give them: per level the time limit and,
// for each of the three placement lists, its size, how its rows split over the stages,
// its flagged rows and its rows per type; the waypoint counts over all rows; and the
// rows whose place and waypoints the tables fix. The content generator builds the
// lists to these figures and the tests check the embedded lists against them.

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace drov {

// Stage categories of a row: only stage 1, 2 or 3; stages 1 and 2; stages 2 and 3.
inline constexpr int kStageCategories = 5;

struct PopulationListFigures {
    int size;
    int stages[kStageCategories];            // rows per stage category
    int flags;                               // rows with placement_flag 1
    std::vector<std::pair<int, int>> types;  // type, rows
};

struct LevelPopulationFigures {
    int level;
    int time_limit_s;
    int flag_type;                   // the type of every flagged row, -1 when the level has none
    PopulationListFigures lists[3];  // A (easy and Baby Mode), B (normal), C (hard)
};

inline const std::vector<LevelPopulationFigures>& population_figures() {
    // clang-format off
    static const std::vector<LevelPopulationFigures> t = {
        {1, 120, 1,
         {{35, {35, 0, 0, 0, 0}, 3, {{1, 11}, {3, 8}, {8, 6}, {10, 4}, {16, 1}, {20, 5}}},
          {38, {38, 0, 0, 0, 0}, 2, {{1, 11}, {3, 11}, {8, 6}, {10, 4}, {16, 1}, {20, 5}}},
          {42, {42, 0, 0, 0, 0}, 3, {{1, 12}, {3, 14}, {8, 6}, {10, 4}, {16, 1}, {20, 5}}}}},
        {2, 240, -1,
         {{60, {27, 32, 0, 1, 0}, 0, {{9, 27}, {10, 6}, {16, 1}, {17, 16}, {18, 6}, {19, 1}, {20, 3}}},
          {68, {32, 35, 0, 1, 0}, 0, {{9, 32}, {10, 6}, {16, 1}, {17, 19}, {18, 6}, {19, 1}, {20, 3}}},
          {78, {37, 40, 0, 1, 0}, 0, {{9, 35}, {10, 6}, {16, 1}, {17, 24}, {18, 8}, {19, 1}, {20, 3}}}}},
        {3, 240, 1,
         {{66, {27, 36, 0, 3, 0}, 8,
           {{0, 10}, {1, 15}, {3, 10}, {8, 9}, {10, 10}, {11, 4}, {14, 3}, {16, 1}, {20, 2}, {21, 2}}},
          {73, {32, 38, 0, 3, 0}, 10,
           {{0, 11}, {1, 18}, {3, 13}, {8, 9}, {10, 10}, {11, 4}, {14, 3}, {16, 1}, {20, 2}, {21, 2}}},
          {84, {36, 44, 0, 4, 0}, 13,
           {{0, 11}, {1, 22}, {3, 20}, {8, 9}, {10, 10}, {11, 4}, {14, 3}, {16, 1}, {20, 2}, {21, 2}}}}},
        {4, 240, 1,
         {{88, {29, 29, 26, 2, 2}, 5,
           {{0, 23}, {1, 8}, {2, 1}, {3, 29}, {4, 1}, {5, 1}, {7, 1}, {8, 13}, {10, 8}, {16, 1}, {20, 2}}},
          {101, {34, 32, 31, 2, 2}, 6,
           {{0, 27}, {1, 9}, {2, 1}, {3, 37}, {4, 1}, {5, 1}, {7, 1}, {8, 13}, {10, 8}, {16, 1}, {20, 2}}},
          {113, {40, 35, 33, 2, 3}, 7,
           {{0, 31}, {1, 10}, {2, 1}, {3, 44}, {4, 1}, {5, 1}, {7, 1}, {8, 13}, {10, 8}, {16, 1}, {20, 2}}}}},
        {5, 60, -1,
         {{4, {4, 0, 0, 0, 0}, 0, {{16, 1}, {20, 3}}},
          {4, {4, 0, 0, 0, 0}, 0, {{16, 1}, {20, 3}}},
          {4, {4, 0, 0, 0, 0}, 0, {{16, 1}, {20, 3}}}}},
        {6, 300, 0,
         {{97, {12, 28, 51, 6, 0}, 6, {{0, 41}, {3, 27}, {8, 14}, {10, 10}, {16, 1}, {17, 1}, {20, 3}}},
          {107, {15, 33, 53, 6, 0}, 6, {{0, 40}, {3, 37}, {8, 14}, {10, 10}, {16, 1}, {17, 2}, {20, 3}}},
          {120, {18, 37, 59, 6, 0}, 7, {{0, 47}, {3, 44}, {8, 14}, {10, 9}, {16, 1}, {17, 2}, {20, 3}}}}},
        {7, 250, -1,
         {{81, {42, 39, 0, 0, 0}, 0, {{8, 14}, {9, 8}, {10, 12}, {12, 19}, {13, 23}, {15, 1}, {16, 1}, {20, 3}}},
          {84, {43, 41, 0, 0, 0}, 0, {{8, 14}, {9, 8}, {10, 12}, {12, 22}, {13, 23}, {15, 1}, {16, 1}, {20, 3}}},
          {95, {50, 45, 0, 0, 0}, 0, {{8, 14}, {9, 8}, {10, 12}, {12, 25}, {13, 31}, {15, 1}, {16, 1}, {20, 3}}}}},
        {9, 420, -1,
         {{152, {48, 62, 42, 0, 0}, 0,
           {{1, 21}, {8, 20}, {9, 20}, {10, 23}, {12, 2}, {13, 16}, {17, 19}, {18, 10}, {20, 21}}},
          {154, {49, 62, 43, 0, 0}, 0,
           {{1, 21}, {8, 20}, {9, 20}, {10, 23}, {12, 3}, {13, 16}, {17, 20}, {18, 10}, {20, 21}}},
          {154, {49, 62, 43, 0, 0}, 0,
           {{1, 21}, {8, 20}, {9, 20}, {10, 23}, {12, 3}, {13, 16}, {17, 20}, {18, 10}, {20, 21}}}}},
    };
    // clang-format on
    return t;
}

// Rows per waypoint count, over all rows of all lists.
inline const std::map<int, int>& waypoint_count_figures() {
    static const std::map<int, int> h = {{1, 572}, {2, 764}, {3, 32}, {4, 377}, {5, 20},
                                         {6, 87},  {7, 12},  {8, 35}, {11, 3}};
    return h;
}

// A row that stands in all three lists of its level at the given indices, with the
// given waypoints.
struct PinnedRow {
    int level, type, stage, stage2, flag;
    int index[3];  // in lists A, B, C
    std::vector<std::array<int, 3>> waypoints;
};

// In the order the content generator adds them, level by level.
inline const std::vector<PinnedRow>& pinned_rows() {
    // clang-format off
    static const std::vector<PinnedRow> t = {
        {1, 1, 1, 0, 1, {19, 21, 25},
         {{-2128, -259, -512}, {-2524, -259, -499}, {-2505, -259, 624}, {-1908, -259, 624}, {-2538, -259, 589},
          {-2516, -259, -524}}},
        {2, 17, 2, 0, 0, {25, 30, 35},
         {{965, -865, -1775}, {1328, -865, -1788}, {1323, -865, -1639}, {1577, -865, -1639}, {1577, -865, -1814},
          {1892, -865, -1816}, {1615, -865, -1810}, {1527, -865, -1601}, {1289, -865, -1609}, {1297, -865, -1791},
          {978, -865, -1795}}},
        {2, 19, 1, 2, 0, {58, 66, 76}, {{2247, -843, -3888}, {2247, -663, -3888}}},
        {5, 20, 1, 0, 0, {0, 0, 0}, {{3369, -3015, -91}}},
        {5, 20, 1, 0, 0, {1, 1, 1}, {{44, -3015, -250}}},
        {5, 20, 1, 0, 0, {2, 2, 2}, {{1766, -1954, 842}}},
        {5, 16, 1, 0, 0, {3, 3, 3}, {{1777, -2522, -1776}, {1757, -2522, -451}}},
        {7, 15, 2, 0, 0, {63, 66, 77},
         {{1480, -2467, 3080}, {1480, -2467, 2176}, {408, -2467, 1704}, {1480, -2467, 2176}, {1480, -2467, 3080},
          {408, -2467, 3672}}},
    };
    // clang-format on
    return t;
}

}  // namespace drov
