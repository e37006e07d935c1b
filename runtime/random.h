#pragma once
// The game's random generator. The content generator draws from the same sequence,
// so the formula lives here alone.

#include <cstdint>

namespace drov {

struct World;

// The generator's state after one draw from `state`.
constexpr std::uint32_t next_random_state(std::uint32_t state) {
    return state * 214013u + 2531011u;
}

// The value 0..32767 that a draw yields, given the state after it.
constexpr std::uint32_t random_value(std::uint32_t state) { return (state >> 16) & 0x7FFFu; }

// Advances the world's generator and yields 0..32767.
std::uint32_t random_draw(World& world);

}  // namespace drov
