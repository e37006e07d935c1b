#pragma once
// The built-in entity types' boxes, classes and base values, and the facts about them
// that code outside the type initialiser relies on: the ids that rules of the game
// name and the types whose programs move them. The type initialiser, the content
// generator (which places the entities on the maps) and the tests share this table.

#include <cstdint>

namespace drov {

inline constexpr int kBuiltInTypeCount = 22;

// The boss of level 7: it keeps the level's exit closed while it lives, and Baby Mode
// gives it a health of its own.
inline constexpr std::uint8_t kBossType = 15;

// One type's values apart from its animations and programs. The box is the same for
// every frame.
struct BuiltInType {
    std::uint8_t kind;  // EntityKind
    std::uint8_t enemy;
    std::uint8_t headshots;
    std::uint8_t lit;
    std::uint8_t own_depth;  // half_depth applies; otherwise half_width on z as on x
    std::int32_t base_health;
    std::uint16_t frame_count;
    float half_width;
    float height;
    float half_depth;
};

inline constexpr BuiltInType kBuiltInTypes[kBuiltInTypeCount] = {
    {2, 1, 1, 1, 0, 100, 7, 27.30129f, 120.0f, 27.30129f},
    {2, 1, 1, 1, 0, 100, 8, 22.23997f, 120.0f, 22.23997f},
    {0, 0, 0, 0, 1, 10000, 1, 100.00001f, 200.0f, 25.000017f},
    {2, 3, 1, 1, 0, 100, 5, 45.36272f, 120.0f, 17.227444f},
    {0, 0, 0, 0, 1, 10000, 1, 30.809908f, 350.0f, 188.55635f},
    {0, 0, 0, 0, 1, 10000, 1, 8.902692f, 340.0f, 144.30234f},
    {0, 0, 0, 0, 1, 10000, 1, 25.000029f, 200.0f, 100.00001f},
    {0, 0, 0, 0, 1, 10000, 1, 166.66971f, 170.0f, 3.6979754f},
    {1, 0, 0, 1, 0, 1, 2, 21.108236f, 60.0f, 18.28027f},
    {2, 1, 1, 1, 0, 70, 10, 34.127506f, 200.0f, 33.89992f},
    {3, 0, 0, 1, 0, 10000, 1, 13.571429f, 20.0f, 13.571429f},
    {2, 0, 1, 1, 0, 100, 8, 22.871738f, 120.0f, 22.871738f},
    {1, 1, 0, 1, 0, 330, 8, 60.936363f, 200.0f, 60.936363f},
    {1, 1, 0, 1, 0, 250, 8, 80.08814f, 100.0f, 80.08814f},
    {2, 0, 1, 1, 0, 100, 6, 19.506536f, 120.0f, 19.506536f},
    {1, 1, 1, 1, 0, 5000, 10, 98.72759f, 400.0f, 98.72759f},
    {0, 0, 0, 1, 0, 100, 7, 43.326736f, 120.0f, 31.218529f},
    {2, 1, 0, 1, 0, 50, 8, 30.614744f, 70.0f, 30.03446f},
    {2, 1, 1, 1, 0, 120, 10, 27.993046f, 140.0f, 27.993046f},
    {0, 0, 0, 0, 0, 10000, 1, 74.71422f, 208.0f, 74.71422f},
    {3, 0, 0, 1, 0, 10000, 1, 13.0500555f, 40.0f, 13.0500555f},
    {0, 0, 0, 0, 0, 10000, 1, 136.96043f, 192.0f, 136.96043f},
};

// Doors, lifts and moving walls: two waypoints, closed and open.
constexpr bool is_vertical_mover(int type) {
    return type == 2 || type == 4 || type == 5 || type == 6 || type == 7 || type == 19 ||
           type == 21;
}

// Types whose programs walk them from waypoint to waypoint.
constexpr bool walks(int type) {
    return type == 0 || type == 1 || type == 9 || type == 11 || type == 12 || type == 13 ||
           type == 14 || type == 15 || type == 16 || type == 17 || type == 18;
}

}  // namespace drov
