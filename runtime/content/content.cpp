#include "content/content.h"

#include "world.h"

namespace drov {

// The per-map effects are not built yet: this does nothing. The map table and the
// populations live in map_table.cpp and population.cpp.
void place_map_effects(World&) {}

}  // namespace drov
