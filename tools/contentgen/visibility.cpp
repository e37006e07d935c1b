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

// Quick reject: the line's projection runs through a tile that is solid from bottom to
// top. Only a clear crossing counts (the middle of the part over the tile at least a
// quarter unit inside it), so that a line grazing a corner or an edge, which the
// trace may find open, is left to the trace.
bool crosses_solid_column(const Grid& g, const float a[3], const float b[3]) {
    const double ax = a[0], az = a[2], dx = static_cast<double>(b[0]) - ax,
                 dz = static_cast<double>(b[2]) - az;
    const double x = (ax - g.x0) / kTile, z = (az - g.z0) / kTile;
    const double ex = (b[0] - g.x0) / kTile, ez = (b[2] - g.z0) / kTile;
    int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(z));
    const int ie = static_cast<int>(std::floor(ex)), je = static_cast<int>(std::floor(ez));
    const double tdx = dx != 0 ? std::abs(kTile / dx) : 1e30,
                 tdz = dz != 0 ? std::abs(kTile / dz) : 1e30;
    const int si = dx > 0 ? 1 : -1, sj = dz > 0 ? 1 : -1;
    double tx = dx != 0 ? (si > 0 ? (i + 1 - x) : (x - i)) * tdx : 1e30;
    double tz = dz != 0 ? (sj > 0 ? (j + 1 - z) : (z - j)) * tdz : 1e30;
    auto solid_inside = [&](int ti, int tj, double t0, double t1) {
        if (!(ti < 0 || tj < 0 || ti >= g.w || tj >= g.h || g.at(ti, tj) == 0)) return false;
        const double t = 0.5 * (std::max(t0, 0.0) + std::min(t1, 1.0));
        const double px = ax + t * dx - (g.x0 + ti * kTile), pz = az + t * dz - (g.z0 + tj * kTile);
        return std::min({px, kTile - px, pz, kTile - pz}) >= 0.25;
    };
    const int steps = std::abs(ie - i) + std::abs(je - j);
    double t_in = 0;
    for (int k = 0; k <= steps; ++k) {
        const double t_out = std::min({tx, tz, 1.0});
        if (solid_inside(i, j, t_in, t_out)) return true;
        if (k == steps) break;
        t_in = t_out;
        if (tx < tz) {
            i += si;
            tx += tdx;
        } else {
            j += sj;
            tz += tdz;
        }
    }
    return false;
}

bool sees(const Grid& g, drov::StageMap& map, const Sample& a, const Sample& b) {
    if (crosses_solid_column(g, a.p, b.p)) return false;
    return drov::trace_segment(map, a.p, b.p);
}

}  // namespace

float leaf_centre_height(const LeafInfo& l, double x, double z) {
    const double floor =
        -((static_cast<double>(l.floor[0]) * x + static_cast<double>(l.floor[2]) * z) +
          static_cast<double>(l.floor[3])) /
        static_cast<double>(l.floor[1]);
    return static_cast<float>((floor + static_cast<double>(l.hi[1])) * 0.5);
}

std::vector<std::uint8_t> compute_visibility(const MapPlan& plan, const BuiltMap& built,
                                             drov::StageMap& map) {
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
            for (std::size_t k = 1; k < sa.size() && !v; ++k)
                v = sees(g, map, sa[k], sb[0]) || sees(g, map, sa[0], sb[k]);
            for (std::size_t k = 1; k < sa.size() && !v; ++k)
                v = sees(g, map, sa[k], sb[k]) || sees(g, map, sa[k], sb[sa.size() - k]);
            cell_vis[a * nc + b] = cell_vis[b * nc + a] = v ? 1 : 0;
        }
    }
    const std::size_t n = built.leaves.size();
    std::vector<Sample> centres(n);
    for (std::size_t a = 0; a < n; ++a) {
        const LeafInfo& l = built.leaves[a];
        const double x = 0.5 * (static_cast<double>(l.lo[0]) + l.hi[0]),
                     z = 0.5 * (static_cast<double>(l.lo[2]) + l.hi[2]);
        centres[a] =
            Sample{{static_cast<float>(x), leaf_centre_height(l, x, z), static_cast<float>(z)}};
    }
    std::vector<std::uint8_t> bytes((n * (n - 1) + 15) / 16, 0);
    std::size_t k = 0;
    for (std::size_t a = 0; a < n; ++a) {
        const std::size_t ca = static_cast<std::size_t>(
            built.cells[static_cast<std::size_t>(built.leaves[a].cell)].origin);
        for (std::size_t b = a + 1; b < n; ++b, ++k) {
            const std::size_t cb = static_cast<std::size_t>(
                built.cells[static_cast<std::size_t>(built.leaves[b].cell)].origin);
            if (cell_vis[ca * nc + cb] || sees(g, map, centres[a], centres[b]))
                bytes[k / 8] = static_cast<std::uint8_t>(bytes[k / 8] | (1u << (k % 8)));
        }
    }
    return bytes;
}

std::vector<drov::BspLeaf> compute_lights(const MapPlan& plan, const BuiltMap& built) {
    // Warm lamp light per zone, a little darker or brighter per leaf.
    static const std::uint8_t palette[8][3] = {{63, 51, 6},  {54, 44, 5},  {70, 62, 40},
                                               {48, 52, 60}, {80, 70, 50}, {40, 46, 38},
                                               {66, 40, 20}, {58, 58, 58}};
    std::vector<drov::BspLeaf> out(built.leaves.size());
    for (std::size_t i = 0; i < built.leaves.size(); ++i) {
        const CellInfo& c = built.cells[static_cast<std::size_t>(built.leaves[i].cell)];
        const Zone& zone = plan.zones()[static_cast<std::size_t>(c.attr.zone)];
        if (zone.lit) {
            for (int k = 0; k < 3; ++k) out[i].light[k] = zone.light[k];
            continue;
        }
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
