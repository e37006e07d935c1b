#include "visibility.h"

#include <algorithm>
#include <cmath>

namespace gen {

namespace {

struct Sample {
    float p[3];
};

// Nine points of a cell: its middle, and the four corners inset by a quarter at a
// low and a high height.
std::vector<Sample> cell_samples(const CellInfo& c) {
    std::vector<Sample> s;
    const double xs[2] = {c.x0 + 0.2 * (c.x1 - c.x0), c.x1 - 0.2 * (c.x1 - c.x0)};
    const double zs[2] = {c.z0 + 0.2 * (c.z1 - c.z0), c.z1 - 0.2 * (c.z1 - c.z0)};
    auto at = [&](double x, double z, double frac) {
        const double f = floor_height(c.attr, x, z);
        const double y = f + 8 + frac * (c.attr.ceil - 16 - f);
        return Sample{{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}};
    };
    s.push_back(at(0.5 * (c.x0 + c.x1), 0.5 * (c.z0 + c.z1), 0.45));
    for (double fr : {0.15, 0.85})
        for (double x : xs)
            for (double z : zs) s.push_back(at(x, z, fr));
    return s;
}

// Quick reject: the line's projection crosses a tile that is solid from bottom to top.
bool crosses_solid_column(const Grid& g, const float a[3], const float b[3]) {
    const double x = (a[0] - g.x0) / kTile, z = (a[2] - g.z0) / kTile;
    const double ex = (b[0] - g.x0) / kTile, ez = (b[2] - g.z0) / kTile;
    int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(z));
    const int ie = static_cast<int>(std::floor(ex)), je = static_cast<int>(std::floor(ez));
    const double dx = ex - x, dz = ez - z;
    const int si = dx > 0 ? 1 : -1, sj = dz > 0 ? 1 : -1;
    const double tdx = dx != 0 ? std::abs(1.0 / dx) : 1e30, tdz = dz != 0 ? std::abs(1.0 / dz) : 1e30;
    double tx = dx != 0 ? ((si > 0 ? (i + 1 - x) : (x - i)) * tdx) : 1e30;
    double tz = dz != 0 ? ((sj > 0 ? (j + 1 - z) : (z - j)) * tdz) : 1e30;
    const int steps = std::abs(ie - i) + std::abs(je - j);
    auto solid = [&](int ti, int tj) { return ti < 0 || tj < 0 || ti >= g.w || tj >= g.h || g.at(ti, tj) == 0; };
    if (solid(i, j)) return true;
    for (int k = 0; k < steps; ++k) {
        if (tx < tz) {
            i += si;
            tx += tdx;
        } else {
            j += sj;
            tz += tdz;
        }
        if (solid(i, j)) return true;
    }
    return false;
}

bool sees(const Grid& g, drov::StageMap& map, const Sample& a, const Sample& b) {
    if (crosses_solid_column(g, a.p, b.p)) return false;
    return drov::trace_segment(map, a.p, b.p);
}

}  // namespace

std::vector<std::uint8_t> compute_visibility(const MapPlan& plan, const BuiltMap& built, drov::StageMap& map) {
    const Grid& g = plan.grid();
    const std::size_t nc = built.origins.size();
    std::vector<std::vector<Sample>> samples(nc);
    for (std::size_t c = 0; c < nc; ++c) samples[c] = cell_samples(built.origins[c]);
    std::vector<std::uint8_t> cell_vis(nc * nc, 0);
    for (std::size_t a = 0; a < nc; ++a) {
        cell_vis[a * nc + a] = 1;
        for (std::size_t b = a + 1; b < nc; ++b) {
            const auto& sa = samples[a];
            const auto& sb = samples[b];
            bool v = sees(g, map, sa[0], sb[0]);
            for (std::size_t k = 1; k < sa.size() && !v; ++k) v = sees(g, map, sa[k], sb[0]) || sees(g, map, sa[0], sb[k]);
            for (std::size_t k = 1; k < sa.size() && !v; ++k) v = sees(g, map, sa[k], sb[k]) || sees(g, map, sa[k], sb[sa.size() - k]);
            cell_vis[a * nc + b] = cell_vis[b * nc + a] = v ? 1 : 0;
        }
    }
    const std::size_t n = built.leaves.size();
    std::vector<std::uint8_t> bytes((n * (n - 1) + 15) / 16, 0);
    std::size_t k = 0;
    for (std::size_t a = 0; a < n; ++a) {
        const std::size_t ca = static_cast<std::size_t>(built.cells[static_cast<std::size_t>(built.leaves[a].cell)].origin);
        for (std::size_t b = a + 1; b < n; ++b, ++k) {
            const std::size_t cb = static_cast<std::size_t>(built.cells[static_cast<std::size_t>(built.leaves[b].cell)].origin);
            if (cell_vis[ca * nc + cb]) bytes[k / 8] = static_cast<std::uint8_t>(bytes[k / 8] | (1u << (k % 8)));
        }
    }
    return bytes;
}

std::vector<drov::BspLeaf> compute_lights(const MapPlan& plan, const BuiltMap& built) {
    // Warm lamp light per zone, a little darker or brighter per leaf.
    static const std::uint8_t palette[8][3] = {{63, 51, 6},  {54, 44, 5},  {70, 62, 40}, {48, 52, 60},
                                               {80, 70, 50}, {40, 46, 38}, {66, 40, 20}, {58, 58, 58}};
    std::vector<drov::BspLeaf> out(built.leaves.size());
    for (std::size_t i = 0; i < built.leaves.size(); ++i) {
        const CellInfo& c = built.cells[static_cast<std::size_t>(built.leaves[i].cell)];
        std::uint32_t h = static_cast<std::uint32_t>(plan.map_id()) * 2654435761u ^
                          static_cast<std::uint32_t>(c.attr.zone) * 40503u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        const std::uint8_t* base = palette[h % 8];
        std::uint32_t v = static_cast<std::uint32_t>(i) * 2246822519u ^ h;
        v ^= v >> 16;
        const int shade = static_cast<int>(v % 17) - 8;
        for (int k = 0; k < 3; ++k)
            out[i].light[k] = static_cast<std::uint8_t>(std::clamp(base[k] + shade, 0, 255));
    }
    return out;
}

}  // namespace gen
