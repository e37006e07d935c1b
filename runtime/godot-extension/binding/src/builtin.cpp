// The built-in value types over the engine's constructors, destructors and methods.
#include <cstdio>
#include <initializer_list>
#include <new>

#include "godot_cpp/core/builtin_ops.hpp"
#include "godot_cpp/core/error_macros.hpp"
#include "godot_cpp/core/memory.hpp"
#include "godot_cpp/godot.hpp"
#include "godot_cpp/variant/array.hpp"
#include "godot_cpp/variant/dictionary.hpp"
#include "godot_cpp/variant/packed_array.hpp"
#include "godot_cpp/variant/string.hpp"
#include "godot_cpp/variant/variant.hpp"

namespace godot {

namespace internal {

// The table of engine function pointers that the wrappers below call through. load_builtin_ops has
// to fill it first, so a String or Array with static storage must not be constructed before that.
BuiltinOps ops;

// Turns the engine's null result into std::bad_alloc, so callers need no null test.
void* engine_alloc(std::size_t bytes) {
    void* memory = gde.mem_alloc(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void engine_free(void* memory) noexcept {
    if (memory != nullptr) gde.mem_free(memory);
}

namespace {

// Method hashes of the engine's API description.
constexpr gdx::Int kArrayPushBackHash = 3316032543;
constexpr gdx::Int kPackedSizeHash = 3173160232;
constexpr gdx::Int kPackedResizeHash = 848867239;

// Returns false in every case, so a loader can join its null check and this report with || and
// return the result. `detail` carries a constructor index or a method hash, and 0 where neither
// applies.
bool missing(const char* what, gdx::VariantType type, long detail) {
    char text[160];
    std::snprintf(text, sizeof text, "The engine does not provide the %s of variant type %d (%ld).",
                  what, static_cast<int>(type), detail);
    ERR_PRINT(text);
    return false;
}

// Constructor index 0 takes no arguments; index 1 takes a value of the same type to copy. The
// three slots are written before the checks, but only the first missing one is reported.
bool value_type_ops(gdx::VariantType type) {
    BuiltinOps& o = ops;
    o.construct_default[type] = gde.variant_get_ptr_constructor(type, 0);
    o.construct_copy[type] = gde.variant_get_ptr_constructor(type, 1);
    o.destroy[type] = gde.variant_get_ptr_destructor(type);
    if (o.construct_default[type] == nullptr) return missing("default constructor", type, 0);
    if (o.construct_copy[type] == nullptr) return missing("copy constructor", type, 1);
    if (o.destroy[type] == nullptr) return missing("destructor", type, 0);
    return true;
}

bool to_variant(gdx::VariantType type) {
    ops.to_variant[type] = gde.get_variant_from_type_constructor(type);
    return ops.to_variant[type] != nullptr || missing("variant constructor", type, 0);
}

bool from_variant(gdx::VariantType type) {
    ops.from_variant[type] = gde.get_variant_to_type_constructor(type);
    return ops.from_variant[type] != nullptr || missing("conversion from variant", type, 0);
}

// Looks up a method by name and hash. The name is built in a raw block and destroyed by hand
// through ops.destroy, so value_type_ops must have handled type_string_name before the first call.
bool method(gdx::PtrBuiltInMethod& slot, gdx::VariantType type, const char* name, gdx::Int hash) {
    alignas(8) std::uint8_t method_name[gdx::value_size::string_name];
    gde.string_name_new_with_latin1_chars(method_name, name, 0);
    slot = gde.variant_get_ptr_builtin_method(type, method_name, hash);
    ops.destroy[gdx::type_string_name](method_name);
    return slot != nullptr || missing(name, type, static_cast<long>(hash));
}

}  // namespace

// Fills the table from empty, so that no pointer of an earlier load survives. Using &= instead of
// && keeps the lookups going after a failure, and one run can report several missing functions.
bool load_builtin_ops() {
    ops = BuiltinOps{};
    bool ok = true;
    for (auto type : {gdx::type_string, gdx::type_string_name, gdx::type_dictionary,
                      gdx::type_array, gdx::type_packed_byte_array, gdx::type_packed_int32_array,
                      gdx::type_packed_float32_array, gdx::type_packed_vector3_array}) {
        ok &= value_type_ops(type);
    }
    // method() destroys its temporary name through this table, so going on without the destructors
    // could call a null pointer.
    if (!ok) return false;
    for (auto type : {gdx::type_bool, gdx::type_int, gdx::type_float, gdx::type_string,
                      gdx::type_vector3, gdx::type_color, gdx::type_dictionary, gdx::type_array,
                      gdx::type_packed_byte_array, gdx::type_packed_int32_array,
                      gdx::type_packed_float32_array, gdx::type_packed_vector3_array}) {
        ok &= to_variant(type);
    }
    // Reading back covers fewer types than writing. to_value uses these slots too, so as_packed
    // for a further array type needs that type added here.
    for (auto type : {gdx::type_bool, gdx::type_int, gdx::type_float, gdx::type_vector3,
                      gdx::type_packed_byte_array, gdx::type_packed_vector3_array}) {
        ok &= from_variant(type);
    }
    ok &= method(ops.array_push_back, gdx::type_array, "push_back", kArrayPushBackHash);
    ok &= method(ops.packed_byte_array_size, gdx::type_packed_byte_array, "size", kPackedSizeHash);
    ok &= method(ops.packed_byte_array_resize, gdx::type_packed_byte_array, "resize",
                 kPackedResizeHash);
    ok &= method(ops.packed_int32_array_resize, gdx::type_packed_int32_array, "resize",
                 kPackedResizeHash);
    ok &= method(ops.packed_float32_array_resize, gdx::type_packed_float32_array, "resize",
                 kPackedResizeHash);
    ok &= method(ops.packed_vector3_array_size, gdx::type_packed_vector3_array, "size",
                 kPackedSizeHash);
    return ok;
}

}  // namespace internal

using internal::gde;
using internal::ops;

namespace {

// `fresh` must be storage without a live value: the engine constructs over it, and a value already
// there would leak.
void copy_construct(gdx::VariantType type, void* fresh, const void* source) {
    const void* args[1] = {source};
    ops.construct_copy[type](fresh, args);
}

// Assignment of engine values: the old value goes, a copy (a shared reference for
// these types) of the new one takes its place.
void assign(gdx::VariantType type, void* value, const void* source) {
    // Without this test, self-assignment would destroy the value and then copy from the destroyed
    // source.
    if (value == source) return;
    ops.destroy[type](value);
    copy_construct(type, value, source);
}

// The engine writes the count through the third parameter. The const_cast is needed because the
// call takes a mutable self, although size leaves the array as it is.
std::int64_t call_size(gdx::PtrBuiltInMethod size, const void* self) {
    std::int64_t n = 0;
    size(const_cast<void*>(self), nullptr, &n, 0);
    return n;
}

// The engine reads the argument through its address and writes the method's return value, an error
// code, into `error`.
std::int64_t call_resize(gdx::PtrBuiltInMethod resize, void* self, std::int64_t new_size) {
    const void* args[1] = {&new_size};
    std::int64_t error = 0;
    resize(self, args, &error, 1);
    return error;
}

}  // namespace

// --- String and StringName ------------------------------------------------------

String::String() { ops.construct_default[gdx::type_string](opaque_, nullptr); }
String::String(const char* latin1) { gde.string_new_with_latin1_chars(opaque_, latin1); }
String::String(const String& other) { copy_construct(gdx::type_string, opaque_, other.opaque_); }
String& String::operator=(const String& other) {
    assign(gdx::type_string, opaque_, other.opaque_);
    return *this;
}
String::~String() { ops.destroy[gdx::type_string](opaque_); }

String String::utf8(const char* text, std::int64_t bytes) {
    // Fresh leaves opaque_ unconstructed because the next call constructs the string there.
    // Starting from String() would have that value overwritten without its destructor being
    // called.
    String s{Fresh{}};
    gde.string_new_with_utf8_chars_and_len2(s.opaque_, text, bytes);
    return s;
}

StringName::StringName() { ops.construct_default[gdx::type_string_name](opaque_, nullptr); }
StringName::StringName(const char* latin1) {
    // The 0 marks latin1 as not static, so the engine does not hold on to the pointer and the text
    // may go away afterwards.
    gde.string_name_new_with_latin1_chars(opaque_, latin1, 0);
}
StringName::StringName(const StringName& other) {
    copy_construct(gdx::type_string_name, opaque_, other.opaque_);
}
StringName& StringName::operator=(const StringName& other) {
    assign(gdx::type_string_name, opaque_, other.opaque_);
    return *this;
}
StringName::~StringName() { ops.destroy[gdx::type_string_name](opaque_); }

// --- Dictionary and Array ---------------------------------------------------------

Dictionary::Dictionary() { ops.construct_default[gdx::type_dictionary](opaque_, nullptr); }
Dictionary::Dictionary(const Dictionary& other) {
    copy_construct(gdx::type_dictionary, opaque_, other.opaque_);
}
Dictionary& Dictionary::operator=(const Dictionary& other) {
    assign(gdx::type_dictionary, opaque_, other.opaque_);
    return *this;
}
Dictionary::~Dictionary() { ops.destroy[gdx::type_dictionary](opaque_); }

// The reference points at the entry inside the dictionary, so writing to it changes the
// dictionary, and it must not be used after the entry is gone.
Variant& Dictionary::operator[](const Variant& key) {
    return *static_cast<Variant*>(gde.dictionary_operator_index(opaque_, key._native_ptr()));
}

Array::Array() { ops.construct_default[gdx::type_array](opaque_, nullptr); }
Array::Array(const Array& other) { copy_construct(gdx::type_array, opaque_, other.opaque_); }
Array& Array::operator=(const Array& other) {
    assign(gdx::type_array, opaque_, other.opaque_);
    return *this;
}
Array::~Array() { ops.destroy[gdx::type_array](opaque_); }

// push_back returns nothing, hence the null result pointer; the count of 1 matches the one entry
// in args.
void Array::push_back(const Variant& value) {
    const void* args[1] = {value._native_ptr()};
    ops.array_push_back(opaque_, args, nullptr, 1);
}

// --- Packed arrays ------------------------------------------------------------------

template <class T, gdx::VariantType Ty>
PackedArray<T, Ty>::PackedArray() {
    // Ty picks the table slot at compile time, so the array types share these bodies and differ in
    // the engine functions called.
    ops.construct_default[Ty](opaque_, nullptr);
}
template <class T, gdx::VariantType Ty>
PackedArray<T, Ty>::PackedArray(const PackedArray& other) {
    copy_construct(Ty, opaque_, other.opaque_);
}
template <class T, gdx::VariantType Ty>
PackedArray<T, Ty>& PackedArray<T, Ty>::operator=(const PackedArray& other) {
    assign(Ty, opaque_, other.opaque_);
    return *this;
}
template <class T, gdx::VariantType Ty>
PackedArray<T, Ty>::~PackedArray() {
    ops.destroy[Ty](opaque_);
}

// Methods have one slot for each array type, so size and resize are explicit specializations.
// Supporting another type also takes a slot, a lookup in load_builtin_ops and a declaration in the
// header.
template <>
std::int64_t PackedByteArray::size() const {
    return call_size(ops.packed_byte_array_size, opaque_);
}
template <>
std::int64_t PackedVector3Array::size() const {
    return call_size(ops.packed_vector3_array_size, opaque_);
}
template <>
std::int64_t PackedByteArray::resize(std::int64_t n) {
    return call_resize(ops.packed_byte_array_resize, opaque_, n);
}
template <>
std::int64_t PackedInt32Array::resize(std::int64_t n) {
    return call_resize(ops.packed_int32_array_resize, opaque_, n);
}
template <>
std::int64_t PackedFloat32Array::resize(std::int64_t n) {
    return call_resize(ops.packed_float32_array_resize, opaque_, n);
}

// The index functions refuse index 0 of an empty array; callers ask only after sizing.
template <>
std::uint8_t* PackedByteArray::ptrw() {
    // The elements lie in one block, so the address of element 0 serves for the whole array. It
    // goes stale when the array is resized, assigned or destroyed.
    return gde.packed_byte_array_operator_index(opaque_, 0);
}
template <>
const std::uint8_t* PackedByteArray::ptr() const {
    // Reading through the const index function avoids asking for a writable block, which would
    // copy storage that is shared.
    return gde.packed_byte_array_operator_index_const(opaque_, 0);
}
template <>
std::int32_t* PackedInt32Array::ptrw() {
    return gde.packed_int32_array_operator_index(opaque_, 0);
}
template <>
float* PackedFloat32Array::ptrw() {
    return gde.packed_float32_array_operator_index(opaque_, 0);
}
template <>
const Vector3* PackedVector3Array::ptr() const {
    return static_cast<const Vector3*>(gde.packed_vector3_array_operator_index_const(opaque_, 0));
}

// These emit the constructors, assignments and destructors that the header's extern templates
// promise. They follow the definitions because a member without one, such as
// PackedInt32Array::size, is not emitted.
template class PackedArray<std::uint8_t, gdx::type_packed_byte_array>;
template class PackedArray<std::int32_t, gdx::type_packed_int32_array>;
template class PackedArray<float, gdx::type_packed_float32_array>;
template class PackedArray<Vector3, gdx::type_packed_vector3_array>;

// --- Variant ------------------------------------------------------------------------

Variant::Variant() { gde.variant_new_nil(opaque_); }
Variant::Variant(const Variant& other) { gde.variant_new_copy(opaque_, other.opaque_); }
Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        gde.variant_destroy(opaque_);
        gde.variant_new_copy(opaque_, other.opaque_);
    }
    return *this;
}
Variant::~Variant() { gde.variant_destroy(opaque_); }

// Constructs into opaque_ without destroying anything first, so it belongs in constructors, where
// the block is still raw. `value` must point to the form the engine uses for `type`, such as eight
// bytes for type_int.
void Variant::from_value(Type type, const void* value) {
    ops.to_variant[type](opaque_, const_cast<void*>(value));
}

void Variant::to_value(Type type, void* out) const {
    // The conversion constructs into raw memory, so the live value in `out` has to go first or
    // what it holds would leak.
    ops.destroy[type](out);
    ops.from_variant[type](out, const_cast<std::uint8_t*>(opaque_));
}

Variant::Variant(bool value) { from_value(gdx::type_bool, &value); }
// Widens before an address is taken: the engine reads eight bytes for type_int, which would run
// past a four-byte variable. A value of -5 thus arrives as a 64-bit -5. The float constructor
// widens to double likewise.
Variant::Variant(std::int32_t value) : Variant(static_cast<std::int64_t>(value)) {}
Variant::Variant(std::int64_t value) { from_value(gdx::type_int, &value); }
Variant::Variant(double value) { from_value(gdx::type_float, &value); }
Variant::Variant(float value) : Variant(static_cast<double>(value)) {}
// Without this overload a string literal would become a bool, since the language prefers that
// built-in conversion to the user-defined one to String.
Variant::Variant(const char* latin1) : Variant(String(latin1)) {}
Variant::Variant(const String& value) { from_value(gdx::type_string, value._native_ptr()); }
Variant::Variant(const Vector3& value) { from_value(gdx::type_vector3, &value); }
Variant::Variant(const Color& value) { from_value(gdx::type_color, &value); }
Variant::Variant(const Dictionary& value) { from_value(gdx::type_dictionary, value._native_ptr()); }
Variant::Variant(const Array& value) { from_value(gdx::type_array, value._native_ptr()); }

Variant::Type Variant::get_type() const { return gde.variant_get_type(opaque_); }

// The readers from here on pass a plain local, which needs no destructor call before it is
// written, unlike the handle in to_value. They do not check the type themselves.
bool Variant::as_bool() const {
    bool value = false;
    ops.from_variant[gdx::type_bool](&value, const_cast<std::uint8_t*>(opaque_));
    return value;
}

std::int64_t Variant::as_int() const {
    std::int64_t value = 0;
    ops.from_variant[gdx::type_int](&value, const_cast<std::uint8_t*>(opaque_));
    return value;
}

double Variant::as_float() const {
    double value = 0.0;
    ops.from_variant[gdx::type_float](&value, const_cast<std::uint8_t*>(opaque_));
    return value;
}

Vector3 Variant::as_vector3() const {
    Vector3 value;
    ops.from_variant[gdx::type_vector3](&value, const_cast<std::uint8_t*>(opaque_));
    return value;
}

}  // namespace godot
