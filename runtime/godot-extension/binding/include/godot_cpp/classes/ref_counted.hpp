#pragma once
// The engine's RefCounted: the engine frees the object when its last reference goes.

#include "godot_cpp/classes/object.hpp"

namespace godot {

class RefCounted : public Object {
public:
    static constexpr const char* get_class_static() { return "RefCounted"; }
    static constexpr const char* get_native_class_static() { return "RefCounted"; }

protected:
    RefCounted() = default;
    ~RefCounted() = default;
};

}  // namespace godot
