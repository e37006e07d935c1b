// The visibility bits of the built-in maps against their geometry.
//
// What a clear bit promises: no segment from a point of one leaf to a point of the
// other is clear by trace_segment. The generator finds the bits exactly over the cells
// of its layout, erring only toward visible, so these tests hunt for segments that
// break the promise: between leaf centres, and in a randomised search that favours the
// grazing lines a sampled visibility misses (points near the edges, corners, floors
// and ceilings of the leaves, lines through the corners of the cells).
//
// The shape of a leaf comes from the BSP itself: x and z the box the planes on its
// path give, its floor plane and its ceiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "content/content.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

void load(World& w, int id) {
    w.level = id / 10;
    w.stage = id % 10;
    load_map(w);
}

struct Point {
    float x, y, z;
};

struct LeafShape {
    double lo[2] = {-std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};  // x, z
    double hi[2] = {std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    std::vector<const BspNode*> floors;  // planes the leaf lies above (normal y > 0)
    double ceiling = std::numeric_limits<double>::infinity();
    bool found = false;

    double floor_at(double x, double z) const {
        double f = -std::numeric_limits<double>::infinity();
        for (const BspNode* n : floors)
            f = std::max(f, -((static_cast<double>(n->normal[0]) * x +
                               static_cast<double>(n->normal[2]) * z) +
                              static_cast<double>(n->offset)) /
                                static_cast<double>(n->normal[1]));
        return f;
    }
    // The plane the leaf stands on (the others on its path lie far below).
    const BspNode* floor_node() const {
        const BspNode* best = nullptr;
        double top = -std::numeric_limits<double>::infinity();
        for (const BspNode* n : floors) {
            const double f = -((static_cast<double>(n->normal[0]) * mid(0) +
                                static_cast<double>(n->normal[2]) * mid(1)) +
                               static_cast<double>(n->offset)) /
                             static_cast<double>(n->normal[1]);
            if (f > top) {
                top = f;
                best = n;
            }
        }
        return best;
    }
    double mid(int k) const { return 0.5 * (lo[k] + hi[k]); }
    Point centre() const {
        const double x = mid(0), z = mid(1);
        return {static_cast<float>(x), static_cast<float>((floor_at(x, z) + ceiling) * 0.5),
                static_cast<float>(z)};
    }
};

struct Side {
    const BspNode* node;
    bool front;
};

// A leaf's region from the planes on its path: the side of each plane it lies on.
// The built-in maps cut open space with axis planes, floors (flat or ramps) and flat
// ceilings only.
LeafShape shape_of(const std::vector<Side>& path, std::int32_t leaf) {
    LeafShape s;
    s.found = true;
    for (const Side& p : path) {
        const BspNode& n = *p.node;
        const float sign = p.front ? 1.0f : -1.0f;  // the leaf has sign * (n.p + offset) >= 0
        const double c = static_cast<double>(sign * n.offset);
        if (n.normal[1] == 0.0f && n.normal[2] == 0.0f) {
            if (sign * n.normal[0] > 0) {
                s.lo[0] = std::max(s.lo[0], -c);
            } else {
                s.hi[0] = std::min(s.hi[0], c);
            }
        } else if (n.normal[1] == 0.0f && n.normal[0] == 0.0f) {
            if (sign * n.normal[2] > 0) {
                s.lo[1] = std::max(s.lo[1], -c);
            } else {
                s.hi[1] = std::min(s.hi[1], c);
            }
        } else if (sign * n.normal[1] > 0) {
            EXPECT_TRUE(p.front) << "leaf " << leaf << " lies behind a floor";
            s.floors.push_back(&n);
        } else {
            EXPECT_TRUE(n.normal[0] == 0.0f && n.normal[2] == 0.0f)
                << "leaf " << leaf << " under a sloped ceiling";
            s.ceiling = std::min(s.ceiling, c);
        }
    }
    return s;
}

void walk(const StageMap& m, std::int32_t i, std::vector<Side>& path, std::vector<LeafShape>& out) {
    const BspNode& n = m.nodes[static_cast<std::size_t>(i)];
    path.push_back({&n, true});
    if (n.front_is_leaf == 1) {
        out[static_cast<std::size_t>(n.front)] = shape_of(path, n.front);
    } else {
        walk(m, n.front, path, out);
    }
    path.back().front = false;
    if (n.back >= 0) walk(m, n.back, path, out);
    path.pop_back();
}

std::vector<LeafShape> leaf_shapes(const StageMap& m) {
    std::vector<LeafShape> out(static_cast<std::size_t>(m.leaf_count));
    std::vector<Side> path;
    walk(m, 0, path, out);
    return out;
}

// The maps that have visibility bits.
const int kMapsWithBits[] = {11, 21, 22, 31, 32, 41, 42, 43, 51, 61, 62, 63, 71, 72};

TEST(Visibility, LeafCentresComeFromTheTreeAndLieInTheirLeaves) {
    auto w = test::make_world();
    for (int id : kMapsWithBits) {
        load(*w, id);
        const std::vector<LeafShape> shapes = leaf_shapes(w->map);
        for (std::int32_t i = 0; i < w->map.leaf_count; ++i) {
            const LeafShape& s = shapes[static_cast<std::size_t>(i)];
            ASSERT_TRUE(s.found) << "map " << id << " leaf " << i;
            for (int k = 0; k < 2; ++k)
                ASSERT_TRUE(s.lo[k] > -1e6 && s.hi[k] < 1e6 && s.lo[k] < s.hi[k])
                    << "map " << id << " leaf " << i;
            const Point c = s.centre();
            ASSERT_EQ(locate_leaf(w->map, c.x, c.y, c.z), i) << "map " << id;
        }
    }
}

// A clear segment between the centres of two leaves means their bit is set.
TEST(Visibility, LeavesWhoseCentresSeeEachOtherHaveTheirBitSet) {
    auto w = test::make_world();
    std::uint32_t rng = 12345;
    auto next = [&rng] {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    };
    for (int id : kMapsWithBits) {
        SCOPED_TRACE("map " + std::to_string(id));
        load(*w, id);
        StageMap& m = w->map;
        const std::int32_t n = m.leaf_count;
        const std::vector<LeafShape> shapes = leaf_shapes(m);
        std::vector<Point> centres;
        for (const LeafShape& s : shapes) centres.push_back(s.centre());
        // Pairs: the next leaves in the numbering (slices of one cell and their
        // neighbours), leaves near in space, and random ones.
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        std::vector<std::int32_t> by_x(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) by_x[static_cast<std::size_t>(i)] = i;
        std::sort(by_x.begin(), by_x.end(), [&](std::int32_t a, std::int32_t b) {
            return centres[static_cast<std::size_t>(a)].x < centres[static_cast<std::size_t>(b)].x;
        });
        for (std::int32_t a = 0; a < n; ++a) {
            for (std::int32_t d = 1; d <= 4 && a + d < n; ++d) pairs.push_back({a, a + d});
            for (int k = 0; k < 4; ++k)
                pairs.push_back(
                    {a, static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(n))});
        }
        for (std::size_t i = 0; i < by_x.size(); ++i) {
            for (std::size_t j = i + 1; j < by_x.size() && j <= i + 24; ++j) {
                const Point& p = centres[static_cast<std::size_t>(by_x[i])];
                const Point& q = centres[static_cast<std::size_t>(by_x[j])];
                if (std::abs(p.z - q.z) < 768.0f) pairs.push_back({by_x[i], by_x[j]});
            }
        }
        int checked = 0, clear = 0, wrong = 0;
        for (auto [a, b] : pairs) {
            if (a == b) continue;
            if (a > b) std::swap(a, b);
            const Point& p = centres[static_cast<std::size_t>(a)];
            const Point& q = centres[static_cast<std::size_t>(b)];
            const float pa[3] = {p.x, p.y, p.z}, pb[3] = {q.x, q.y, q.z};
            ++checked;
            if (!trace_segment(m, pa, pb)) continue;
            ++clear;
            if (!leaf_pair_visible(m, a, b) && ++wrong <= 5)
                ADD_FAILURE() << std::setprecision(9) << "leaves " << a << " and " << b
                              << " see each other's centres, their bit is clear";
        }
        EXPECT_EQ(wrong, 0) << "of " << clear << " clear pairs among " << checked;
        EXPECT_GT(clear, n);  // the sample holds enough pairs that see each other
    }
}

// Map 11's first bits (16 04 24 00 00 00 00 00) say that leaf 0 sees leaves 2, 3,
// 5, 11, 19 and 22 among 1 to 64 and no other: the places must have that sight, at
// many more points than the centres.
TEST(Visibility, Map11Leaf0SeesExactlyWhatItsBitsSay) {
    auto w = test::make_world();
    load(*w, 11);
    StageMap& m = w->map;
    const std::vector<LeafShape> shapes = leaf_shapes(m);
    auto points = [&](std::int32_t leaf) {
        const LeafShape& s = shapes[static_cast<std::size_t>(leaf)];
        std::vector<Point> out;
        for (double fx : {0.1, 0.5, 0.9}) {
            for (double fz : {0.1, 0.5, 0.9}) {
                const double x = s.lo[0] + fx * (s.hi[0] - s.lo[0]),
                             z = s.lo[1] + fz * (s.hi[1] - s.lo[1]);
                const double f = s.floor_at(x, z);
                for (double fy : {0.1, 0.5, 0.9})
                    out.push_back({static_cast<float>(x),
                                   static_cast<float>(f + fy * (s.ceiling - f)),
                                   static_cast<float>(z)});
            }
        }
        return out;
    };
    const std::vector<Point> from = points(0);
    for (std::int32_t b = 1; b <= 64; ++b) {
        int clear = 0;
        for (const Point& p : from) {
            for (const Point& q : points(b)) {
                const float pa[3] = {p.x, p.y, p.z}, pb[3] = {q.x, q.y, q.z};
                clear += trace_segment(m, pa, pb) ? 1 : 0;
            }
        }
        if (leaf_pair_visible(m, 0, b)) {
            EXPECT_GT(clear, 0) << "leaf " << b;
        } else {
            EXPECT_EQ(clear, 0) << "leaf " << b;
        }
    }
    // Leaf 1, dark, is another place than leaf 0.
    EXPECT_FALSE(leaf_pair_visible(m, 0, 1));
    EXPECT_EQ(m.leaves[1].light[0] + m.leaves[1].light[1] + m.leaves[1].light[2], 0);
}

// The counter-example search. Its seed is fixed, so that every run of the suite checks
// the same segments; DROV_VIS_SEED=random draws a new seed per run (printed, so that a
// find can be repeated with DROV_VIS_SEED=<seed>), and DROV_VIS_SCALE=<n> takes n times
// as many samples.
std::uint64_t search_seed() {
    const char* env = std::getenv("DROV_VIS_SEED");
    if (env == nullptr || *env == '\0') return 20240611;
    if (std::string(env) == "random") {
        std::random_device rd;
        return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }
    return std::strtoull(env, nullptr, 10);
}

int search_scale() {
    const char* env = std::getenv("DROV_VIS_SCALE");
    const long v = env != nullptr ? std::strtol(env, nullptr, 10) : 1;
    return v >= 1 && v <= 1000 ? static_cast<int>(v) : 1;
}

class Draw {
public:
    explicit Draw(std::uint64_t seed) : g_(seed) {}
    double unit() { return static_cast<double>(g_() >> 11) * 0x1.0p-53; }  // [0, 1)
    double between(double lo, double hi) { return lo + unit() * (hi - lo); }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(g_() % n); }
    // A distance from 1e-4 to 1e1, as likely in each decade.
    double small() { return std::pow(10.0, between(-4.0, 1.0)); }

private:
    std::mt19937_64 g_;
};

// The leaves of one cell of the tree: consecutive leaves on one floor node.
struct Cell {
    double lo[2], hi[2];
    const LeafShape* shape;
    std::int32_t first, count;
};

std::vector<Cell> cells_of(const std::vector<LeafShape>& shapes) {
    std::vector<Cell> out;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const LeafShape& s = shapes[i];
        if (!out.empty() && out.back().shape->floor_node() == s.floor_node()) {
            Cell& c = out.back();
            for (int k = 0; k < 2; ++k) {
                c.lo[k] = std::min(c.lo[k], s.lo[k]);
                c.hi[k] = std::max(c.hi[k], s.hi[k]);
            }
            ++c.count;
            continue;
        }
        out.push_back(
            {{s.lo[0], s.lo[1]}, {s.hi[0], s.hi[1]}, &s, static_cast<std::int32_t>(i), 1});
    }
    return out;
}

// A point of the leaf: anywhere, or close to an edge or a corner of its box, and at
// any height, or close to its floor or its ceiling.
Point point_in(const LeafShape& s, Draw& d) {
    double x = d.between(s.lo[0], s.hi[0]), z = d.between(s.lo[1], s.hi[1]);
    const double mode = d.unit();
    auto near = [&](int k) {
        const double e = std::min(d.small(), 0.5 * (s.hi[k] - s.lo[k]));
        return d.unit() < 0.5 ? s.lo[k] + e : s.hi[k] - e;
    };
    if (mode < 0.15) {
        x = near(0);
    } else if (mode < 0.3) {
        z = near(1);
    } else if (mode < 0.5) {
        x = near(0);
        z = near(1);
    }
    const double f = s.floor_at(x, z);
    const double h = s.ceiling - f;
    const double height = d.unit();
    double y = f + d.unit() * h;
    if (height < 0.25)
        y = f + std::min(d.small(), 0.5 * h);
    else if (height < 0.5)
        y = s.ceiling - std::min(d.small(), 0.5 * h);
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// A line from p through a point it grazes (see graze).
struct Graze {
    Point p;
    double x, y, z;
    // The point `past` units beyond the corner.
    Point at(double past) const {
        const double dx = x - p.x, dy = y - p.y, dz = z - p.z;
        const double t = 1.0 + past / std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3);
        return {static_cast<float>(p.x + t * dx), static_cast<float>(p.y + t * dy),
                static_cast<float>(p.z + t * dz)};
    }
};

// What a grazing line aims at: a corner of a cell where solid begins (some point
// diagonally off it lies in solid), or a point on an edge of a cell, at the height of
// its floor or its ceiling there (steps and lintels) or anywhere.
struct Corner {
    double x, z;
    const Cell* cell;
};

std::vector<Corner> wall_corners(const StageMap& m, const std::vector<Cell>& cells) {
    std::vector<Corner> out;
    for (const Cell& c : cells) {
        for (double x : {c.lo[0], c.hi[0]}) {
            for (double z : {c.lo[1], c.hi[1]}) {
                const double y = 0.5 * (c.shape->floor_at(x, z) + c.shape->ceiling);
                bool wall = false;
                for (double dx : {-0.5, 0.5})
                    for (double dz : {-0.5, 0.5})
                        wall = wall ||
                               locate_leaf(m, static_cast<float>(x + dx), static_cast<float>(y),
                                           static_cast<float>(z + dz)) < 0;
                if (wall) out.push_back({x, z, &c});
            }
        }
    }
    return out;
}

Graze graze(const Point& p, const std::vector<Corner>& corners, const std::vector<Cell>& cells,
            Draw& d) {
    const double jitter = d.small() * 0.1;
    Graze g{p, 0, 0, 0};
    const Cell* c;
    if (d.unit() < 0.6) {
        const Corner& k = corners[d.below(corners.size())];
        c = k.cell;
        g.x = k.x;
        g.z = k.z;
    } else {
        c = &cells[d.below(cells.size())];
        const bool along_x = d.unit() < 0.5;
        g.x = along_x ? d.between(c->lo[0], c->hi[0]) : (d.unit() < 0.5 ? c->lo[0] : c->hi[0]);
        g.z = along_x ? (d.unit() < 0.5 ? c->lo[1] : c->hi[1]) : d.between(c->lo[1], c->hi[1]);
    }
    g.x += d.between(-jitter, jitter);
    g.z += d.between(-jitter, jitter);
    const double kind = d.unit();
    if (kind < 0.35) {
        g.y = c->shape->floor_at(g.x, g.z) + d.between(-jitter, jitter);
    } else if (kind < 0.7) {
        g.y = c->shape->ceiling + d.between(-jitter, jitter);
    } else {
        g.y = p.y + d.between(-400.0, 400.0);
    }
    return g;
}

// Random segments between points of open leaves, each checked against the bit of its
// two leaves: a clear segment whose bit is clear is a miss. The generator that first
// made these bits sampled nine points per cell of its layout and the centre of each
// leaf; this search takes at least ten points per leaf and ninety per cell of the
// tree (a part of one such cell), each the start of four segments: one to another
// sample point, one nearly along x or z (a wall, for points near one) and two past
// the corners or edges of cells (where such a line reaches open space).
TEST(Visibility, NoClearSegmentJoinsTwoLeavesWhoseBitIsClear) {
    const std::uint64_t seed = search_seed();
    const int scale = search_scale();
    std::printf("visibility search: seed %llu, scale %d\n", static_cast<unsigned long long>(seed),
                scale);
    RecordProperty("seed", std::to_string(seed));
    auto w = test::make_world();
    for (int id : kMapsWithBits) {
        SCOPED_TRACE("map " + std::to_string(id) + ", seed " + std::to_string(seed));
        load(*w, id);
        StageMap& m = w->map;
        const std::vector<LeafShape> shapes = leaf_shapes(m);
        const std::vector<Cell> cells = cells_of(shapes);
        const std::vector<Corner> corners = wall_corners(m, cells);
        ASSERT_FALSE(corners.empty());
        Draw d(seed ^ (static_cast<std::uint64_t>(id) * 0x9e3779b97f4a7c15ull));
        std::vector<Point> points;
        std::vector<std::int32_t> leaf_of;
        for (const Cell& c : cells) {
            const int per_leaf = std::max(10, (90 + c.count - 1) / c.count) * scale;
            for (std::int32_t i = c.first; i < c.first + c.count; ++i) {
                for (int k = 0; k < per_leaf; ++k) {
                    const Point p = point_in(shapes[static_cast<std::size_t>(i)], d);
                    // Rounding can put a point just past a floor into the leaf below.
                    const std::int32_t at = locate_leaf(m, p.x, p.y, p.z);
                    if (at < 0) continue;
                    points.push_back(p);
                    leaf_of.push_back(at);
                }
            }
        }
        ASSERT_GE(points.size(), static_cast<std::size_t>(10 * m.leaf_count));
        long segments = 0, unseen = 0, misses = 0;
        auto check = [&](const Point& p, std::int32_t a, const Point& q) {
            const std::int32_t b = locate_leaf(m, q.x, q.y, q.z);
            if (b < 0) return;
            ++segments;
            if (leaf_pair_visible(m, a, b)) return;
            ++unseen;
            const float pa[3] = {p.x, p.y, p.z}, pb[3] = {q.x, q.y, q.z};
            if (!trace_segment(m, pa, pb)) return;
            if (++misses <= 5)
                ADD_FAILURE() << std::setprecision(9) << "leaves " << a << " and " << b
                              << " have their bit clear, but (" << p.x << ", " << p.y << ", " << p.z
                              << ") sees (" << q.x << ", " << q.y << ", " << q.z << ")";
        };
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            check(p, leaf_of[i], points[d.below(points.size())]);
            {
                // Along a wall: nearly parallel to x or to z, as points near an edge are.
                const double j = d.small() * 0.01;
                Point q = p;
                const bool along_x = d.unit() < 0.5;
                (along_x ? q.z : q.x) += static_cast<float>(d.between(-j, j));
                (along_x ? q.x : q.z) += static_cast<float>(d.between(-2000.0, 2000.0));
                q.y += static_cast<float>(d.between(-300.0, 300.0));
                check(p, leaf_of[i], q);
            }
            for (int k = 0; k < 2; ++k) {
                // The first of a few far points past the corner that lies in open space.
                const Graze g = graze(points[i], corners, cells, d);
                for (int tries = 0; tries < 8; ++tries) {
                    const Point q = g.at(std::pow(10.0, d.between(-1.0, 3.5)));
                    if (locate_leaf(m, q.x, q.y, q.z) < 0) continue;
                    check(points[i], leaf_of[i], q);
                    break;
                }
            }
        }
        std::printf("map %d: %zu points, %ld segments, %ld between leaves whose bit is clear\n", id,
                    points.size(), segments, unseen);
        EXPECT_EQ(misses, 0) << "of " << segments << " segments";
        EXPECT_GT(unseen, 1000);  // the search is not all within sight
    }
}

}  // namespace
}  // namespace drov
