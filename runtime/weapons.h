/*
 * Declares the settings of a weapon and the calls that fire, select and silence weapons, addressed
 * by indices 0 to 5.
 */
#pragma once
// Hitscan weapons and weapon selection.

#include <cstdint>

namespace drov {

struct World;
struct Sound;

inline constexpr int kWeaponCount = 6;
inline constexpr int kLaserWeapon = 5;

struct Weapon {
    Sound* sound = nullptr;  // one of the owning World's sounds
    std::uint32_t interval_ms = 0;
    std::int32_t damage = 0;
    std::int32_t range = 0;
    std::uint8_t recoil = 0;
    std::uint8_t knockback = 0;
    std::uint8_t automatic = 0;
    std::int16_t muzzle_event = -1;
    // Negative means no impact effect; otherwise an index into the World's effect_events.
    std::int16_t impact_event = -1;

    bool operator==(const Weapon&) const = default;
};

void fire_hitscan(World& world);
bool weapon_available(const World& world, std::int32_t index);
// Returns false and changes nothing if the weapon is not available.
bool switch_weapon(World& world, std::int32_t index);
void halt_weapon_loops(World& world);

}  // namespace drov
