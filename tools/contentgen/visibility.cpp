#include "visibility.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

namespace gen {

namespace {

// The model of open space. A segment that the runtime's trace finds clear keeps, on
// every plane of the path it takes, within the trace's band (0.01) plus rounding of
// the side it is taken to (the splits are axis planes at whole units, which round
// little); on a ramp floor (normal y 0.8) that reaches 1.25 times as far in height.
// Each cell here reaches further than that, so that the segments near a clear one lie
// in open space as well and this search's own rounding cannot lose them.
constexpr double kSide = 0.125;  // past walls and above ceilings
constexpr double kDown = 0.25;   // below floors
// The ends of a segment lie in the leaves of their cells, which the point lookup tells
// exactly at the walls (axis planes at whole units); this keeps the search's rounding
// off them.
constexpr double kEnd = 1.0 / 1024;

// Lines are searched along a major axis u (x or z), crossed toward +u, with the other
// axis, mirrored where needed, as v: v = a u + b with 0 <= a <= 1, height y = c u + d.
// Coordinates are relative to the middle of the cell a search starts from.
constexpr double kMaxB = 1.0e6;
// Segments between cells that do not touch run at least 31.75 along u, and no map is
// 5,000 high.
constexpr double kMaxClimb = 4096.0;
constexpr double kMaxD = 1.0e9;
constexpr double kSlack = 1.0e-6;  // how much more than asked each clip keeps
constexpr double kFlat = 1.0e-9;   // lines with a below this count as parallel to u
// Where neither a proof nor a witness is found within these splits, the pair counts as
// visible.
constexpr int kSplitDepth = 20;
constexpr int kSplitBudget = 4096;

constexpr int kMaxVertices = 64;  // the built-in maps need 13

// A convex polygon in a plane of line parameters ((a, b) or (c, d)).
struct Polygon {
    int n = 0;
    double x[kMaxVertices];
    double y[kMaxVertices];
};

Polygon box(double x0, double x1, double y0, double y1) {
    Polygon p;
    p.n = 4;
    p.x[0] = x0, p.y[0] = y0;
    p.x[1] = x1, p.y[1] = y0;
    p.x[2] = x1, p.y[2] = y1;
    p.x[3] = x0, p.y[3] = y1;
    return p;
}

// Keeps the part where kx x + ky y <= k; false when nothing is left.
bool clip(Polygon& p, double kx, double ky, double k) {
    Polygon out;
    auto add = [&](double x, double y) {
        if (out.n == kMaxVertices) fail("visibility: polygon out of vertices");
        out.x[out.n] = x;
        out.y[out.n] = y;
        ++out.n;
    };
    for (int i = 0; i < p.n; ++i) {
        const int j = i == 0 ? p.n - 1 : i - 1;
        const double fi = kx * p.x[i] + ky * p.y[i] - k - kSlack;
        const double fj = kx * p.x[j] + ky * p.y[j] - k - kSlack;
        const bool in_i = fi <= 0, in_j = fj <= 0;
        if (in_i != in_j) {
            const double t = fj / (fj - fi);
            add(p.x[j] + t * (p.x[i] - p.x[j]), p.y[j] + t * (p.y[i] - p.y[j]));
        }
        if (in_i) add(p.x[i], p.y[i]);
    }
    p = out;
    return p.n > 0;
}

// A floor in the plane: height = gx x + gz z + g0 (world) or fu u + fv v + f0 (frame).
struct Slope {
    double gx, gz, g0;
};

Slope floor_of(const Attr& a) {
    if (a.ramp_axis == 0) return {0.0, 0.0, static_cast<double>(a.floor)};
    const double k = 0.75 * a.ramp_dir;
    const double c = a.floor - k * a.ramp_a0;
    return a.ramp_axis == 1 ? Slope{k, 0.0, c} : Slope{0.0, k, c};
}

// Lowest height of a floor over a rectangle.
double lowest(const Slope& s, double x0, double x1, double z0, double z1) {
    return s.g0 + s.gx * (s.gx >= 0 ? x0 : x1) + s.gz * (s.gz >= 0 ? z0 : z1);
}

// Where two touching cells overlap once grown: the place where a segment can pass
// from one to the other.
struct Door {
    int a, b;
    double x0, x1, z0, z1;
    Slope floor_a, floor_b;
    double top;  // the lower ceiling, grown
};

// A door in the frame of one search.
struct Window {
    double u0, u1, v0, v1;
    Slope floor_a, floor_b;  // over (u, v)
    double top;
};

// Part of u over which a line may be inside a window, and the heights open there.
struct Span {
    double u0, u1, y0, y1;
};

struct Frame {
    bool along_x;
    double flip;  // v = flip * (the other axis) - v_ref
    double u_ref, v_ref;

    Window window(const Door& d) const {
        Window w;
        const double m0 = along_x ? d.z0 : d.x0, m1 = along_x ? d.z1 : d.x1;
        w.u0 = (along_x ? d.x0 : d.z0) - u_ref;
        w.u1 = (along_x ? d.x1 : d.z1) - u_ref;
        w.v0 = (flip > 0 ? m0 : -m1) - v_ref;
        w.v1 = (flip > 0 ? m1 : -m0) - v_ref;
        w.floor_a = slope(d.floor_a);
        w.floor_b = slope(d.floor_b);
        w.top = d.top;
        return w;
    }
    // The world's x = u + u_ref or flip (v + v_ref), and the same for z.
    Slope slope(const Slope& s) const {
        const double gu = along_x ? s.gx : s.gz, gm = along_x ? s.gz : s.gx;
        return {gu, gm * flip, s.g0 + gu * u_ref + gm * flip * v_ref};
    }
};

class Search {
public:
    Search(const std::vector<CellInfo>& cells, const std::vector<Door>& doors,
           std::vector<std::uint8_t>& vis)
        : cells_(cells), doors_(doors), vis_(vis), n_(cells.size()), on_path_(cells.size(), 0) {
        edges_.resize(n_);
        for (std::size_t k = 0; k < doors.size(); ++k) {
            edges_[static_cast<std::size_t>(doors[k].a)].push_back({doors[k].b, k});
            edges_[static_cast<std::size_t>(doors[k].b)].push_back({doors[k].a, k});
        }
    }

    // Every cell that some line from the source, crossing the frame's u toward +u,
    // reaches through open space.
    void run(int source, bool along_x, double flip) {
        const CellInfo& c = cells_[static_cast<std::size_t>(source)];
        const double cx = 0.5 * (c.x0 + c.x1), cz = 0.5 * (c.z0 + c.z1);
        Frame f{along_x, flip, along_x ? cx : cz, flip * (along_x ? cz : cx)};
        windows_.clear();
        for (const Door& d : doors_) windows_.push_back(f.window(d));
        ends_.clear();
        for (const CellInfo& cell : cells_) ends_.push_back(f.window(end_of(cell)));
        source_ = source;
        const Window& from = ends_[static_cast<std::size_t>(source)];
        Polygon ab = box(0.0, 1.0, -kMaxB, kMaxB);
        if (!meet(ab, from)) return;
        path_.assign(1, &from);
        on_path_[static_cast<std::size_t>(source)] = 1;
        step(source, ab, from.u0, from.v0, 0);
        on_path_[static_cast<std::size_t>(source)] = 0;
        path_.clear();
    }

private:
    struct Edge {
        int to;
        std::size_t door;
    };

    bool seen(int a, int b) const {
        return vis_[static_cast<std::size_t>(a) * n_ + static_cast<std::size_t>(b)] != 0;
    }
    void mark(int a, int b) {
        vis_[static_cast<std::size_t>(a) * n_ + static_cast<std::size_t>(b)] = 1;
        vis_[static_cast<std::size_t>(b) * n_ + static_cast<std::size_t>(a)] = 1;
    }

    // A cell as the end of a segment: its rectangle and heights.
    static Door end_of(const CellInfo& c) {
        Door d;
        d.a = d.b = 0;
        d.x0 = c.x0 - kEnd;
        d.x1 = c.x1 + kEnd;
        d.z0 = c.z0 - kEnd;
        d.z1 = c.z1 + kEnd;
        d.floor_a = d.floor_b = floor_of(c.attr);
        d.top = c.attr.ceil + kSide;
        return d;
    }

    // Keeps the lines of `ab` that meet the window's rectangle: a u0 + b <= v1 and
    // a u1 + b >= v0.
    static bool meet(Polygon& ab, const Window& w) {
        return clip(ab, w.u0, 1.0, w.v1) && clip(ab, -w.u1, -1.0, -w.v0);
    }

    // Depth first over the chains of cells a line can pass in turn, from the source
    // cell's own rectangle: each door of the chain must be met by some line of `ab`
    // (the lines that meet everything so far), after the ones before it along u and
    // v, with a height open on both sides. The order is kept only in this necessary
    // form, so the search may pass more chains than lines can, never fewer.
    void step(int cell, const Polygon& ab, double lo_u, double lo_v, int doors) {
        for (const Edge& e : edges_[static_cast<std::size_t>(cell)]) {
            if (on_path_[static_cast<std::size_t>(e.to)]) continue;
            const Window& w = windows_[e.door];
            if (w.u1 < lo_u || w.v1 < lo_v) continue;
            Polygon next = ab;
            if (!meet(next, w)) continue;
            path_.push_back(&w);
            if (doors == 0 || heights_fit_all(next)) {
                const double nu = std::max(lo_u, w.u0), nv = std::max(lo_v, w.v0);
                // Cells that touch the source are visible already.
                if (doors >= 1 && !seen(source_, e.to)) try_end(e.to, next, nu, nv);
                on_path_[static_cast<std::size_t>(e.to)] = 1;
                step(e.to, next, nu, nv, doors + 1);
                on_path_[static_cast<std::size_t>(e.to)] = 0;
            }
            path_.pop_back();
        }
    }

    // Whether the path so far reaches into the cell itself.
    void try_end(int cell, const Polygon& ab, double lo_u, double lo_v) {
        const Window& to = ends_[static_cast<std::size_t>(cell)];
        if (to.u1 < lo_u || to.v1 < lo_v) return;
        Polygon last = ab;
        if (!meet(last, to)) return;
        path_.push_back(&to);
        int budget = kSplitBudget;
        if (heights_open(last, kSplitDepth, budget)) mark(source_, cell);
        path_.pop_back();
    }

    // The spans of the path's windows for all lines of `ab` at once.
    bool spans_of(const Polygon& ab) {
        spans_.clear();
        double amin = ab.x[0];
        for (int i = 1; i < ab.n; ++i) amin = std::min(amin, ab.x[i]);
        for (const Window* w : path_) {
            double u0 = w->u0, u1 = w->u1;
            if (amin > kFlat) {
                double lo = std::numeric_limits<double>::infinity(), hi = -lo;
                for (int i = 0; i < ab.n; ++i) {
                    lo = std::min(lo, (w->v0 - ab.y[i]) / ab.x[i]);
                    hi = std::max(hi, (w->v1 - ab.y[i]) / ab.x[i]);
                }
                u0 = std::max(u0, lo);
                u1 = std::min(u1, hi);
                if (u0 > u1) std::swap(u0, u1);  // only by rounding: every line meets it
            }
            if (!add_span(*w, u0, u1)) return false;
        }
        return true;
    }

    // The spans for the one line v = a u + b.
    bool spans_of(double a, double b) {
        spans_.clear();
        for (const Window* w : path_) {
            double u0 = w->u0, u1 = w->u1;
            if (a > kFlat) {
                u0 = std::max(u0, (w->v0 - b) / a);
                u1 = std::min(u1, (w->v1 - b) / a);
            } else if (b < w->v0 || b > w->v1) {
                return false;
            }
            if (u0 > u1 || !add_span(*w, u0, u1)) return false;
        }
        return true;
    }

    bool add_span(const Window& w, double u0, double u1) {
        const double y0 =
            std::max(lowest(w.floor_a, u0, u1, w.v0, w.v1), lowest(w.floor_b, u0, u1, w.v0, w.v1)) -
            kDown;
        if (y0 > w.top) return false;
        spans_.push_back({u0, u1, y0, w.top});
        return true;
    }

    // Whether some line y = c u + d meets every span within its heights.
    bool heights_fit() const {
        for (double sign : {1.0, -1.0}) {
            Polygon cd =
                sign > 0 ? box(0.0, kMaxClimb, -kMaxD, kMaxD) : box(-kMaxClimb, 0.0, -kMaxD, kMaxD);
            bool ok = true;
            for (const Span& s : spans_) {
                const double low_at = sign > 0 ? s.u0 : s.u1, high_at = sign > 0 ? s.u1 : s.u0;
                // lowest point of the line over the span <= y1, highest >= y0
                if (!clip(cd, low_at, 1.0, s.y1) || !clip(cd, -high_at, -1.0, -s.y0)) {
                    ok = false;
                    break;
                }
            }
            if (ok) return true;
        }
        return false;
    }

    bool heights_fit_all(const Polygon& ab) { return spans_of(ab) && heights_fit(); }

    // Whether some line of `ab` passes the whole path at heights that are open: false
    // only when that is proved for every line of `ab`; true when a line is found or
    // the splits run out.
    bool heights_open(const Polygon& ab, int depth, int& budget) {
        if (!heights_fit_all(ab)) return false;
        double a = 0, b = 0;
        for (int i = 0; i < ab.n; ++i) {
            a += ab.x[i];
            b += ab.y[i];
        }
        a /= ab.n;
        b /= ab.n;
        if (spans_of(a, b) && heights_fit()) return true;
        if (depth == 0 || --budget <= 0) return true;
        double amin = ab.x[0], amax = ab.x[0], bmin = ab.y[0], bmax = ab.y[0];
        for (int i = 1; i < ab.n; ++i) {
            amin = std::min(amin, ab.x[i]);
            amax = std::max(amax, ab.x[i]);
            bmin = std::min(bmin, ab.y[i]);
            bmax = std::max(bmax, ab.y[i]);
        }
        double reach = 0;
        for (const Window* w : path_) reach = std::max({reach, std::abs(w->u0), std::abs(w->u1)});
        Polygon lo = ab, hi = ab;
        if ((amax - amin) * reach > bmax - bmin) {
            const double mid = 0.5 * (amin + amax);
            clip(lo, 1.0, 0.0, mid);
            clip(hi, -1.0, 0.0, -mid);
        } else {
            const double mid = 0.5 * (bmin + bmax);
            clip(lo, 0.0, 1.0, mid);
            clip(hi, 0.0, -1.0, -mid);
        }
        return (lo.n > 0 && heights_open(lo, depth - 1, budget)) ||
               (hi.n > 0 && heights_open(hi, depth - 1, budget));
    }

    const std::vector<CellInfo>& cells_;
    const std::vector<Door>& doors_;
    std::vector<std::uint8_t>& vis_;
    std::size_t n_;
    std::vector<std::vector<Edge>> edges_;
    std::vector<Window> windows_;
    std::vector<Window> ends_;
    std::vector<const Window*> path_;
    std::vector<Span> spans_;
    std::vector<char> on_path_;
    int source_ = 0;
};

// The open space of a leaf is the box its path's axis planes give (with its floor
// and ceiling); the search takes it to be its cell's rectangle, so check that the tree
// keeps each leaf within it.
void check_leaf_boxes(const BuiltMap& built, std::int32_t i, double x0, double x1, double z0,
                      double z1) {
    const drov::BspNode& n = built.nodes[static_cast<std::size_t>(i)];
    double fx0 = x0, fx1 = x1, fz0 = z0, fz1 = z1;  // the front side
    double bx0 = x0, bx1 = x1, bz0 = z0, bz1 = z1;  // the back side
    const double off = n.offset;
    if (n.normal[1] == 0.0f && n.normal[2] == 0.0f && std::abs(n.normal[0]) == 1.0f) {
        if (n.normal[0] > 0) {
            fx0 = std::max(x0, -off);
            bx1 = std::min(x1, -off);
        } else {
            fx1 = std::min(x1, off);
            bx0 = std::max(x0, off);
        }
    } else if (n.normal[0] == 0.0f && n.normal[1] == 0.0f && std::abs(n.normal[2]) == 1.0f) {
        if (n.normal[2] > 0) {
            fz0 = std::max(z0, -off);
            bz1 = std::min(z1, -off);
        } else {
            fz1 = std::min(z1, off);
            bz0 = std::max(z0, off);
        }
    }
    if (n.front_is_leaf == 1) {
        const LeafInfo& l = built.leaves[static_cast<std::size_t>(n.front)];
        const CellInfo& c = built.cells[static_cast<std::size_t>(l.cell)];
        const CellInfo& o = built.origins[static_cast<std::size_t>(c.origin)];
        if (fx0 < o.x0 || fx1 > o.x1 || fz0 < o.z0 || fz1 > o.z1)
            fail("visibility: leaf " + std::to_string(n.front) + " reaches beyond its cell");
    } else {
        check_leaf_boxes(built, n.front, fx0, fx1, fz0, fz1);
    }
    if (n.back >= 0) check_leaf_boxes(built, n.back, bx0, bx1, bz0, bz1);
}

}  // namespace

std::vector<std::uint8_t> cell_visibility(const std::vector<CellInfo>& cells) {
    const std::size_t n = cells.size();
    std::vector<std::uint8_t> vis(n * n, 0);
    for (std::size_t i = 0; i < n; ++i) vis[i * n + i] = 1;
    std::vector<Door> doors;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const CellInfo& a = cells[i];
            const CellInfo& b = cells[j];
            if (std::max(a.x0, b.x0) > std::min(a.x1, b.x1) ||
                std::max(a.z0, b.z0) > std::min(a.z1, b.z1))
                continue;
            // Cells that touch see each other, whatever their heights.
            vis[i * n + j] = vis[j * n + i] = 1;
            Door d;
            d.a = static_cast<int>(i);
            d.b = static_cast<int>(j);
            d.x0 = std::max(a.x0, b.x0) - kSide;
            d.x1 = std::min(a.x1, b.x1) + kSide;
            d.z0 = std::max(a.z0, b.z0) - kSide;
            d.z1 = std::min(a.z1, b.z1) + kSide;
            d.floor_a = floor_of(a.attr);
            d.floor_b = floor_of(b.attr);
            d.top = std::min(a.attr.ceil, b.attr.ceil) + kSide;
            const double y0 = std::max(lowest(d.floor_a, d.x0, d.x1, d.z0, d.z1),
                                       lowest(d.floor_b, d.x0, d.x1, d.z0, d.z1)) -
                              kDown;
            if (y0 <= d.top) doors.push_back(d);
        }
    }
    double low = 0, high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double f =
            lowest(floor_of(cells[i].attr), cells[i].x0, cells[i].x1, cells[i].z0, cells[i].z1);
        low = i == 0 ? f : std::min(low, f);
        high =
            i == 0 ? cells[i].attr.ceil : std::max(high, static_cast<double>(cells[i].attr.ceil));
    }
    if (high - low + 1.0 > 31.0 * kMaxClimb) fail("visibility: the map is too high for the search");
    Search s(cells, doors, vis);
    for (std::size_t i = 0; i < n; ++i)
        for (bool along_x : {true, false})
            for (double flip : {1.0, -1.0}) s.run(static_cast<int>(i), along_x, flip);
    return vis;
}

std::vector<std::uint8_t> compute_visibility(const BuiltMap& built) {
    const double inf = std::numeric_limits<double>::infinity();
    check_leaf_boxes(built, 0, -inf, inf, -inf, inf);
    const std::vector<std::uint8_t> cell_vis = cell_visibility(built.origins);
    const std::size_t nc = built.origins.size();
    const std::size_t n = built.leaves.size();
    std::vector<std::size_t> origin(n);
    for (std::size_t a = 0; a < n; ++a)
        origin[a] = static_cast<std::size_t>(
            built.cells[static_cast<std::size_t>(built.leaves[a].cell)].origin);
    std::vector<std::uint8_t> bytes((n * (n - 1) + 15) / 16, 0);
    std::size_t k = 0;
    for (std::size_t a = 0; a < n; ++a) {
        const std::uint8_t* row = &cell_vis[origin[a] * nc];
        for (std::size_t b = a + 1; b < n; ++b, ++k)
            if (row[origin[b]])
                bytes[k / 8] = static_cast<std::uint8_t>(bytes[k / 8] | (1u << (k % 8)));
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
