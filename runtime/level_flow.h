#pragma once
// Level flow: level start, stage restart, stage change, checkpoints, the stage exit
// and the end-of-level result, and the HUD message.

#include <cstdint>
#include <string_view>

#include "level_rules.h"

namespace drov {

struct World;

// Clock values of a stage start: the last kill and the last HUD message lie far
// enough back that no combo chain runs and the next message shows at once.
inline constexpr std::uint32_t kNoRecentKillMs = 10000;
inline constexpr std::uint32_t kNoRecentMessageMs = 5000;

// A dead player is restored once the time of death passes this; the respawn clock
// then runs for as long again.
inline constexpr std::int32_t kDeathRestoreMs = 500;

// The stage exit is reached within this squared distance of the map's exit point.
inline constexpr double kExitRadiusSquared = 75000.0;

// The clocks of a stage start: no shot, damage, kill or message lately, nobody dead.
void reset_stage_clocks(World& world);

// The player at rest at a stage start: no speed, no recoil, the view level and to
// the front, no time carried over and the movement clock at zero.
void reset_player_motion(World& world);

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
