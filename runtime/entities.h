#pragma once
// Entities: the types that describe them, the placed entity records, and the
// behaviour programs that drive them.

#include <cstdint>

namespace drov {

struct World;

enum class EntityKind : std::uint8_t {
    fixture = 0,  // always an obstacle, also when dead
    vanish = 1,   // obstacle while alive; hidden once dead and its last step ran out
    blink = 2,    // as vanish, blinking out during the last 1000 ms
    pickup = 3,   // never an obstacle
};

// Behaviour state; also the index of the running program in EntityType::programs.
enum class EntityState : std::uint8_t {
    idle = 0,
    sight = 1,
    hit = 3,
    death = 4,
    alert = 5,
    near = 7,
    away = 8,
    touch = 9,
};

// Move target of a program step; 0..15 name a waypoint directly.
enum class WaypointCode : std::uint8_t {
    stay = 100,
    next = 101,
    remembered = 102,
    nearer = 103,
};

// Heading change of a program step; 999 and below is a relative turn in degrees.
enum class TurnCode : std::int32_t {
    face_player = 1000,
    face_nearer = 1001,
    face_next = 1002,
    face_farther = 1004,
};

inline constexpr int kAnimationKeys = 10;
inline constexpr int kProgramSteps = 20;
inline constexpr int kTypePrograms = 10;
inline constexpr int kTypeAnimations = 10;
inline constexpr int kWaypoints = 16;
inline constexpr int kEntityTypeSlots = 30;
inline constexpr int kEntitySlots = 154;

// Damage applies only to entities whose health lies within 1..kMaxDamageableHealth;
// entities of kUndamageableType are never damaged at all.
inline constexpr std::uint32_t kMaxDamageableHealth = 9000;
inline constexpr std::uint8_t kUndamageableType = 16;

// Entity::remembered_waypoint when no waypoint is remembered.
inline constexpr std::uint8_t kNoWaypoint = 100;

struct Animation {
    std::uint8_t frames[kAnimationKeys] = {};
    std::uint16_t shares[kAnimationKeys] = {};  // percent of the cycle blending into each key
    std::uint8_t frame_count = 0;               // keys in use
    std::uint16_t cycle_ms = 0;

    bool operator==(const Animation&) const = default;
};

// Up to 20 steps held as parallel columns; step_count 0 means "no program".
struct BehaviourProgram {
    std::uint8_t anim[kProgramSteps] = {};      // 100 = hold the current frame
    std::uint8_t waypoint[kProgramSteps] = {};  // WaypointCode or waypoint index
    std::int32_t turn[kProgramSteps] = {};      // TurnCode or relative degrees
    std::uint16_t duration_ms[kProgramSteps] = {};
    std::uint16_t max_move[kProgramSteps] = {};     // 0 = no cap
    std::uint8_t speed_factor[kProgramSteps] = {};  // ms per unit of the move, 0 = fixed duration
    std::uint8_t step_count = 0;
    std::uint8_t action[kProgramSteps] = {};  // 0 none, n: effect event n - 1
    std::uint16_t action_param[kProgramSteps] = {};

    bool operator==(const BehaviourProgram&) const = default;
};

struct EntityType {
    Animation animations[kTypeAnimations] = {};
    BehaviourProgram programs[kTypePrograms] = {};
    std::uint16_t frame_count = 0;
    float half_width[10] = {};
    float height[10] = {};
    float half_depth[10] = {};
    std::uint8_t kind = 0;  // EntityKind
    std::uint8_t enemy = 0;
    std::uint8_t headshots = 0;
    std::uint8_t lit = 0;
    std::uint8_t own_depth = 0;
    std::int32_t base_health = 0;

    bool operator==(const EntityType&) const = default;
};

struct Entity {
    BehaviourProgram program = {};  // copy of the type's program for `state`
    std::uint8_t type = 0;          // placement
    std::uint8_t step = 0;
    std::int32_t waypoint_x[kWaypoints] = {};  // placement
    std::int32_t waypoint_y[kWaypoints] = {};  // placement
    std::int32_t waypoint_z[kWaypoints] = {};  // placement
    std::uint8_t waypoint_count = 0;           // placement
    std::uint8_t waypoint = 0;
    std::int32_t from_x = 0;
    std::int32_t to_x = 0;
    std::int32_t from_y = 0;
    std::int32_t to_y = 0;
    std::int32_t from_z = 0;
    std::int32_t to_z = 0;
    float position[3] = {};           // middle of the box's floor
    std::uint8_t placement_flag = 0;  // placement
    std::uint16_t duration_ms = 0;
    std::uint16_t elapsed_ms = 0;
    std::uint8_t haptic_remainder = 0;
    float yaw = 0.0f;  // heading at the start of the step; never wrapped
    float turn_delta = 0.0f;
    std::uint8_t at_waypoint = 0;
    std::uint8_t frame = 0;
    std::uint8_t prev_waypoint = 0;
    std::uint8_t state = 0;                // EntityState
    std::uint8_t stage = 0;                // placement
    std::uint8_t stage2 = 0;               // placement, 0 = none
    std::uint8_t remembered_waypoint = 0;  // kNoWaypoint = none
    std::uint16_t alert_ms = 0;
    std::uint32_t health = 0;

    bool operator==(const Entity&) const = default;
};

// What the engine draws for one entity.
struct EntityPose {
    std::int32_t from_frame = 0;
    std::int32_t to_frame = 0;
    float blend = 0.0f;
    float angle = 0.0f;
    std::uint8_t visible = 0;
};

// True when the entity takes part in the world's current stage.
bool in_current_stage(const World& world, const Entity& entity);

// --- Programs ------------------------------------------------------------------

// Prepares the step that Entity::step names: duration, target, turn and move.
void setup_entity_step(World& world, std::uint8_t entity);

// Starts the type's program for `state`; false, changing nothing, when it has none.
bool switch_entity_program(World& world, std::uint8_t entity, EntityState state, std::int32_t x,
                           std::int32_t y, std::int32_t z);

// --- Actions and damage ----------------------------------------------------------

void perform_entity_action(World& world, std::uint8_t entity, std::uint8_t action, std::int32_t x,
                           std::int32_t y, std::int32_t z, std::uint16_t param);
// Applies `amount` (not negative; a negative amount does nothing) struck at (x, y, z),
// all 0 for the middle of the box: the score for damaging and killing an enemy and the
// switch to the hit or death program.
void damage_entity(World& world, std::uint8_t entity, std::int32_t amount, std::int32_t x,
                   std::int32_t y, std::int32_t z);
void apply_splash_damage(World& world, float x, float y, float z, std::int32_t amount,
                         std::int32_t radius);

// --- Update and poses ------------------------------------------------------------

void update_entities(World& world, std::uint32_t ms);
EntityPose entity_pose(const World& world, std::uint8_t entity);

}  // namespace drov
