/*
 * Tells whether an entity belongs to the current stage by comparing the world's stage with the two
 * stages the entity names. The other functions leave the world unchanged and return neutral
 * values: no program started, heading 0, and a default pose that is not visible.
 */
#include "entities.h"

#include "world.h"

namespace drov {

bool in_current_stage(const World& w, const Entity& e) {
    return w.stage == e.stage || w.stage == e.stage2;
}

// Entity programs, actions, damage and the entity update are not built yet: these do
// nothing.
void setup_entity_step(World&, std::uint8_t) {}
bool switch_entity_program(World&, std::uint8_t, EntityState, std::int32_t, std::int32_t,
                           std::int32_t) {
    return false;
}
float heading_to(float, float, float, float) { return 0.0f; }
void table_direction(const World&, float, float& c, float& s) {
    // Cosine 1 and sine 0 give the unit direction of angle 0, which agrees with heading_to.
    c = 1.0f;
    s = 0.0f;
}
void perform_entity_action(World&, std::uint8_t, std::uint8_t, std::int32_t, std::int32_t,
                           std::int32_t, std::uint16_t) {}
void damage_entity(World&, std::uint8_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void apply_splash_damage(World&, float, float, float, std::int32_t, std::int32_t) {}
void update_entities(World&, std::uint32_t) {}
EntityPose entity_pose(const World&, std::uint8_t) { return EntityPose{}; }

}  // namespace drov
