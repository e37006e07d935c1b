/*
 * Checks that the built-in maps can be played through: routes must join the entry to the exit, a
 * player must be able to walk them, and doors, floors and effects must not get in the way. The
 * expected routes, rooms and paths come from test::content_layouts(), the geometry from a World
 * loaded with the same map. Some tests query that geometry directly through locate_leaf,
 * floor_below or box_is_free. The walking tests put a player down with standing_at and then hand
 * the World to walk_to_end, which needs the position and leaf already set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "collision.h"
#include "content/builtin_types.h"
#include "content/content.h"
#include "level_flow.h"
#include "level_rules.h"
#include "support/content_layout.h"
#include "support/route_walker.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

// A map id is ten times the level plus the stage, so 72 becomes level 7, stage 2. Both fields must
// be set before load_map, which is given nothing but the World. No entities are placed here; a
// test that needs them calls populate_level itself.
void load(World& w, int id) {
    w.level = id / 10;
    w.stage = id % 10;
    load_map(w);
}

// The result points into `all`, so callers keep the vector in a local that outlives it. An unknown
// id gives null, which callers assert against before use.
const test::MapLayout* layout_of(const std::vector<test::MapLayout>& all, int id) {
    for (const auto& l : all)
        if (l.id == id) return &l;
    return nullptr;
}

// A World on the map's level and stage, the player standing at `at` with no exit in
// reach, so that a walk through the real controller can go anywhere.
std::unique_ptr<World> standing_at(int id, const test::LayoutPoint& at) {
    auto w = test::make_world();
    w->bonus_access = 1;
    if (!begin_level(*w, id / 10, static_cast<std::int32_t>(Difficulty::normal),
                     1 << static_cast<int>(UpgradeBit::weapon_4), false, id % 10)) {
        return nullptr;
    }
    w->invincible = 1;
    for (int k = 0; k < 3; ++k) w->map.exit_point[k] = 90000;
    w->position[0] = at.x;
    // position holds the eye, so the eye height is added to the point's height; the extra 2 units
    // start the feet slightly above the floor.
    w->position[1] = at.y + 2.0 + w->eye_height;
    w->position[2] = at.z;
    // With both positions equal, the first frame sees no movement left over from the place where
    // begin_level put the player.
    for (int k = 0; k < 3; ++k) w->prev_position[k] = w->position[k];
    // The position was changed by hand, so the leaf has to be looked up again to match it.
    w->map.player_leaf =
        locate_leaf(w->map, static_cast<float>(w->position[0]), static_cast<float>(w->position[1]),
                    static_cast<float>(w->position[2]));
    return w;
}

// Walks the points with the real controller, shooting what stands in the way, and
// returns how far from the last point the player ends.
double walk_to_end(World& w, const std::vector<test::LayoutPoint>& points, std::string& stuck) {
    test::WalkerOptions options;
    options.hunt = true;
    test::RouteWalker walker(w, points, options);
    // The walk normally ends when frame() returns false; the cap of 20000 frames keeps a walk that
    // never finishes from hanging the suite.
    int frames = 0;
    while (walker.frame() && frames < 20000) ++frames;
    stuck = walker.report().stuck;
    // Only the distance in x and z counts, so a player at the right spot on the wrong floor still
    // gives a small result. The list must not be empty, because back() is read here.
    return std::hypot(w.position[0] - points.back().x, w.position[2] - points.back().z);
}

TEST(Routes, EveryRouteBeginsWhereThePlayerEnters) {
    const auto layouts = test::content_layouts();
    // The same number of maps as the ids listed for RoomsOfMap below, so a map added to the
    // layouts has to be added there too.
    ASSERT_EQ(layouts.size(), 17u);
    auto w = test::make_world();
    // Taking the last layout visited as the preceding stage relies on the layouts being ordered by
    // level and stage. The pointer stays valid because `layouts` is not changed during the loop.
    const test::MapLayout* previous = nullptr;
    for (const auto& lay : layouts) {
        SCOPED_TRACE("map " + std::to_string(lay.id));
        load(*w, lay.id);
        ASSERT_FALSE(lay.route.empty());
        // The start on a first stage, the previous map's exit on a later one.
        const test::LayoutPoint& first = lay.route.front();
        if (lay.stage == 1) {
            EXPECT_EQ(first.x, w->map.start_point[0]);
            EXPECT_EQ(first.z, w->map.start_point[2]);
        } else {
            ASSERT_NE(previous, nullptr);
            // A second World holds the previous map, because `w` must keep the current one for the
            // exit check below.
            auto p = test::make_world();
            load(*p, previous->id);
            EXPECT_EQ(first.x, p->map.exit_point[0]);
            EXPECT_EQ(first.z, p->map.exit_point[2]);
        }
        // The route ends within the exit's reach.
        const test::LayoutPoint& last = lay.route.back();
        const double dx = last.x - w->map.exit_point[0], dz = last.z - w->map.exit_point[2];
        // Both sides are squared, which saves a root. Height plays no part in this check.
        EXPECT_LT(dx * dx + dz * dz, kExitRadiusSquared);
        previous = &lay;
    }
}

// The parameter is a map id, so each map passes or fails as a test of its own.
class RoomsOfMap : public testing::TestWithParam<int> {};

TEST_P(RoomsOfMap, EveryRoomWithEntitiesCanBeReachedFromTheEntry) {
    const auto layouts = test::content_layouts();
    const test::MapLayout* lay = layout_of(layouts, GetParam());
    ASSERT_NE(lay, nullptr);
    int hosts = 0;
    // Each room marked as host must have one path leading to it; comparing the counts catches a
    // room left without one.
    for (const auto& room : lay->rooms) hosts += room.host;
    EXPECT_EQ(static_cast<int>(lay->paths.size()), hosts);
    for (const auto& path : lay->paths) {
        SCOPED_TRACE("to " + path.room);
        ASSERT_FALSE(path.points.empty());
        // A path of a single point has no leg to walk.
        if (path.points.size() < 2) continue;
        // Each path gets a new World, so entities shot or moved on one walk cannot make the next
        // one easier.
        auto w = standing_at(lay->id, path.points.front());
        ASSERT_NE(w, nullptr);
        std::string stuck;
        EXPECT_LT(walk_to_end(*w, path.points, stuck), 32.0) << stuck;
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, RoomsOfMap,
                         testing::Values(11, 21, 22, 31, 32, 41, 42, 43, 51, 61, 62, 63, 71, 72, 91,
                                         92, 93));

TEST(Routes, TheBossArenaLeadsToTheExitOnItsDais) {
    const auto layouts = test::content_layouts();
    const test::MapLayout* lay = layout_of(layouts, 72);
    ASSERT_NE(lay, nullptr);
    const test::LayoutRoom* arena = nullptr;
    for (const auto& r : lay->rooms)
        if (r.name == "arena") arena = &r;
    ASSERT_NE(arena, nullptr);
    // The part of the route from the arena's door on.
    std::vector<test::LayoutPoint> tail;
    // Points are skipped until one lies exactly on the arena's x0 side, between z0 and z1. From
    // then on `tail` is not empty, so every later point is taken, whatever its position.
    for (const auto& p : lay->route)
        if (!tail.empty() || (p.x == arena->x0 && arena->z0 <= p.z && p.z <= arena->z1))
            tail.push_back(p);
    ASSERT_GE(tail.size(), 2u);
    auto w = standing_at(72, tail.front());
    ASSERT_NE(w, nullptr);
    std::string stuck;
    EXPECT_LT(walk_to_end(*w, tail, stuck), 32.0) << stuck;
    // walk_to_end ignores height, so this is what shows that the player climbed rather than
    // stopped below the exit.
    EXPECT_GT(w->position[1] - w->eye_height, arena->floor + 300);  // up on the dais
}

// Level 9 unsticks the player after every movement step when the exact box test
// finds the box in solid, so the box must be free all along the routes there.
TEST(Routes, ThePlayersBoxIsFreeAlongTheLevel9Routes) {
    auto w = test::make_world();
    for (const auto& lay : test::content_layouts()) {
        if (lay.level != 9) continue;
        load(*w, lay.id);
        // Writing i + 1 < size() rather than i < size() - 1 keeps an empty route from wrapping the
        // unsigned subtraction.
        for (std::size_t i = 0; i + 1 < lay.route.size(); ++i) {
            const auto& a = lay.route[i];
            const auto& b = lay.route[i + 1];
            // Splits the leg into steps of about 16 units: a leg of 100 gives 6 steps of 16.7. The
            // minimum of 1 avoids dividing by zero and still tests both ends of a very short leg.
            const int n = std::max(1, static_cast<int>(std::hypot(b.x - a.x, b.z - a.z) / 16));
            for (int k = 0; k <= n; ++k) {
                const double x = a.x + (b.x - a.x) * double(k) / n,
                             z = a.z + (b.z - a.z) * double(k) / n;
                // Feet on the highest floor under the box, as the step-up leaves them.
                double feet = -1e30;
                // The four corners are probed because the box may straddle a step; the highest
                // floor found carries it. Starting from the higher end of the leg plus 30 keeps
                // the probe above the floor on a climb.
                for (double ox : {-15.0, 15.0})
                    for (double oz : {-15.0, 15.0})
                        feet = std::max(feet,
                                        test::floor_below(w->map, x + ox, std::max(a.y, b.y) + 30.0,
                                                          z + oz, 200));
                const double eye[3] = {x, feet + 92, z};
                ASSERT_TRUE(box_is_free(*w, eye))
                    << "map " << lay.id << " at " << x << " " << feet << " " << z;
            }
        }
    }
}

// A restart puts the eye 90 above the start and drops it while the floor is more
// than a unit below the feet: with the floor 1 below the start it stays there.
TEST(Routes, ARestartStandsThePlayerOnTheStartFloor) {
    auto w = test::make_world();
    for (const auto& lay : test::content_layouts()) {
        load(*w, lay.id);
        populate_level(*w);
        // The entities are in place before the restart, as they are set up for the level and not
        // by the restart call here.
        restart_stage(*w, 1);
        const auto& s = w->map.start_point;
        EXPECT_EQ(w->position[0], s[0]) << "map " << lay.id;
        // With a floor at 100 the start is at 101 and the eye at 191. The feet are then 1 above
        // the floor, which is not more than a unit, so nothing drops.
        // StartPointsStandOneUnitAboveTheirFloors checks that premise.
        EXPECT_EQ(w->position[1], s[1] + 90) << "map " << lay.id;
        EXPECT_EQ(w->position[2], s[2]) << "map " << lay.id;
        EXPECT_GE(w->map.player_leaf, 0) << "map " << lay.id;
    }
}

TEST(Routes, StartPointsStandOneUnitAboveTheirFloors) {
    auto w = test::make_world();
    for (const auto& lay : test::content_layouts()) {
        load(*w, lay.id);
        const auto& s = w->map.start_point;
        EXPECT_EQ(test::floor_below(w->map, s[0], s[1], s[2], 10), s[1] - 1) << "map " << lay.id;
    }
}

// The player keeps the position across a stage change, so every place near the old
// exit where the player may stand must be open, with the same floor, on the new map.
TEST(Arrival, TheAreaAroundThePreviousExitHasTheSameFloorOnBothMaps) {
    // The consecutive stages of each level that has more than one map; levels 1 and 5 have a
    // single map and so no pair.
    const int pairs[][2] = {{21, 22}, {31, 32}, {41, 42}, {42, 43}, {61, 62},
                            {62, 63}, {71, 72}, {91, 92}, {92, 93}};
    auto a = test::make_world();
    auto b = test::make_world();
    for (const auto& pr : pairs) {
        SCOPED_TRACE("maps " + std::to_string(pr[0]) + " and " + std::to_string(pr[1]));
        load(*a, pr[0]);
        load(*b, pr[1]);
        const auto& e = a->map.exit_point;
        int checked = 0;
        for (int dz = -288; dz <= 288; dz += 24) {
            for (int dx = -288; dx <= 288; dx += 24) {
                // Trims the square grid to a disc of radius 290. At dx 288, dz 24 is kept (83520
                // against 84100) and dz 48 is dropped (85248).
                if (dx * dx + dz * dz > 290 * 290) continue;
                const double x = e[0] + dx, z = e[2] + dz;
                for (double y = e[1] - 200; y <= e[1] + 120; y += 40) {
                    // A negative leaf means solid on the old map, where the player cannot be, so
                    // the new map may differ there.
                    if (locate_leaf(a->map, float(x), float(y), float(z)) < 0) continue;
                    ++checked;
                    ASSERT_GE(locate_leaf(b->map, float(x), float(y), float(z)), 0)
                        << x << " " << y << " " << z;
                    EXPECT_EQ(test::floor_below(a->map, x, y, z, 400),
                              test::floor_below(b->map, x, y, z, 400))
                        << x << " " << z;
                }
            }
        }
        // Without this, a pair whose samples all fell in solid would pass with nothing compared.
        EXPECT_GT(checked, 100);
    }
}

// Doors, lifts and moving walls block the player whatever their health, so none of
// them may stand, or move, across a way through the map.
TEST(Routes, NoDoorOrLiftStandsInTheWay) {
    const auto layouts = test::content_layouts();
    auto w = test::make_world();
    for (const int level : {1, 2, 3, 4, 5, 6, 7, 9}) {
        for (const int difficulty : {0, 1, 2}) {
            w->level = level;
            w->difficulty = difficulty;
            // No map is loaded here: the entities carry their own stages and waypoints, and the
            // ways come from the layouts.
            populate_level(*w);
            for (int i = 0; i < w->entity_count; ++i) {
                const Entity& e = w->entities[i];
                const EntityType& t = w->entity_types[e.type];
                // Walking fixtures are left out. MoverAndWalkerListsMatchThePrograms ties walks()
                // to the programs, so this filter follows the content.
                if (static_cast<EntityKind>(t.kind) != EntityKind::fixture || walks(e.type))
                    continue;
                // A type without its own depth is square, using its half width along z as well.
                const double hx = t.half_width[0],
                             hz = t.own_depth ? t.half_depth[0] : t.half_width[0];
                // The bounds start inside out so that the first waypoint sets them. An entity
                // without waypoints keeps them that way and cannot hit anything.
                double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
                // The box covers the whole travel, not one resting place: waypoints at x 100 and
                // 300 with a half width of 20 give 80 to 320.
                for (int k = 0; k < e.waypoint_count; ++k) {
                    lo[0] = std::min(lo[0], e.waypoint_x[k] - hx);
                    hi[0] = std::max(hi[0], e.waypoint_x[k] + hx);
                    lo[1] = std::min(lo[1], e.waypoint_z[k] - hz);
                    hi[1] = std::max(hi[1], e.waypoint_z[k] + hz);
                }
                // An entity can belong to two stages; 0 marks an unused entry.
                for (int stage : {int(e.stage), int(e.stage2)}) {
                    if (stage == 0) continue;
                    const test::MapLayout* lay = layout_of(layouts, level * 10 + stage);
                    ASSERT_NE(lay, nullptr);
                    std::vector<const std::vector<test::LayoutPoint>*> ways{&lay->route,
                                                                            &lay->restart};
                    for (const auto& path : lay->paths) ways.push_back(&path.points);
                    for (const auto* way : ways) {
                        for (std::size_t k = 0; k + 1 < way->size(); ++k) {
                            const auto& a = (*way)[k];
                            const auto& b = (*way)[k + 1];
                            // Each leg gets 65 samples whatever its length, so a leg of 640 units
                            // is tested every 10.
                            for (int s = 0; s <= 64; ++s) {
                                const double x = a.x + (b.x - a.x) * s / 64.0,
                                             z = a.z + (b.z - a.z) * s / 64.0;
                                // The box is widened by 16 on each side for the player's own
                                // width. Height is ignored, so a fixture above or below the way
                                // counts as a hit too.
                                const bool hit = x > lo[0] - 16 && x < hi[0] + 16 &&
                                                 z > lo[1] - 16 && z < hi[1] + 16;
                                ASSERT_FALSE(hit)
                                    << "level " << level << " type " << int(e.type) << " on map "
                                    << lay->id << " at " << x << " " << z;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(Routes, FixedEffectsStandInOpenSpace) {
    struct Point {
        // Positions are written out by hand, each with its map id first, so moving an effect or
        // reshaping a map means checking this table.
        int map, x, y, z;
    };
    const Point points[] = {
        {11, -3808, 240, 736},    {22, -4000, -576, 2430}, {22, -2841, -576, 2430},
        {22, 1200, -421, 3006},   {32, 3840, -1776, 64},   {43, -1820, -3491, 243},
        {51, -3576, -960, -1952}, {63, 624, -915, 2074},   {63, -1650, -963, -1888},
        {72, 600, -2130, 2640},   {93, 1820, 423, 14125}};
    auto w = test::make_world();
    for (const Point& p : points) {
        load(*w, p.map);
        EXPECT_GE(locate_leaf(w->map, float(p.x), float(p.y), float(p.z)), 0) << "map " << p.map;
    }
}

}  // namespace
}  // namespace drov
