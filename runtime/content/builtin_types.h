#pragma once
// Facts of the built-in entity types that code outside the type initialiser relies
// on: the ids that rules of the game name.

#include <cstdint>

namespace drov {

// The boss of level 7: it keeps the level's exit closed while it lives, and Baby Mode
// gives it a health of its own.
inline constexpr std::uint8_t kBossType = 15;

}  // namespace drov
