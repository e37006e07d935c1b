/*
 * Turns a tile plan into a BSP tree with exactly the node and leaf counts that a BuildSpec asks
 * for. Builder recursively splits the grid into a skeleton of split nodes over rectangular cells
 * of one tile kind. build_bsp then spends each region's spare nodes on halving cells, slicing them
 * into more leaves and padding, and Emitter writes the result out depth first. Depths and budgets
 * are worked out before anything is emitted, so the counting functions and the emitting ones have
 * to change together; the final totals are compared with the spec.
 */
#include "bsp_build.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <utility>

namespace gen {

namespace {

// One int refers to three kinds of child: zero and up is a skeleton node, -1 is solid, and -2 and
// below is a cell. Cell 0 is -2 and cell 3 is -5, and cell_of turns -5 back into 3.
constexpr int kSolid = -1;
int cell_ref(int c) { return -2 - c; }
bool is_cell(int ref) { return ref <= -2; }
int cell_of(int ref) { return -2 - ref; }

// A point p is in front when n · p + d is zero or more. Normal (-1, 0, 0) with d = 480 therefore
// has x <= 480 in front.
struct Plane {
    float n[3];
    float d;
};

Plane plane(float nx, float ny, float nz, float d) { return Plane{{nx, ny, nz}, d}; }

// A split or trim node of the natural tree. Cells hang below it.
struct SNode {
    Plane p;
    int front;  // skeleton node, or a cell ref
    int back;   // skeleton node, cell ref or kSolid
    // The region whose node budget pays for this node; -1 charges it to none.
    int region;
};

// Builds the skeleton and the cells from the plan's grid. It keeps references to the plan's grid
// and cuts, so the plan must outlive it.
class Builder {
public:
    // Fills three summed-area tables, one row and column larger than the grid so that the zero
    // border needs no special case. They count solid tiles, tile changes across vertical lines and
    // tile changes across horizontal lines, and let rect answer for any rectangle in four lookups.
    explicit Builder(const MapPlan& plan) : g_(plan.grid()), cuts_(plan.cuts()) {
        const int w = g_.w, h = g_.h;
        solid_.assign(static_cast<std::size_t>(w + 1) * (h + 1), 0);
        dv_.assign(static_cast<std::size_t>(w + 1) * (h + 1), 0);
        dh_.assign(static_cast<std::size_t>(w + 1) * (h + 1), 0);
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const int s = g_.at(i, j) == 0 ? 1 : 0;
                // The mark belongs to the tile on the higher side of the line, so column i of dv_
                // describes the line at the left edge of column i. The grid's outer edge is never
                // marked.
                const int v = (i > 0 && g_.at(i - 1, j) != g_.at(i, j)) ? 1 : 0;
                const int hz = (j > 0 && g_.at(i, j - 1) != g_.at(i, j)) ? 1 : 0;
                set(solid_, i + 1, j + 1,
                    s + get(solid_, i, j + 1) + get(solid_, i + 1, j) - get(solid_, i, j));
                set(dv_, i + 1, j + 1,
                    v + get(dv_, i, j + 1) + get(dv_, i + 1, j) - get(dv_, i, j));
                set(dh_, i + 1, j + 1,
                    hz + get(dh_, i, j + 1) + get(dh_, i + 1, j) - get(dh_, i, j));
            }
        }
    }

    // Returns a reference to the subtree for the half-open tile rectangle [i0, i1) x [j0, j1). The
    // cases are tried in order: all solid, a solid margin to trim, one uniform cell, then a split.
    // An empty rectangle has area 0 and solid count 0, so it comes back as kSolid.
    int build(int i0, int j0, int i1, int j1, int region) {
        const int area = (i1 - i0) * (j1 - j0);
        const int solid = rect(solid_, i0, j0, i1, j1);
        if (solid == area) return kSolid;
        if (solid > 0) {
            // Trim solid margins, one side at a time.
            int bi0 = i0, bi1 = i1, bj0 = j0, bj1 = j1;
            while (rect(solid_, bi0, j0, bi0 + 1, j1) == j1 - j0) ++bi0;
            while (rect(solid_, bi1 - 1, j0, bi1, j1) == j1 - j0) --bi1;
            while (rect(solid_, i0, bj0, i1, bj0 + 1) == i1 - i0) ++bj0;
            while (rect(solid_, i0, bj1 - 1, i1, bj1) == i1 - i0) --bj1;
            // Only the first side with a margin is cut here; trim calls build on the smaller
            // rectangle, which finds the others. The scans above end because at least one tile in
            // the rectangle is open.
            if (bi0 > i0)
                return trim(plane(1, 0, 0, static_cast<float>(-wx(bi0))), bi0, j0, i1, j1, region);
            if (bi1 < i1)
                return trim(plane(-1, 0, 0, static_cast<float>(wx(bi1))), i0, j0, bi1, j1, region);
            if (bj0 > j0)
                return trim(plane(0, 0, 1, static_cast<float>(-wz(bj0))), i0, bj0, i1, j1, region);
            if (bj1 < j1)
                return trim(plane(0, 0, -1, static_cast<float>(wz(bj1))), i0, j0, i1, bj1, region);
        }
        // The ranges start one past the low edge, because a change on the rectangle's own border
        // does not matter to what lies inside. With no inner change every tile has the same grid
        // value.
        const bool uniform = solid == 0 && inner(dv_, i0 + 1, j0, i1, j1) == 0 &&
                             inner(dh_, i0, j0 + 1, i1, j1) == 0;
        if (uniform) return new_cell(i0, j0, i1, j1, region);
        int best_axis = 0, best_at = 0;
        // A planned cut wins over the search below. It applies when its box contains the whole
        // rectangle and its line runs strictly inside, so both halves are non-empty; the first
        // match in list order is taken.
        for (const Cut& c : cuts_) {
            if (!(c.x0 <= wx(i0) && wx(i1) <= c.x1 && c.z0 <= wz(j0) && wz(j1) <= c.z1)) continue;
            if (c.axis == 1 && wx(i0) < c.at && c.at < wx(i1)) {
                best_axis = 1;
                best_at = tile_i(c.at);
                break;
            }
            if (c.axis == 2 && wz(j0) < c.at && c.at < wz(j1)) {
                best_axis = 2;
                best_at = tile_j(c.at);
                break;
            }
        }
        // Else split along the line that best follows a boundary; ties go to the most
        // balanced.
        std::int64_t best_num = -1, best_den = 1, best_bal = 0;
        const bool forced = best_axis != 0;
        for (int i = i0 + 1; i < i1 && !forced; ++i) {
            const std::int64_t num = rect(dv_, i, j0, i + 1, j1), den = j1 - j0;
            const std::int64_t bal = -std::abs(2 * i - i0 - i1);
            if (better(num, den, bal, best_num, best_den, best_bal)) {
                best_axis = 1;
                best_at = i;
                best_num = num;
                best_den = den;
                best_bal = bal;
            }
        }
        for (int j = j0 + 1; j < j1 && !forced; ++j) {
            const std::int64_t num = rect(dh_, i0, j, i1, j + 1), den = i1 - i0;
            const std::int64_t bal = -std::abs(2 * j - j0 - j1);
            if (better(num, den, bal, best_num, best_den, best_bal)) {
                best_axis = 2;
                best_at = j;
                best_num = num;
                best_den = den;
                best_bal = bal;
            }
        }
        if (best_axis == 0) fail("bsp: no split found");
        SNode n;
        n.region = region;
        // The slot is taken before the recursion, so a parent has a lower index than its children.
        // It is filled in by index afterwards, because the nested calls can reallocate skel_.
        const int idx = static_cast<int>(skel_.size());
        skel_.push_back(n);
        int f, b;
        Plane p;
        if (best_axis == 1) {
            // The low side of the line is in front, here and in the z case below; the arguments of
            // the two build calls follow from that.
            p = plane(-1, 0, 0, static_cast<float>(wx(best_at)));
            f = build(i0, j0, best_at, j1, region);
            b = build(best_at, j0, i1, j1, region);
        } else {
            p = plane(0, 0, -1, static_cast<float>(wz(best_at)));
            f = build(i0, j0, i1, best_at, region);
            b = build(i0, best_at, i1, j1, region);
        }
        if (f == kSolid) {  // cannot happen after trimming, but keep solid behind
            p = Plane{{-p.n[0], -p.n[1], -p.n[2]}, -p.d};
            std::swap(f, b);
        }
        skel_[static_cast<std::size_t>(idx)].p = p;
        skel_[static_cast<std::size_t>(idx)].front = f;
        skel_[static_cast<std::size_t>(idx)].back = b;
        return idx;
    }

    int add_skeleton(const Plane& p, int front, int back, int region) {
        skel_.push_back(SNode{p, front, back, region});
        return static_cast<int>(skel_.size()) - 1;
    }
    // Takes an index now for a node whose children are built later. Plane and children are
    // placeholders until the caller sets them.
    int reserve_skeleton(int region) {
        skel_.push_back(SNode{plane(0, 1, 0, 0), kSolid, kSolid, region});
        return static_cast<int>(skel_.size()) - 1;
    }
    // The reference is good only until the next node is added, so it must not be held across a
    // call to build.
    SNode& skel(int i) { return skel_[static_cast<std::size_t>(i)]; }
    std::vector<SNode>& skeleton() { return skel_; }
    std::vector<CellInfo>& cells() { return cells_; }
    // The inverse of wx for a coordinate on a tile line: x0 + 3 * kTile gives 3. Between lines the
    // division would drop the remainder and shift the cut.
    int tile_i(int x) const { return (x - g_.x0) / kTile; }
    int tile_j(int z) const { return (z - g_.z0) / kTile; }
    const Grid& grid() const { return g_; }

private:
    static bool better(std::int64_t num, std::int64_t den, std::int64_t bal, std::int64_t bnum,
                       std::int64_t bden, std::int64_t bbal) {
        // The first candidate is accepted whatever its score, so a split is found even where no
        // line follows a change.
        if (bnum < 0) return true;
        // Compares num/den with bnum/bden by cross-multiplying, which avoids rounding. For 3 of 4
        // against 5 of 8, 24 beats 20. On a full tie the earlier candidate stays, so x lines come
        // before z lines.
        const std::int64_t a = num * bden, b = bnum * den;
        if (a != b) return a > b;
        return bal > bbal;
    }
    // Adds a node with the remaining rectangle in front and solid behind. The caller has already
    // made sure that the part cut off is all solid.
    int trim(const Plane& p, int i0, int j0, int i1, int j1, int region) {
        const int idx = reserve_skeleton(region);
        const int f = build(i0, j0, i1, j1, region);
        skel(idx).p = p;
        skel(idx).front = f;
        skel(idx).back = kSolid;
        return idx;
    }
    int new_cell(int i0, int j0, int i1, int j1, int region) {
        CellInfo c;
        c.x0 = wx(i0);
        c.x1 = wx(i1);
        c.z0 = wz(j0);
        c.z1 = wz(j1);
        // The first tile can speak for the whole rectangle, because build calls this only for
        // uniform ones.
        c.attr = g_.attrs[static_cast<std::size_t>(g_.at(i0, j0))];
        c.region = region;
        // Slices divide the longer side; a square is sliced along x.
        c.slice_axis = (c.x1 - c.x0) >= (c.z1 - c.z0) ? 1 : 2;
        cells_.push_back(c);
        return cell_ref(static_cast<int>(cells_.size()) - 1);
    }
    int wx(int i) const { return g_.x0 + i * kTile; }
    int wz(int j) const { return g_.z0 + j * kTile; }
    std::size_t ix(int i, int j) const { return static_cast<std::size_t>(j) * (g_.w + 1) + i; }
    int get(const std::vector<int>& v, int i, int j) const { return v[ix(i, j)]; }
    void set(std::vector<int>& v, int i, int j, int x) { v[ix(i, j)] = x; }
    int rect(const std::vector<int>& v, int i0, int j0, int i1, int j1) const {
        // The sum over [i0, i1) x [j0, j1): the corner at the low end is subtracted twice and so
        // added back once.
        return get(v, i1, j1) - get(v, i0, j1) - get(v, i1, j0) + get(v, i0, j0);
    }
    int inner(const std::vector<int>& v, int i0, int j0, int i1, int j1) const {
        if (i1 <= i0 || j1 <= j0) return 0;
        return rect(v, i0, j0, i1, j1);
    }

    const Grid& g_;
    const std::vector<Cut>& cuts_;
    std::vector<int> solid_, dv_, dh_;
    std::vector<SNode> skel_;
    std::vector<CellInfo> cells_;
};

// Nodes and depth of a cell's slices.
int chain_nodes(int j, int cap) {
    if (j <= 1) return 0;
    if (j <= cap) return j;
    const int a = j / 2;
    return 1 + chain_nodes(a, cap) + chain_nodes(j - a, cap);
}

// The same recursion, following the deeper half instead of adding both: with cap 4, six slices are
// 1 + 3 = 4 deep.
int chain_depth(int j, int cap) {
    if (j <= 1) return 0;
    if (j <= cap) return j;
    const int a = j / 2;
    return 1 + std::max(chain_depth(a, cap), chain_depth(j - a, cap));
}

// How many slices of at least min_slice fit along the slice axis: a length of 100 with min_slice
// 32 allows 3. A cell shorter than min_slice still counts as one.
int slice_capacity(const CellInfo& c, int min_slice) {
    const int ext = c.slice_axis == 1 ? c.x1 - c.x0 : c.z1 - c.z0;
    return std::max(1, ext / min_slice);
}

struct Fit {
    std::vector<SNode>& skel;
    std::vector<CellInfo>& cells;
    const BuildSpec& spec;

    // Depth of the cell's deepest node, with the root at 1: the skeleton nodes above it, its floor
    // and ceiling, its pads, then its slices.
    int cell_depth(const CellInfo& c) const {
        return c.skeleton_depth + 2 + c.pads + chain_depth(c.slices, spec.chain_cap);
    }
    int cell_nodes(const CellInfo& c) const {
        return 2 + c.pads + chain_nodes(c.slices, spec.chain_cap);
    }
};

// Stores in each cell the number of skeleton nodes on the way to it. The result goes stale when
// the skeleton changes.
void skeleton_depths(std::vector<SNode>& skel, std::vector<CellInfo>& cells, int ref, int depth) {
    if (ref == kSolid) return;
    if (is_cell(ref)) {
        cells[static_cast<std::size_t>(cell_of(ref))].skeleton_depth = depth;
        return;
    }
    const SNode n = skel[static_cast<std::size_t>(ref)];
    skeleton_depths(skel, cells, n.front, depth + 1);
    skeleton_depths(skel, cells, n.back, depth + 1);
}

class Emitter {
public:
    Emitter(BuiltMap& out, const std::vector<SNode>& skel, const BuildSpec& spec)
        : out_(out), skel_(skel), spec_(spec) {}

    // The reference must not be kSolid: a solid back is handled before the call, and the tree has
    // no solid front. If node 0 has a front subtree in nodes 1 to 4, its back becomes 5.
    void emit(int ref, int depth) {
        if (is_cell(ref)) {
            emit_cell(cell_of(ref), depth);
            return;
        }
        const SNode& s = skel_[static_cast<std::size_t>(ref)];
        const int me = push(s.p, depth);
        node(me).front = me + 1;
        emit(s.front, depth + 1);
        if (s.back == kSolid) {
            node(me).back = -1;
        } else {
            node(me).back = static_cast<int>(out_.nodes.size());
            emit(s.back, depth + 1);
        }
    }

private:
    drov::BspNode& node(int i) { return out_.nodes[static_cast<std::size_t>(i)]; }
    // Links start as "front unset, solid behind", and the caller patches them once it knows the
    // child.
    int push(const Plane& p, int depth) {
        drov::BspNode n;
        n.front_is_leaf = 0;
        n.front = 0;
        n.back = -1;
        n.normal[0] = p.n[0];
        n.normal[1] = p.n[1];
        n.normal[2] = p.n[2];
        n.offset = p.d;
        out_.nodes.push_back(n);
        out_.deepest = std::max(out_.deepest, depth);
        return static_cast<int>(out_.nodes.size()) - 1;
    }
    // Padding plane at y = -(65536 + depth), far below the play space, so that everything falls in
    // front. Using the depth gives each pad on a path a different offset: at depth 7 it is 65543.
    static Plane far_plane(int depth) { return plane(0, 1, 0, static_cast<float>(65536 + depth)); }

    // Adds the leaf for the stretch a0 to a1 of the cell's slice axis; the other axis keeps the
    // cell's full extent.
    int leaf(int cell, int a0, int a1) {
        const CellInfo& c = out_.cells[static_cast<std::size_t>(cell)];
        LeafInfo l;
        l.cell = cell;
        l.lo[0] = static_cast<float>(c.x0);
        l.hi[0] = static_cast<float>(c.x1);
        l.lo[2] = static_cast<float>(c.z0);
        l.hi[2] = static_cast<float>(c.z1);
        if (c.slice_axis == 1) {
            l.lo[0] = static_cast<float>(a0);
            l.hi[0] = static_cast<float>(a1);
        } else {
            l.lo[2] = static_cast<float>(a0);
            l.hi[2] = static_cast<float>(a1);
        }
        // The floor is flat or slopes along a single axis, so the lower of two opposite corners is
        // the lowest floor in the leaf.
        const double f0 = floor_height(c.attr, l.lo[0], l.lo[2]);
        const double f1 = floor_height(c.attr, l.hi[0], l.hi[2]);
        l.lo[1] = static_cast<float>(std::min(f0, f1));
        l.hi[1] = static_cast<float>(c.attr.ceil);
        const Plane fp = floor_plane(c.attr);
        for (int k = 0; k < 3; ++k) l.floor[k] = fp.n[k];
        l.floor[3] = fp.d;
        out_.leaves.push_back(l);
        return static_cast<int>(out_.leaves.size()) - 1;
    }

    // On a ramp the height is floor + 0.75 * ramp_dir * (a - ramp_a0), with a the coordinate along
    // the ramp. The normal (0.6, 0.8) has length one. With floor 0, direction 1 and ramp_a0 100, a
    // = 140 gives y = 30, and -84 + 24 + 60 is zero.
    Plane floor_plane(const Attr& a) const {
        if (a.ramp_axis == 0) return plane(0, 1, 0, static_cast<float>(-a.floor));
        const double d = a.ramp_dir;
        const float na = static_cast<float>(-0.6 * d);
        const float off = static_cast<float>(0.6 * d * a.ramp_a0 - 0.8 * a.floor);
        if (a.ramp_axis == 1) return plane(na, 0.8f, 0, off);
        return plane(0, 0.8f, na, off);
    }

    // Emits floor, pads, ceiling and then the slices, each node in front of the one before. What
    // lies behind floor, pads or ceiling keeps the solid link that push set. Leaves of a cell are
    // consecutive from first_leaf.
    void emit_cell(int ci, int depth) {
        CellInfo& c = out_.cells[static_cast<std::size_t>(ci)];
        c.first_leaf = static_cast<int>(out_.leaves.size());
        int me = push(floor_plane(c.attr), depth);
        node(me).front = me + 1;
        ++depth;
        for (int k = 0; k < c.pads; ++k) {
            me = push(far_plane(depth), depth);
            node(me).front = me + 1;
            ++depth;
        }
        me = push(plane(0, -1, 0, static_cast<float>(c.attr.ceil)), depth);
        const int a0 = c.slice_axis == 1 ? c.x0 : c.z0;
        const int a1 = c.slice_axis == 1 ? c.x1 : c.z1;
        // With one slice the ceiling node takes the leaf itself, which is why chain_nodes and
        // chain_depth return 0 for it.
        if (c.slices == 1) {
            node(me).front_is_leaf = 1;
            node(me).front = leaf(ci, a0, a1);
            return;
        }
        node(me).front = me + 1;
        chain(ci, a0, a1, c.slices, depth + 1);
    }

    void chain(int ci, int a0, int a1, int j, int depth) {
        const CellInfo& c = out_.cells[static_cast<std::size_t>(ci)];
        const int axis = c.slice_axis;
        auto cut = [&](int s) {
            return axis == 1 ? plane(-1, 0, 0, static_cast<float>(s))
                             : plane(0, 0, -1, static_cast<float>(s));
        };
        // Long runs are halved to limit depth. The cut lies in proportion to the slice counts: six
        // slices over 0 to 600 split at 300 with three on each side. The product is taken in 64
        // bits so it cannot overflow.
        if (j > spec_.chain_cap) {
            const int a = j / 2;
            const int s = a0 + static_cast<int>(static_cast<std::int64_t>(a1 - a0) * a / j);
            const int me = push(cut(s), depth);
            node(me).front = me + 1;
            chain(ci, a0, s, a, depth + 1);
            node(me).back = static_cast<int>(out_.nodes.size());
            chain(ci, s, a1, j - a, depth + 1);
            return;
        }
        // Short runs form a list in which each node has its leaf in front and the next node
        // behind.
        int prev = a0;
        for (int i = 0; i < j; ++i) {
            const bool last = i + 1 == j;
            // Each cut is computed from a0, so rounding does not add up, and the last end is a1
            // itself: 0 to 100 in three slices gives 33, 66 and 100.
            const int s =
                last ? a1 : a0 + static_cast<int>(static_cast<std::int64_t>(a1 - a0) * (i + 1) / j);
            // The last slice has nothing left to cut off, so its node uses a plane that keeps
            // everything in front and ends the list with solid behind.
            const int me = push(last ? far_plane(depth) : cut(s), depth);
            node(me).front_is_leaf = 1;
            node(me).front = leaf(ci, prev, s);
            node(me).back = last ? -1 : me + 1;
            prev = s;
            ++depth;
        }
    }

    BuiltMap& out_;
    const std::vector<SNode>& skel_;
    const BuildSpec& spec_;
};

}  // namespace

namespace {

// Tells each cell which skeleton node holds it and on which side, 0 for front and 1 for back, so
// that a subdivision can replace the cell there without searching the tree.
void link_parents(std::vector<SNode>& skel, std::vector<CellInfo>& cells, int ref, int parent,
                  int side) {
    if (ref == kSolid) return;
    if (is_cell(ref)) {
        CellInfo& c = cells[static_cast<std::size_t>(cell_of(ref))];
        c.parent = parent;
        c.side = side;
        return;
    }
    const SNode n = skel[static_cast<std::size_t>(ref)];
    link_parents(skel, cells, n.front, ref, 0);
    link_parents(skel, cells, n.back, ref, 1);
}

}  // namespace

// The steps depend on their order: skeleton, fixed slices, budgets, subdivisions, depths, free
// slices, padding, then emission. Each later step spends what the earlier ones left, and padding
// takes the rest, so that the totals meet the spec. Anything that cannot fit ends in fail.
BuiltMap build_bsp(const MapPlan& plan, const BuildSpec& spec) {
    const std::string where = "map " + std::to_string(plan.map_id());
    Builder b(plan);
    const Grid& g = plan.grid();
    int root;
    if (spec.map11_top) {
        // x <= 480 | x >= -960 | pad | z >= -32: regions 0 (middle, z >= -32),
        // 1 (middle, z < -32), 2 (west, x < -960), 3 (east, x > 480).
        const int n0 = b.reserve_skeleton(-1);
        // The four top nodes are reserved before any region is built and filled in afterwards.
        // Their region of -1 keeps them out of the region budgets, though they do count in the
        // final total.
        const int n1 = b.reserve_skeleton(-1);
        const int n2 = b.reserve_skeleton(-1);
        const int n3 = b.reserve_skeleton(-1);
        const int i480 = b.tile_i(480), im960 = b.tile_i(-960), jm32 = b.tile_j(-32);
        const int rc = b.build(im960, jm32, i480, g.h, 0);
        const int rd = b.build(im960, 0, i480, jm32, 1);
        const int rb = b.build(0, 0, im960, g.h, 2);
        const int ra = b.build(i480, 0, g.w, g.h, 3);
        if (rc == kSolid || rd == kSolid || rb == kSolid || ra == kSolid)
            fail(where + ": a region of the fixed top holds no open space");
        b.skel(n0) = SNode{plane(-1, 0, 0, 480), n1, ra, -1};
        b.skel(n1) = SNode{plane(1, 0, 0, 960), n2, rb, -1};
        // The pad keeps all points above y = -70000 in front.
        b.skel(n2) = SNode{plane(0, 1, 0, 70000), n3, kSolid, -1};
        b.skel(n3) = SNode{plane(0, 0, 1, 32), rc, rd, -1};
        root = n0;
    } else {
        root = b.build(0, 0, g.w, g.h, 0);
    }
    if (root == kSolid || is_cell(root)) fail(where + ": degenerate tree");
    auto& skel = b.skeleton();
    auto& cells = b.cells();
    // Halves made by subdivision inherit this index, which leads back to the undivided cell in
    // out.origins.
    for (std::size_t k = 0; k < cells.size(); ++k) cells[k].origin = static_cast<int>(k);
    link_parents(skel, cells, root, -1, 0);
    std::int64_t fixed_leaves = 0;
    for (CellInfo& c : cells) {
        // A zone with a positive leaf_size dictates its cells' slice counts: a length of 1000 with
        // size 300 gives 3. Such cells are left out of subdivision and of add_leaves, but can
        // still take pads.
        const int size = plan.zones()[static_cast<std::size_t>(c.attr.zone)].leaf_size;
        if (size <= 0) continue;
        c.fixed = true;
        const int ext = c.slice_axis == 1 ? c.x1 - c.x0 : c.z1 - c.z0;
        c.slices = std::max(1, ext / size);
        fixed_leaves += c.slices;
    }

    BuiltMap out;
    // Copied before the subdivisions below change the cells.
    out.origins = cells;
    out.natural_cells = static_cast<int>(cells.size());
    out.natural_nodes = static_cast<int>(skel.size()) + 2 * static_cast<int>(cells.size());
    const int regions = spec.map11_top ? 4 : 1;
    auto region_budget = [&](int r) {
        // What remains after the region's skeleton nodes and, for each of its cells, a floor, a
        // ceiling and the nodes of its current slices.
        std::int64_t n = spec.map11_top ? spec.region_nodes[r] : spec.nodes;
        for (const SNode& s : skel)
            if (s.region == r) --n;
        for (const CellInfo& c : cells)
            if (c.region == r) n -= 2 + chain_nodes(c.slices, spec.chain_cap);
        return n;
    };
    std::vector<std::int64_t> budget(static_cast<std::size_t>(regions));
    std::int64_t total_budget = 0;
    for (int r = 0; r < regions; ++r) {
        budget[static_cast<std::size_t>(r)] = region_budget(r);
        if (budget[static_cast<std::size_t>(r)] < 0)
            fail(where + ": the natural tree needs " +
                 std::to_string(-budget[static_cast<std::size_t>(r)]) + " nodes more than region " +
                 std::to_string(r) + " has (" + std::to_string(cells.size()) + " cells, " +
                 std::to_string(skel.size()) + " splits)");
        total_budget += budget[static_cast<std::size_t>(r)];
    }
    std::int64_t free_cells = 0;
    for (const CellInfo& c : cells) free_cells += c.fixed ? 0 : 1;
    // Each free cell already accounts for one leaf and the fixed ones for their slices. With 100
    // leaves asked, 30 free cells and 20 fixed leaves, 50 are left to hand out.
    const std::int64_t extra_leaves =
        static_cast<std::int64_t>(spec.leaves) - free_cells - fixed_leaves;
    if (extra_leaves < 0)
        fail(where + ": " + std::to_string(cells.size()) + " cells, more than the " +
             std::to_string(spec.leaves) + " leaves");

    // Each region's share of the extra leaves, in proportion to its node budget.
    std::vector<std::int64_t> share(static_cast<std::size_t>(regions), 0);
    {
        std::int64_t given = 0;
        for (int r = 0; r < regions; ++r) {
            share[static_cast<std::size_t>(r)] =
                total_budget > 0 ? extra_leaves * budget[static_cast<std::size_t>(r)] / total_budget
                                 : 0;
            given += share[static_cast<std::size_t>(r)];
        }
        // The divisions round down, so the last region takes the remainder. With 15 leaves and
        // budgets of 30, 30, 30 and 10, the shares are 4, 4, 4 and 1, and the last becomes 3. A
        // total budget of zero sends everything there.
        share[static_cast<std::size_t>(regions - 1)] += extra_leaves - given;
    }

    // Subdivisions (three nodes per leaf: a split and the second half's floor and
    // ceiling) where a region has more nodes than slices alone would use, so that
    // padding stays small; the largest cells are halved first.
    for (int r = 0; r < regions; ++r) {
        std::int64_t& bgt = budget[static_cast<std::size_t>(r)];
        const std::int64_t l = share[static_cast<std::size_t>(r)];
        // Fixed cells count here too. For a budget of 100, a share of 30 and 9 cells, the limit is
        // (100 - 30 - 9 - 16) / 3 = 15 subdivisions, with 16 nodes held in reserve.
        int ncells = 0;
        for (const CellInfo& c : cells) ncells += c.region == r;
        // A subdivision costs three nodes and may later cost one more when its new
        // cell is sliced: 3u + (l - u) + (ncells + u) must stay within the budget.
        std::int64_t u = std::clamp((bgt - l - ncells - 16) / 3, std::int64_t{0}, l);
        using Item = std::pair<std::int64_t, int>;
        std::priority_queue<Item> pq;  // largest area first; ties to the lower index
        auto push = [&](int k) {
            const CellInfo& c = cells[static_cast<std::size_t>(k)];
            const std::int64_t area = static_cast<std::int64_t>(c.x1 - c.x0) * (c.z1 - c.z0);
            // Subtracting the index breaks ties without upsetting the order by area, as long as
            // indexes stay below 65536. Two cells of area 400 with indexes 3 and 7 score 26214397
            // and 26214393, so cell 3 goes first.
            pq.push({area * 65536 - k, k});
        };
        for (std::size_t k = 0; k < cells.size(); ++k)
            if (cells[k].region == r && !cells[k].fixed) push(static_cast<int>(k));
        while (u > 0 && !pq.empty()) {
            const int k = pq.top().second;
            pq.pop();
            CellInfo c = cells[static_cast<std::size_t>(k)];
            const bool along_x = (c.x1 - c.x0) >= (c.z1 - c.z0);
            const int lo = along_x ? c.x0 : c.z0, hi = along_x ? c.x1 : c.z1;
            // A cell this short is dropped from the queue for good, so that each half keeps at
            // least two minimum slices. With min_slice 64, a length of 256 may be halved and 255
            // may not.
            if (hi - lo < 4 * spec.min_slice) continue;
            const int mid = lo + (hi - lo) / 2;
            const int s = static_cast<int>(skel.size());
            const Plane p = along_x ? plane(-1, 0, 0, static_cast<float>(mid))
                                    : plane(0, 0, -1, static_cast<float>(mid));
            const int nk = static_cast<int>(cells.size());
            // The new split takes the cell's place in the tree. Cell k keeps the low half, which
            // the plane has in front, and the new cell gets the high half.
            skel.push_back(SNode{p, cell_ref(k), cell_ref(nk), r});
            if (c.parent < 0) {
                root = s;
            } else if (c.side == 0) {
                skel[static_cast<std::size_t>(c.parent)].front = s;
            } else {
                skel[static_cast<std::size_t>(c.parent)].back = s;
            }
            CellInfo a = c, bb = c;
            (along_x ? a.x1 : a.z1) = mid;
            (along_x ? bb.x0 : bb.z0) = mid;
            a.parent = bb.parent = s;
            a.side = 0;
            bb.side = 1;
            // Halving can make the other side the longer one, so the slice axis is chosen anew for
            // both halves.
            a.slice_axis = (a.x1 - a.x0) >= (a.z1 - a.z0) ? 1 : 2;
            bb.slice_axis = (bb.x1 - bb.x0) >= (bb.z1 - bb.z0) ? 1 : 2;
            cells[static_cast<std::size_t>(k)] = a;
            cells.push_back(bb);
            bgt -= 3;
            --u;
            // The new cell brings a leaf of its own, so one fewer is left to place by slicing.
            --share[static_cast<std::size_t>(r)];
            ++out.subdivisions;
            // Both halves go back into the queue and may be halved again.
            push(k);
            push(nk);
        }
    }
    for (CellInfo& c : cells) c.skeleton_depth = 0;
    // Has to come after the subdivisions, which push cells deeper, and before the depth checks in
    // add_leaves and the padding.
    skeleton_depths(skel, cells, root, 0);
    Fit fit{skel, cells, spec};

    // Slices: one leaf at a time to the cell with the fewest slices for its length.
    auto add_leaves = [&](std::int64_t count, int only_region) {
        using Item = std::pair<double, int>;
        // Lowest ratio of slices to capacity first, then lowest index: a cell with 2 of 8 slices
        // (0.25) comes before one with 1 of 3 (0.33).
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> pq;
        for (std::size_t k = 0; k < cells.size(); ++k)
            if ((only_region < 0 || cells[k].region == only_region) && !cells[k].fixed)
                pq.push({static_cast<double>(cells[k].slices) /
                             slice_capacity(cells[k], spec.min_slice),
                         static_cast<int>(k)});
        while (count > 0 && !pq.empty()) {
            const int k = pq.top().second;
            pq.pop();
            CellInfo& c = cells[static_cast<std::size_t>(k)];
            const int cap = slice_capacity(c, spec.min_slice);
            // The price of one more slice varies. With chain_cap 4, going from one to two costs 2
            // nodes, from two to three costs 1, and from four to five costs 2 because a split is
            // added.
            const int cost =
                chain_nodes(c.slices + 1, spec.chain_cap) - chain_nodes(c.slices, spec.chain_cap);
            // Tries the extra slice on a copy. If it breaks the capacity, depth or budget limit,
            // the cell is not queued again in this call and the loop goes on with the others.
            CellInfo trial = c;
            ++trial.slices;
            if (trial.slices > cap || fit.cell_depth(trial) > spec.max_depth ||
                budget[static_cast<std::size_t>(c.region)] < cost)
                continue;
            c.slices = trial.slices;
            budget[static_cast<std::size_t>(c.region)] -= cost;
            --count;
            pq.push({static_cast<double>(c.slices) / cap, k});
        }
        // The leaves that found no place, for the caller to try elsewhere.
        return count;
    };
    std::int64_t left = 0;
    for (int r = 0; r < regions; ++r) left += add_leaves(share[static_cast<std::size_t>(r)], r);
    // What one region could not hold may go to any region that still has budget and room.
    left = add_leaves(left, -1);
    if (left > 0) fail(where + ": no room left for " + std::to_string(left) + " more leaves");

    // Padding: to the shallowest cells of each region.
    for (int r = 0; r < regions; ++r) {
        using DItem = std::pair<int, int>;
        std::priority_queue<DItem, std::vector<DItem>, std::greater<DItem>> dq;
        for (std::size_t k = 0; k < cells.size(); ++k)
            if (cells[k].region == r) dq.push({fit.cell_depth(cells[k]), static_cast<int>(k)});
        // The whole remaining budget becomes padding, one node each, which brings the region to
        // its exact node count.
        std::int64_t pads = budget[static_cast<std::size_t>(r)];
        out.padding += static_cast<int>(pads);
        while (pads > 0) {
            if (dq.empty()) fail(where + ": no room for padding");
            const auto [d, k] = dq.top();
            dq.pop();
            // The queue gives the shallowest cell, so if this one is at the limit, all the others
            // are too.
            if (d + 1 > spec.max_depth) {
                int nc = 0;
                for (const CellInfo& cc : cells) nc += cc.region == r;
                fail(where + ": padding would pass the depth limit in region " + std::to_string(r) +
                     " (" + std::to_string(pads) + " left, " + std::to_string(nc) + " cells)");
            }
            ++cells[static_cast<std::size_t>(k)].pads;
            --pads;
            dq.push({d + 1, k});
        }
    }
    if (spec.exact_depth > 0) {
        // Deepens the first of the deepest cells to the asked depth by moving pads to it. Asking
        // for 20 with a deepest of 18 moves two.
        int deepest = 0, at = -1;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const int d = fit.cell_depth(cells[k]);
            if (d > deepest) {
                deepest = d;
                at = static_cast<int>(k);
            }
        }
        int need = spec.exact_depth - deepest;
        if (need < 0) fail(where + ": deeper than asked");
        for (std::size_t k = 0; k < cells.size() && need > 0; ++k) {
            // Pads come only from the same region, so each region's node count is unchanged. The
            // donors get shallower, and the chosen cell stays the deepest.
            if (static_cast<int>(k) == at ||
                cells[k].region != cells[static_cast<std::size_t>(at)].region)
                continue;
            while (cells[k].pads > 0 && need > 0) {
                --cells[k].pads;
                ++cells[static_cast<std::size_t>(at)].pads;
                --need;
            }
        }
        if (need > 0) fail(where + ": not enough padding to reach the asked depth");
    }
    // Taken once slices and pads are final: Emitter reads these cells and records first_leaf in
    // them.
    out.cells = cells;
    Emitter e(out, skel, spec);
    // The root is at depth 1, the same counting that cell_depth uses.
    e.emit(root, 1);
    // Checks the node and leaf arithmetic above against what was really emitted.
    if (static_cast<int>(out.nodes.size()) != spec.nodes ||
        static_cast<int>(out.leaves.size()) != spec.leaves)
        fail(where + ": built " + std::to_string(out.nodes.size()) + " nodes and " +
             std::to_string(out.leaves.size()) + " leaves");
    return out;
}

}  // namespace gen
