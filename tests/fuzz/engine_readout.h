#pragma once
// What the engine's scripts read from a World after every frame: the state entries,
// the entity poses, the particles, the sound requests (which empties the queue), the
// visible leaves and the flares. The buffers are kept between calls.

#include <cstdint>
#include <vector>

#include "world.h"

namespace drov::fuzz {

class EngineReadout {
public:
    // Reads everything once; `flares` says how many flare positions, around the
    // player, to ask about.
    void read(World& world, int flares = 2);

    // Sum of what was read, so that nothing of it is optimised away.
    double total() const { return total_; }

private:
    std::vector<float> poses_;
    std::vector<float> particles_;
    std::vector<std::int32_t> leaves_;
    std::vector<std::uint8_t> flare_flags_;
    double total_ = 0.0;
};

}  // namespace drov::fuzz
