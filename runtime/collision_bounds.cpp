// Bounds of the solid below each node, derived from the node table, with which the
// stack trace passes over parts of a segment that cannot meet solid.
//
// A part of the segment that the trace hands to a node stays within the part's own
// parameter range below it (every cut is held within the part), and a part that
// reaches a solid cell lies on the cell's side of every plane above it, up to the
// rounding of the trace's distances: far less than kSideSlack for the coordinates and
// planes admitted here. So a part that reaches solid below node i has a point in the
// box of some solid cell below i, each cell widened by kSideSlack across each of its
// planes. A part whose bounding box misses the union of those boxes meets no solid
// below i: its trace there is clear, whatever the order of its pieces, and the trace
// of the rest of the segment goes on as before. On a tree every node receives at most
// one part, so leaving visits out never moves a trace across its visit limit; a depth
// limit keeps the stack far from full.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "collision.h"

namespace drov {

namespace {

constexpr double kSideSlack = 1e-3;
// Coordinates of a segment and plane offsets up to this size keep the rounding of
// the trace's distances below 1e-6 (segment_admits_bounds holds segments to it).
constexpr double kCoordinateLimit = kBoundsCoordinateLimit;
constexpr double kRegionSize = 1e9;
constexpr int kDepthLimit = 120;
constexpr std::size_t kNodeLimit = 100000;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Region {
    double lo[3];
    double hi[3];
    bool empty() const { return !(lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]); }
};

constexpr Region kEmpty = {{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};

void include(Region& r, const double p[3]) {
    for (int k = 0; k < 3; ++k) {
        r.lo[k] = p[k] < r.lo[k] ? p[k] : r.lo[k];
        r.hi[k] = p[k] > r.hi[k] ? p[k] : r.hi[k];
    }
}

Region unite(const Region& a, const Region& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    Region r = a;
    include(r, b.lo);
    include(r, b.hi);
    return r;
}

// The bounding box of the part of r on one side of a plane widened by kSideSlack:
// n.x + c >= -slack in front, n.x + c <= slack behind. The box's corners on that side
// and its edges' crossings of the plane span it; rounding is covered by a margin.
Region clip(const Region& r, const BspNode& n, bool front) {
    if (r.empty()) return kEmpty;
    // A plane on one axis cuts the box at one coordinate (the general way below gives
    // the same box but for its margin).
    for (int k = 0; k < 3; ++k) {
        const int u = (k + 1) % 3;
        const int v = (k + 2) % 3;
        if (n.normal[u] != 0.0f || n.normal[v] != 0.0f) continue;
        if (n.normal[k] != 1.0f && n.normal[k] != -1.0f) break;
        // sign x + c >= -slack in front, <= slack behind.
        const double sign = n.normal[k];
        const double at = -static_cast<double>(n.offset) * sign;
        const bool keep_above = front == (sign > 0.0);
        Region out = r;
        const double m = 1e-9 * std::fabs(at) + 1e-6;
        if (keep_above) {
            const double bound = at - kSideSlack - m;
            out.lo[k] = bound > out.lo[k] ? bound : out.lo[k];
        } else {
            const double bound = at + kSideSlack + m;
            out.hi[k] = bound < out.hi[k] ? bound : out.hi[k];
        }
        return out.empty() ? kEmpty : out;
    }
    const double s = front ? 1.0 : -1.0;
    const double nn[3] = {n.normal[0], n.normal[1], n.normal[2]};
    const double c = n.offset;
    double v[8][3];
    double f[8];
    Region out = kEmpty;
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 3; ++k) v[i][k] = (i >> k) & 1 ? r.hi[k] : r.lo[k];
        f[i] = s * (nn[0] * v[i][0] + nn[1] * v[i][1] + nn[2] * v[i][2] + c) + kSideSlack;
        if (f[i] >= 0.0) include(out, v[i]);
    }
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int j = i | (1 << k);
            if (j == i || (f[i] >= 0.0) == (f[j] >= 0.0)) continue;
            const double t = f[i] / (f[i] - f[j]);
            double p[3];
            for (int q = 0; q < 3; ++q) p[q] = v[i][q] + t * (v[j][q] - v[i][q]);
            include(out, p);
        }
    }
    if (out.empty()) return kEmpty;
    for (int k = 0; k < 3; ++k) {
        const double m = 1e-9 * (std::fabs(out.lo[k]) + std::fabs(out.hi[k])) + 1e-6;
        out.lo[k] -= m;
        out.hi[k] += m;
    }
    return out;
}

bool plane_admitted(const BspNode& n) {
    for (const float c : n.normal) {
        if (!(std::fabs(c) <= 1.0f)) return false;
    }
    return std::fabs(static_cast<double>(n.offset)) <= kCoordinateLimit;
}

class Builder {
public:
    Builder(const std::vector<BspNode>& nodes, std::vector<NodeData>& out)
        : nodes_(nodes), out_(out), seen_(nodes.size(), 0) {}

    // False when the table is not a tree the bounds can serve.
    bool run() {
        if (nodes_.empty() || nodes_.size() > kNodeLimit) return false;
        out_.assign(nodes_.size(), NodeData{});
        const Region all = {{-kRegionSize, -kRegionSize, -kRegionSize},
                            {kRegionSize, kRegionSize, kRegionSize}};
        Region hull;
        return build(0, all, 0, hull);
    }

private:
    bool child_ok(std::int32_t parent, std::int32_t child) {
        if (child <= parent || static_cast<std::size_t>(child) >= nodes_.size()) return false;
        if (seen_[static_cast<std::size_t>(child)] != 0) return false;  // not a tree
        return true;
    }

    bool build(std::int32_t i, const Region& region, int depth, Region& hull) {
        if (depth > kDepthLimit) return false;
        seen_[static_cast<std::size_t>(i)] = 1;
        const BspNode& n = nodes_[static_cast<std::size_t>(i)];
        if (!plane_admitted(n)) return false;
        hull = kEmpty;
        if (n.front_is_leaf != 1) {
            if (!child_ok(i, n.front)) return false;
            Region h;
            if (!build(n.front, clip(region, n, true), depth + 1, h)) return false;
            hull = unite(hull, h);
        }
        if (n.back == -1) {
            hull = unite(hull, clip(region, n, false));
        } else {
            if (!child_ok(i, n.back)) return false;
            Region h;
            if (!build(n.back, clip(region, n, false), depth + 1, h)) return false;
            hull = unite(hull, h);
        }
        NodeData& d = out_[static_cast<std::size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            d.solid_lo[k] = outward(hull.lo[k], -1.0);
            d.solid_hi[k] = outward(hull.hi[k], 1.0);
        }
        d.axis = 3;
        int axes = 0;
        for (int k = 0; k < 3; ++k) {
            if (n.normal[k] == 0.0f) continue;
            ++axes;
            if (n.normal[k] == 1.0f || n.normal[k] == -1.0f) {
                d.axis = k;
                d.sign = n.normal[k];
            }
        }
        if (axes != 1) d.axis = 3;
        d.offset = n.offset;
        d.front_code = n.front_is_leaf == 1 ? -2 : n.front;
        d.back = n.back;
        return true;
    }

    // A float farther from the middle than v by more than a part's box can err when
    // it is rounded to floats (half a float's unit in the last place).
    static float outward(double v, double dir) {
        if (std::isnan(v)) return static_cast<float>(dir * kInf);
        if (std::fabs(v) > kCoordinateLimit) {
            // Beyond every admitted segment: unbounded on the outer side, and an empty
            // hull stays empty.
            return static_cast<float>(v);
        }
        return static_cast<float>(v + dir * (std::fabs(v) * 0x1p-21 + kSideSlack));
    }

    const std::vector<BspNode>& nodes_;
    std::vector<NodeData>& out_;
    std::vector<std::uint8_t> seen_;
};

}  // namespace

void derive_node_data(StageMap& map) {
    std::vector<NodeData> bounds;
    Builder builder(map.nodes, bounds);
    if (builder.run()) {
        map.node_data = std::move(bounds);
    } else {
        map.node_data.clear();
    }
}

}  // namespace drov
