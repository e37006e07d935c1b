// Segment clearance: the map trace, then the boxes of the current stage's obstacles
// and optionally the start-point box.
#include <cmath>

#include "collision.h"
#include "entities.h"
#include "world.h"

namespace drov {

namespace {

bool is_obstacle(const EntityType& type, const Entity& e) {
    switch (static_cast<EntityKind>(type.kind)) {
        case EntityKind::fixture: return true;
        case EntityKind::vanish:
        case EntityKind::blink: return e.health != 0;
        case EntityKind::pickup: return false;
    }
    return false;  // no other kind exists
}

// The box of an entity from its position and its type.
void obstacle_box(const EntityType& type, const Entity& e, float lo[3], float hi[3]) {
    const float half_width = type.half_width[0];
    const float half_depth = type.own_depth != 0 ? type.half_depth[0] : half_width;
    lo[0] = e.position[0] - half_width;
    lo[1] = e.position[1];
    lo[2] = e.position[2] - half_depth;
    hi[0] = e.position[0] + half_width;
    hi[1] = e.position[1] + type.height[0];
    hi[2] = e.position[2] + half_depth;
}

// The box of slot i when it is an obstacle of the current stage.
bool obstacle_of_stage(const World& w, int i, float lo[3], float hi[3]) {
    const Entity& e = w.entities[i];
    if (w.stage != e.stage && w.stage != e.stage2) return false;
    if (e.type >= kEntityTypeSlots) return false;  // no such type: nothing to collide with
    const EntityType& type = w.entity_types[e.type];
    if (!is_obstacle(type, e)) return false;
    obstacle_box(type, e, lo, hi);
    return true;
}

// The axis-aligned bounds a segment's box crossings can reach: the segment's own,
// widened by more than any rounding of a crossing point. A box wholly beyond them
// cannot be crossed.
struct Reach {
    Reach(const float a[3], const float b[3]) {
        for (int k = 0; k < 3; ++k) {
            const float l = a[k] < b[k] ? a[k] : b[k];
            const float h = a[k] < b[k] ? b[k] : a[k];
            const float slack = 1.0f + (std::fabs(l) + std::fabs(h)) * 0x1p-16f;
            lo[k] = l - slack;
            hi[k] = h + slack;
        }
    }
    bool beyond(const float box_lo[3], const float box_hi[3]) const {
        return box_lo[0] > hi[0] || box_hi[0] < lo[0] || box_lo[1] > hi[1] || box_hi[1] < lo[1] ||
               box_lo[2] > hi[2] || box_hi[2] < lo[2];
    }
    bool within(const float region_lo[3], const float region_hi[3]) const {
        return lo[0] >= region_lo[0] && hi[0] <= region_hi[0] && lo[1] >= region_lo[1] &&
               hi[1] <= region_hi[1] && lo[2] >= region_lo[2] && hi[2] <= region_hi[2];
    }
    float lo[3];
    float hi[3];
};

float start_box_test(World& w, const float a[3], const float b[3]) {
    float farthest = 0.0f;
    const auto corner = [&](int k, std::int64_t extent) {
        return static_cast<float>(static_cast<std::int64_t>(w.map.start_point[k]) + extent);
    };
    const auto& half = kStartBoxHalfSize;
    const float lo[3] = {corner(0, -half[0]), corner(1, -half[1]), corner(2, -half[2])};
    const float hi[3] = {corner(0, half[0]), corner(1, half[1]), corner(2, half[2])};
    // The box keeps a player out; it does not hold one who stands in it (a restart
    // puts the player at the start point), so a segment from inside passes.
    const bool from_inside = lo[0] < a[0] && a[0] < hi[0] && lo[1] < a[1] && a[1] < hi[1] &&
                             lo[2] < a[2] && a[2] < hi[2];
    if (!from_inside) segment_box_hit(w, a, b, lo, hi, farthest);
    return farthest;
}

// One slot's part of the box tests: an entity's box lies within side of its position
// across and within up above it, each bound rounded no nearer than the box's own, so
// a position that keeps that much away from the reach gives a box beyond it.
void slot_box_test(World& w, const float a[3], const float b[3], const Reach& reach, float side,
                   float up, int i, float& farthest) {
    const Entity& e = w.entities[i];
    if (w.stage != e.stage && w.stage != e.stage2) return;
    const float* p = e.position;
    if (p[0] - side > reach.hi[0] || p[0] + side < reach.lo[0] || p[1] > reach.hi[1] ||
        p[1] + up < reach.lo[1] || p[2] - side > reach.hi[2] || p[2] + side < reach.lo[2]) {
        return;
    }
    float lo[3], hi[3];
    if (!obstacle_of_stage(w, i, lo, hi) || reach.beyond(lo, hi)) return;
    segment_box_hit(w, a, b, lo, hi, farthest);
}

// The boxes' part of segment_clear, after a clear map trace.
bool boxes_clear(World& w, const float a[3], const float b[3], std::int32_t skip_entity,
                 bool start_box) {
    float farthest = start_box ? start_box_test(w, a, b) : 0.0f;
    const Reach reach(a, b);
    float side = 0.0f;
    float up = 0.0f;
    obstacle_extent(w, side, up);
    const int count = w.entity_count < kEntitySlots ? w.entity_count : kEntitySlots;
    for (int i = 0; i < count; ++i) {
        if (i != skip_entity) slot_box_test(w, a, b, reach, side, up, i, farthest);
    }
    return farthest == 0.0f;
}

// The same over the current stage's slots only: the others are never obstacles.
bool stage_boxes_clear(World& w, const float a[3], const float b[3], std::int32_t skip_entity,
                       const StageSlots& slots, float side, float up) {
    float farthest = 0.0f;
    const Reach reach(a, b);
    for (int k = 0; k < slots.count; ++k) {
        const int i = slots.slot[k];
        if (i != skip_entity) slot_box_test(w, a, b, reach, side, up, i, farthest);
    }
    return farthest == 0.0f;
}

// The same from gathered boxes, when the segment's reach lies within their region:
// the boxes left out lie wholly outside it, so beyond the reach as well.
bool gathered_boxes_clear(World& w, const float a[3], const float b[3], std::int32_t skip_entity,
                          bool start_box, const ObstacleBoxes& boxes) {
    const Reach reach(a, b);
    if (!reach.within(boxes.region_lo, boxes.region_hi)) {
        return boxes_clear(w, a, b, skip_entity, start_box);
    }
    float farthest = start_box ? start_box_test(w, a, b) : 0.0f;
    for (int k = 0; k < boxes.count; ++k) {
        if (boxes.slot[k] == skip_entity || reach.beyond(boxes.lo[k], boxes.hi[k])) continue;
        segment_box_hit(w, a, b, boxes.lo[k], boxes.hi[k], farthest);
    }
    return farthest == 0.0f;
}

}  // namespace

bool segment_clear(World& w, const float a[3], const float b[3], std::int32_t skip_entity,
                   bool start_box) {
    if (!trace_segment(w.map, a, b)) return false;
    return boxes_clear(w, a, b, skip_entity, start_box);
}

void gather_stage_slots(const World& w, StageSlots& slots) {
    slots.count = 0;
    const int count = w.entity_count < kEntitySlots ? w.entity_count : kEntitySlots;
    for (int i = 0; i < count; ++i) {
        if (in_current_stage(w, w.entities[i]))
            slots.slot[slots.count++] = static_cast<std::uint8_t>(i);
    }
}

void obstacle_extent(const World& w, float& side, float& up) {
    side = 0.0f;
    up = 0.0f;
    for (const EntityType& t : w.entity_types) {
        const float depth = t.own_depth != 0 ? t.half_depth[0] : t.half_width[0];
        side = t.half_width[0] > side ? t.half_width[0] : side;
        side = depth > side ? depth : side;
        up = t.height[0] > up ? t.height[0] : up;
    }
}

void gather_obstacles(const World& w, const float region_lo[3], const float region_hi[3],
                      ObstacleBoxes& boxes) {
    for (int k = 0; k < 3; ++k) {
        boxes.region_lo[k] = region_lo[k];
        boxes.region_hi[k] = region_hi[k];
    }
    boxes.count = 0;
    const int count = w.entity_count < kEntitySlots ? w.entity_count : kEntitySlots;
    for (int i = 0; i < count; ++i) {
        float* lo = boxes.lo[boxes.count];
        float* hi = boxes.hi[boxes.count];
        if (!obstacle_of_stage(w, i, lo, hi)) continue;
        if (lo[0] > region_hi[0] || hi[0] < region_lo[0] || lo[1] > region_hi[1] ||
            hi[1] < region_lo[1] || lo[2] > region_hi[2] || hi[2] < region_lo[2]) {
            continue;
        }
        boxes.slot[boxes.count++] = static_cast<std::int16_t>(i);
    }
}

bool segment_clear(World& w, const float a[3], const float b[3], std::int32_t skip_entity,
                   bool start_box, const ObstacleBoxes& boxes) {
    if (!trace_segment(w.map, a, b)) return false;
    return gathered_boxes_clear(w, a, b, skip_entity, start_box, boxes);
}

bool segment_clear_routed(World& w, const float a[3], const float b[3], std::int32_t skip_entity,
                          bool start_box, BlockingRoutes& routes) {
    const double da[3] = {a[0], a[1], a[2]};
    const double db[3] = {b[0], b[1], b[2]};
    const bool large = w.map.large_map == 1;
    for (int k = 0; k < routes.count; ++k) {
        const int r = routes.order[k];
        if (routes.boxed[r]) {
            if (segment_enters_cell(w.map, da, db, routes.cell_lo[r], routes.cell_hi[r])) {
                return false;
            }
        } else if (large && route_blocks(w.map, da, db, routes.routes[r])) {
            return false;
        }
    }
    // The slot of the oldest route takes the new one, if the trace leaves one.
    const int slot =
        routes.count < BlockingRoutes::kRoutes ? routes.count : routes.order[routes.count - 1];
    SolidRoute& fresh = routes.routes[slot];
    if (trace_segment_routed(w.map, a, b, fresh)) {
        if (routes.stage_slots == nullptr || start_box) {
            return boxes_clear(w, a, b, skip_entity, start_box);
        }
        if (!routes.extent_known) {
            obstacle_extent(w, routes.side, routes.up);
            routes.extent_known = true;
        }
        return stage_boxes_clear(w, a, b, skip_entity, *routes.stage_slots, routes.side, routes.up);
    }
    if (fresh.length > 0) {
        routes.boxed[slot] =
            solid_cell_box(w.map, fresh, routes.cell_lo[slot], routes.cell_hi[slot]);
        // A route that only the stack trace can follow is kept on the large maps only.
        if (routes.boxed[slot] || large) {
            // Newest first.
            if (routes.count < BlockingRoutes::kRoutes) ++routes.count;
            for (int k = routes.count - 1; k > 0; --k) routes.order[k] = routes.order[k - 1];
            routes.order[0] = slot;
        }
    }
    return false;
}

void segment_box_hit(World& w, const float a[3], const float b[3], const float box_min[3],
                     const float box_max[3], float& farthest) {
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    constexpr int kAxes[3] = {0, 2, 1};  // x, z, y
    for (const int axis : kAxes) {
        if (d[axis] == 0.0f) continue;
        const int u = axis == 0 ? 1 : 0;  // the two other axes
        const int v = axis == 2 ? 1 : 2;
        for (int face = 0; face < 2; ++face) {
            const float coordinate = face == 0 ? box_min[axis] : box_max[axis];
            const float t = (coordinate - a[axis]) / d[axis];
            if (!(t > 0.0f && t < 1.0f)) continue;
            const float p[3] = {d[0] * t + a[0], d[1] * t + a[1], d[2] * t + a[2]};
            if (!(box_min[u] < p[u] && p[u] < box_max[u] && box_min[v] < p[v] &&
                  p[v] < box_max[v])) {
                continue;
            }
            const float dx = p[0] - a[0];
            const float dy = p[1] - a[1];
            const float dz = p[2] - a[2];
            const float q = (dx * dx + dy * dy) + dz * dz;
            if (q > farthest) {
                farthest = q;
                float* plane = w.map.hit_plane;
                plane[0] = plane[1] = plane[2] = 0.0f;
                plane[axis] = face == 0 ? -1.0f : 1.0f;
                plane[3] = face == 0 ? box_min[axis] : -box_max[axis];
            }
        }
    }
}

bool entity_box(const World& w, std::int32_t slot, float lo[3], float hi[3]) {
    return obstacle_of_stage(w, slot, lo, hi);
}

}  // namespace drov
