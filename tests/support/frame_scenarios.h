#pragma once
// Whole-frame scenarios shared by the benchmarks and the instruction-count profiler:
// each sets a World up the same way and plays one 16 ms frame per call.

#include <memory>
#include <string_view>

#include "world.h"

namespace drov::test {

class FrameScenario {
public:
    virtual ~FrameScenario() = default;
    // One frame through advance_world, the sound queue drained after it.
    virtual void frame() = 0;
    World& world() { return *world_; }

protected:
    std::unique_ptr<World> world_;
};

// "level9-1" .. "level9-3": the player walking and turning through a stage of level 9
// (invincible, the exit out of reach), after 200 frames of it; "level9-busy-1" .. "-3":
// the same while holding the trigger of the automatic weapon 1; "level9-firing":
// walking into the first hall of stage 1 and firing weapon 0, back to the start every
// 2 s; "level1": walking forward on a new session's World. Null for any other name.
std::unique_ptr<FrameScenario> make_frame_scenario(std::string_view name);

}  // namespace drov::test
