/*
 * Lays out four floats as an engine colour, so that Variant can pass its address directly; a size
 * mismatch stops the build.
 */
#pragma once
// The engine's Color: four 32-bit floats.

#include "gdextension_abi.h"

namespace godot {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float pr, float pg, float pb, float pa = 1.0f) : r(pr), g(pg), b(pb), a(pa) {}
    bool operator==(const Color&) const = default;
};

static_assert(sizeof(Color) == gdx::value_size::color);

}  // namespace godot
