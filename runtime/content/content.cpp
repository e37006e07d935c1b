#include "content/content.h"

#include <cstdint>

#include "effects.h"
#include "level_rules.h"
#include "world.h"

namespace drov {

namespace {

// Effects started at fixed points whenever a stage on their map begins; all of them
// endless, silent and harmless.
struct FixedEffect {
    std::int32_t map_id;
    float x, y, z;
    std::int32_t event;
};

constexpr FixedEffect kFixedEffects[] = {
    {11, -3808.0f, 240.0f, 736.0f, 9},    {22, -4000.0f, -576.0f, 2430.0f, 7},
    {22, -2841.0f, -576.0f, 2430.0f, 7},  {22, 1200.0f, -421.0f, 3006.0f, 9},
    {32, 3840.0f, -1776.0f, 64.0f, 9},    {43, -1820.0f, -3491.0f, 243.0f, 9},
    {51, -3576.0f, -960.0f, -1952.0f, 9}, {63, 624.0f, -915.0f, 2074.0f, 8},
    {63, -1650.0f, -963.0f, -1888.0f, 9}, {72, 600.0f, -2130.0f, 2640.0f, 9},
};

// The last stage of the bonus level marks its exit instead, 90 units above it.
constexpr std::int32_t kExitMarkEvent = 9;
constexpr std::int32_t kExitMarkHeight = 90;

}  // namespace

void place_map_effects(World& w) {
    if (w.level == kBonusLevel && w.stage == 3) {
        const std::int32_t* exit = w.map.exit_point;
        const auto y = static_cast<std::int64_t>(exit[1]) + kExitMarkHeight;
        spawn_event(w, static_cast<float>(exit[0]), static_cast<float>(y),
                    static_cast<float>(exit[2]), kExitMarkEvent, 0.0f, 0.0f, 0.0f);
        return;
    }
    if (w.level < 1 || w.level > 7 || w.stage < 1 || w.stage > 3) return;
    const std::int32_t map_id = w.level * 10 + w.stage;
    for (const FixedEffect& f : kFixedEffects) {
        if (f.map_id == map_id) spawn_event(w, f.x, f.y, f.z, f.event, 0.0f, 0.0f, 0.0f);
    }
}

}  // namespace drov
