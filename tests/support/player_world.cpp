/*
 * Resets a World to a bare state that the player's tests can start from, and offers thin helpers
 * to step it and read it back. put_player does the work; player_world applies it to a new World
 * from make_world. Positions in the World are the eye's, so put_player adds eye_height to the feet
 * and feet_of takes it off again.
 */
#include "support/player_world.h"

#include <utility>

#include "effects.h"
#include "frame_step.h"
#include "support/test_world.h"

namespace drov::test {

void put_player(World& w, StageMap map, double x, double feet, double z) {
    w.map = std::move(map);
    for (int k = 0; k < 3; ++k) w.map.exit_point[k] = 90000;
    w.entity_count = 0;
    // No effects either: the level's fixed emitters would draw random numbers.
    w.emitter_count = 0;
    for (auto& ring : w.particle_ring) ring = 0;
    reset_effects(w);
    w.position[0] = x;
    w.position[1] = feet + w.eye_height;
    w.position[2] = z;
    // With both positions equal, the World holds no trace of a move from the old place.
    for (int k = 0; k < 3; ++k) w.prev_position[k] = w.position[k];
    w.direction[0] = 0.0f;
    w.direction[1] = 0.0f;
    w.direction[2] = 1.0f;
    w.yaw = 0.0;
    w.pitch = 0.0;
    w.forward_speed = w.vertical_speed = w.side_speed = 0.0;
    // The lookup uses the new map and the new position, so both must be set before it.
    w.map.player_leaf =
        locate_leaf(w.map, static_cast<float>(w.position[0]), static_cast<float>(w.position[1]),
                    static_cast<float>(w.position[2]));
    w.sound_queue.clear();
}

std::unique_ptr<World> player_world(StageMap map, double x, double feet, double z) {
    auto w = make_world();
    put_player(*w, std::move(map), x, feet, z);
    return w;
}

void frame(World& w, std::int32_t ms, const AdvanceInput& input, float yaw_delta,
           float pitch_delta) {
    advance_world(w, ms, input, yaw_delta, pitch_delta);
}

std::vector<std::string> queued(const World& w, bool stops) {
    std::vector<std::string> out;
    for (const SoundEvent& e : w.sound_queue) {
        if (e.stop == 0) {
            out.push_back(e.name);
        } else if (stops) {
            out.push_back("stop " + e.name);
        }
    }
    return out;
}

double feet_of(const World& w) { return w.position[1] - w.eye_height; }

}  // namespace drov::test
