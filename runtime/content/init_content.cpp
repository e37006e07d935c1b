/*
 * Fills a World's entity type table, then its effect content.
 */
#include "content/content.h"
#include "content/content_tables.h"
#include "world.h"

namespace drov {

void init_content(World& world) {
    fill_entity_types(world);
    fill_effect_content(world);
}

}  // namespace drov
