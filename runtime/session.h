#pragma once
// The world side of the engine class's control methods: what advance, the level and
// weapon commands, saving and loading, the access flags and the test switches do to a
// session's World. The engine extension only converts its arguments and results.

#include <cstdint>
#include <span>
#include <vector>

namespace drov {

struct World;

// One advance call as the engine hands it over: the movement axes and the view turns
// arrive as 64-bit floats and are narrowed here.
struct FrameCommand {
    std::int32_t milliseconds = 0;
    double forward = 0.0;
    double side = 0.0;
    bool fire = false;
    bool jump = false;
    double yaw = 0.0;    // radians to add to the view since the last call
    double pitch = 0.0;  // radians to add to the view since the last call
    bool held = false;
    bool released = false;
};

namespace session {

void advance(World& world, const FrameCommand& command);
bool start_level(World& world, std::int32_t level, std::int32_t difficulty, std::int32_t upgrades,
                 bool testing, std::int32_t stage);
void set_bonus_access(World& world, bool enabled);
void set_baby_access(World& world, bool enabled);
void set_laser_access(World& world, bool enabled);
void stop_weapon_loops(World& world);
bool next_stage(World& world);
bool select_weapon(World& world, std::int32_t index);
void restart_checkpoint(World& world);
std::vector<std::uint8_t> save_state(const World& world);
// False, touching nothing, for no bytes or more than a snapshot may hold; otherwise
// whether the snapshot replaced the World's state.
bool load_state(World& world, std::span<const std::uint8_t> bytes);
void restart(World& world);
void set_test_invincible(World& world, bool enabled);
void set_test_unlock(World& world, bool enabled);
void inspect_exit(World& world);
void set_haptic_simplification(World& world, bool enabled);

}  // namespace session
}  // namespace drov
