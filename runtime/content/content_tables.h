#pragma once
// The parts of the content initialiser, one per kind of table.

namespace drov {

struct World;

// Entity types 0..21 with their animations and behaviour programs.
void fill_entity_types(World& world);

// Particle kinds 0..25, effect events 0..35, the values of weapons 0..4 and the two
// content counts.
void fill_effect_content(World& world);

}  // namespace drov
