#pragma once
// The engine's constructors, destructors, conversions and methods of the built-in
// value types, fetched once at library start.

#include "gdextension_abi.h"

namespace godot::internal {

struct BuiltinOps {
    gdx::PtrConstructor construct_default[gdx::type_count] = {};
    gdx::PtrConstructor construct_copy[gdx::type_count] = {};
    gdx::PtrDestructor destroy[gdx::type_count] = {};
    gdx::VariantFromTypeFn to_variant[gdx::type_count] = {};
    gdx::TypeFromVariantFn from_variant[gdx::type_count] = {};
    gdx::PtrBuiltInMethod array_push_back = nullptr;
    gdx::PtrBuiltInMethod packed_byte_array_size = nullptr;
    gdx::PtrBuiltInMethod packed_byte_array_resize = nullptr;
    gdx::PtrBuiltInMethod packed_int32_array_resize = nullptr;
    gdx::PtrBuiltInMethod packed_float32_array_resize = nullptr;
    gdx::PtrBuiltInMethod packed_vector3_array_size = nullptr;
};

extern BuiltinOps ops;

// Fetches the table; false (after an error report) when the engine lacks a part.
bool load_builtin_ops();

}  // namespace godot::internal
