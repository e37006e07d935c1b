#pragma once
// Built-in game content: entity types, particle kinds, effect events and weapon
// values; the map table and its loader; the level populations and time limits; the
// fixed effects of each map.

#include <cstdint>

namespace drov {

struct World;

// Fills the entity types, particle kinds, effect events, the values of weapons 0..4
// and the two content counts.
void init_content(World& world);

// Copies the map of the World's level and stage into World::map; raises
// std::runtime_error("unknown map") for a level and stage outside the table.
void load_map(World& world);

// Places the entities of the World's level and difficulty and sets its time limit.
void populate_level(World& world);

// Starts the fixed effects of the current map.
void place_map_effects(World& world);

}  // namespace drov
