#include "entities.h"

namespace drov {

// The entity update and poses are not built yet: entities stay where their programs put them.
void update_entities(World&, std::uint32_t) {}
EntityPose entity_pose(const World&, std::uint8_t) { return EntityPose{}; }

}  // namespace drov
