#include "collision.h"
#include "world.h"

namespace drov {

// Segment clearance is not built yet: every segment counts as blocked.
bool segment_clear(World&, const float[3], const float[3], std::int32_t, bool) { return false; }
void segment_box_hit(World&, const float[3], const float[3], const float[3], const float[3],
                     float&) {}

}  // namespace drov
