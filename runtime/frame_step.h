#pragma once
// One rendered frame of the simulation.

#include <cstdint>

namespace drov {

struct World;

struct AdvanceInput {
    float forward = 0.0f;  // clamped to [-1, 1] when stored
    float side = 0.0f;     // clamped to [-1, 1] when stored
    std::uint8_t fire = 0;
    std::uint8_t jump = 0;
    std::uint8_t held = 0;
    std::uint8_t released = 0;

    bool operator==(const AdvanceInput&) const = default;
};

inline constexpr std::int32_t kMaxFrameMs = 250;
inline constexpr std::uint32_t kSubStepMs = 17;

void advance_world(World& world, std::int32_t milliseconds, const AdvanceInput& input,
                   float yaw_delta, float pitch_delta);

// Cuts `total` milliseconds into sub-steps of at most 17 ms and calls step(n) for each
// until it returns false.
template <class Step>
void for_each_sub_step(std::uint32_t total, Step&& step) {
    while (total > 0) {
        const std::uint32_t n = total < kSubStepMs ? total : kSubStepMs;
        if (!step(n)) return;
        total -= n;
    }
}

}  // namespace drov
