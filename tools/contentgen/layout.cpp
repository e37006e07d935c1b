/*
 * Collects the zones, rectangles, corridors and route points of one map, then turns them into a
 * tile grid that later steps can query. Rooms, corridors, ramp blocks and platforms each register
 * a zone and queue prioritised paint rectangles; little is compared between zones until finish()
 * resolves the queue into the grid. Heights of route points also wait for finish(), because only
 * the grid knows the floor under a point. Queries that read the grid, such as path_to() and
 * copying an area from another map, therefore need a finished plan. Bad input is reported by
 * throwing, so a plan that threw should not be used further.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "player.h"

namespace gen {

// Does not return, and callers rely on that: the statements after a failed check assume that the
// check held.
void fail(const std::string& message) { throw std::runtime_error(message); }

namespace {

// Text longer than 255 characters is cut off by snprintf. The format may use fewer than five
// integers, since surplus arguments are ignored, but it must not ask for more or for another type.
std::string fmt(const char* f, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c, d, e);
    return buf;
}

// Also works for negative coordinates, as the remainder of an exact multiple is zero whatever the
// sign.
bool on_tile(int v) { return v % kTile == 0; }

int sgn(int v) { return (v > 0) - (v < 0); }

}  // namespace

// A ramp's floor is the height at ramp_a0, changed by 0.75 per unit travelled along its axis. With
// floor 0, ramp_dir 1 and ramp_a0 64, the point at 96 has height 0.75 * 32 = 24. The formula is
// not clamped to the ramp's ends, so a caller must ask only about points the attribute really
// covers.
double floor_height(const Attr& a, double x, double z) {
    if (a.ramp_axis == 0) return a.floor;
    const double along = a.ramp_axis == 1 ? x : z;
    return a.floor + 0.75 * a.ramp_dir * (along - a.ramp_a0);
}

// Returns the attribute index of the tile under a world point, with 0 for solid and also for
// anything outside the grid.
int Grid::at_world(double x, double z) const {
    const double fi = (x - x0) / kTile;
    const double fj = (z - z0) / kTile;
    // Negative values must be refused before the casts: conversion to int rounds towards zero, so
    // -0.5 would otherwise land in tile 0.
    if (fi < 0 || fj < 0) return 0;
    const int i = static_cast<int>(fi);
    const int j = static_cast<int>(fj);
    if (i >= w || j >= h) return 0;
    return at(i, j);
}

MapPlan::MapPlan(int map_id, const int start[3], const int exit[3], bool large)
    : map_id_(map_id), large_(large) {
    for (int k = 0; k < 3; ++k) {
        start_[k] = start[k];
        exit_[k] = exit[k];
    }
}

// Accepts the two corners in any order and keeps x0 <= x1 and z0 <= z1, which the overlap tests in
// path_to() depend on.
void MapPlan::set_rect(Zone& z, int x0, int z0, int x1, int z1) {
    z.x0 = std::min(x0, x1);
    z.x1 = std::max(x0, x1);
    z.z0 = std::min(z0, z1);
    z.z1 = std::max(z0, z1);
}

// A zone's id is its index in zones_, and the rest of the code subscripts with it directly, so
// zones must not be removed or reordered.
int MapPlan::new_zone(const std::string& name, ZoneKind kind) {
    Zone z;
    z.id = static_cast<int>(zones_.size());
    z.name = name;
    z.kind = kind;
    zones_.push_back(z);
    return z.id;
}

// Stored on both sides so that a lookup from either zone finds the other. Related zones may touch,
// and the higher priority may paint over the lower; finish() rejects both between unrelated zones.
void MapPlan::relate(int a, int b) {
    zones_[static_cast<std::size_t>(a)].related.push_back(b);
    zones_[static_cast<std::size_t>(b)].related.push_back(a);
}

void MapPlan::fix_leaves(int zone, int size) {
    if (size <= 0) fail("fix_leaves: the size must be positive");
    zones_[static_cast<std::size_t>(zone)].leaf_size = size;
}

void MapPlan::bsp_cut(const Cut& cut) {
    if ((cut.axis != 1 && cut.axis != 2) || !on_tile(cut.at) || !on_tile(cut.x0) ||
        !on_tile(cut.z0) || !on_tile(cut.x1) || !on_tile(cut.z1))
        fail("map " + std::to_string(map_id_) + ": a cut off the tile grid");
    cuts_.push_back(cut);
}

// The casts keep the low eight bits, so a component outside 0 to 255 wraps: 256 becomes 0.
void MapPlan::light(int zone, int r, int g, int b) {
    Zone& z = zones_[static_cast<std::size_t>(zone)];
    z.lit = true;
    z.light[0] = static_cast<std::uint8_t>(r);
    z.light[1] = static_cast<std::uint8_t>(g);
    z.light[2] = static_cast<std::uint8_t>(b);
}

// Queues a rectangle whose x1 and z1 edges are exclusive. Nothing is compared with other
// rectangles here; that happens in finish(), where a higher priority wins a shared tile.
void MapPlan::paint(int x0, int z0, int x1, int z1, const Attr& attr, int priority) {
    if (x0 > x1) std::swap(x0, x1);
    if (z0 > z1) std::swap(z0, z1);
    if (!on_tile(x0) || !on_tile(x1) || !on_tile(z0) || !on_tile(z1))
        fail("map " + std::to_string(map_id_) + ": paint off the tile grid " +
             fmt("(%d %d %d %d)", x0, z0, x1, z1));
    // Empty rectangles are accepted silently because corridor() produces them, for example for the
    // flat stretch after the ramp in a piece that has no ramp.
    if (x0 == x1 || z0 == z1) return;
    // The floor changes linearly along one axis, so two opposite corners include both its lowest
    // and its highest point, and checking them covers the whole rectangle.
    if (attr.ceil - floor_height(attr, x0, z0) < 110 ||
        attr.ceil - floor_height(attr, x1, z1) < 110)
        fail("map " + std::to_string(map_id_) + ": less than 110 headroom in zone " +
             zones_[static_cast<std::size_t>(attr.zone)].name);
    paints_.push_back({x0, z0, x1, z1, attr, priority});
}

int MapPlan::room(const std::string& name, int x0, int z0, int x1, int z1, int floor, int height,
                  bool host) {
    const int id = new_zone(name, ZoneKind::room);
    Zone& z = zone(id);
    set_rect(z, x0, z0, x1, z1);
    z.floor = floor;
    z.ceil = floor + height;
    z.host = host;
    Attr a;
    a.floor = floor;
    a.ceil = floor + height;
    a.zone = id;
    // Priority 10 lies above a corridor's 5, so a corridor reaching into the room gives way to it,
    // and below the 12 of platforms and ramp blocks, which replace the room's tiles when related
    // to it.
    paint(z.x0, z.z0, z.x1, z.z1, a, 10);
    return id;
}

// Paints one sloped rectangle as a zone of its own. floor_at_a0 is the height at coordinate a0 of
// the chosen axis, which need not be an edge of the rectangle. A negative related_room leaves the
// zone unrelated, and finish() then rejects it if it touches or overlaps another zone.
int MapPlan::ramp_block(const std::string& name, int x0, int z0, int x1, int z1, int axis, int dir,
                        int a0, int floor_at_a0, int ceil, int related_room) {
    const int id = new_zone(name, ZoneKind::corridor);
    Zone& z = zone(id);
    set_rect(z, x0, z0, x1, z1);
    z.floor = floor_at_a0;
    z.ceil = ceil;
    Attr a;
    a.floor = floor_at_a0;
    a.ceil = ceil;
    a.ramp_axis = axis;
    a.ramp_dir = dir;
    a.ramp_a0 = a0;
    a.zone = id;
    paint(z.x0, z.z0, z.x1, z.z1, a, 12);
    if (related_room >= 0) relate(id, related_room);
    return id;
}

// Builds a corridor along a centre line from zone a to zone b. The line is cut into straight
// pieces with a square at each corner, the climb is spread over the pieces as ramp tiles, and then
// everything is painted in travel order while h tracks the current floor. The points must be
// tile-aligned, and consecutive ones must differ in exactly one coordinate.
int MapPlan::corridor(int a, int b, const std::vector<XZ>& pts, int width, int headroom) {
    // Copies rather than references, because new_zone() below appends to zones_ and could move its
    // elements.
    const Zone za = zones_[static_cast<std::size_t>(a)];
    const Zone zb = zones_[static_cast<std::size_t>(b)];
    const std::string where =
        "map " + std::to_string(map_id_) + " corridor " + za.name + "->" + zb.name;
    if (pts.size() < 2) fail(where + ": needs two points");
    if (width % (2 * kTile) != 0) fail(where + ": width must be a multiple of 64");
    const int half = width / 2;
    for (const XZ& p : pts)
        if (!on_tile(p.x) || !on_tile(p.z)) fail(where + ": point off the tile grid");
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        // dx == dz catches both a diagonal segment, where both are true, and a repeated point,
        // where both are false.
        const bool dx = pts[k].x != pts[k + 1].x, dz = pts[k].z != pts[k + 1].z;
        if (dx == dz) fail(where + fmt(": segment %d is not axis-aligned", static_cast<int>(k)));
    }
    const int id = new_zone(za.name + "->" + zb.name, ZoneKind::corridor);
    relate(id, a);
    relate(id, b);
    zone(id).from = a;
    zone(id).to = b;

    const int fa = za.floor, fb = zb.floor;
    const int delta = fb - fa;
    const int s = sgn(delta);
    // The climb is split into whole ramp tiles of 24 and a remainder. From floor 0 to 100 that
    // gives 4 ramp tiles and a step of 4; going down uses the same counts with s = -1.
    const int ramp_tiles = std::abs(delta) / kRampRisePerTile;
    const int step = std::abs(delta) % kRampRisePerTile;

    // Straight pieces between corners: [from, to) along the segment's axis.
    struct Piece {
        int axis;  // 1 x, 2 z
        int dir;   // travel direction along the axis
        int from;  // coordinate where the piece begins (in travel order)
        int to;    // where it ends
        int line;  // centre line coordinate on the other axis
    };
    std::vector<Piece> pieces;
    const std::size_t n = pts.size() - 1;
    for (std::size_t k = 0; k < n; ++k) {
        const XZ p = pts[k], q = pts[k + 1];
        Piece pc;
        pc.axis = p.x != q.x ? 1 : 2;
        const int pa = pc.axis == 1 ? p.x : p.z, qa = pc.axis == 1 ? q.x : q.z;
        pc.dir = sgn(qa - pa);
        pc.line = pc.axis == 1 ? p.z : p.x;
        // Pieces stop half a width short of each inner corner, leaving the corner to its own
        // square. With width 64 and points (0,0), (256,0), (256,256), the first piece runs from x
        // 0 to 224, the second from z 32 to 256, and the square covers x 224 to 288. Overlapping
        // pieces would meet at equal priority, which finish() rejects when their attributes
        // differ.
        pc.from = pa + (k == 0 ? 0 : pc.dir * half);
        pc.to = qa - (k + 1 == n ? 0 : pc.dir * half);
        if ((pc.to - pc.from) * pc.dir < 0)
            fail(where + ": segment shorter than the corridor width");
        pieces.push_back(pc);
    }
    // Ramp tiles go into the pieces in order, one tile of flat floor kept at each end.
    std::vector<int> ramp_in(pieces.size(), 0);
    // Earlier pieces are filled first. With 10 ramp tiles and pieces of 8 and 9 tiles, the first
    // takes 6 and the second the remaining 4.
    int left = ramp_tiles;
    for (std::size_t k = 0; k < pieces.size() && left > 0; ++k) {
        const int len = std::abs(pieces[k].to - pieces[k].from) / kTile;
        const int room_for = std::max(0, len - 2);
        ramp_in[k] = std::min(room_for, left);
        left -= ramp_in[k];
    }
    if (left > 0)
        fail(where +
             fmt(": %d more tiles of straight corridor needed for a climb of %d", left, delta));

    // The remainder is applied before any ramp, so the corridor's first tile already differs from
    // room a by that amount and the ramps then end exactly on room b's floor.
    int h = fa + s * step;  // the odd step sits at the first door
    Attr flat;
    flat.zone = id;
    // a0 and a1 may come in descending order when the piece runs towards smaller coordinates,
    // since paint() swaps them.
    auto paint_flat = [&](int axis, int a0, int a1, int line, int height) {
        Attr at = flat;
        at.floor = height;
        at.ceil = height + headroom;
        if (axis == 1)
            paint(a0, line - half, a1, line + half, at, 5);
        else
            paint(line - half, a0, line + half, a1, at, 5);
    };
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& pc = pieces[k];
        const int len = std::abs(pc.to - pc.from) / kTile;
        const int r = ramp_in[k];
        // Centres the ramp in its piece. As r is at most len - 2, at least one flat tile remains
        // on each side: 7 tiles with 4 of ramp give 1 before and 2 after. Without a ramp, the
        // whole piece is painted by the first flat call.
        const int flat_before = r > 0 ? (len - r) / 2 : len;
        const int a_ramp0 = pc.from + pc.dir * flat_before * kTile;
        const int a_ramp1 = a_ramp0 + pc.dir * r * kTile;
        paint_flat(pc.axis, pc.from, a_ramp0, pc.line, h);
        if (r > 0 && large_) {
            // Stairs of 24 on 32-unit treads: the large maps have flat floors only.
            for (int t = 0; t < r; ++t) {
                // The first tread is already one rise above h and the last one is level with the
                // flat stretch that follows. From h = 4, four climbing treads lie at 28, 52, 76
                // and 100.
                const int a0 = a_ramp0 + pc.dir * t * kTile;
                paint_flat(pc.axis, a0, a0 + pc.dir * kTile, pc.line,
                           h + s * (t + 1) * kRampRisePerTile);
            }
            h += s * r * kRampRisePerTile;
        } else if (r > 0) {
            Attr ra = flat;
            ra.ramp_axis = pc.axis;
            // The slope's sign is relative to the world axis, not to travel. Climbing while moving
            // towards smaller x gives -1, so the floor rises as x falls away from ramp_a0.
            ra.ramp_dir = pc.dir * s;
            ra.ramp_a0 = a_ramp0;
            ra.floor = h;
            const int h1 = h + s * r * kRampRisePerTile;
            // The ceiling is flat over the whole ramp, so it is measured from the higher end to
            // keep the headroom there.
            ra.ceil = std::max(h, h1) + headroom;
            if (pc.axis == 1)
                paint(a_ramp0, pc.line - half, a_ramp1, pc.line + half, ra, 5);
            else
                paint(pc.line - half, a_ramp0, pc.line + half, a_ramp1, ra, 5);
            h = h1;
        }
        paint_flat(pc.axis, a_ramp1, pc.to, pc.line, h);
        if (k + 1 < pieces.size()) {
            // The corner square takes the height reached at the end of this piece, which is also
            // where the next piece begins.
            const XZ c = pts[k + 1];
            Attr at = flat;
            at.floor = h;
            at.ceil = h + headroom;
            paint(c.x - half, c.z - half, c.x + half, c.z + half, at, 5);
        }
    }
    // Holds as long as the step and all ramp tiles were used, since together they add up to the
    // climb. It guards against changes that alter the split in one place only.
    if (h != fb) fail(where + ": floor bookkeeping");
    Zone& z = zone(id);
    z.floor = std::min(fa, fb);
    z.ceil = std::max(fa, fb) + headroom;
    // The table is indexed by zone id, and the gaps filled with -1 mark zones that are not
    // corridors built here. route_through() and restart_through() test for that value before
    // calling corridor_walk().
    if (corridor_of_zone_.size() <= static_cast<std::size_t>(id))
        corridor_of_zone_.resize(id + 1, -1);
    corridor_of_zone_[static_cast<std::size_t>(id)] = static_cast<int>(corridor_points_.size());
    corridor_points_.push_back(pts);
    return id;
}

// Repaints part of a finished map's grid here, at the same world coordinates, as one zone. The
// corners must be given in ascending order: they are stored as they are, and the distance check
// below fails otherwise.
int MapPlan::copy_area(const MapPlan& from, int x0, int z0, int x1, int z1) {
    const Grid& g = from.grid();
    if (g.w == 0) fail("copy_area: the source map is not finished");
    const int id = new_zone("arrival from " + std::to_string(from.map_id()), ZoneKind::copied);
    Zone& z = zone(id);
    z.x0 = x0;
    z.z0 = z0;
    z.x1 = x1;
    z.z1 = z1;
    const int cx = from.exit()[0], cz = from.exit()[2];
    if (!(x0 + 290 <= cx && cx + 290 <= x1 && z0 + 290 <= cz && cz + 290 <= z1))
        fail("copy_area: the rectangle must reach 290 units around the previous exit");
    const int src = g.at_world(cx, cz);
    if (src == 0) fail("copy_area: the centre is solid");
    const Attr& sa = g.attrs[static_cast<std::size_t>(src)];
    z.floor = static_cast<int>(floor_height(sa, cx, cz));
    z.ceil = sa.ceil;
    z.host = true;
    for (int j = 0; j < g.h; ++j) {
        for (int i = 0; i < g.w; ++i) {
            const int t = g.at(i, j);
            if (t == 0) continue;
            const int x = g.x0 + i * kTile, zz = g.z0 + j * kTile;
            // Takes over only tiles lying wholly inside the rectangle; one that straddles the
            // border is left out.
            if (x < z.x0 || x + kTile > z.x1 || zz < z.z0 || zz + kTile > z.z1) continue;
            // The ramp fields can be copied unchanged because ramp_a0 is a world coordinate. Only
            // the zone id has to be replaced, as the old one indexes the source map's zones.
            Attr a = g.attrs[static_cast<std::size_t>(t)];
            a.zone = id;
            // Goes straight into the queue without paint()'s checks. Priority 20 is the highest
            // used here, so related zones give way to the copied tiles and unrelated ones that
            // overlap them make finish() fail.
            paints_.push_back({x, zz, x + kTile, zz + kTile, a, 20});
        }
    }
    return id;
}

std::vector<XZ> MapPlan::corridor_walk(int corridor, bool forward) const {
    // The corridor's points, with a point 48 units inside each room at either end so
    // that a walk turns only once the player's box is clear of the door's sides.
    std::vector<XZ> pts = corridor_points_[static_cast<std::size_t>(
        corridor_of_zone_[static_cast<std::size_t>(corridor)])];
    // Extends the segment beyond its end along its own axis. For points (0,0) and (256,0), the
    // added ends are (-48,0) and (304,0).
    auto step = [](XZ from, XZ to, int by) {
        const int dx = (to.x > from.x) - (to.x < from.x), dz = (to.z > from.z) - (to.z < from.z);
        return XZ{to.x + dx * by, to.z + dz * by};
    };
    const XZ in_a = step(pts[1], pts[0], 48);
    const XZ in_b = step(pts[pts.size() - 2], pts.back(), 48);
    pts.insert(pts.begin(), in_a);
    pts.push_back(in_b);
    if (!forward) std::reverse(pts.begin(), pts.end());
    return pts;
}

// Each corridor is walked from its from zone to its to zone, so the list must be in travel order
// with every corridor built in that direction.
void MapPlan::route_through(const std::vector<int>& corridors) {
    for (int c : corridors) {
        if (static_cast<std::size_t>(c) >= corridor_of_zone_.size() ||
            corridor_of_zone_[static_cast<std::size_t>(c)] < 0)
            fail("route_through: zone " + std::to_string(c) + " is not a corridor");
        for (const XZ& p : corridor_walk(c, true)) route_point(p.x, p.z);
    }
}

void MapPlan::restart_through(const std::vector<int>& corridors) {
    // The restart route begins at the start point. Its heights stay 0 until finish() fills them
    // in.
    restart_route_.push_back({start_[0], 0, start_[2]});
    for (int c : corridors) {
        if (static_cast<std::size_t>(c) >= corridor_of_zone_.size() ||
            corridor_of_zone_[static_cast<std::size_t>(c)] < 0)
            fail("restart_through: zone " + std::to_string(c) + " is not a corridor");
        for (const XZ& p : corridor_walk(c, true)) restart_route_.push_back({p.x, 0, p.z});
    }
}

void MapPlan::route_point(int x, int z) {
    // The index is remembered because the floor height is unknown until finish() has built the
    // grid.
    pending_route_.push_back(route_.size());
    route_.push_back({x, 0, z});
}

int MapPlan::platform(const std::string& name, int x0, int z0, int x1, int z1, int floor, int ceil,
                      int in_room) {
    const int id = new_zone(name, ZoneKind::room);
    Zone& z = zone(id);
    set_rect(z, x0, z0, x1, z1);
    z.floor = floor;
    z.ceil = ceil;
    z.host = false;
    Attr a;
    a.floor = floor;
    a.ceil = ceil;
    a.zone = id;
    paint(z.x0, z.z0, z.x1, z.z1, a, 12);
    relate(id, in_room);
    return id;
}

namespace {

// Two paints share a grid attribute only if all of these fields match. The zone is among them, so
// adjoining zones with equal heights keep separate indices and a tile can be traced back to its
// zone.
struct AttrKey {
    bool operator()(const Attr& a, const Attr& b) const {
        const int ka[6] = {a.floor, a.ceil, a.ramp_axis, a.ramp_dir, a.ramp_a0, a.zone};
        const int kb[6] = {b.floor, b.ceil, b.ramp_axis, b.ramp_dir, b.ramp_a0, b.zone};
        return std::lexicographical_compare(ka, ka + 6, kb, kb + 6);
    }
};

}  // namespace

// Resolves the queued paints into the grid, checks contact between zones, then fills in the route
// heights and tests the points that must be open. The later steps read the completed grid, so
// their order matters. A second call does nothing, so anything painted after the first call has no
// effect on the grid.
void MapPlan::finish() {
    if (finished_) return;
    finished_ = true;
    const std::string where = "map " + std::to_string(map_id_);
    if (paints_.empty()) fail(where + ": nothing painted");
    int mx0 = paints_[0].x0, mz0 = paints_[0].z0, mx1 = paints_[0].x1, mz1 = paints_[0].z1;
    for (const Paint& p : paints_) {
        mx0 = std::min(mx0, p.x0);
        mz0 = std::min(mz0, p.z0);
        mx1 = std::max(mx1, p.x1);
        mz1 = std::max(mz1, p.z1);
    }
    // Two solid tiles surround the painted area, so the grid's outermost tiles are always solid.
    const int margin = 2 * kTile;
    grid_.x0 = mx0 - margin;
    grid_.z0 = mz0 - margin;
    grid_.w = (mx1 - mx0 + 2 * margin) / kTile;
    grid_.h = (mz1 - mz0 + 2 * margin) / kTile;
    grid_.tile.assign(static_cast<std::size_t>(grid_.w) * grid_.h, 0);
    // Index 0 is reserved for solid, which is why tiles start at 0 and real attributes are
    // numbered from 1.
    grid_.attrs.assign(1, Attr{});
    std::vector<int> prio(grid_.tile.size(), -1);
    std::map<Attr, int, AttrKey> index;

    std::vector<std::size_t> order(paints_.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Highest priority first means that a tile's first painter is its final owner and later paints
    // only have to be checked against it. The stable sort keeps call order within a priority, so
    // attribute numbers come out the same on every run.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return paints_[a].priority > paints_[b].priority;
    });
    auto related = [&](int a, int b) {
        if (a == b) return true;
        const auto& r = zones_[static_cast<std::size_t>(a)].related;
        return std::find(r.begin(), r.end(), b) != r.end();
    };
    for (std::size_t k : order) {
        const Paint& p = paints_[k];
        auto it = index.find(p.attr);
        int ai;
        if (it == index.end()) {
            ai = static_cast<int>(grid_.attrs.size());
            grid_.attrs.push_back(p.attr);
            index.emplace(p.attr, ai);
        } else {
            ai = it->second;
        }
        for (int z = p.z0; z < p.z1; z += kTile) {
            for (int x = p.x0; x < p.x1; x += kTile) {
                const std::size_t t = static_cast<std::size_t>((z - grid_.z0) / kTile) * grid_.w +
                                      static_cast<std::size_t>((x - grid_.x0) / kTile);
                if (grid_.tile[t] == 0) {
                    grid_.tile[t] = ai;
                    prio[t] = p.priority;
                    continue;
                }
                // The same attribute painted twice is harmless, even at equal priority.
                if (grid_.tile[t] == ai) continue;
                const Attr& old = grid_.attrs[static_cast<std::size_t>(grid_.tile[t])];
                // A lower priority gives way only to a related zone. A corridor at 5 reaching
                // under its own room at 10 is skipped here; two different attributes at equal
                // priority, or unrelated zones, fall through to the failure.
                if (prio[t] > p.priority && related(old.zone, p.attr.zone)) continue;
                fail(where + ": " + zones_[static_cast<std::size_t>(p.attr.zone)].name +
                     " overlaps " + zones_[static_cast<std::size_t>(old.zone)].name +
                     fmt(" at (%d, %d)", x, z));
            }
        }
    }
    // Open tiles of unrelated zones must not touch.
    for (int j = 0; j < grid_.h; ++j) {
        for (int i = 0; i < grid_.w; ++i) {
            const int t = grid_.at(i, j);
            if (t == 0) continue;
            const int za = grid_.attrs[static_cast<std::size_t>(t)].zone;
            // Looking only at the next tile in x and in z is enough, since every pair of edge
            // neighbours is then seen once from its lower tile.
            const int nb[2] = {i + 1 < grid_.w ? grid_.at(i + 1, j) : 0,
                               j + 1 < grid_.h ? grid_.at(i, j + 1) : 0};
            for (int u : nb) {
                if (u == 0) continue;
                const int zb = grid_.attrs[static_cast<std::size_t>(u)].zone;
                if (!related(za, zb))
                    fail(where + ": " + zones_[static_cast<std::size_t>(za)].name + " touches " +
                         zones_[static_cast<std::size_t>(zb)].name +
                         fmt(" at (%d, %d)", grid_.x0 + i * kTile, grid_.z0 + j * kTile));
            }
        }
    }
    for (std::size_t k : pending_route_) {
        RoutePoint& r = route_[k];
        const int t = grid_.at_world(r.x, r.z);
        if (t == 0) fail(where + fmt(": route point (%d, %d) is solid", r.x, r.z));
        // Rounds down, which matters on ramps, where the height can be fractional.
        r.y = static_cast<int>(
            std::floor(floor_height(grid_.attrs[static_cast<std::size_t>(t)], r.x, r.z)));
    }
    if (!restart_route_.empty()) {
        for (RoutePoint& r : restart_route_) {
            const int t = grid_.at_world(r.x, r.z);
            if (t == 0) fail(where + fmt(": restart point (%d, %d) is solid", r.x, r.z));
            r.y = static_cast<int>(
                std::floor(floor_height(grid_.attrs[static_cast<std::size_t>(t)], r.x, r.z)));
        }
        // Must come after the loop that fills route_, so that the appended copies already carry
        // their heights.
        restart_route_.insert(restart_route_.end(), route_.begin(), route_.end());
    }
    // Start, exit and required points.
    auto open_at = [&](int x, int y, int z, int below, const char* what) {
        const int t = grid_.at_world(x, z);
        if (t == 0) fail(where + ": " + what + " is over solid");
        const Attr& a = grid_.attrs[static_cast<std::size_t>(t)];
        const double f = floor_height(a, x, z);
        if (!(f <= y && y < a.ceil))
            fail(where + ": " + what +
                 fmt(" is not open (y %d, floor %d, ceil %d)", y, static_cast<int>(f), a.ceil));
        if (below >= 0 && (a.ramp_axis != 0 || a.floor != y - below))
            fail(where + ": " + what +
                 fmt(" wants a flat floor %d below it (floor %d)", below, static_cast<int>(f)));
        return a;
    };
    // The player standing at the start or the exit fits under the ceiling there.
    constexpr int kHeadroom = static_cast<int>(drov::kPlayerHeight);
    // The start must be exactly 1 unit above a flat floor, while the exit may hang anywhere in the
    // open space, subject to the reach test below.
    open_at(start_[0], start_[1], start_[2], 1, "start");
    open_at(start_[0], start_[1] + kHeadroom, start_[2], -1, "start + the player's height");
    const Attr ea = open_at(exit_[0], exit_[1], exit_[2], -1, "exit");
    open_at(exit_[0], exit_[1] + kHeadroom, exit_[2], -1, "exit + the player's height");
    const double eye = floor_height(ea, exit_[0], exit_[2]) + 92;
    if (std::abs(eye - exit_[1]) > 200) fail(where + ": the exit hangs out of reach of its floor");
    for (const RoutePoint& r : required_open_) open_at(r.x, r.y, r.z, -1, "a required point");
}

// Returns a walk from the entry zone to a room over the fewest connections, or an empty list if
// the room cannot be reached. It reads heights and zones from the grid, so it is meant to be
// called after finish().
std::vector<RoutePoint> MapPlan::path_to(int room) const {
    // Entry zone: the arrival area on later stages, else the room holding the start.
    int entry = -1;
    for (const Zone& z : zones_)
        if (z.kind == ZoneKind::copied) entry = z.id;
    if (entry < 0) {
        for (const Zone& z : zones_)
            if (z.kind == ZoneKind::room && z.x0 <= start_[0] && start_[0] < z.x1 &&
                z.z0 <= start_[2] && start_[2] < z.z1)
                entry = z.id;
    }
    if (entry < 0) fail("path_to: no entry zone");
    // Breadth-first over rooms joined by corridors.
    // Rooms are joined by corridors, or directly where two related rooms share an
    // edge (the door is the middle of the shared stretch).
    std::vector<int> via(zones_.size(), -2);  // corridor used to reach a room, -1 direct
    std::vector<int> prev(zones_.size(), -1);
    std::vector<XZ> doors(zones_.size(), XZ{0, 0});
    std::vector<int> queue{entry};
    via[static_cast<std::size_t>(entry)] = -1;
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const int at = queue[q];
        const Zone& za = zones_[static_cast<std::size_t>(at)];
        for (const Zone& c : zones_) {
            int other = -1, by = -1;
            XZ d{0, 0};
            // A corridor zone with a negative from joins nothing: it fails this test, and the
            // other branch excludes corridors.
            if (c.kind == ZoneKind::corridor && c.from >= 0) {
                if (c.from == at) other = c.to;
                if (c.to == at) other = c.from;
                by = c.id;
            } else if (c.kind != ZoneKind::corridor && c.id != at &&
                       std::find(za.related.begin(), za.related.end(), c.id) != za.related.end()) {
                const int ox0 = std::max(za.x0, c.x0), ox1 = std::min(za.x1, c.x1);
                const int oz0 = std::max(za.z0, c.z0), oz1 = std::min(za.z1, c.z1);
                // The overlap must have zero width on one axis and at least 64 units on the other.
                // Rooms spanning x 0 to 256 and x 256 to 512, with z 0 to 256 and 64 to 192, get a
                // door at (256, 128). A platform lying inside its room overlaps it on both axes,
                // so it is not joined this way.
                if ((ox0 == ox1 && oz1 - oz0 >= 64) || (oz0 == oz1 && ox1 - ox0 >= 64)) {
                    other = c.id;
                    d = XZ{ox0 + (ox1 - ox0) / 2, oz0 + (oz1 - oz0) / 2};
                }
            }
            if (other < 0 || via[static_cast<std::size_t>(other)] != -2) continue;
            via[static_cast<std::size_t>(other)] = by;
            prev[static_cast<std::size_t>(other)] = at;
            doors[static_cast<std::size_t>(other)] = d;
            queue.push_back(other);
        }
    }
    if (via[static_cast<std::size_t>(room)] == -2) return {};
    std::vector<int> chain;
    // Follows prev back from the target, then reverses the result. For the entry room itself the
    // chain is empty and the path holds only the starting point and perhaps the room's middle.
    for (int r = room; r != entry; r = prev[static_cast<std::size_t>(r)]) chain.push_back(r);
    std::reverse(chain.begin(), chain.end());
    std::vector<RoutePoint> out;
    auto add = [&](int x, int z) {
        // A point over solid is still added, with height 0.
        const int t = grid_.at_world(x, z);
        const double f = t ? floor_height(grid_.attrs[static_cast<std::size_t>(t)], x, z) : 0;
        out.push_back({x, static_cast<int>(std::floor(f)), z});
    };
    const Zone& ez = zones_[static_cast<std::size_t>(entry)];
    if (ez.kind == ZoneKind::copied) {
        // The previous map's exit, where the player arrives.
        add(ez.x0 + (ez.x1 - ez.x0) / 2, ez.z0 + (ez.z1 - ez.z0) / 2);
    } else {
        add(start_[0], start_[2]);
    }
    int at = entry;
    for (int r : chain) {
        if (via[static_cast<std::size_t>(r)] < 0) {
            add(doors[static_cast<std::size_t>(r)].x, doors[static_cast<std::size_t>(r)].z);
            at = r;
            continue;
        }
        const Zone& c = zones_[static_cast<std::size_t>(via[static_cast<std::size_t>(r)])];
        // The walk is reversed when the corridor was built towards the zone being left.
        for (const XZ& p : corridor_walk(c.id, c.from == at)) add(p.x, p.z);
        at = r;
    }
    // Into the room: its middle if the way there stays on the room's own floor.
    const Zone& z = zones_[static_cast<std::size_t>(room)];
    const RoutePoint door = out.back();
    const int mx = z.x0 + (z.x1 - z.x0) / 2, mz = z.z0 + (z.z1 - z.z0) / 2;
    bool flat = true;
    // Samples 64 points on the straight line from the last path point to the room's middle. One
    // sample that is solid or belongs to another zone, such as a platform in the way, is enough to
    // end the path where it is.
    for (int k = 1; k <= 64 && flat; ++k) {
        const int x = door.x + (mx - door.x) * k / 64, zz = door.z + (mz - door.z) * k / 64;
        const int t = grid_.at_world(x, zz);
        flat = t != 0 && grid_.attrs[static_cast<std::size_t>(t)].zone == room;
    }
    if (flat) add(mx, mz);
    return out;
}

}  // namespace gen
