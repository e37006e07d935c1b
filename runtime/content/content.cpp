#include "content/content.h"

#include "world.h"

namespace drov {

// The maps, the populations and the per-map effects are not built yet: these do
// nothing.
void load_map(World&) {}
void populate_level(World&) {}
void place_map_effects(World&) {}

}  // namespace drov
