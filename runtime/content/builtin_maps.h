#pragma once
// The 17 built-in maps as the game's tables give them: the level and stage each one
// serves, the sizes of its tables, its start and exit points, and sample rows of
// map 11. The content generator builds the maps to these figures and the tests check
// the embedded maps against them.

#include <cstdint>

namespace drov {

struct BuiltInMap {
    std::int32_t id;  // level * 10 + stage
    std::int32_t level, stage;
    std::int32_t nodes, leaves, visibility_bytes;
    std::int32_t start[3], exit[3];
    bool large;  // no visibility bits; traced with the stack form
};

inline constexpr int kBuiltInMapCount = 17;

inline constexpr BuiltInMap kBuiltInMaps[kBuiltInMapCount] = {
    {11, 1, 1, 2794, 877, 48016, {3632, -253, -640}, {-3904, 384, 896}, false},
    {21, 2, 1, 3607, 1156, 83449, {640, -1200, 3388}, {2080, -736, -3888}, false},
    {22, 2, 2, 2248, 709, 31374, {1280, -736, -3903}, {1440, -288, 3007}, false},
    {31, 3, 1, 4074, 1587, 157312, {-762, -486, -16}, {-896, -896, -3136}, false},
    {32, 3, 2, 4886, 1505, 141470, {64, -896, -3136}, {3840, -1728, 192}, false},
    {41, 4, 1, 1627, 430, 11530, {672, -448, -3904}, {-2488, -1640, 2616}, false},
    {42, 4, 2, 2186, 649, 26285, {-1792, -1664, 2624}, {2784, -3392, -1536}, false},
    {43, 4, 3, 1290, 453, 12798, {2782, -3544, -2560}, {-2048, -3456, 224}, false},
    {51, 5, 1, 1336, 997, 62064, {1720, -3057, 1816}, {-3592, -1024, -2272}, false},
    {61, 6, 1, 2900, 1188, 88135, {502, -548, -5165}, {845, -582, -1371}, false},
    {62, 6, 2, 6264, 2300, 330482, {-617, -591, -1405}, {-4982, -1000, -1605}, false},
    {63, 6, 3, 3504, 1073, 71891, {-4982, -971, -2348}, {-1920, -1005, -1920}, false},
    {71, 7, 1, 4236, 1507, 141847, {-1456, -1720, -1232}, {-3532, -2968, -1356}, false},
    {72, 7, 2, 3567, 1139, 81012, {-3484, -2960, -2504}, {720, -2104, 2640}, false},
    {91, 9, 1, 18091, 11758, 0, {364, 125, -5616}, {-2600, 208, 1800}, true},
    {92, 9, 2, 19893, 14244, 0, {-3055, 208, 1170}, {845, 208, -1690}, true},
    {93, 9, 3, 15027, 9385, 0, {1560, 208, -1300}, {1820, 333, 14125}, true},
};

// The one map whose deepest BSP path reaches kDeepestPath nodes; every other map's
// paths stay shorter.
inline constexpr std::int32_t kDeepestMap = 21;
inline constexpr int kDeepestPath = 88;

// Sample rows of map 11: the first nodes as (index, front, back, normal, offset), all
// with a node as front child; the lights of leaves 0 to 2; the first visibility bytes.
struct SampleNode {
    int index;
    std::int32_t front, back;
    float normal[3];
    float offset;
};
inline constexpr SampleNode kMap11Nodes[3] = {
    {0, 1, 1419, {-1, 0, 0}, 480},
    {1, 2, 619, {1, 0, 0}, 960},
    {3, 4, 177, {0, 0, 1}, 32},
};
inline constexpr std::uint8_t kMap11Lights[3][3] = {{63, 51, 6}, {0, 0, 0}, {54, 44, 5}};
inline constexpr std::uint8_t kMap11Visibility[8] = {0x16, 0x04, 0x24, 0, 0, 0, 0, 0};

}  // namespace drov
