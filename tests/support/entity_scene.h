#pragma once
// A small stage for the entity and effect tests: the one-room map, a level without
// fixed effects, and entities placed by hand, restarted as a level start would.

#include <cstdint>
#include <memory>
#include <vector>

#include "level_flow.h"
#include "support/map_builder.h"
#include "support/test_world.h"
#include "world.h"

namespace drov::test {

// The first type slot that the built-in content leaves empty.
inline constexpr std::uint8_t kSpareType = 22;

struct Waypoint {
    std::int32_t x, y, z;
};

// A one-step program: a move to `waypoint` (a WaypointCode or an index) over
// `duration` ms, with the given animation and action.
inline BehaviourProgram one_step_program(std::uint8_t waypoint, std::uint16_t duration,
                                         std::uint8_t anim = 100, std::uint8_t action = 0) {
    BehaviourProgram p;
    p.step_count = 1;
    p.anim[0] = anim;
    p.waypoint[0] = waypoint;
    p.duration_ms[0] = duration;
    p.action[0] = action;
    return p;
}

// A plain type: a box, health 100, and an idle program that stands still.
inline EntityType plain_type(EntityKind kind, float half_width, float height) {
    EntityType t;
    t.kind = static_cast<std::uint8_t>(kind);
    t.half_width[0] = half_width;
    t.height[0] = height;
    t.frame_count = 10;
    t.base_health = 100;
    t.programs[static_cast<int>(EntityState::idle)] = one_step_program(100, 500);
    return t;
}

struct Scene {
    std::unique_ptr<World> world = make_world();

    explicit Scene(StageMap map = room_map()) {
        world->map = std::move(map);
        world->level = 2;  // map 21 has no fixed effects
        world->stage = 1;
        world->entity_count = 0;
        restart();
    }

    // Places an entity in the next slot; takes effect at the next restart().
    std::uint8_t add(std::uint8_t type, const std::vector<Waypoint>& waypoints,
                     std::uint8_t stage = 1) {
        const auto slot = static_cast<std::uint8_t>(world->entity_count++);
        Entity& e = world->entities[slot];
        e = Entity{};
        e.type = type;
        for (std::size_t k = 0; k < waypoints.size(); ++k) {
            e.waypoint_x[k] = waypoints[k].x;
            e.waypoint_y[k] = waypoints[k].y;
            e.waypoint_z[k] = waypoints[k].z;
        }
        e.waypoint_count = static_cast<std::uint8_t>(waypoints.size());
        e.stage = stage;
        return slot;
    }

    void restart() { restart_stage(*world, 1); }

    Entity& entity(std::uint8_t slot) { return world->entities[slot]; }

    // The player's eye at a point, standing still.
    void place_player(double x, double y, double z) {
        world->position[0] = world->prev_position[0] = x;
        world->position[1] = world->prev_position[1] = y;
        world->position[2] = world->prev_position[2] = z;
    }

    // The player moves to a point in this frame.
    void move_player(double x, double y, double z) {
        for (int i = 0; i < 3; ++i) world->prev_position[i] = world->position[i];
        world->position[0] = x;
        world->position[1] = y;
        world->position[2] = z;
    }
};

}  // namespace drov::test
