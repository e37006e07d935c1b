/*
 * Serialises maps and level populations into one block of bytes, little-endian and without
 * alignment padding. The header and the fixed-size entries of all maps and levels come first, and
 * the variable-length data follows. An entry is written before the place of its data is known, so
 * write_blob remembers where each entry starts and fills in the offsets on a second pass.
 */
#include "blob.h"

#include <cstring>

#include "content/content_format.h"

namespace gen {

namespace {

namespace cf = drov::content_format;

// A growing byte buffer with two kinds of writes: u8, u32, i32 and f32 append at the end, while
// the put_ functions overwrite bytes that must already exist. Positions are indexes, not pointers,
// because growth can move the storage.
struct Out {
    std::vector<std::uint8_t> b;
    void u8(std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
    void u32(std::uint32_t v) {
        // Lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float f) {
        std::uint32_t v;
        // Copies the bit pattern, so the float comes back exactly, with no conversion to an
        // integer value.
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    // A record of `size` zero bytes at the end; returns where it starts.
    std::size_t record(std::size_t size) {
        const std::size_t at = b.size();
        b.resize(at + size, 0);
        return at;
    }
    void put_u8(std::size_t at, std::uint32_t v) { b[at] = static_cast<std::uint8_t>(v); }
    void put_u32(std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    void put_i32(std::size_t at, std::int32_t v) { put_u32(at, static_cast<std::uint32_t>(v)); }
    // The current end of the block, as an offset field holds it.
    std::uint32_t here() const { return static_cast<std::uint32_t>(b.size()); }
};

}  // namespace

// The order of maps and levels in the block is the order of the arguments. Offsets count from the
// start of the block, since the buffer holds nothing before the header.
std::vector<std::uint8_t> write_blob(const std::vector<MapOutput>& maps,
                                     const std::vector<LevelPopulation>& levels) {
    static_assert(cf::kListCount == kLists);
    Out o;
    const std::size_t header = o.record(cf::kHeaderSize);
    for (std::size_t k = 0; k < sizeof cf::kMagic; ++k)
        o.put_u8(header + k, static_cast<std::uint8_t>(cf::kMagic[k]));
    o.put_u32(header + cf::kVersionAt, cf::kVersion);
    o.put_u32(header + cf::kMapCountAt, static_cast<std::uint32_t>(maps.size()));
    o.put_u32(header + cf::kLevelCountAt, static_cast<std::uint32_t>(levels.size()));

    // Start of each map's entry, by the map's index, for the second pass.
    std::vector<std::size_t> map_entry;
    for (const MapOutput& m : maps) {
        const std::size_t e = o.record(cf::kMapEntrySize);
        map_entry.push_back(e);
        o.put_i32(e + cf::kMapIdAt, m.id);
        o.put_i32(e + cf::kNodeCountAt, static_cast<std::int32_t>(m.map.nodes.size()));
        o.put_i32(e + cf::kLeafCountAt, m.map.leaf_count);
        o.put_i32(e + cf::kVisibilityBytesAt, static_cast<std::int32_t>(m.map.visibility.size()));
        for (std::size_t k = 0; k < 3; ++k) {
            o.put_i32(e + cf::kStartPointAt + 4 * k, m.map.start_point[k]);
            o.put_i32(e + cf::kExitPointAt + 4 * k, m.map.exit_point[k]);
        }
        o.put_u32(e + cf::kLargeMapAt, m.map.large_map);
    }
    std::vector<std::size_t> level_entry;
    for (const LevelPopulation& lp : levels) {
        const std::size_t e = o.record(cf::kLevelEntrySize);
        level_entry.push_back(e);
        o.put_i32(e + cf::kLevelAt, lp.level);
        o.put_u32(e + cf::kTimeLimitAt, static_cast<std::uint32_t>(lp.time_limit_s));
        // Only the row count of each list is known at this point; its offset stays zero until the
        // rows are written.
        for (std::size_t x = 0; x < static_cast<std::size_t>(kLists); ++x)
            o.put_u32(e + cf::kListsAt + cf::kListEntrySize * x,
                      static_cast<std::uint32_t>(lp.lists[x].size()));
    }
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const drov::StageMap& m = maps[i].map;
        o.put_u32(map_entry[i] + cf::kNodeOffsetAt, o.here());
        // A node takes 28 bytes: three 32-bit integers and four floats. Fields go out one by one,
        // so the layout does not depend on the struct's padding in memory.
        for (const drov::BspNode& n : m.nodes) {
            o.i32(n.front_is_leaf);
            o.i32(n.front);
            o.i32(n.back);
            o.f32(n.normal[0]);
            o.f32(n.normal[1]);
            o.f32(n.normal[2]);
            o.f32(n.offset);
        }
        o.put_u32(map_entry[i] + cf::kLeafOffsetAt, o.here());
        // Three bytes per leaf with no filler after them: ten leaves take 30 bytes, so the
        // visibility data need not start at a multiple of four.
        for (const drov::BspLeaf& l : m.leaves)
            for (int k = 0; k < 3; ++k) o.u8(l.light[k]);
        o.put_u32(map_entry[i] + cf::kVisibilityOffsetAt, o.here());
        o.b.insert(o.b.end(), m.visibility.begin(), m.visibility.end());
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const LevelPopulation& lp = levels[i];
        for (std::size_t x = 0; x < static_cast<std::size_t>(kLists); ++x) {
            // An empty list gets an offset as well, equal to that of whatever is written next; its
            // count of zero tells that there is nothing to read.
            o.put_u32(level_entry[i] + cf::kListsAt + cf::kListEntrySize * x + cf::kListOffsetAt,
                      o.here());
            // A list holds indexes into the level's rows. A row named by several lists is written
            // in full for each of them.
            for (int ri : lp.lists[x]) {
                const Row& r = lp.rows[static_cast<std::size_t>(ri)];
                const std::size_t row = o.record(cf::kRowHeaderSize);
                o.put_u8(row + cf::kRowTypeAt, static_cast<std::uint32_t>(r.type));
                o.put_u8(row + cf::kRowWaypointCountAt, static_cast<std::uint32_t>(r.wp_count));
                o.put_u8(row + cf::kRowFlagAt, static_cast<std::uint32_t>(r.flag));
                o.put_u8(row + cf::kRowStageAt, static_cast<std::uint32_t>(r.stage));
                o.put_u8(row + cf::kRowStage2At, static_cast<std::uint32_t>(r.stage2));
                // The row's size varies: 12 bytes per waypoint follow the fixed part, so rows can
                // only be walked in order, using the waypoint count. That count is stored in one
                // byte and must not pass 255.
                for (int w = 0; w < r.wp_count; ++w)
                    for (int k = 0; k < 3; ++k)
                        o.i32(r.wp[static_cast<std::size_t>(w)][static_cast<std::size_t>(k)]);
            }
        }
    }
    return o.b;
}

}  // namespace gen
