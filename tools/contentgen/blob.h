#pragma once
// Writes the content data block (format in runtime/content/content_format.h).

#include <cstdint>
#include <vector>

#include "collision.h"
#include "population.h"

namespace gen {

struct MapOutput {
    int id;
    drov::StageMap map;
};

std::vector<std::uint8_t> write_blob(const std::vector<MapOutput>& maps,
                                     const std::vector<LevelPopulation>& levels);

}  // namespace gen
