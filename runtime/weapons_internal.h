#pragma once
// The aim test of the hitscan shot, open to the tests.

#include <cstdint>

namespace drov {

struct World;
struct Entity;
struct EntityType;

// What the aim test leaves for its caller. `t` and `hit` are those of the last plane
// tried, also when the test fails; `error` is written only by a successful plane and
// otherwise keeps its value within the shot.
struct AimProbe {
    double t = 0.0;
    double hit[3] = {};
    std::uint32_t error = 0;
};

// Crosses the view ray with the vertical planes x = ex and then z = ez through the
// entity's position; true when one of them is met within the entity's box, widened by
// `margin`, in front of the eye.
bool aim_test(const World& world, const Entity& entity, const EntityType& type, float margin,
              AimProbe& probe);

}  // namespace drov
