/*
 * Runs the bookkeeping of entity programs: which step is active, where it moves, how far it turns
 * and how long it lasts. switch_entity_program copies a program from the type, plays its first
 * action and makes the current position the end of the last move. setup_entity_step then has to
 * follow, since it takes that end as the start of the new step and fills in the target, turn and
 * duration. The waypoint fields carry the patrol from one step to the next.
 */
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "angles.h"
#include "entities.h"
#include "float_conversion.h"
#include "world.h"

namespace drov {

namespace {

// Beyond this magnitude a facing turn's raw difference is reduced by whole turns at
// once; see setup_entity_step.
constexpr float kTurnLimit = 10000.0f;

// The patrol is a ring: with four waypoints, 0 follows 3, and before_waypoint leads from 0 back to
// 3.
std::uint8_t next_waypoint(std::uint8_t w, std::uint8_t n) {
    return static_cast<std::uint8_t>(w + 1 < n ? w + 1 : 0);
}

std::uint8_t before_waypoint(std::uint8_t w, std::uint8_t n) {
    return static_cast<std::uint8_t>(w > 0 ? w - 1 : n - 1);
}

// Squared horizontal distance from the player to waypoint k.
double player_distance2(const World& w, const Entity& e, std::uint8_t k) {
    const double dx = w.position[0] - static_cast<double>(e.waypoint_x[k]);
    const double dz = w.position[2] - static_cast<double>(e.waypoint_z[k]);
    // Left squared because callers only compare two distances; height plays no part.
    return dx * dx + dz * dz;
}

float heading_to_waypoint(const Entity& e, float sx, float sz, std::uint8_t k) {
    return heading_to(sx, sz, static_cast<float>(e.waypoint_x[k]),
                      static_cast<float>(e.waypoint_z[k]));
}

// A facing turn is the heading of the target minus the entity's unwrapped yaw, so it
// grows by a whole turn with every round of a one-way patrol. Past the limit that is
// still no absurd turn, only many whole turns: take them off so a long patrol keeps
// going. Below the limit the value is left exactly as computed.
float facing_turn(float heading, float yaw) {
    float delta = heading - yaw;
    if (std::fabs(delta) > kTurnLimit) {
        // The remainder lies within half a turn either way: a difference of 10001 becomes about
        // -1.83.
        delta = static_cast<float>(std::remainder(static_cast<double>(delta), kTwoPi));
    }
    return delta;
}

// The sum of squares in 32-bit integers, wrapping instead of overflowing as the
// fields' own width does.
std::int32_t wrap_square_sum(std::int32_t a, std::int32_t b, std::int32_t c) {
    const auto ua = static_cast<std::uint32_t>(a);
    const auto ub = static_cast<std::uint32_t>(b);
    const auto uc = static_cast<std::uint32_t>(c);
    // This is the true sum up to 2147483647, which a straight move of 46340 units just stays
    // under.
    return static_cast<std::int32_t>(ua * ua + ub * ub + uc * uc);
}

}  // namespace

bool in_current_stage(const World& w, const Entity& e) {
    return w.stage == e.stage || w.stage == e.stage2;
}

void setup_entity_step(World& w, std::uint8_t entity) {
    if (w.sim_active == 0) return;
    Entity& e = w.entities[entity];
    const std::uint8_t s = e.step;
    const BehaviourProgram& p = e.program;
    const std::uint8_t code = p.waypoint[s];
    const std::int32_t turn = p.turn[s];
    // These are read before anything is written, because the turn codes further down need the
    // waypoint the entity had on entry, not the target picked for this step.
    const std::uint8_t cur = e.waypoint;
    const bool at = e.at_waypoint != 0;
    const std::uint8_t n = e.waypoint_count;
    const std::uint8_t prev = e.prev_waypoint;

    e.duration_ms = p.duration_ms[s];

    std::uint8_t target = code;
    switch (code) {
        case static_cast<std::uint8_t>(WaypointCode::stay): target = cur; break;
        case static_cast<std::uint8_t>(WaypointCode::next):
            // When at_waypoint is 0 the entity stopped short of its waypoint, so next means going
            // on to that one instead of skipping it.
            target = at ? next_waypoint(cur, n) : cur;
            break;
        case static_cast<std::uint8_t>(WaypointCode::remembered):
            target = e.remembered_waypoint != kNoWaypoint ? e.remembered_waypoint : cur;
            break;
        case static_cast<std::uint8_t>(WaypointCode::nearer): {
            // The choice is between the two ends of the patrol leg. At waypoint 2 of four these
            // are 3 and 1; on the way they are the current and the previous waypoint. A tie goes
            // to the first.
            const std::uint8_t first = at ? next_waypoint(cur, n) : cur;
            const std::uint8_t second = at ? before_waypoint(cur, n) : prev;
            target =
                player_distance2(w, e, first) > player_distance2(w, e, second) ? second : first;
            break;
        }
        default: break;
    }
    e.waypoint = target;

    // Headings are taken from the end of the last move, which is where this step starts.
    const auto sx = static_cast<float>(e.to_x);
    const auto sz = static_cast<float>(e.to_z);
    if (turn <= 999) {
        // Degrees become radians, so 90 gives about 1.57. A relative turn leaves the remembered
        // waypoint alone.
        const float part = static_cast<float>(turn) / 180.0f;
        e.turn_delta = static_cast<float>(static_cast<double>(part) * kPi);
    } else if (turn == static_cast<std::int32_t>(TurnCode::face_nearer) ||
               turn == static_cast<std::int32_t>(TurnCode::face_farther)) {
        const std::uint8_t o = at ? next_waypoint(cur, n) : cur;
        const std::uint8_t d = at ? before_waypoint(cur, n) : prev;
        const double od = player_distance2(w, e, o);
        const double dd = player_distance2(w, e, d);
        std::uint8_t chosen;
        if (turn == static_cast<std::int32_t>(TurnCode::face_nearer)) {
            // On a tie face_nearer takes the waypoint ahead and face_farther the one behind, so
            // the two codes always pick opposite ends. The pick is remembered for a later step
            // with the remembered code.
            chosen = od <= dd ? o : d;
        } else {
            chosen = od > dd ? o : d;
        }
        e.turn_delta = facing_turn(heading_to_waypoint(e, sx, sz, chosen), e.yaw);
        e.remembered_waypoint = chosen;
    } else if (turn == static_cast<std::int32_t>(TurnCode::face_next)) {
        const std::uint8_t k = at ? next_waypoint(cur, n) : cur;
        e.remembered_waypoint = k;
        e.turn_delta = facing_turn(heading_to_waypoint(e, sx, sz, k), e.yaw);
    } else if (turn == static_cast<std::int32_t>(TurnCode::face_player)) {
        const float h = heading_to(sx, sz, static_cast<float>(w.position[0]),
                                   static_cast<float>(w.position[2]));
        e.turn_delta = facing_turn(h, e.yaw);
        // Facing the player drops the remembered waypoint, so a later remembered step falls back
        // to the current one.
        e.remembered_waypoint = kNoWaypoint;
    }

    // Changed only when the target changes, so steps that keep the same waypoint do not lose the
    // other end of the leg.
    if (target != cur) e.prev_waypoint = cur;

    // Facing turns were already reduced, so this catches relative turns from the program: -600000
    // degrees is about -10472 and throws.
    if (std::fabs(e.turn_delta) > kTurnLimit) throw std::runtime_error("Moc velka turn_delta");

    // Brings the turn within half a turn either way, so that the entity takes the shorter way
    // round: 270 degrees becomes -90.
    e.turn_delta = subtract_turns(e.turn_delta, kPi, TurnBound::past);
    e.turn_delta = add_turns(e.turn_delta, -kPi, TurnBound::past);

    const std::int32_t start_x = e.to_x;
    const std::int32_t start_z = e.to_z;
    e.from_x = e.to_x;
    e.from_y = e.to_y;
    e.from_z = e.to_z;
    if (code != static_cast<std::uint8_t>(WaypointCode::stay)) {
        e.to_x = e.waypoint_x[target];
        e.to_y = e.waypoint_y[target];
        e.to_z = e.waypoint_z[target];
        // Set in advance for the end of the move. A target with the same x and z leaves the flag
        // as it was.
        if (e.to_x != start_x || e.to_z != start_z) e.at_waypoint = 1;
    }

    const std::uint16_t cap = p.max_move[s];
    if (cap != 0) {
        const std::int32_t dx = e.to_x - e.from_x;
        const std::int32_t dz = e.to_z - e.from_z;
        const float length = std::sqrt(static_cast<float>(wrap_square_sum(dx, dz, 0)));
        const auto m = static_cast<float>(cap);
        // The cap measures x and z only but shortens all three axes by the same factor. A move of
        // 300 by 400 is 500 long; a cap of 100 cuts it to 60 by 80. Clearing at_waypoint makes a
        // later next step head for the same waypoint again.
        if (length > m) {
            const float f = m / length;
            e.to_x = trunc_i32(static_cast<float>(dx) * f + static_cast<float>(e.from_x));
            e.to_z = trunc_i32(static_cast<float>(dz) * f + static_cast<float>(e.from_z));
            e.to_y =
                trunc_i32(static_cast<float>(e.to_y - e.from_y) * f + static_cast<float>(e.from_y));
            e.at_waypoint = 0;
        }
    }

    const std::uint8_t speed = p.speed_factor[s];
    // Runs after the cap so that the time fits the shortened move, height included: 100 units at
    // factor 8 take 800 ms, replacing the program's duration.
    if (speed != 0) {
        const float length = std::sqrt(static_cast<float>(
            wrap_square_sum(e.to_x - e.from_x, e.to_y - e.from_y, e.to_z - e.from_z)));
        e.duration_ms = static_cast<std::uint16_t>(trunc_i32(length * static_cast<float>(speed)));
    }
}

bool switch_entity_program(World& w, std::uint8_t entity, EntityState state, std::int32_t x,
                           std::int32_t y, std::int32_t z) {
    Entity& e = w.entities[entity];
    const auto index = static_cast<std::uint8_t>(state);
    const BehaviourProgram& program = w.entity_types[e.type].programs[index];
    if (program.step_count == 0) return false;
    e.program = program;
    e.step = 0;
    e.elapsed_ms = 0;
    e.state = index;
    if (e.program.action[0] != 0) {
        perform_entity_action(w, entity, e.program.action[0], x, y, z, e.program.action_param[0]);
    }
    // Must come before the end of the move is overwritten below. A step that was moving counts as
    // interrupted, so next aims at its waypoint again.
    if (e.from_x != e.to_x || e.from_y != e.to_y || e.from_z != e.to_z) e.at_waypoint = 0;
    // The next setup_entity_step starts from these values, so the new program begins where the
    // entity stands, cut to whole units.
    e.to_x = trunc_i32(e.position[0]);
    e.to_y = trunc_i32(e.position[1]);
    e.to_z = trunc_i32(e.position[2]);
    return true;
}

}  // namespace drov
