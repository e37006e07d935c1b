#pragma once
// Level flow: level start, stage restart, stage change, checkpoints, the stage exit
// and the end-of-level result, and the HUD message.

#include <cstdint>
#include <string_view>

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

bool has_upgrade(const World& world, UpgradeBit bit);

bool is_valid_stage(std::int32_t level, std::int32_t stage);
// Stages of a level (0 for a level that does not exist).
std::int32_t stage_count(std::int32_t level);

bool begin_level(World& world, std::int32_t level, std::int32_t difficulty, std::int32_t upgrades,
                 bool testing, std::int32_t stage);
void restart_stage(World& world, std::uint32_t seed);
void take_checkpoint(World& world);
// False when a stored checkpoint could not be applied (the World is then unchanged).
bool reload_checkpoint(World& world);
// The respawn after the player's death: the checkpoint restore, or, when the stored
// checkpoint cannot be applied, a restart of the stage with the current random state
// and a fresh checkpoint in place of the unusable one.
void restore_after_death(World& world);
bool enter_next_stage(World& world);

void check_exit(World& world);
std::int32_t count_kills(const World& world);
void show_message(World& world, std::string_view text);

}  // namespace drov
