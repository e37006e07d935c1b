#pragma once
// The engine's Vector3: three real numbers, 32-bit in this build.

#include "godot_cpp/core/defs.hpp"

namespace godot {

struct Vector3 {
    real_t x = 0.0f;
    real_t y = 0.0f;
    real_t z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(real_t px, real_t py, real_t pz) : x(px), y(py), z(pz) {}
    bool operator==(const Vector3&) const = default;
};

static_assert(sizeof(Vector3) == gdx::value_size::vector3);

}  // namespace godot
