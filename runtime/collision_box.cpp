#include "collision.h"
#include "world.h"

namespace drov {

// The player box test and unsticking are not built yet: no box is free, nothing moves.
bool box_is_free(const World&, const double[3]) { return false; }
bool box_is_free_offset(const World&, const double[3], double, double) { return false; }
void unstick_player(World&, const double[3]) {}

}  // namespace drov
