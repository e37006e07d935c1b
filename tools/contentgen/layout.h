#pragma once
// The 2.5-D layout of one map: rooms and corridors painted onto a grid of 32-unit
// tiles. Every open tile column holds one open interval between a floor (flat, or a
// ramp of 3 in 4) and a flat ceiling; everything else is solid.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

constexpr int kTile = 32;
constexpr int kRampRisePerTile = 24;  // a ramp climbs 3 units per 4

[[noreturn]] void fail(const std::string& message);

struct Attr {
    int floor = 0;  // flat floor height, or the ramp's height at ramp_a0
    int ceil = 0;
    int ramp_axis = 0;  // 0 flat, 1 ramp along x, 2 ramp along z
    int ramp_dir = 0;   // +1: the floor rises toward +axis
    int ramp_a0 = 0;
    int zone = -1;

    bool operator==(const Attr&) const = default;
};

// Floor height of an attribute at a point (exact for flat floors).
double floor_height(const Attr& a, double x, double z);

enum class ZoneKind { room, corridor, copied };

struct Zone {
    int id = 0;
    std::string name;
    ZoneKind kind = ZoneKind::room;
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0;  // rooms: the rectangle
    int floor = 0, ceil = 0;
    bool host = false;         // entities may be placed here
    std::vector<int> related;  // zones it may touch
    int from = -1, to = -1;    // corridors: the rooms they join
    int leaf_size = 0;         // > 0: its cells keep leaves of this length
    bool lit = false;          // a light of its own for all its leaves
    std::uint8_t light[3] = {0, 0, 0};
};

// A line the BSP builder splits along before anything else: a rectangle that lies
// inside the extent, crosses the line and is not one cell yet (after its solid margins
// are trimmed) is split there, front (the lower side) first. Cuts apply in the order
// given.
struct Cut {
    int axis;  // 1: the line x = at, 2: the line z = at
    int at;
    int x0, z0, x1, z1;  // extent, world units
};

struct Paint {
    int x0, z0, x1, z1;  // world units, multiples of kTile
    Attr attr;
    int priority;
};

struct RoutePoint {
    int x, y, z;  // y: floor height under the point
};

struct Grid {
    int x0 = 0, z0 = 0;       // world position of tile (0, 0)
    int w = 0, h = 0;         // size in tiles
    std::vector<int> tile;    // index into attrs, 0 = solid
    std::vector<Attr> attrs;  // attrs[0] is the solid placeholder

    int at(int i, int j) const { return tile[static_cast<std::size_t>(j) * w + i]; }
    // Attribute index of the tile holding a world point, 0 outside the grid.
    int at_world(double x, double z) const;
};

struct XZ {
    int x, z;
};

class MapPlan {
public:
    MapPlan(int map_id, const int start[3], const int exit[3], bool large);

    int map_id() const { return map_id_; }
    bool large() const { return large_; }
    const int* start() const { return start_; }
    const int* exit() const { return exit_; }

    // A flat rectangular room; returns its zone id.
    int room(const std::string& name, int x0, int z0, int x1, int z1, int floor, int height,
             bool host = true);

    // A corridor of the given width from room a to room b through the given points:
    // the first lies on a's edge, the last on b's, consecutive points differ in one
    // coordinate only. The floor runs from a's floor to b's, climbing on ramps of
    // 3 in 4 laid in the straight parts, with at most one step of less than 24.
    int corridor(int a, int b, const std::vector<XZ>& points, int width = 128, int headroom = 288);

    // A raised (or lowered) flat area inside a room, painted over it.
    int platform(const std::string& name, int x0, int z0, int x1, int z1, int floor, int ceil,
                 int in_room);

    // Free-form paint of a ramp block (used for the dais of map 72).
    int ramp_block(const std::string& name, int x0, int z0, int x1, int z1, int axis, int dir,
                   int a0, int floor_at_a0, int ceil, int related_room);

    // Copies the open tiles of another map within a rectangle (the arrival area: the
    // previous map's exit room); the floor is taken at the previous map's exit.
    int copy_area(const MapPlan& from, int x0, int z0, int x1, int z1);

    void relate(int a, int b);

    // The zone's cells are neither subdivided nor sliced by the count fitting: each
    // keeps leaves of `size` units along its longer side (one leaf when it is shorter).
    void fix_leaves(int zone, int size);
    // Every leaf of the zone gets exactly this light.
    void light(int zone, int r, int g, int b);
    void bsp_cut(const Cut& cut);
    const std::vector<Cut>& cuts() const { return cuts_; }

    // Route of the stage: where the player enters, then through corridors to the exit.
    void route_through(const std::vector<int>& corridors);  // appends corridor points
    void route_point(int x, int z);                         // floor from the grid later
    // The way from the start point, where a restart puts the player, through the
    // corridors to the stage's route, which it then follows to the exit.
    void restart_through(const std::vector<int>& corridors);

    // Rasterises the paints and checks the layout; fails with a message on a fault.
    void finish();

    const Grid& grid() const { return grid_; }
    const std::vector<Zone>& zones() const { return zones_; }
    const std::vector<RoutePoint>& route() const { return route_; }
    // Empty when the stage's route itself begins at the start point.
    const std::vector<RoutePoint>& restart_route() const { return restart_route_; }

    // A walk from the stage's entry to each host room: through the corridors, then to
    // a point inside the room (its middle when the straight line there stays on the
    // room's floor). Empty for a room that cannot be reached.
    std::vector<RoutePoint> path_to(int room) const;
    Zone& zone(int id) { return zones_[static_cast<std::size_t>(id)]; }

    // Extra points that must lie in open space (fixed effects and the like).
    void require_open(int x, int y, int z) { required_open_.push_back({x, y, z}); }
    const std::vector<RoutePoint>& required_open() const { return required_open_; }

private:
    std::vector<XZ> corridor_walk(int corridor, bool forward) const;
    int new_zone(const std::string& name, ZoneKind kind);
    // The zone's rectangle from two corners in any order.
    static void set_rect(Zone& z, int x0, int z0, int x1, int z1);
    void paint(int x0, int z0, int x1, int z1, const Attr& attr, int priority);

    int map_id_;
    int start_[3];
    int exit_[3];
    bool large_;
    std::vector<Zone> zones_;
    std::vector<Paint> paints_;
    std::vector<RoutePoint> route_;
    std::vector<std::size_t> pending_route_;  // route points whose y comes from the grid
    std::vector<RoutePoint> restart_route_;   // its own points; the route is added at the end
    std::vector<std::vector<XZ>> corridor_points_;
    std::vector<int> corridor_of_zone_;  // zone id -> index into corridor_points_, -1
    std::vector<RoutePoint> required_open_;
    std::vector<Cut> cuts_;
    Grid grid_;
    bool finished_ = false;
};

}  // namespace gen
