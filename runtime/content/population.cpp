// The built-in level populations and time limits, and populate_level.
#include <cstdint>

#include "content/content.h"
#include "content/content_blob.h"
#include "content/content_format.h"
#include "world.h"

namespace drov {

namespace {

namespace cf = content_format;
using content_read::i32;
using content_read::u32;

}  // namespace

void populate_level(World& world) {
    const std::span<const std::uint8_t> blob = content_blob();
    const std::uint32_t maps = u32(blob, cf::kMapCountAt);
    const std::uint32_t levels = u32(blob, cf::kLevelCountAt);
    const std::size_t first = cf::kHeaderSize + maps * cf::kMapEntrySize;
    std::size_t entry = 0;
    bool found = false;
    for (std::uint32_t k = 0; k < levels && !found; ++k) {
        entry = first + k * cf::kLevelEntrySize;
        found = i32(blob, entry + cf::kLevelAt) == world.level;
    }
    if (!found) return;

    world.time_limit_s = static_cast<std::uint16_t>(u32(blob, entry + cf::kTimeLimitAt));
    int list;
    switch (world.difficulty) {
        case 0:
        case 3: list = 0; break;
        case 1: list = 1; break;
        case 2: list = 2; break;
        default: return;
    }
    const std::size_t list_at =
        entry + cf::kListsAt + cf::kListEntrySize * static_cast<std::size_t>(list);
    const std::uint32_t rows = u32(blob, list_at);
    std::size_t at = u32(blob, list_at + cf::kListOffsetAt);
    world.entity_count = static_cast<std::uint16_t>(rows);
    for (std::uint32_t i = 0; i < rows; ++i) {
        Entity& e = world.entities[i];
        e = Entity{};
        e.type = blob[at + cf::kRowTypeAt];
        e.waypoint_count = blob[at + cf::kRowWaypointCountAt];
        e.placement_flag = blob[at + cf::kRowFlagAt];
        e.stage = blob[at + cf::kRowStageAt];
        e.stage2 = blob[at + cf::kRowStage2At];
        at += cf::kRowHeaderSize;
        for (std::size_t w = 0; w < e.waypoint_count; ++w) {
            e.waypoint_x[w] = i32(blob, at);
            e.waypoint_y[w] = i32(blob, at + 4);
            e.waypoint_z[w] = i32(blob, at + 8);
            at += cf::kWaypointSize;
        }
    }
}

}  // namespace drov
