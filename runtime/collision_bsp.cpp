// BSP queries: leaf lookup, the two segment traces and leaf-pair visibility.
#include <cstddef>

#include "collision.h"

namespace drov {

namespace {

constexpr int kLocateVisits = 100;
constexpr float kBand = -0.01f;
constexpr std::size_t kStackEntries = 128;
constexpr std::int64_t kStackVisits = 100000;

// Signed distance in single precision, summed in the order the results depend on.
float distance(const BspNode& n, float x, float y, float z) {
    return ((n.normal[0] * x + n.normal[1] * y) + n.normal[2] * z) + n.offset;
}

void set_plane(float out[4], const BspNode& n) {
    out[0] = n.normal[0];
    out[1] = n.normal[1];
    out[2] = n.normal[2];
    out[3] = n.offset;
}

void copy_plane(float out[4], const float in[4]) {
    for (int k = 0; k < 4; ++k) out[k] = in[k];
}

void zero_plane(float out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = 0.0f;
}

// Recursive single-precision trace of a -> b from node i. `steps` counts the nodes on
// the current path; on an acyclic table it never exceeds the node count, so passing
// it can only mean a cycle, which ends the test as blocked instead of never ending.
bool trace_from(StageMap& map, std::int32_t i, const float a[3], const float b[3],
                std::size_t steps) {
    const std::size_t node_count = map.nodes.size();
    for (;;) {
        if (i < 0 || static_cast<std::size_t>(i) >= node_count) return false;
        if (++steps > node_count) return false;
        if (i == 0) {
            zero_plane(map.hit_plane);
            zero_plane(map.cross_plane);
        }
        const BspNode& n = map.nodes[static_cast<std::size_t>(i)];
        const float da = distance(n, a[0], a[1], a[2]);
        const float db = distance(n, b[0], b[1], b[2]);

        if (da > kBand && db > kBand) {
            if (n.front_is_leaf == 1) return true;
            i = n.front;
            continue;
        }
        if (da < kBand && db < kBand) {
            if (n.back == -1) {
                copy_plane(map.hit_plane, map.cross_plane);
                return false;
            }
            i = n.back;
            continue;
        }

        // The segment crosses the plane, or an end lies within the band.
        if (n.back == -1) {
            set_plane(map.hit_plane, n);
            return false;
        }
        const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float t = -da / ((n.normal[0] * d[0] + n.normal[1] * d[1]) + n.normal[2] * d[2]);
        const float p[3] = {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};

        float saved[4];
        copy_plane(saved, map.cross_plane);
        set_plane(map.cross_plane, n);

        // The end farther in front starts on the front side. Both ends may lie on the
        // same side here when one sits exactly on the band's edge (-0.01f, neither front
        // nor behind); the other end then decides, so that a segment from the edge deeper
        // behind the plane is traced behind it, not in front.
        const bool first_in_front = da > db;
        const auto front_part = [&](const float* from, const float* to) {
            return n.front_is_leaf == 1 || trace_from(map, n.front, from, to, steps);
        };
        const auto back_part = [&](const float* from, const float* to) {
            return trace_from(map, n.back, from, to, steps);
        };
        const bool clear = first_in_front ? (front_part(a, p) && back_part(p, b))
                                          : (back_part(a, p) && front_part(p, b));
        if (!clear) return false;
        copy_plane(map.cross_plane, saved);
        return true;
    }
}

struct StackEntry {
    std::int32_t code;  // node index, -1 solid, -2 a part inside an open leaf
    double t0;
    double t1;
    float plane[4];
};

}  // namespace

std::int32_t locate_leaf(std::span<const BspNode> nodes, float x, float y, float z) {
    std::int32_t i = 0;
    for (int visit = 0; visit < kLocateVisits; ++visit) {
        if (i < 0 || static_cast<std::size_t>(i) >= nodes.size()) return -1;
        const BspNode& n = nodes[static_cast<std::size_t>(i)];
        if (distance(n, x, y, z) < 0.0f) {
            if (n.back == -1) return -1;
            i = n.back;
        } else {
            if (n.front_is_leaf == 1) return n.front;
            i = n.front;
        }
    }
    return -1;
}

std::int32_t locate_leaf(const StageMap& map, float x, float y, float z) {
    return locate_leaf(std::span<const BspNode>(map.nodes), x, y, z);
}

bool trace_segment(StageMap& map, const float a[3], const float b[3]) {
    if (map.large_map == 1) {
        const double da[3] = {a[0], a[1], a[2]};
        const double db[3] = {b[0], b[1], b[2]};
        return trace_segment_stack(map, da, db);
    }
    return trace_from(map, 0, a, b, 0);
}

bool trace_segment_stack(StageMap& map, const double a[3], const double b[3]) {
    zero_plane(map.hit_plane);
    zero_plane(map.cross_plane);
    const double dir[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const std::size_t node_count = map.nodes.size();

    StackEntry stack[kStackEntries];
    std::size_t size = 0;
    stack[size++] = StackEntry{0, 0.0, 1.0, {0.0f, 0.0f, 0.0f, 0.0f}};
    std::int64_t visits = 0;

    for (;;) {
        StackEntry& top = stack[size - 1];
        if (top.code == -2) {
            if (--size == 0) return true;
            continue;
        }
        if (top.code == -1) {
            copy_plane(map.hit_plane, top.plane);
            copy_plane(map.cross_plane, top.plane);
            return false;
        }
        if (top.code < 0 || static_cast<std::size_t>(top.code) >= node_count ||
            ++visits > kStackVisits) {
            return false;
        }

        const BspNode& n = map.nodes[static_cast<std::size_t>(top.code)];
        const std::int32_t f = n.front_is_leaf == 1 ? -2 : n.front;
        const std::int32_t bk = n.back;
        const double nx = n.normal[0];
        const double ny = n.normal[1];
        const double nz = n.normal[2];
        const double dist0 = ((nx * a[0] + ny * a[1]) + nz * a[2]) + static_cast<double>(n.offset);
        const double slope = (nx * dir[0] + ny * dir[1]) + nz * dir[2];
        const double d0 = top.t0 * slope + dist0;
        const double d1 = top.t1 * slope + dist0;

        if (d0 >= 0.0 && d1 >= 0.0) {
            top.code = f;
            continue;
        }
        if (d0 < 0.0 && d1 < 0.0) {
            top.code = bk;
            continue;
        }

        // The part crosses the plane: the far part stays, the near part goes on top.
        if (size == kStackEntries) return false;
        const bool starts_in_front = d0 >= 0.0;
        double tx = -dist0 / slope;
        if (tx < top.t0) {
            tx = top.t0;
        } else {
            tx = tx < top.t1 ? tx : top.t1;
        }
        StackEntry near{starts_in_front ? f : bk,
                        top.t0,
                        tx,
                        {top.plane[0], top.plane[1], top.plane[2], top.plane[3]}};
        const float sign = starts_in_front ? 1.0f : -1.0f;
        top.code = starts_in_front ? bk : f;
        top.t0 = tx;
        top.plane[0] = n.normal[0] * sign;
        top.plane[1] = n.normal[1] * sign;
        top.plane[2] = n.normal[2] * sign;
        top.plane[3] = n.offset * sign;
        stack[size++] = near;
    }
}

bool leaf_pair_visible(const StageMap& map, std::int32_t a, std::int32_t b) {
    if (a < 0 || b < 0 || map.visibility.empty() || a == b || a >= map.leaf_count ||
        b >= map.leaf_count) {
        return true;
    }
    const std::int32_t lo = a < b ? a : b;
    const std::int32_t hi = a < b ? b : a;
    const std::int64_t k = leaf_pair_bit(map.leaf_count, lo, hi);
    const auto byte = static_cast<std::size_t>(k / 8);
    if (byte >= map.visibility.size()) return true;  // missing bits count as visible
    return ((map.visibility[byte] >> (k % 8)) & 1u) != 0;
}

}  // namespace drov
