#pragma once
// The collision queries in their first, plain form: the reference against which the
// tests hold the runtime's faster forms, which must give the same results and leave
// the same planes in the map.

#include <cstdint>

#include "collision.h"

namespace drov {
struct World;
}

namespace drov::reference {

std::int32_t locate_leaf(const StageMap& map, float x, float y, float z);
bool trace_segment(StageMap& map, const float a[3], const float b[3]);
bool trace_segment_stack(StageMap& map, const double a[3], const double b[3]);
bool segment_clear(World& world, const float a[3], const float b[3], std::int32_t skip_entity,
                   bool start_box);
void segment_box_hit(World& world, const float a[3], const float b[3], const float box_min[3],
                     const float box_max[3], float& farthest);

}  // namespace drov::reference
