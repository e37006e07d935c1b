// The visibility bits of the built-in maps against their geometry.
//
// What a clear bit promises: the generator sets the bit of two leaves when they were
// cut from one cell of its layout, when a segment between sample points of their
// two cells is open, or when the segment from the centre of the lower-numbered leaf
// to the centre of the other is open (trace_segment in that direction). So a clear
// bit means that this one segment is blocked, and these tests hold it to exactly that
// on sampled pairs: near leaves (where sight lines are most likely) and random ones.
// Leaves of one convex cell see each other's centres, so they are covered too. Other
// points of two leaves may still see each other where the bit is clear: the bits are
// sampled, not exact.
//
// The centre of a leaf comes from the BSP itself: x and z the middle of the box the
// planes on its path give, y halfway between its floor plane there and its ceiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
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
                ADD_FAILURE() << "leaves " << a << " and " << b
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

}  // namespace
}  // namespace drov
