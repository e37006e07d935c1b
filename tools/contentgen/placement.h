#pragma once
// Puts the rows of the level populations into the rooms of their maps: waypoints at
// the floor of a flat room, the whole motion of the entity's box in open space, off
// the route for the fixtures, and clear of each other.

#include <vector>

#include "maps.h"
#include "population.h"

namespace gen {

void place_populations(std::vector<LevelPopulation>& levels, const std::vector<MapDesign>& maps);

}  // namespace gen
