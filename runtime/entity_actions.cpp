#include "entities.h"

namespace drov {

// Entity actions and damage are not built yet: these do nothing.
void perform_entity_action(World&, std::uint8_t, std::uint8_t, std::int32_t, std::int32_t,
                           std::int32_t, std::uint16_t) {}
void damage_entity(World&, std::uint8_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void apply_splash_damage(World&, float, float, float, std::int32_t, std::int32_t) {}

}  // namespace drov
