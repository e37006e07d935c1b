/*
 * Holds an engine Array in an aligned opaque block; its constructors, destructor and push_back
 * call engine functions, so load_builtin_ops must have succeeded before an Array is made.
 */
#pragma once
// The engine's Array of variants.

#include <cstdint>

#include "godot_cpp/variant/variant.hpp"

namespace godot {

class Array {
public:
    Array();
    Array(const Array& other);
    Array& operator=(const Array& other);
    ~Array();

    void push_back(const Variant& value);
    void append(const Variant& value) { push_back(value); }

    void* _native_ptr() { return opaque_; }
    const void* _native_ptr() const { return opaque_; }

private:
    alignas(8) std::uint8_t opaque_[gdx::value_size::array];
};

}  // namespace godot
