#include "content/content.h"

#include "world.h"

namespace drov {

// The entity types, effects and weapon values and the per-map effects are not built
// yet: these do nothing. The map table and the populations live in map_table.cpp and
// population.cpp.
void init_content(World&) {}
void place_map_effects(World&) {}

}  // namespace drov
