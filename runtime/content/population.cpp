// The built-in level populations and time limits, and populate_level.
#include <cstdint>
#include <stdexcept>

#include "content/content.h"
#include "content/content_blob.h"
#include "content/content_format.h"
#include "world.h"

namespace drov {

namespace {

namespace cf = content_format;
using content_read::fits;
using content_read::i32;
using content_read::u32;

// The lookup by level passes no key offset, so the level number has to lead the entry.
static_assert(cf::kLevelAt == 0);

// Whether the list of `rows` rows from `at` on lies inside the block and fits the
// World's slots: no more rows than entity slots, no more waypoints than a row holds,
// and types within the type table.
bool list_fits(std::span<const std::uint8_t> blob, std::size_t at, std::uint32_t rows) {
    // Capping the row count first also bounds the loop, whatever count the block claims.
    if (rows > static_cast<std::uint32_t>(kEntitySlots)) return false;
    for (std::uint32_t i = 0; i < rows; ++i) {
        // The fixed part of the row must fit before its waypoint count and type bytes can be read.
        if (!fits(blob, at, 1, cf::kRowHeaderSize)) return false;
        const std::uint8_t waypoints = blob[at + cf::kRowWaypointCountAt];
        if (waypoints > kWaypoints || blob[at + cf::kRowTypeAt] >= kEntityTypeSlots) return false;
        at += cf::kRowHeaderSize;
        if (!fits(blob, at, waypoints, cf::kWaypointSize)) return false;
        // Rows vary in length: one with two waypoints takes the header plus 2 * kWaypointSize.
        // populate_level_from must advance by the same amounts, or it would read bytes that were
        // not checked here.
        at += waypoints * cf::kWaypointSize;
    }
    return true;
}

}  // namespace

void populate_level(World& world) { populate_level_from(world, content_blob()); }

// A level without an entry leaves the World unchanged. A difficulty outside 0 to 3 sets just the
// time limit and keeps the current entities.
void populate_level_from(World& world, std::span<const std::uint8_t> blob) {
    content_read::check_header(blob);
    const std::optional<std::size_t> found =
        content_read::find_entry(blob, content_read::level_table(blob),
                                 u32(blob, cf::kLevelCountAt), cf::kLevelEntrySize, world.level);
    if (!found) return;
    const std::size_t entry = *found;

    const auto time_limit_s = static_cast<std::uint16_t>(u32(blob, entry + cf::kTimeLimitAt));
    int list;
    // Difficulties 0 and 3 share the first list, so an entry holds three lists for four settings.
    switch (world.difficulty) {
        case 0:
        case 3: list = 0; break;
        case 1: list = 1; break;
        case 2: list = 2; break;
        default: world.time_limit_s = time_limit_s; return;
    }
    const std::size_t list_at =
        entry + cf::kListsAt + cf::kListEntrySize * static_cast<std::size_t>(list);
    const std::uint32_t rows = u32(blob, list_at);
    std::size_t at = u32(blob, list_at + cf::kListOffsetAt);
    // Checked before the first write, so a corrupt list throws with the time limit and entities
    // still as they were.
    if (!list_fits(blob, at, rows)) throw std::runtime_error(kCorruptContentText);

    world.time_limit_s = time_limit_s;
    world.entity_count = static_cast<std::uint16_t>(rows);
    for (std::uint32_t i = 0; i < rows; ++i) {
        Entity& e = world.entities[i];
        // Clears what the slot's last user left, including waypoints beyond the new count. Slots
        // from entity_count on are not cleared.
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
