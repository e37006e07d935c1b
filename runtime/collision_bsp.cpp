// BSP queries: leaf lookup, the two segment traces and leaf-pair visibility.
#include <cmath>
#include <cstddef>

#include "collision.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace drov {

namespace {

constexpr int kLocateVisits = 100;
constexpr float kBand = -0.01f;
constexpr std::size_t kStackEntries = 128;
constexpr std::int64_t kStackVisits = 100000;
// How far inside a solid cell a segment must pass for segment_enters_cell. On the
// large maps: far above the rounding of the double-precision trace (below 1e-7 for
// admitted segments). On the others: above the single-precision trace's band (0.01),
// the rounding of its distances (below 0.02) and the drift of its cut points off the
// segment, at most 1.5 units in the last place per coordinate and cut (0.0026 for
// coordinates up to kSingleCoordinateLimit) down the 121 levels that the derived
// data admit: 0.35 in all.
constexpr double kCellMargin = 1e-3;
constexpr double kSingleCellMargin = 0.5;
constexpr double kSingleCoordinateLimit = 8192.0;
constexpr float kSingleOffsetLimit = 16384.0f;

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
// With a route, the nodes of the current path are kept in it (steps - 1 of them above
// node i), and a part blocked by a solid back leaves there the way to that solid.
template <bool kRoute>
bool trace_from(StageMap& map, std::int32_t i, const float a[3], const float b[3],
                std::size_t steps, SolidRoute* route) {
    const std::size_t node_count = map.nodes.size();
    // The route ends at node i, the last of the path; the way there is kept whole only
    // while it fits.
    const auto solid_here = [&] {
        if constexpr (kRoute) {
            route->length = steps <= static_cast<std::size_t>(SolidRoute::kCapacity)
                                ? static_cast<std::int32_t>(steps)
                                : 0;
        }
    };
    // Planes on one axis from their derived form, for finite ends: the zero products
    // leave the float sums as they are but for a zero's sign, which the comparisons
    // do not see; a cut measures its ends again the full way.
    const NodeData* data = map.node_data.size() == node_count && std::isfinite(a[0]) &&
                                   std::isfinite(a[1]) && std::isfinite(a[2]) &&
                                   std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2])
                               ? map.node_data.data()
                               : nullptr;
    for (;;) {
        if constexpr (kRoute) route->length = 0;
        if (i < 0 || static_cast<std::size_t>(i) >= node_count) return false;
        if (++steps > node_count) return false;
        if constexpr (kRoute) {
            if (steps <= static_cast<std::size_t>(SolidRoute::kCapacity)) {
                route->node[steps - 1] = i;
            }
        }
        if (i == 0) {
            zero_plane(map.hit_plane);
            zero_plane(map.cross_plane);
        }
        const BspNode& n = map.nodes[static_cast<std::size_t>(i)];
        float da, db;
        if (data != nullptr && data[i].axis < 3) {
            const NodeData& d = data[i];
            da = d.sign * a[d.axis] + d.offset;
            db = d.sign * b[d.axis] + d.offset;
        } else {
            da = distance(n, a[0], a[1], a[2]);
            db = distance(n, b[0], b[1], b[2]);
        }

        if (da > kBand && db > kBand) {
            if (n.front_is_leaf == 1) return true;
            i = n.front;
            continue;
        }
        if (da < kBand && db < kBand) {
            if (n.back == -1) {
                copy_plane(map.hit_plane, map.cross_plane);
                solid_here();
                return false;
            }
            i = n.back;
            continue;
        }

        // The segment crosses the plane, or an end lies within the band.
        if (n.back == -1) {
            set_plane(map.hit_plane, n);
            solid_here();
            return false;
        }
        if (data != nullptr) {
            da = distance(n, a[0], a[1], a[2]);
            db = distance(n, b[0], b[1], b[2]);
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
            return n.front_is_leaf == 1 || trace_from<kRoute>(map, n.front, from, to, steps, route);
        };
        const auto back_part = [&](const float* from, const float* to) {
            return trace_from<kRoute>(map, n.back, from, to, steps, route);
        };
        const bool clear = first_in_front ? (front_part(a, p) && back_part(p, b))
                                          : (back_part(a, p) && front_part(p, b));
        if (!clear) return false;
        copy_plane(map.cross_plane, saved);
        return true;
    }
}

// The segment of a stack trace: its start and direction in double precision.
struct Segment {
    Segment(const double a[3], const double b[3])
        : start{a[0], a[1], a[2]}, dir{b[0] - a[0], b[1] - a[1], b[2] - a[2]} {}

    // The start's distance to the node's plane and the change of the distance along
    // the whole segment, from the single-precision plane values.
    void measure(const BspNode& n, double& dist0, double& slope) const {
        const double nx = n.normal[0];
        const double ny = n.normal[1];
        const double nz = n.normal[2];
        dist0 = ((nx * start[0] + ny * start[1]) + nz * start[2]) + static_cast<double>(n.offset);
        slope = (nx * dir[0] + ny * dir[1]) + nz * dir[2];
    }

    // The same for a plane on one axis, from its derived form. The other components'
    // products are zeros, which leave the sums as they are, but for the sign of a zero
    // result, which no comparison and no cut of the trace tells apart; so for finite
    // coordinates this gives the same distances.
    void measure(const NodeData& d, double& dist0, double& slope) const {
        const auto k = static_cast<std::size_t>(d.axis);
        const double sign = d.sign;
        dist0 = sign * start[k] + static_cast<double>(d.offset);
        slope = sign * dir[k];
    }

    // A point of the line, a + t (b - a).
    void point(double t, double p[3]) const {
        p[0] = start[0] + t * dir[0];
        p[1] = start[1] + t * dir[1];
        p[2] = start[2] + t * dir[2];
    }

    double start[3];
    double dir[3];
};

// Where a part t0 .. t1 that crosses a plane is cut, held within the part.
double crossing(double dist0, double slope, double t0, double t1) {
    const double tx = -dist0 / slope;
    if (tx < t0) return t0;
    return tx < t1 ? tx : t1;
}

// The plane a stack entry carries, coded as 0 for none and +-(node + 1) for a node's
// plane as stored or turned around; the float products are those of writing it out
// at the split, so the plane comes out bit for bit the same.
void write_coded_plane(StageMap& map, std::int32_t code) {
    if (code == 0) {
        zero_plane(map.hit_plane);
        zero_plane(map.cross_plane);
        return;
    }
    const BspNode& n = map.nodes[static_cast<std::size_t>((code > 0 ? code : -code) - 1)];
    const float sign = code > 0 ? 1.0f : -1.0f;
    const float p[4] = {n.normal[0] * sign, n.normal[1] * sign, n.normal[2] * sign,
                        n.offset * sign};
    copy_plane(map.hit_plane, p);
    copy_plane(map.cross_plane, p);
}

// The bounding box of a part of the segment, from its ends recomputed from the range,
// in floats: it need only hold the part's points up to the rounding that the bounds
// leave room for (see collision_bounds.cpp). The fourth lanes never miss.
struct PartBox {
    alignas(16) float lo[4];
    alignas(16) float hi[4];

    void span(const double p[3], const double q[3]) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = static_cast<float>(p[k] < q[k] ? p[k] : q[k]);
            hi[k] = static_cast<float>(p[k] < q[k] ? q[k] : p[k]);
        }
        lo[3] = -HUGE_VALF;
        hi[3] = HUGE_VALF;
    }
    bool misses(const NodeData& b) const {
#if defined(__SSE__)
        const __m128 apart = _mm_or_ps(_mm_cmplt_ps(_mm_load_ps(hi), _mm_load_ps(b.solid_lo)),
                                       _mm_cmpgt_ps(_mm_load_ps(lo), _mm_load_ps(b.solid_hi)));
        return _mm_movemask_ps(apart) != 0;
#else
        return hi[0] < b.solid_lo[0] || lo[0] > b.solid_hi[0] || hi[1] < b.solid_lo[1] ||
               lo[1] > b.solid_hi[1] || hi[2] < b.solid_lo[2] || lo[2] > b.solid_hi[2];
#endif
    }
};

// The iterative double-precision trace. The part under examination is held apart
// from the stack, which keeps only the far parts waiting behind it; together they are
// the entries of the algorithm (the stack's limit counts the part in hand too). With
// a route, the nodes from the root down to the part in hand are kept as well, and a
// part that reaches solid leaves them in the route. With bounds, a part whose box
// misses the solid below its node is done there, as if it had reached open leaves
// only, which is what its trace below would find.
template <bool kRoute, bool kBounds>
bool stack_trace(StageMap& map, const double a[3], const double b[3], SolidRoute* route) {
    zero_plane(map.hit_plane);
    zero_plane(map.cross_plane);
    const Segment seg(a, b);
    const BspNode* nodes = map.nodes.data();
    const NodeData* bounds = map.node_data.data();
    const std::size_t count = map.nodes.size();

    struct Waiting {
        std::int32_t code;
        std::int32_t plane;
        std::int32_t depth;
        double t0;
        double t1;
        PartBox box;
    };
    Waiting stack[kStackEntries - 1];
    std::size_t waiting = 0;

    std::int32_t code = 0;   // node index, -1 solid, -2 a part inside an open leaf
    std::int32_t plane = 0;  // coded as for write_coded_plane
    std::int32_t depth = 0;  // nodes above the part (with a route)
    double t0 = 0.0;
    double t1 = 1.0;
    PartBox box;
    if constexpr (kBounds) box.span(a, b);
    std::int64_t visits = 0;

    for (;;) {
        if (code < 0) {
            if (code == -2) {
                if (waiting == 0) return true;
                const Waiting& w = stack[--waiting];
                code = w.code;
                plane = w.plane;
                t0 = w.t0;
                t1 = w.t1;
                if constexpr (kRoute) depth = w.depth;
                if constexpr (kBounds) box = w.box;
                continue;
            }
            if (code == -1) {
                write_coded_plane(map, plane);
                if constexpr (kRoute) route->length = depth <= SolidRoute::kCapacity ? depth : 0;
                return false;
            }
            return false;
        }
        if (static_cast<std::size_t>(code) >= count || ++visits > kStackVisits) return false;
        std::int32_t f, bk;
        double dist0, slope;
        if constexpr (kBounds) {
            const NodeData& d = bounds[code];
            if (box.misses(d)) {
                code = -2;
                continue;
            }
            f = d.front_code;
            bk = d.back;
            if (d.axis < 3) {
                seg.measure(d, dist0, slope);
            } else {
                seg.measure(nodes[code], dist0, slope);
            }
        } else {
            const BspNode& n = nodes[code];
            f = n.front_is_leaf == 1 ? -2 : n.front;
            bk = n.back;
            seg.measure(n, dist0, slope);
        }
        if constexpr (kRoute) {
            if (depth < SolidRoute::kCapacity) route->node[depth] = code;
            ++depth;
        }
        const double d0 = t0 * slope + dist0;
        const double d1 = t1 * slope + dist0;

        if (d0 >= 0.0 && d1 >= 0.0) {
            code = f;
            continue;
        }
        if (d0 < 0.0 && d1 < 0.0) {
            code = bk;
            continue;
        }

        // The part crosses the plane: the far part waits, the near part goes on.
        if (waiting + 1 == kStackEntries) return false;
        const bool starts_in_front = d0 >= 0.0;
        const double tx = crossing(dist0, slope, t0, t1);
        const std::int32_t here = code + 1;
        Waiting& far = stack[waiting++];
        far = Waiting{starts_in_front ? bk : f, starts_in_front ? here : -here, depth, tx, t1, {}};
        if constexpr (kBounds) {
            double p0[3], px[3], p1[3];
            seg.point(t0, p0);
            seg.point(tx, px);
            seg.point(t1, p1);
            far.box.span(px, p1);
            box.span(p0, px);
        }
        code = starts_in_front ? f : bk;
        t1 = tx;
    }
}

template <bool kRoute>
bool stack_trace_of(StageMap& map, const double a[3], const double b[3], SolidRoute* route) {
    if (map.node_data.size() == map.nodes.size() && segment_admits_bounds(a, b)) {
        return stack_trace<kRoute, true>(map, a, b, route);
    }
    return stack_trace<kRoute, false>(map, a, b, route);
}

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
    const std::size_t count = map.nodes.size();
    if (map.node_data.size() != count || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(z)) {
        return locate_leaf(std::span<const BspNode>(map.nodes), x, y, z);
    }
    // The same descent, planes on one axis from their derived form: for finite
    // coordinates the zero products leave the float sum as it is (a zero's sign aside,
    // which the comparison does not see).
    const float p[3] = {x, y, z};
    const BspNode* nodes = map.nodes.data();
    const NodeData* data = map.node_data.data();
    std::int32_t i = 0;
    for (int visit = 0; visit < kLocateVisits; ++visit) {
        if (i < 0 || static_cast<std::size_t>(i) >= count) return -1;
        const NodeData& d = data[i];
        const float dist = d.axis < 3 ? d.sign * p[d.axis] + d.offset : distance(nodes[i], x, y, z);
        if (dist < 0.0f) {
            if (d.back == -1) return -1;
            i = d.back;
        } else {
            if (d.front_code == -2) return nodes[i].front;
            i = d.front_code;
        }
    }
    return -1;
}

bool trace_segment(StageMap& map, const float a[3], const float b[3]) {
    if (map.large_map == 1) {
        const double da[3] = {a[0], a[1], a[2]};
        const double db[3] = {b[0], b[1], b[2]};
        return trace_segment_stack(map, da, db);
    }
    return trace_from<false>(map, 0, a, b, 0, nullptr);
}

bool trace_segment_routed(StageMap& map, const float a[3], const float b[3], SolidRoute& route) {
    route.length = 0;
    if (map.large_map == 1) {
        const double da[3] = {a[0], a[1], a[2]};
        const double db[3] = {b[0], b[1], b[2]};
        return trace_segment_stack_routed(map, da, db, route);
    }
    return trace_from<true>(map, 0, a, b, 0, &route);
}

bool trace_segment_stack(StageMap& map, const double a[3], const double b[3]) {
    return stack_trace_of<false>(map, a, b, nullptr);
}

bool trace_segment_stack_routed(StageMap& map, const double a[3], const double b[3],
                                SolidRoute& route) {
    return stack_trace_of<true>(map, a, b, &route);
}

bool route_blocks(const StageMap& map, const double a[3], const double b[3],
                  const SolidRoute& route) {
    if (route.length <= 0 || route.length > SolidRoute::kCapacity) return false;
    const Segment seg(a, b);
    const BspNode* nodes = map.nodes.data();
    const std::size_t count = map.nodes.size();
    const NodeData* data = map.node_data.size() == count && segment_admits_bounds(a, b)
                               ? map.node_data.data()
                               : nullptr;
    double t0 = 0.0;
    double t1 = 1.0;
    for (std::int32_t k = 0; k < route.length; ++k) {
        const std::int32_t i = route.node[k];
        if (i < 0 || static_cast<std::size_t>(i) >= count) return false;
        const BspNode& n = nodes[i];
        const std::int32_t next = k + 1 < route.length ? route.node[k + 1] : -1;
        const std::int32_t f = n.front_is_leaf == 1 ? -2 : n.front;
        const std::int32_t bk = n.back;
        double dist0, slope;
        if (data != nullptr && data[i].axis < 3) {
            seg.measure(data[i], dist0, slope);
        } else {
            seg.measure(n, dist0, slope);
        }
        const double d0 = t0 * slope + dist0;
        const double d1 = t1 * slope + dist0;
        if (d0 >= 0.0 && d1 >= 0.0) {
            if (f != next) return false;
            continue;
        }
        if (d0 < 0.0 && d1 < 0.0) {
            if (bk != next) return false;
            continue;
        }
        const bool starts_in_front = d0 >= 0.0;
        const double tx = crossing(dist0, slope, t0, t1);
        const std::int32_t near_code = starts_in_front ? f : bk;
        const std::int32_t far_code = starts_in_front ? bk : f;
        if (near_code == next) {
            t1 = tx;
        } else if (far_code == next) {
            t0 = tx;
        } else {
            return false;
        }
    }
    return true;
}

bool solid_cell_box(const StageMap& map, const SolidRoute& route, double lo[3], double hi[3]) {
    const std::size_t count = map.nodes.size();
    if (map.node_data.size() != count || route.length <= 0 ||
        route.length > SolidRoute::kCapacity) {
        return false;
    }
    const bool single = map.large_map != 1;
    for (int k = 0; k < 3; ++k) {
        lo[k] = -HUGE_VAL;
        hi[k] = HUGE_VAL;
    }
    for (std::int32_t j = 0; j < route.length; ++j) {
        const std::int32_t i = route.node[j];
        if (i < 0 || static_cast<std::size_t>(i) >= count) return false;
        const NodeData& d = map.node_data[static_cast<std::size_t>(i)];
        if (d.axis > 2) return false;
        if (single && !(std::fabs(d.offset) <= kSingleOffsetLimit)) return false;
        const std::int32_t next = j + 1 < route.length ? route.node[j + 1] : -1;
        bool front;
        if (next == d.front_code) {
            front = true;
        } else if (next == d.back) {
            front = false;
        } else {
            return false;
        }
        // sign x + offset >= 0 in front, < 0 behind: a bound on x at -offset / sign.
        const auto k = static_cast<std::size_t>(d.axis);
        const double at =
            d.sign > 0.0f ? -static_cast<double>(d.offset) : static_cast<double>(d.offset);
        const bool below = front == (d.sign > 0.0f);  // x stays above `at`
        if (below) {
            lo[k] = at > lo[k] ? at : lo[k];
        } else {
            hi[k] = at < hi[k] ? at : hi[k];
        }
    }
    const double margin = single ? kSingleCellMargin : kCellMargin;
    for (int k = 0; k < 3; ++k) {
        lo[k] += margin;
        hi[k] -= margin;
        if (!(lo[k] < hi[k])) return false;
    }
    return true;
}

bool segment_enters_cell(const StageMap& map, const double a[3], const double b[3],
                         const double lo[3], const double hi[3]) {
    if (map.large_map == 1) {
        if (!segment_admits_bounds(a, b)) return false;
    } else {
        for (int k = 0; k < 3; ++k) {
            if (!(std::fabs(a[k]) <= kSingleCoordinateLimit &&
                  std::fabs(b[k]) <= kSingleCoordinateLimit)) {
                return false;
            }
        }
    }
    double t0 = 0.0;
    double t1 = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double d = b[k] - a[k];
        if (d == 0.0) {
            if (!(a[k] > lo[k] && a[k] < hi[k])) return false;
            continue;
        }
        double u = (lo[k] - a[k]) / d;
        double v = (hi[k] - a[k]) / d;
        if (u > v) {
            const double swap = u;
            u = v;
            v = swap;
        }
        t0 = u > t0 ? u : t0;
        t1 = v < t1 ? v : t1;
        if (!(t0 < t1)) return false;
    }
    return true;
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
