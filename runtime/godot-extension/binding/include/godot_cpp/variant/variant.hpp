#pragma once
// The engine's Variant as an opaque 24-byte block.

#include <cstdint>

#include "gdextension_abi.h"
#include "godot_cpp/variant/color.hpp"
#include "godot_cpp/variant/packed_array.hpp"
#include "godot_cpp/variant/string.hpp"
#include "godot_cpp/variant/vector3.hpp"

namespace godot {

class Dictionary;
class Array;

class Variant {
public:
    using Type = gdx::VariantType;

    Variant();  // nil
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    ~Variant();

    Variant(bool value);  // NOLINT: the engine's values convert implicitly
    Variant(std::int32_t value);
    Variant(std::int64_t value);
    Variant(double value);
    Variant(float value);
    Variant(const char* latin1);
    Variant(const String& value);
    Variant(const Vector3& value);
    Variant(const Color& value);
    Variant(const Dictionary& value);
    Variant(const Array& value);
    template <class T, gdx::VariantType Ty>
    Variant(const PackedArray<T, Ty>& value) {
        from_value(Ty, value._native_ptr());
    }

    Type get_type() const;

    // The value of the variant's own type; get_type() must be that type, or one the
    // engine converts from (a Vector3i for as_vector3, an Array for as_packed).
    bool as_bool() const;
    std::int64_t as_int() const;
    double as_float() const;
    Vector3 as_vector3() const;
    template <class T, gdx::VariantType Ty>
    void as_packed(PackedArray<T, Ty>& out) const {
        to_value(Ty, out._native_ptr());
    }

    void* _native_ptr() { return opaque_; }
    const void* _native_ptr() const { return opaque_; }

private:
    void from_value(Type type, const void* value);
    // Destroys `out` (a live value of `type`) and constructs it from this variant.
    void to_value(Type type, void* out) const;
    alignas(8) std::uint8_t opaque_[gdx::value_size::variant];
};

static_assert(sizeof(Variant) == gdx::value_size::variant);

}  // namespace godot
