#pragma once
// The game's rules that many modules share: difficulty, the upgrades a level starts
// with, and which stages each level has.

#include <cstdint>

namespace drov {

struct World;

enum class Difficulty : std::int32_t {
    easy = 0,
    normal = 1,
    hard = 2,
    baby_mode = 3,
};

// Bit k of start_level's `upgrades`, stored as World::upgrades[k].
enum class UpgradeBit : std::uint8_t {
    health_10 = 0,
    health_20 = 1,
    weapon_1 = 2,
    weapon_2 = 3,
    weapon_3 = 4,
    weapon_4 = 5,
    health_30 = 6,
    health_40 = 7,
    run = 8,
    armour = 9,
    double_damage = 10,
    laser = 11,
};
inline constexpr int kUpgradeCount = 12;

// The bonus level: three large maps, its own access flag, and rules of its own for
// the start view, the level bonus and unsticking the player.
inline constexpr std::int32_t kBonusLevel = 9;

bool has_upgrade(const World& world, UpgradeBit bit);

bool is_valid_stage(std::int32_t level, std::int32_t stage);
// Stages of a level (0 for a level that does not exist).
std::int32_t stage_count(std::int32_t level);

}  // namespace drov
