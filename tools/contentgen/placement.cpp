/*
 * Finds a spot for each unpinned row by a repeatable search and writes its waypoints, or stops
 * through fail when a row fits nowhere. place_populations builds one MapState per map, marks the
 * paths of the pinned rows as taken, and then hands the other rows to Placer::place. That method
 * steps through candidate spots and accepts the first that passes fits_floor and clear_of. Each
 * accepted box joins the map's taken list, so earlier rows limit later ones. The rows must have
 * their wp_count before they come here.
 */
#include "placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "entities.h"
#include "random.h"

namespace gen {

namespace {

struct Box {
    double x0, z0, x1, z1;
    // The comparisons are strict, so boxes exactly gap apart do not overlap. With a gap of 24, a
    // box ending at x = 100 conflicts with one starting at 123 but not with one starting at 124.
    bool overlaps(const Box& o, double gap) const {
        return x0 < o.x1 + gap && o.x0 < x1 + gap && z0 < o.z1 + gap && o.z0 < z1 + gap;
    }
};

struct MapState {
    const MapDesign* map = nullptr;
    std::vector<Box> taken;
    std::vector<std::vector<RoutePoint>> walks;  // the route and the ways to every room
    std::vector<RoutePoint> arrival_walk;        // on a later stage: the last map's route
};

bool fixture(int type) {
    return static_cast<drov::EntityKind>(type_box(type).kind) == drov::EntityKind::fixture;
}
// Everything but a pick-up stops the player while it stands.
bool blocks(int type) {
    return static_cast<drov::EntityKind>(type_box(type).kind) != drov::EntityKind::pickup;
}

// How far what blocks keeps from the way by which the player arrives.
constexpr double kArrivalClearance = 96.0;

// Horizontal move of the doors and moving walls, rise of the lifts.
void motion_of(int type, int& dx, int& dy, int& dz) {
    dx = dy = dz = 0;
    switch (type) {
        case 2: dx = 208; break;
        case 5: dz = 296; break;
        case 6: dz = 208; break;
        case 7: dx = 340; break;
        case 4:
        case 21: dy = 160; break;
        case 19: dy = 180; break;
        default: break;
    }
}

// Tiles under the box all open with this flat floor and room for the height above.
bool fits_floor(const Grid& g, const Box& b, int floor, int top) {
    // std::floor has to come before the cast: a plain cast rounds toward zero and would put a
    // point just left of the grid into column 0, where the range test below could not reject it.
    const int i0 = static_cast<int>(std::floor((b.x0 - 8 - g.x0) / kTile));
    const int i1 = static_cast<int>(std::floor((b.x1 + 8 - g.x0) / kTile));
    const int j0 = static_cast<int>(std::floor((b.z0 - 8 - g.z0) / kTile));
    const int j1 = static_cast<int>(std::floor((b.z1 + 8 - g.z0) / kTile));
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            if (i < 0 || j < 0 || i >= g.w || j >= g.h) return false;
            const int t = g.at(i, j);
            if (t == 0) return false;
            const Attr& a = g.attrs[static_cast<std::size_t>(t)];
            if (a.ramp_axis != 0 || a.floor != floor || a.ceil < top) return false;
        }
    }
    return true;
}

// Only correctly rounded arithmetic (no libm functions) decides anything here, so
// the output is the same on every machine.
double length(double dx, double dz) { return std::sqrt(dx * dx + dz * dz); }

double seg_box_distance(double ax, double az, double bx, double bz, const Box& b) {
    // Distance from a segment to a rectangle, sampled finely enough for keep-outs.
    double best = 1e30;
    const double len = length(bx - ax, bz - az);
    // The step stays below 32 units: a length of 40 gives 2 steps of 20. Sampling can only
    // overestimate the true distance, by less than 16. The minimum of 1 avoids dividing by zero
    // when both ends coincide.
    const int n = std::max(1, static_cast<int>(len / 16));
    for (int k = 0; k <= n; ++k) {
        const double x = ax + (bx - ax) * k / n, z = az + (bz - az) * k / n;
        const double dx = std::max({b.x0 - x, 0.0, x - b.x1});
        const double dz = std::max({b.z0 - z, 0.0, z - b.z1});
        best = std::min(best, length(dx, dz));
    }
    return best;
}

// clang-format off
const double kPatternT[9][8] = {
    {0}, {0}, {0, 1}, {0, 0.5, 1}, {0, 0.5, 1, 0.5}, {0, 0.5, 1, 0.75, 0.25},
    {0, 1.0 / 3, 2.0 / 3, 1, 2.0 / 3, 1.0 / 3}, {0, 0.25, 0.5, 0.75, 1, 0.6, 0.3},
    {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25},
};
// clang-format on

struct Placer {
    std::vector<MapState> states;

    MapState& state(int id) {
        for (MapState& s : states)
            if (s.map->entry.id == id) return s;
        fail("placement: no state for map " + std::to_string(id));
    }

    // Tries to place the row in one of the hosts of map `id` (and of `also` for
    // two-stage rows, whose host is the arrival area of the later map).
    bool place(Row& r, int id, int also, std::uint32_t seed) {
        // The row and the taken lists change only once a spot is accepted, so a false return
        // leaves them as they were.
        MapState& ms = state(id);
        MapState* ms2 = also ? &state(also) : nullptr;
        const MapPlan& plan = *(also ? ms2->map->plan : ms.map->plan);
        const drov::BuiltInType& tb = type_box(r.type);
        const double hx = tb.half_width, hz = tb.own_depth ? tb.half_depth : tb.half_width;
        int mdx, mdy, mdz;
        motion_of(r.type, mdx, mdy, mdz);
        const int k = r.wp_count;
        // Patrol lengths to try, longest first, so a shorter one is used only when no host has
        // room for a longer one. Rows with a motion get 0, because their travel comes from
        // motion_of and not from the pattern.
        const std::vector<int> lengths = k == 1 || mdx || mdy || mdz ? std::vector<int>{0}
                                         : k == 2 ? std::vector<int>{384, 256, 160}
                                                  : std::vector<int>{512, 384, 256, 160};
        std::vector<int> hosts;
        for (const Zone& z : plan.zones()) {
            if (also ? z.kind != ZoneKind::copied
                     : !(z.host && (z.kind == ZoneKind::room || z.kind == ZoneKind::copied)))
                continue;
            hosts.push_back(z.id);
        }
        if (hosts.empty()) return false;
        const std::size_t h0 = seed % hosts.size();
        for (int len : lengths) {
            for (std::size_t hi = 0; hi < hosts.size(); ++hi) {
                const Zone& z =
                    plan.zones()[static_cast<std::size_t>(hosts[(h0 + hi) % hosts.size()])];
                const int floor = z.floor;
                // The entity stands 1 above the floor, and a lift needs its full rise as well.
                // Floor 0, height 56 and a rise of 160 need a ceiling at 0 + 1 + 56 + 160 + 8 =
                // 225.
                const int top = floor + 1 + static_cast<int>(std::ceil(tb.height)) + mdy + 8;
                for (int axis = 0; axis < 2; ++axis) {
                    const int ax =
                        ((seed >> 3) + static_cast<std::uint32_t>(axis)) % 2;  // 0: along x
                    const double ext_x = ax == 0 ? len : 0, ext_z = ax == 1 ? len : 0;
                    // x is the low end of the sweep, so the upper limit also gives up the patrol
                    // length and the motion. In a zone from 0 to 1000 with hx 32 and a length of
                    // 384 along x, x may run from 56 to 560, which gives nx = 11.
                    const double x_lo = z.x0 + hx + 24, x_hi = z.x1 - hx - 24 - ext_x - mdx;
                    const double z_lo = z.z0 + hz + 24, z_hi = z.z1 - hz - 24 - ext_z - mdz;
                    if (x_hi < x_lo || z_hi < z_lo) continue;
                    const int nx = static_cast<int>((x_hi - x_lo) / 48) + 1,
                              nz = static_cast<int>((z_hi - z_lo) / 48) + 1;
                    const int total = nx * nz;
                    const int off =
                        static_cast<int>((seed >> 5) % static_cast<std::uint32_t>(total));
                    for (int c = 0; c < total; ++c) {
                        // 7919 is prime, so unless total is a multiple of it the stride visits
                        // each spot once, in scattered order.
                        const int idx = (off + c * 7919) % total;
                        const double x = x_lo + (idx % nx) * 48.0, zz = z_lo + (idx / nx) * 48.0;
                        const int px = static_cast<int>(std::lround(x)),
                                  pz = static_cast<int>(std::lround(zz));
                        Box b{px - hx, pz - hz, px + ext_x + mdx + hx, pz + ext_z + mdz + hz};
                        if (!fits_floor(ms.map->plan->grid(), b, floor, top)) continue;
                        // A two-stage row keeps the same coordinates on both maps, so the one box
                        // must fit both grids and avoid what is taken on either.
                        if (ms2 && !fits_floor(ms2->map->plan->grid(), b, floor, top)) continue;
                        if (!clear_of(ms, b, r.type) || (ms2 && !clear_of(*ms2, b, r.type)))
                            continue;
                        // Waypoints.
                        r.wp = {};
                        // From 4 waypoints on, the pattern also puts points on the way back: k = 4
                        // with ext_x = 384 gives x offsets 0, 192, 384, 192.
                        for (int w = 0; w < k; ++w) {
                            const double t = k <= 8 ? kPatternT[k][w] : 0.0;
                            r.wp[static_cast<std::size_t>(w)] = {
                                px + static_cast<int>(std::lround(t * ext_x)), floor + 1,
                                pz + static_cast<int>(std::lround(t * ext_z))};
                        }
                        // With a motion both extents are 0, so the pattern left every waypoint on
                        // one spot; the second now becomes the far end of the travel.
                        if (mdx || mdy || mdz) r.wp[1] = {px + mdx, floor + 1 + mdy, pz + mdz};
                        ms.taken.push_back(b);
                        if (ms2) ms2->taken.push_back(b);
                        return true;
                    }
                }
            }
        }
        return false;
    }

    bool clear_of(const MapState& ms, const Box& b, int type) const {
        for (const Box& o : ms.taken)
            if (b.overlaps(o, 24)) return false;
        const MapPlan& plan = *ms.map->plan;
        const int* st = plan.start();
        // Measured from the start to the nearest edge of the box, and 0 inside it, so the whole
        // sweep and not just its first waypoint stays 256 away.
        const double dx = std::max({b.x0 - st[0], 0.0, st[0] - b.x1});
        const double dz = std::max({b.z0 - st[2], 0.0, st[2] - b.z1});
        if (length(dx, dz) < 256) return false;
        // A later stage begins where the player reached the last map's exit, on the
        // last map's way there: nothing that blocks may stand on that way.
        if (blocks(type)) {
            for (std::size_t k = 0; k + 1 < ms.arrival_walk.size(); ++k) {
                const RoutePoint& p = ms.arrival_walk[k];
                const RoutePoint& q = ms.arrival_walk[k + 1];
                if (seg_box_distance(p.x, p.z, q.x, q.z, b) < kArrivalClearance) return false;
            }
        }
        // Fixtures block the player whatever their health: keep them off every way
        // through the map.
        if (fixture(type)) {
            for (const auto& route : ms.walks)
                for (std::size_t k = 0; k + 1 < route.size(); ++k)
                    if (seg_box_distance(route[k].x, route[k].z, route[k + 1].x, route[k + 1].z,
                                         b) < 96)
                        return false;
        }
        return true;
    }

    // A pinned row's path as boxes along each of its segments.
    void take_pinned(const Row& r, int id) {
        MapState& ms = state(id);
        const drov::BuiltInType& tb = type_box(r.type);
        const double hx = tb.half_width, hz = tb.own_depth ? tb.half_depth : tb.half_width;
        const int n = r.wp_count;
        // The path is closed: the last waypoint joins back to the first. A segment of 100 gets 3
        // steps, so boxes at about 0, 33, 67 and 100 along it.
        for (int w = 0; w < n; ++w) {
            const auto& p = r.wp[static_cast<std::size_t>(w)];
            const auto& q = r.wp[static_cast<std::size_t>((w + 1) % n)];
            const double len = length(q[0] - p[0], q[2] - p[2]);
            const int steps = std::max(1, static_cast<int>(len / 32));
            for (int k = 0; k <= steps; ++k) {
                const double x = p[0] + (q[0] - p[0]) * static_cast<double>(k) / steps;
                const double z = p[2] + (q[2] - p[2]) * static_cast<double>(k) / steps;
                ms.taken.push_back(Box{x - hx, z - hz, x + hx, z + hz});
            }
        }
    }
};

}  // namespace

void place_populations(std::vector<LevelPopulation>& levels, const std::vector<MapDesign>& maps) {
    Placer pl;
    for (const MapDesign& m : maps) {
        MapState s{&m, {}, {m.plan->route()}, {}};
        if (!m.plan->restart_route().empty()) s.walks.push_back(m.plan->restart_route());
        for (const Zone& z : m.plan->zones())
            if (z.host) s.walks.push_back(m.plan->path_to(z.id));
        if (m.entry.stage >= 2 && !pl.states.empty()) {
            // The back of states is still the previous map, because the new state is pushed only
            // afterwards. This relies on maps listing the stages of a level in order.
            s.arrival_walk = pl.states.back().map->plan->route();
        }
        pl.states.push_back(s);
    }
    for (LevelPopulation& lp : levels) {
        // Pinned rows cannot move, so they claim their space before the search for the others
        // begins; their own path is not tested.
        for (const Row& r : lp.rows) {
            if (!r.pinned) continue;
            pl.take_pinned(r, lp.level * 10 + r.stage);
            if (r.stage2) pl.take_pinned(r, lp.level * 10 + r.stage2);
        }
    }
    for (LevelPopulation& lp : levels) {
        // Two-stage rows first, then the largest boxes.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < lp.rows.size(); ++i)
            if (!lp.rows[i].pinned) order.push_back(i);
        // There is no backtracking, so the rows that are hardest to fit go first. The stable sort
        // keeps ties in row order, which settles the seed each row gets.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const Row &ra = lp.rows[a], &rb = lp.rows[b];
            if ((ra.stage2 != 0) != (rb.stage2 != 0)) return ra.stage2 != 0;
            const drov::BuiltInType &ta = type_box(ra.type), &tb = type_box(rb.type);
            return ta.half_width * (ta.own_depth ? ta.half_depth : ta.half_width) >
                   tb.half_width * (tb.own_depth ? tb.half_depth : tb.half_width);
        });
        std::uint32_t seed = static_cast<std::uint32_t>(lp.level) * 7777u + 12345u;
        for (std::size_t i : order) {
            Row& r = lp.rows[i];
            // The generator advances once per row, so adding, removing or reordering a row changes
            // the seeds of those after it and can move them.
            seed = drov::next_random_state(seed);
            const int id = lp.level * 10 + r.stage;
            const int also = r.stage2 ? lp.level * 10 + r.stage2 : 0;
            if (!pl.place(r, id, also, seed >> 8))
                fail("placement: no room on map " + std::to_string(id) + " for a row of type " +
                     std::to_string(r.type) + " with " + std::to_string(r.wp_count) + " waypoints");
        }
    }
}

}  // namespace gen
