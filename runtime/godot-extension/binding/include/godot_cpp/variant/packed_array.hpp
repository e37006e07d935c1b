#pragma once
// The engine's packed arrays as opaque handles. The engine shares their storage and
// copies it on the first write; ptrw() asks for a writable block.
//
// Only the operations this library needs are defined (builtin.cpp); using another
// one fails to link.

#include <cstdint>

#include "gdextension_abi.h"
#include "godot_cpp/variant/vector3.hpp"

namespace godot {

template <class T, gdx::VariantType Type>
class PackedArray {
public:
    using value_type = T;
    static constexpr gdx::VariantType variant_type = Type;

    PackedArray();
    PackedArray(const PackedArray& other);
    PackedArray& operator=(const PackedArray& other);
    ~PackedArray();

    std::int64_t size() const;
    // The engine's error code (0 when the array has the new size).
    std::int64_t resize(std::int64_t new_size);
    // Element 0 of the array; null for an empty one.
    T* ptrw();
    const T* ptr() const;

    void* _native_ptr() { return opaque_; }
    const void* _native_ptr() const { return opaque_; }

private:
    alignas(8) std::uint8_t opaque_[gdx::value_size::packed_array];
};

using PackedByteArray = PackedArray<std::uint8_t, gdx::type_packed_byte_array>;
using PackedInt32Array = PackedArray<std::int32_t, gdx::type_packed_int32_array>;
using PackedFloat32Array = PackedArray<float, gdx::type_packed_float32_array>;
using PackedVector3Array = PackedArray<Vector3, gdx::type_packed_vector3_array>;

// The operations that exist.
template <>
std::int64_t PackedByteArray::size() const;
template <>
std::int64_t PackedVector3Array::size() const;
template <>
std::int64_t PackedByteArray::resize(std::int64_t new_size);
template <>
std::int64_t PackedInt32Array::resize(std::int64_t new_size);
template <>
std::int64_t PackedFloat32Array::resize(std::int64_t new_size);
template <>
std::uint8_t* PackedByteArray::ptrw();
template <>
const std::uint8_t* PackedByteArray::ptr() const;
template <>
std::int32_t* PackedInt32Array::ptrw();
template <>
float* PackedFloat32Array::ptrw();
template <>
const Vector3* PackedVector3Array::ptr() const;

extern template class PackedArray<std::uint8_t, gdx::type_packed_byte_array>;
extern template class PackedArray<std::int32_t, gdx::type_packed_int32_array>;
extern template class PackedArray<float, gdx::type_packed_float32_array>;
extern template class PackedArray<Vector3, gdx::type_packed_vector3_array>;

}  // namespace godot
