#pragma once
// Checks a map's tables against the rules the BSP queries rely on: the node table is
// one tree in pre-order, leaf references are numbered 0, 1, 2, ... in table order, no
// path passes more than 100 nodes, normals are unit length, the visibility bytes
// match the leaf count, and the start and exit points (and 90 units above each) lie in
// a leaf. Used by the content generator and by the tests on the built-in maps.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "collision.h"

namespace drov {

struct MapCheckInput {
    std::span<const BspNode> nodes;
    std::span<const BspLeaf> leaves;
    std::int32_t leaf_count = 0;
    std::span<const std::uint8_t> visibility;
    bool large_map = false;
    std::int32_t start_point[3] = {};
    std::int32_t exit_point[3] = {};
};

struct MapCheckResult {
    // One line per violation, in the order of the rules above. At most
    // kMaxReportsPerRule lines per rule, then one line with the number left out.
    std::vector<std::string> violations;
    // Most nodes passed by any path from the root to a leaf or to solid (0 for an empty
    // table). Counted over the tree that the front and back references describe.
    std::int32_t deepest_path = 0;

    bool ok() const { return violations.empty(); }
};

inline constexpr int kMaxMapDepth = 100;
inline constexpr double kUnitNormalTolerance = 5e-8;
inline constexpr int kMaxReportsPerRule = 20;

MapCheckResult check_map(const MapCheckInput& input);

// The same for the map held in a StageMap.
MapCheckResult check_map(const StageMap& map);

}  // namespace drov
