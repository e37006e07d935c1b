#pragma once
// The engine's Object, as the root of the classes the library defines.

#include "godot_cpp/classes/wrapped.hpp"

namespace godot {

class Object : public Wrapped {
public:
    static constexpr const char* get_class_static() { return "Object"; }
    static constexpr const char* get_native_class_static() { return "Object"; }

protected:
    Object() = default;
    ~Object() = default;
};

}  // namespace godot
