#pragma once
// The level populations: which rows each of the three lists of a level holds, with
// the exact sizes, stage splits, type counts, flag counts and waypoint counts the
// game's tables give, and the order of each list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "content/builtin_types.h"

namespace gen {

constexpr int kLists = 3;  // A easy (and Baby Mode), B normal, C hard

struct Row {
    int type = 0;
    int stage = 1;
    int stage2 = 0;
    int flag = 0;
    int wp_count = 0;
    std::array<std::array<int, 3>, 16> wp{};
    bool in[kLists] = {false, false, false};
    bool pinned = false;             // waypoints given by the game's tables
    int pin[kLists] = {-1, -1, -1};  // fixed index in each list, -1 none
    int multiplicity() const { return int(in[0]) + int(in[1]) + int(in[2]); }
};

struct LevelPopulation {
    int level = 0;
    int time_limit_s = 0;
    std::vector<Row> rows;           // unique rows
    std::vector<int> lists[kLists];  // row indices in list order
};

// The rows and memberships of every level, waypoint counts assigned, waypoints not yet
// placed (except the pinned rows).
std::vector<LevelPopulation> plan_populations();

// Orders each list: pinned rows at their indices, the others shuffled.
void order_lists(std::vector<LevelPopulation>& levels);

// Fails unless every list has its sizes, splits, counts and the waypoint histogram.
void check_populations(const std::vector<LevelPopulation>& levels);

// The box and class of a type, from the game's type table.
inline const drov::BuiltInType& type_box(int type) {
    return drov::kBuiltInTypes[static_cast<std::size_t>(type)];
}
using drov::is_vertical_mover;
using drov::walks;

}  // namespace gen
