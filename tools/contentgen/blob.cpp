#include "blob.h"

#include <cstring>

#include "content/content_format.h"

namespace gen {

namespace {

namespace cf = drov::content_format;

struct Out {
    std::vector<std::uint8_t> b;
    void u8(std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
    void u32(std::uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void patch_u32(std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }
};

}  // namespace

std::vector<std::uint8_t> write_blob(const std::vector<MapOutput>& maps,
                                     const std::vector<LevelPopulation>& levels) {
    Out o;
    for (char c : cf::kMagic) o.u8(static_cast<std::uint8_t>(c));
    o.u32(cf::kVersion);
    o.u32(static_cast<std::uint32_t>(maps.size()));
    o.u32(static_cast<std::uint32_t>(levels.size()));
    o.u32(0);
    std::vector<std::size_t> map_entry;
    for (const MapOutput& m : maps) {
        map_entry.push_back(o.b.size());
        o.i32(m.id);
        o.i32(static_cast<std::int32_t>(m.map.nodes.size()));
        o.i32(m.map.leaf_count);
        o.i32(static_cast<std::int32_t>(m.map.visibility.size()));
        for (int k = 0; k < 3; ++k) o.i32(m.map.start_point[k]);
        for (int k = 0; k < 3; ++k) o.i32(m.map.exit_point[k]);
        o.u32(m.map.large_map);
        o.u32(0);
        o.u32(0);
        o.u32(0);
    }
    std::vector<std::size_t> level_entry;
    for (const LevelPopulation& lp : levels) {
        level_entry.push_back(o.b.size());
        o.i32(lp.level);
        o.u32(static_cast<std::uint32_t>(lp.time_limit_s));
        for (int x = 0; x < kLists; ++x) {
            o.u32(static_cast<std::uint32_t>(lp.lists[x].size()));
            o.u32(0);
        }
    }
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const drov::StageMap& m = maps[i].map;
        o.patch_u32(map_entry[i] + 44, static_cast<std::uint32_t>(o.b.size()));
        for (const drov::BspNode& n : m.nodes) {
            o.i32(n.front_is_leaf);
            o.i32(n.front);
            o.i32(n.back);
            o.f32(n.normal[0]);
            o.f32(n.normal[1]);
            o.f32(n.normal[2]);
            o.f32(n.offset);
        }
        o.patch_u32(map_entry[i] + 48, static_cast<std::uint32_t>(o.b.size()));
        for (const drov::BspLeaf& l : m.leaves)
            for (int k = 0; k < 3; ++k) o.u8(l.light[k]);
        o.patch_u32(map_entry[i] + 52, static_cast<std::uint32_t>(o.b.size()));
        o.b.insert(o.b.end(), m.visibility.begin(), m.visibility.end());
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const LevelPopulation& lp = levels[i];
        for (int x = 0; x < kLists; ++x) {
            o.patch_u32(level_entry[i] + 12 + 8 * static_cast<std::size_t>(x),
                        static_cast<std::uint32_t>(o.b.size()));
            for (int ri : lp.lists[x]) {
                const Row& r = lp.rows[static_cast<std::size_t>(ri)];
                o.u8(static_cast<std::uint32_t>(r.type));
                o.u8(static_cast<std::uint32_t>(r.wp_count));
                o.u8(static_cast<std::uint32_t>(r.flag));
                o.u8(static_cast<std::uint32_t>(r.stage));
                o.u8(static_cast<std::uint32_t>(r.stage2));
                o.u8(0);
                o.u8(0);
                o.u8(0);
                for (int w = 0; w < r.wp_count; ++w)
                    for (int k = 0; k < 3; ++k)
                        o.i32(r.wp[static_cast<std::size_t>(w)][static_cast<std::size_t>(k)]);
            }
        }
    }
    return o.b;
}

}  // namespace gen
