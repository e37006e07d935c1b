#pragma once
// How each argument and result type of a bound method crosses to the engine: its
// variant type and metadata, its native form on the pointer-call path, and its
// conversion from and to variants on the variant-call path.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "gdextension_abi.h"
#include "godot_cpp/variant/array.hpp"
#include "godot_cpp/variant/dictionary.hpp"
#include "godot_cpp/variant/packed_array.hpp"
#include "godot_cpp/variant/variant.hpp"
#include "godot_cpp/variant/vector3.hpp"

namespace godot::internal {

template <class T>
struct TypeTraits;

// Arguments given as variants are taken in the types that the engine's strict
// conversion allows for the declared one (as its own bound methods take them): bool,
// int and float for one another, a Vector3i for a Vector3, an Array for a packed
// array; the engine converts. A float too large for an int gives the processor's
// indefinite value.
inline bool numeric(const Variant& v) {
    const auto t = v.get_type();
    return t == gdx::type_bool || t == gdx::type_int || t == gdx::type_float;
}
inline std::int64_t variant_to_int(const Variant& v) {
    switch (v.get_type()) {
        case gdx::type_bool: return v.as_bool() ? 1 : 0;
        case gdx::type_int: return v.as_int();
        default: {
            const double d = v.as_float();
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
            return static_cast<std::int64_t>(d);
        }
    }
}
inline double variant_to_float(const Variant& v) {
    switch (v.get_type()) {
        case gdx::type_bool: return v.as_bool() ? 1.0 : 0.0;
        case gdx::type_int: return static_cast<double>(v.as_int());
        default: return v.as_float();
    }
}

template <>
struct TypeTraits<bool> {
    static constexpr gdx::VariantType type = gdx::type_bool;
    static constexpr gdx::ArgumentMetadata metadata = gdx::meta_none;
    static bool from_ptr(const void* p) { return *static_cast<const std::uint8_t*>(p) != 0; }
    static bool from_variant(const Variant& v, bool& out) {
        if (!numeric(v)) return false;
        out = v.get_type() == gdx::type_float ? v.as_float() != 0.0 : variant_to_int(v) != 0;
        return true;
    }
    static void to_ptr(bool value, void* r) { *static_cast<bool*>(r) = value; }
};

// int arguments cross as 64-bit integers and are taken as their low 32 bits.
template <>
struct TypeTraits<std::int32_t> {
    static constexpr gdx::VariantType type = gdx::type_int;
    static constexpr gdx::ArgumentMetadata metadata = gdx::meta_int32;
    static std::int32_t from_ptr(const void* p) {
        return static_cast<std::int32_t>(*static_cast<const std::int64_t*>(p));
    }
    static bool from_variant(const Variant& v, std::int32_t& out) {
        if (!numeric(v)) return false;
        out = static_cast<std::int32_t>(variant_to_int(v));
        return true;
    }
};

template <>
struct TypeTraits<double> {
    static constexpr gdx::VariantType type = gdx::type_float;
    static constexpr gdx::ArgumentMetadata metadata = gdx::meta_double;
    static double from_ptr(const void* p) { return *static_cast<const double*>(p); }
    static bool from_variant(const Variant& v, double& out) {
        if (!numeric(v)) return false;
        out = variant_to_float(v);
        return true;
    }
};

template <>
struct TypeTraits<Vector3> {
    static constexpr gdx::VariantType type = gdx::type_vector3;
    static constexpr gdx::ArgumentMetadata metadata = gdx::meta_none;
    static const Vector3& from_ptr(const void* p) { return *static_cast<const Vector3*>(p); }
    static bool from_variant(const Variant& v, Vector3& out) {
        if (v.get_type() != gdx::type_vector3 && v.get_type() != gdx::type_vector3i) return false;
        out = v.as_vector3();
        return true;
    }
};

// Engine values: the pointer path hands the engine's own value; results are assigned
// to the live value the engine provides.
template <class T>
struct EngineValueTraits {
    static constexpr gdx::ArgumentMetadata metadata = gdx::meta_none;
    static const T& from_ptr(const void* p) { return *static_cast<const T*>(p); }
    static void to_ptr(const T& value, void* r) { *static_cast<T*>(r) = value; }
};

template <class T, gdx::VariantType Ty>
struct TypeTraits<PackedArray<T, Ty>> : EngineValueTraits<PackedArray<T, Ty>> {
    static constexpr gdx::VariantType type = Ty;
    static bool from_variant(const Variant& v, PackedArray<T, Ty>& out) {
        if (v.get_type() != Ty && v.get_type() != gdx::type_array) return false;
        v.as_packed(out);
        return true;
    }
};

template <>
struct TypeTraits<Dictionary> : EngineValueTraits<Dictionary> {
    static constexpr gdx::VariantType type = gdx::type_dictionary;
};

template <>
struct TypeTraits<Array> : EngineValueTraits<Array> {
    static constexpr gdx::VariantType type = gdx::type_array;
};

template <class T>
using Traits = TypeTraits<std::remove_cvref_t<T>>;

}  // namespace godot::internal
