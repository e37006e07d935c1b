#include "collision.h"

#include "world.h"

namespace drov {

// The map queries are not built yet: every point is solid and every segment blocked.
std::int32_t locate_leaf(const StageMap&, float, float, float) { return -1; }
bool trace_segment(StageMap&, const float[3], const float[3]) { return false; }
bool trace_segment_stack(StageMap&, const double[3], const double[3]) { return false; }
bool leaf_pair_visible(const StageMap&, std::int32_t, std::int32_t) { return true; }
bool segment_clear(World&, const float[3], const float[3], std::int32_t, bool) { return false; }
void segment_box_hit(World&, const float[3], const float[3], const float[3], const float[3],
                     float&) {}
bool box_is_free(const World&, const double[3]) { return false; }
bool box_is_free_offset(const World&, const double[3], double, double) { return false; }
void unstick_player(World&, const double[3]) {}

}  // namespace drov
