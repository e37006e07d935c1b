#include "player.h"

#include "player_internal.h"
#include "world.h"

namespace drov {

// Player movement, collision and firing are not built yet: these do nothing.
void step_player(World&, std::uint32_t) {}
void push_out_probe(World&, double, double, double, bool) {}
void step_up_player(World&) {}
bool ground_contact(const World&, const double[3], double) { return false; }

}  // namespace drov
