#pragma once
// How entities, splashes and projectiles hurt the player; shared by the entity actions
// and the effects.

#include <cstdint>

namespace drov {

struct World;

// Damage scaled by the difficulty, then divided by `armour_divisor` when the player
// owns the armour.
std::int32_t scale_player_damage(const World& world, std::int32_t damage, double armour_divisor);

// Takes `damage` off the player's health with a hurt sound, or kills with the death
// sound when it is not below the health; marks the player as just hurt.
void hurt_player(World& world, std::int32_t damage);

}  // namespace drov
