// The collision queries as they were first written, kept as the reference that the
// faster forms in runtime/ must answer exactly like: the same result and the same
// planes left in the map, query for query.
#include "support/reference_collision.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "entities.h"
#include "world.h"

namespace drov::reference {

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

std::int32_t locate_leaf(const StageMap& map, float x, float y, float z) {
    const std::span<const BspNode> nodes(map.nodes);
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

bool trace_segment(StageMap& map, const float a[3], const float b[3]) {
    if (map.large_map == 1) {
        const double da[3] = {a[0], a[1], a[2]};
        const double db[3] = {b[0], b[1], b[2]};
        return reference::trace_segment_stack(map, da, db);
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

namespace {

bool is_obstacle(const EntityType& type, const Entity& e) {
    switch (static_cast<EntityKind>(type.kind)) {
        case EntityKind::fixture: return true;
        case EntityKind::vanish:
        case EntityKind::blink: return e.health != 0;
        case EntityKind::pickup: return false;
    }
    return false;  // no other kind exists
}

}  // namespace

bool segment_clear(World& w, const float a[3], const float b[3], std::int32_t skip_entity,
                   bool start_box) {
    if (!reference::trace_segment(w.map, a, b)) return false;

    float farthest = 0.0f;
    if (start_box) {
        const auto corner = [&](int k, std::int64_t extent) {
            return static_cast<float>(static_cast<std::int64_t>(w.map.start_point[k]) + extent);
        };
        const auto& half = kStartBoxHalfSize;
        const float lo[3] = {corner(0, -half[0]), corner(1, -half[1]), corner(2, -half[2])};
        const float hi[3] = {corner(0, half[0]), corner(1, half[1]), corner(2, half[2])};
        // The box keeps a player out; it does not hold one who stands in it (a restart
        // puts the player at the start point), so a segment from inside passes.
        const bool from_inside = lo[0] < a[0] && a[0] < hi[0] && lo[1] < a[1] && a[1] < hi[1] &&
                                 lo[2] < a[2] && a[2] < hi[2];
        if (!from_inside) reference::segment_box_hit(w, a, b, lo, hi, farthest);
    }

    // The segment's bounds, widened by more than any rounding of a crossing point: a
    // box wholly beyond them cannot be crossed, and its test is left out.
    float reach_lo[3], reach_hi[3];
    for (int k = 0; k < 3; ++k) {
        const float lo = a[k] < b[k] ? a[k] : b[k];
        const float hi = a[k] < b[k] ? b[k] : a[k];
        const float slack = 1.0f + (std::fabs(lo) + std::fabs(hi)) * 0x1p-16f;
        reach_lo[k] = lo - slack;
        reach_hi[k] = hi + slack;
    }
    const auto beyond_reach = [&](const float lo[3], const float hi[3]) {
        return lo[0] > reach_hi[0] || hi[0] < reach_lo[0] || lo[1] > reach_hi[1] ||
               hi[1] < reach_lo[1] || lo[2] > reach_hi[2] || hi[2] < reach_lo[2];
    };

    const int count = w.entity_count < kEntitySlots ? w.entity_count : kEntitySlots;
    for (int i = 0; i < count; ++i) {
        if (i == skip_entity) continue;
        const Entity& e = w.entities[i];
        if (w.stage != e.stage && w.stage != e.stage2) continue;
        if (e.type >= kEntityTypeSlots) continue;  // no such type: nothing to collide with
        const EntityType& type = w.entity_types[e.type];
        if (!is_obstacle(type, e)) continue;
        const float half_width = type.half_width[0];
        const float half_depth = type.own_depth != 0 ? type.half_depth[0] : half_width;
        const float lo[3] = {e.position[0] - half_width, e.position[1], e.position[2] - half_depth};
        const float hi[3] = {e.position[0] + half_width, e.position[1] + type.height[0],
                             e.position[2] + half_depth};
        if (beyond_reach(lo, hi)) continue;
        reference::segment_box_hit(w, a, b, lo, hi, farthest);
    }
    return farthest == 0.0f;
}

void segment_box_hit(World& w, const float a[3], const float b[3], const float box_min[3],
                     const float box_max[3], float& farthest) {
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    constexpr int kAxes[3] = {0, 2, 1};  // x, z, y
    for (const int axis : kAxes) {
        if (d[axis] == 0.0f) continue;
        const int u = axis == 0 ? 1 : 0;  // the two other axes
        const int v = axis == 2 ? 1 : 2;
        for (int face = 0; face < 2; ++face) {
            const float coordinate = face == 0 ? box_min[axis] : box_max[axis];
            const float t = (coordinate - a[axis]) / d[axis];
            if (!(t > 0.0f && t < 1.0f)) continue;
            const float p[3] = {d[0] * t + a[0], d[1] * t + a[1], d[2] * t + a[2]};
            if (!(box_min[u] < p[u] && p[u] < box_max[u] && box_min[v] < p[v] &&
                  p[v] < box_max[v])) {
                continue;
            }
            const float dx = p[0] - a[0];
            const float dy = p[1] - a[1];
            const float dz = p[2] - a[2];
            const float q = (dx * dx + dy * dy) + dz * dz;
            if (q > farthest) {
                farthest = q;
                float* plane = w.map.hit_plane;
                plane[0] = plane[1] = plane[2] = 0.0f;
                plane[axis] = face == 0 ? -1.0f : 1.0f;
                plane[3] = face == 0 ? box_min[axis] : -box_max[axis];
            }
        }
    }
}

}  // namespace drov::reference
