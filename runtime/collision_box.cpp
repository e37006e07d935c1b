// The exact player box test: the box, held as a convex polyhedron, is pushed down the
// BSP and cut wherever a node's plane passes through it. Unsticking on level 9 uses it.
//
// Pieces live in a scratch area on the call stack, taken and given back in stack order
// as the classification descends; a piece that does not fit there is held on the heap
// for as long as it is needed. Where a piece is held never changes a result.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "collision.h"
#include "level_rules.h"
#include "polyhedron.h"
#include "world.h"

namespace drov {

namespace {

constexpr int kMaxClassifyDepth = 90;
constexpr std::int64_t kMaxClassifyVisits = 100000;
constexpr double kSideTolerance = 1e-7;
constexpr double kCapMergeDistanceSq = 1e-12;

// Trivial on purpose: the scratch arrays are left uninitialised.
struct V3 {
    double x, y, z;
};
struct Poly {
    std::uint32_t first;  // into the piece's vertices
    std::uint32_t count;
};
struct CapPoint {
    V3 p;
    double angle;
};

// A convex polyhedron: polygons over one run of vertices.
struct Piece {
    const V3* v = nullptr;
    const Poly* polys = nullptr;
    std::size_t poly_count = 0;
    std::size_t vertex_count = 0;
};

// Storage of pieces that do not fit in the scratch area.
struct HeapPiece {
    std::vector<V3> v;
    std::vector<Poly> polys;
    std::vector<CapPoint> caps;
};

class Scratch {
public:
    Scratch(V3* v, std::size_t v_room, Poly* p, std::size_t p_room, CapPoint* caps,
            std::size_t cap_room, BoxScratchUse* use)
        : v_(v), v_room_(v_room), p_(p), p_room_(p_room), caps_(caps), cap_room_(cap_room),
          use_(use) {}

    struct Mark {
        std::size_t v;
        std::size_t p;
    };
    Mark mark() const { return {v_top_, p_top_}; }
    void release(Mark m) {
        v_top_ = m.v;
        p_top_ = m.p;
    }

    bool has_room(std::size_t vertices, std::size_t polygons) const {
        return v_room_ - v_top_ >= vertices && p_room_ - p_top_ >= polygons;
    }
    V3* vertex_top() { return v_ + v_top_; }
    Poly* polygon_top() { return p_ + p_top_; }
    void commit(std::size_t vertices, std::size_t polygons) {
        v_top_ += vertices;
        p_top_ += polygons;
        if (use_ != nullptr) {
            if (v_top_ > use_->peak_vertices) use_->peak_vertices = v_top_;
            if (p_top_ > use_->peak_polygons) use_->peak_polygons = p_top_;
        }
    }
    void note_heap_piece() {
        if (use_ != nullptr) ++use_->heap_pieces;
    }

    CapPoint* caps(std::size_t count, HeapPiece& heap) {
        if (count <= cap_room_) return caps_;
        heap.caps.resize(count);
        return heap.caps.data();
    }

private:
    V3* v_;
    std::size_t v_room_;
    Poly* p_;
    std::size_t p_room_;
    CapPoint* caps_;
    std::size_t cap_room_;
    BoxScratchUse* use_;
    std::size_t v_top_ = 0;
    std::size_t p_top_ = 0;
};

double plane_distance(const V3& v, const V3& n, double offset) {
    return ((v.x * n.x + v.y * n.y) + v.z * n.z) + offset;
}

// Dot product with the z term added last, as the cap's angles are measured.
double cap_dot(const V3& d, const V3& axis) { return (d.x * axis.x + d.y * axis.y) + d.z * axis.z; }

// Orders the cap points around their centroid. Insertion sort: stable, allocation
// free, and the caps hold a handful of points.
void close_cap(CapPoint* caps, std::size_t count, const V3& n) {
    const auto m = static_cast<double>(count);
    V3 c{0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < count; ++k) {
        c.x += caps[k].p.x / m;
        c.y += caps[k].p.y / m;
        c.z += caps[k].p.z / m;
    }
    const V3 u = std::fabs(n.x) >= 0.8 ? V3{-n.z, 0.0, n.x} : V3{0.0, n.z, -n.y};
    const V3 w{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
    for (std::size_t k = 0; k < count; ++k) {
        const V3 d{caps[k].p.x - c.x, caps[k].p.y - c.y, caps[k].p.z - c.z};
        caps[k].angle = std::atan2(cap_dot(d, w), cap_dot(d, u));
    }
    for (std::size_t k = 1; k < count; ++k) {
        const CapPoint moving = caps[k];
        std::size_t j = k;
        while (j > 0 && caps[j - 1].angle > moving.angle) {
            caps[j] = caps[j - 1];
            --j;
        }
        caps[j] = moving;
    }
}

Piece split(const Piece& in, const V3& n, double offset, bool keep_front, Scratch& scratch,
            HeapPiece& heap) {
    // A polygon of k vertices keeps at most 2k (its own and one crossing per edge); the
    // cap has at most one point per edge.
    const std::size_t vertex_room = 3 * in.vertex_count;
    const std::size_t polygon_room = in.poly_count + 1;
    const bool on_stack = scratch.has_room(vertex_room, polygon_room);
    V3* out_v;
    Poly* out_p;
    if (on_stack) {
        out_v = scratch.vertex_top();
        out_p = scratch.polygon_top();
    } else {
        scratch.note_heap_piece();
        heap.v.resize(vertex_room);
        heap.polys.resize(polygon_room);
        out_v = heap.v.data();
        out_p = heap.polys.data();
    }
    CapPoint* caps = scratch.caps(in.vertex_count, heap);

    std::size_t nv = 0;
    std::size_t np = 0;
    std::size_t nc = 0;
    for (std::size_t q = 0; q < in.poly_count; ++q) {
        const Poly& poly = in.polys[q];
        const V3* v = in.v + poly.first;
        const std::size_t k = poly.count;
        const std::size_t start = nv;
        for (std::size_t i = 0; i < k; ++i) {
            const std::size_t j = (i + 1) % k;
            double di = plane_distance(v[i], n, offset);
            double dj = plane_distance(v[j], n, offset);
            if (!keep_front) {
                di = -di;
                dj = -dj;
            }
            if (di >= 0.0) out_v[nv++] = v[i];
            if ((di < 0.0) != (dj < 0.0)) {
                const double s = di / (di - dj);
                const V3 x{(v[j].x - v[i].x) * s + v[i].x, (v[j].y - v[i].y) * s + v[i].y,
                           (v[j].z - v[i].z) * s + v[i].z};
                out_v[nv++] = x;
                bool known = false;
                for (std::size_t c = 0; c < nc && !known; ++c) {
                    const double dx = x.x - caps[c].p.x;
                    const double dy = x.y - caps[c].p.y;
                    const double dz = x.z - caps[c].p.z;
                    known = (dx * dx + dy * dy) + dz * dz < kCapMergeDistanceSq;
                }
                if (!known) caps[nc++] = CapPoint{x, 0.0};
            }
        }
        if (nv - start >= 3) {
            out_p[np++] =
                Poly{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(nv - start)};
        } else {
            nv = start;
        }
    }
    if (nc >= 3) {
        close_cap(caps, nc, n);
        out_p[np++] = Poly{static_cast<std::uint32_t>(nv), static_cast<std::uint32_t>(nc)};
        for (std::size_t c = 0; c < nc; ++c) out_v[nv++] = caps[c].p;
    }
    if (on_stack) scratch.commit(nv, np);
    return Piece{out_v, out_p, np, nv};
}

bool classify(const StageMap& map, std::int32_t node, const Piece& piece, const V3& r, int depth,
              std::int64_t& counter, Scratch& scratch) {
    for (;;) {
        if (piece.poly_count == 0) return false;
        if (node < 0) return true;
        if (depth > kMaxClassifyDepth) return true;
        if (static_cast<std::size_t>(node) >= map.nodes.size()) return true;
        if (counter++ >= kMaxClassifyVisits) return true;  // the value before was above 99,999

        const BspNode& nd = map.nodes[static_cast<std::size_t>(node)];
        const V3 n{nd.normal[0], nd.normal[1], nd.normal[2]};
        const double e = plane_distance(r, n, static_cast<double>(nd.offset));
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < piece.vertex_count; ++k) {
            const double d = plane_distance(piece.v[k], n, e);
            if (d < lo) lo = d;
            if (d > hi) hi = d;
        }

        if (lo >= -kSideTolerance) {
            if (nd.front_is_leaf == 1) return false;
            node = nd.front;
            ++depth;
            continue;
        }
        if (hi <= kSideTolerance) {
            node = nd.back;
            ++depth;
            continue;
        }

        HeapPiece heap;
        const Scratch::Mark mark = scratch.mark();
        if (nd.front_is_leaf != 1) {
            const Piece front = split(piece, n, e, true, scratch, heap);
            if (classify(map, nd.front, front, r, depth + 1, counter, scratch)) return true;
            scratch.release(mark);
        }
        const Piece back = split(piece, n, e, false, scratch, heap);
        return classify(map, nd.back, back, r, depth + 1, counter, scratch);
    }
}

// The first steps of the box's classification while it lies wholly on one side of
// planes on one axis: its vertices' distances to such a plane are those of its two
// faces across the axis (the zero products of the other components change no sum for
// finite coordinates but a zero's sign, which no comparison here tells apart). Stops
// where the box is cut, at a plane of another kind, or where a step's checks would
// answer, and leaves node, depth and counter as the classification would have them
// there; the classification goes on from that node with the whole box.
// True when it finds the box wholly in front of a plane whose front is a leaf: free.
bool descend_whole_box(const StageMap& map, const V3 corners[8], const double r[3],
                       std::int32_t& node, int& depth, std::int64_t& counter) {
    if (map.node_data.size() != map.nodes.size()) return false;
    const double lo[3] = {corners[0].x, corners[0].y, corners[0].z};
    const double hi[3] = {corners[6].x, corners[6].y, corners[6].z};
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(lo[k]) || !std::isfinite(hi[k]) || !std::isfinite(r[k])) return false;
    }
    for (;;) {
        if (node < 0 || depth > kMaxClassifyDepth ||
            static_cast<std::size_t>(node) >= map.nodes.size() || counter >= kMaxClassifyVisits) {
            return false;
        }
        const NodeData& d = map.node_data[static_cast<std::size_t>(node)];
        if (d.axis > 2) return false;
        const auto k = static_cast<std::size_t>(d.axis);
        const double sign = d.sign;
        const double e = sign * r[k] + static_cast<double>(d.offset);
        const double one = sign * lo[k] + e;
        const double other = sign * hi[k] + e;
        const double near_face = one < other ? one : other;
        const double far_face = one < other ? other : one;
        if (near_face >= -kSideTolerance) {
            ++counter;
            if (d.front_code == -2) return true;
            node = d.front_code;
            ++depth;
            continue;
        }
        if (far_face <= kSideTolerance) {
            ++counter;
            node = d.back;
            ++depth;
            continue;
        }
        return false;
    }
}

constexpr int kBoxFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

void box_corners(const World& w, double bottom_lift, double top_lift, V3 corners[8]) {
    const double half_width = static_cast<double>(w.player_half_width);
    const double h = half_width - 0.05;
    const double bottom = bottom_lift + 0.05 - static_cast<double>(w.eye_height);
    const double top = top_lift + half_width - 0.05;
    const double xs[8] = {-h, h, h, -h, -h, h, h, -h};
    const double zs[8] = {-h, -h, h, h, -h, -h, h, h};
    for (int k = 0; k < 8; ++k) corners[k] = V3{xs[k], k < 4 ? bottom : top, zs[k]};
}

// Lays a polygon list out as a piece in the given storage.
Piece piece_of(const Polyhedron& p, std::vector<V3>& v, std::vector<Poly>& polys) {
    v.clear();
    polys.clear();
    for (const auto& polygon : p.polygons) {
        polys.push_back(
            Poly{static_cast<std::uint32_t>(v.size()), static_cast<std::uint32_t>(polygon.size())});
        for (const Vec3d& x : polygon) v.push_back(V3{x.x, x.y, x.z});
    }
    return Piece{v.data(), polys.data(), polys.size(), v.size()};
}

Polyhedron polyhedron_of(const Piece& piece) {
    Polyhedron p;
    for (std::size_t q = 0; q < piece.poly_count; ++q) {
        std::vector<Vec3d> polygon;
        for (std::uint32_t k = 0; k < piece.polys[q].count; ++k) {
            const V3& x = piece.v[piece.polys[q].first + k];
            polygon.push_back(Vec3d{x.x, x.y, x.z});
        }
        p.polygons.push_back(std::move(polygon));
    }
    return p;
}

bool finite(const double p[3]) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

bool box_touches_solid(const World& w, const double position[3], double bottom_lift,
                       double top_lift, std::size_t vertex_room, std::size_t polygon_room,
                       BoxScratchUse* use) {
    V3 vertices[kBoxScratchVertices];
    Poly polygons[kBoxScratchPolygons];
    CapPoint caps[kBoxScratchCapPoints];
    Scratch scratch(vertices, vertex_room < kBoxScratchVertices ? vertex_room : kBoxScratchVertices,
                    polygons,
                    polygon_room < kBoxScratchPolygons ? polygon_room : kBoxScratchPolygons, caps,
                    kBoxScratchCapPoints, use);

    V3 corners[8];
    box_corners(w, bottom_lift, top_lift, corners);
    V3 box_v[24];
    Poly box_p[6];
    for (int f = 0; f < 6; ++f) {
        box_p[f] = Poly{static_cast<std::uint32_t>(4 * f), 4};
        for (int k = 0; k < 4; ++k) box_v[4 * f + k] = corners[kBoxFaces[f][k]];
    }
    const Piece box{box_v, box_p, 6, 24};
    const V3 r{position[0], position[1], position[2]};
    std::int32_t node = 0;
    int depth = 0;
    std::int64_t counter = 0;
    if (descend_whole_box(w.map, corners, position, node, depth, counter)) return false;
    return classify(w.map, node, box, r, depth, counter, scratch);
}

bool box_is_free_offset(const World& w, const double position[3], double bottom_lift,
                        double top_lift) {
    if (!finite(position)) return false;
    return !box_touches_solid(w, position, bottom_lift, top_lift, kBoxScratchVertices,
                              kBoxScratchPolygons, nullptr);
}

bool box_is_free(const World& w, const double position[3]) {
    return box_is_free_offset(w, position, 0.0, 0.0);
}

Polyhedron box_polyhedron(const World& w, double bottom_lift, double top_lift) {
    V3 corners[8];
    box_corners(w, bottom_lift, top_lift, corners);
    Polyhedron p;
    for (const auto& face : kBoxFaces) {
        std::vector<Vec3d> polygon;
        for (const int k : face) polygon.push_back(Vec3d{corners[k].x, corners[k].y, corners[k].z});
        p.polygons.push_back(std::move(polygon));
    }
    return p;
}

Polyhedron split_polyhedron(const Polyhedron& p, const double normal[3], double offset,
                            bool keep_front) {
    std::vector<V3> v;
    std::vector<Poly> polys;
    const Piece in = piece_of(p, v, polys);
    Scratch scratch(nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    HeapPiece heap;
    const V3 n{normal[0], normal[1], normal[2]};
    return polyhedron_of(split(in, n, offset, keep_front, scratch, heap));
}

bool classify_polyhedron(const StageMap& map, std::int32_t node, const Polyhedron& p,
                         const double reference[3], int depth, std::int64_t& counter) {
    std::vector<V3> v;
    std::vector<Poly> polys;
    const Piece in = piece_of(p, v, polys);
    Scratch scratch(nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    const V3 r{reference[0], reference[1], reference[2]};
    return classify(map, node, in, r, depth, counter, scratch);
}

void unstick_player(World& w, const double free_position[3]) {
    if (w.level != kBonusLevel) return;
    const double s[3] = {w.position[0], w.position[1], w.position[2]};
    if (box_is_free(w, s) || !box_is_free(w, free_position)) return;

    if (box_is_free_offset(w, s, 29.0, 29.0)) {
        for (int step = 1; step <= 116; ++step) {
            const double a = 0.25 * step;
            const double lifted[3] = {s[0], s[1] + a, s[2]};
            if (box_is_free(w, lifted)) {
                w.position[1] = s[1] + a;
                w.vertical_speed = 0.0;
                return;
            }
        }
    }

    double best[3] = {free_position[0], free_position[1], free_position[2]};
    double best_distance = 1e30;
    for (int k = 0; k < 8; ++k) {
        const double candidate[3] = {(k & 1) != 0 ? s[0] : free_position[0],
                                     (k & 2) != 0 ? s[1] : free_position[1],
                                     (k & 4) != 0 ? s[2] : free_position[2]};
        const double dx = candidate[0] - s[0];
        const double dy = candidate[1] - s[1];
        const double dz = candidate[2] - s[2];
        const double distance = (dx * dx + dy * dy) + dz * dz;
        if (distance < best_distance && box_is_free(w, candidate)) {
            for (int i = 0; i < 3; ++i) best[i] = candidate[i];
            best_distance = distance;
        }
    }
    for (int i = 0; i < 3; ++i) w.position[i] = best[i];
    if (best[1] != s[1]) w.vertical_speed = 0.0;
}

}  // namespace drov
