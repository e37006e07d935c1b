#include "content/content.h"

#include "world.h"

namespace drov {

// The built-in content is not built yet: these do nothing.
void init_content(World&) {}
void load_map(World&) {}
void populate_level(World&) {}
void place_map_effects(World&) {}

}  // namespace drov
