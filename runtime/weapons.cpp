#include "weapons.h"

#include "level_rules.h"
#include "sound.h"
#include "world.h"

namespace drov {

// The hitscan shot itself is not built yet: fire_hitscan does nothing.
void fire_hitscan(World&) {}

bool weapon_available(const World& w, std::int32_t index) {
    switch (index) {
        case 0: return true;
        case 1:
        case 2:
        case 3:
        case 4: return w.unlock_all != 0 || w.upgrades[index + 1] != 0;
        case kLaserWeapon:
            return w.laser_access != 0 && (w.unlock_all != 0 || has_upgrade(w, UpgradeBit::laser));
        default: return false;
    }
}

bool switch_weapon(World& w, std::int32_t index) {
    if (!weapon_available(w, index)) return false;
    stop_sound(*w.weapons[w.weapon].sound);
    if (w.weapon == kLaserWeapon && index != kLaserWeapon) {
        w.laser_active = 0;
        w.laser_hit = 0;
    }
    w.weapon = index;
    return true;
}

void halt_weapon_loops(World& w) {
    w.laser_active = 0;
    w.laser_hit = 0;
    for (auto& weapon : w.weapons) {
        if (weapon.sound != nullptr && weapon.sound->looping != 0) stop_sound(*weapon.sound);
    }
}

}  // namespace drov
