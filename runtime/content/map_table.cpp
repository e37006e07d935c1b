// The built-in map table and load_map.
#include <cstdint>
#include <stdexcept>

#include "collision.h"
#include "content/content.h"
#include "content/content_blob.h"
#include "content/content_format.h"
#include "world.h"

namespace drov {

namespace {

namespace cf = content_format;
using content_read::f32;
using content_read::fits;
using content_read::i32;
using content_read::u32;

// find_entry is passed no key offset, so the map id has to be the first field of an entry.
static_assert(cf::kMapIdAt == 0);

}  // namespace

void load_map(World& world) { load_map_from(world, content_blob()); }

// The header, the id and all block bounds are checked before the nodes and leaves are touched. A
// throw therefore leaves the previous map's arrays in place, with only large_map already cleared
// to 0.
void load_map_from(World& world, std::span<const std::uint8_t> blob) {
    StageMap& map = world.map;
    map.large_map = 0;
    content_read::check_header(blob);
    // 64-bit so that no level or stage value can overflow into a valid id.
    const std::int64_t map_id = static_cast<std::int64_t>(world.level) * 10 + world.stage;
    // Level 3, stage 2 looks up id 32. Stages must stay below 10, since level 3, stage 12 would
    // give 42, the id of level 4, stage 2.
    const std::optional<std::size_t> found = content_read::find_entry(
        blob, cf::kHeaderSize, u32(blob, cf::kMapCountAt), cf::kMapEntrySize, map_id);
    if (!found) throw std::runtime_error("unknown map");
    const std::size_t entry = *found;

    const std::uint32_t node_count = u32(blob, entry + cf::kNodeCountAt);
    // Read as signed so that a negative count fails the first test below, before it reaches
    // visibility_byte_count or the cast to unsigned.
    const std::int32_t leaf_count = i32(blob, entry + cf::kLeafCountAt);
    const std::uint32_t vis_bytes = u32(blob, entry + cf::kVisibilityBytesAt);
    const std::uint32_t large = u32(blob, entry + cf::kLargeMapAt);
    const std::size_t node_at = u32(blob, entry + cf::kNodeOffsetAt);
    const std::size_t leaf_at = u32(blob, entry + cf::kLeafOffsetAt);
    const std::size_t vis_at = u32(blob, entry + cf::kVisibilityOffsetAt);
    // The queries index the leaves and the visibility bits by leaf number, so the
    // counts must agree with each other as well as fit the block.
    const bool sound = leaf_count >= 0 && large <= 1 &&
                       static_cast<std::int64_t>(vis_bytes) ==
                           (large != 0 ? 0 : visibility_byte_count(leaf_count)) &&
                       fits(blob, node_at, node_count, cf::kNodeSize) &&
                       fits(blob, leaf_at, static_cast<std::uint32_t>(leaf_count), cf::kLeafSize) &&
                       fits(blob, vis_at, vis_bytes, 1);
    if (!sound) throw std::runtime_error(kCorruptContentText);

    map.nodes.resize(node_count);
    // A node record is seven 4-byte fields in file order: three integers, the normal, then the
    // offset at byte 24.
    for (std::size_t i = 0; i < node_count; ++i) {
        const std::size_t at = node_at + i * cf::kNodeSize;
        BspNode& n = map.nodes[i];
        n.front_is_leaf = i32(blob, at);
        n.front = i32(blob, at + 4);
        n.back = i32(blob, at + 8);
        n.normal[0] = f32(blob, at + 12);
        n.normal[1] = f32(blob, at + 16);
        n.normal[2] = f32(blob, at + 20);
        n.offset = f32(blob, at + 24);
    }
    map.leaves.resize(static_cast<std::size_t>(leaf_count));
    for (std::size_t i = 0; i < map.leaves.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)
            map.leaves[i].light[k] = blob[leaf_at + i * cf::kLeafSize + k];
    // A large map carries no visibility bytes, so the bits of the previously loaded map must be
    // dropped here.
    if (large == 0) {
        map.visibility.assign(blob.begin() + static_cast<std::ptrdiff_t>(vis_at),
                              blob.begin() + static_cast<std::ptrdiff_t>(vis_at + vis_bytes));
    } else {
        map.visibility.clear();
    }
    map.leaf_count = leaf_count;
    if (large != 0) map.large_map = 1;
    for (std::size_t k = 0; k < 3; ++k) {
        map.start_point[k] = i32(blob, entry + cf::kStartPointAt + 4 * k);
        map.exit_point[k] = i32(blob, entry + cf::kExitPointAt + 4 * k);
    }
    // Runs last because it works on the map as a whole, which is complete only at this point.
    derive_node_data(map);
}

}  // namespace drov
