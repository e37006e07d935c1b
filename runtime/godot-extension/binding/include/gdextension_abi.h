#pragma once
// The part of the engine's GDExtension C interface (engine 4.5, x86-64, built with
// single-precision real numbers) that this library uses, declared for C++.
//
// Everything crosses as plain pointers, 64-bit integers, bytes and the records below.
// Engine values (strings, arrays, dictionaries, variants) are opaque blocks of the
// sizes in value_size; the engine's functions construct, copy and destroy them.
// "Fresh" memory in a parameter name means uninitialized memory that the callee
// constructs a value into; every other value pointer refers to a live value.

#include <cstddef>
#include <cstdint>

namespace gdx {

using Bool = std::uint8_t;
using Int = std::int64_t;

// Opaque engine things.
using ObjectPtr = void*;
using ClassLibraryPtr = void*;
using ClassInstancePtr = void*;
using MethodBindPtr = const void*;

enum VariantType : std::int32_t {
    type_nil = 0,
    type_bool = 1,
    type_int = 2,
    type_float = 3,
    type_string = 4,
    type_vector3 = 9,
    type_vector3i = 10,
    type_color = 20,
    type_string_name = 21,
    type_object = 24,
    type_dictionary = 27,
    type_array = 28,
    type_packed_byte_array = 29,
    type_packed_int32_array = 30,
    type_packed_int64_array = 31,
    type_packed_float32_array = 32,
    type_packed_float64_array = 33,
    type_packed_string_array = 34,
    type_packed_vector2_array = 35,
    type_packed_vector3_array = 36,
    type_packed_color_array = 37,
    type_packed_vector4_array = 38,
    type_count = 39,
};

// Sizes of the engine's values in a 64-bit single-precision build.
namespace value_size {
inline constexpr std::size_t variant = 24;
inline constexpr std::size_t string = 8;
inline constexpr std::size_t string_name = 8;
inline constexpr std::size_t dictionary = 8;
inline constexpr std::size_t array = 8;
inline constexpr std::size_t packed_array = 16;
inline constexpr std::size_t vector3 = 12;
inline constexpr std::size_t color = 16;
}  // namespace value_size

enum InitializationLevel : std::int32_t {
    level_core = 0,
    level_servers = 1,
    level_scene = 2,
    level_editor = 3,
    level_count = 4,
};

enum CallErrorType : std::int32_t {
    call_ok = 0,
    call_invalid_method = 1,
    call_invalid_argument = 2,  // `expected` then holds the wanted VariantType
    call_too_many_arguments = 3,
    call_too_few_arguments = 4,
    call_instance_is_null = 5,
    call_method_not_const = 6,
};

struct CallError {
    CallErrorType error;
    std::int32_t argument;
    std::int32_t expected;
};

// Bits of ClassMethodInfo::method_flags.
enum MethodFlag : std::uint32_t {
    method_normal = 1,
    method_editor = 2,
    method_const = 4,
    method_virtual = 8,
    method_vararg = 16,
    method_static = 32,
};

// How an int or float argument or result is stored on the extension's side.
enum ArgumentMetadata : std::int32_t {
    meta_none = 0,
    meta_int8 = 1,
    meta_int16 = 2,
    meta_int32 = 3,
    meta_int64 = 4,
    meta_uint8 = 5,
    meta_uint16 = 6,
    meta_uint32 = 7,
    meta_uint64 = 8,
    meta_float = 9,
    meta_double = 10,
    meta_char16 = 11,
    meta_char32 = 12,
};

inline constexpr std::uint32_t property_hint_none = 0;
inline constexpr std::uint32_t property_usage_default = 6;  // stored and shown in the editor

// Describes an argument or a result. The engine reads the three value pointers during
// registration (they must point at live values) and keeps copies.
struct PropertyInfo {
    VariantType type;
    void* name;        // StringName
    void* class_name;  // StringName
    std::uint32_t hint;
    void* hint_string;  // String
    std::uint32_t usage;
};

extern "C" {

// Engine value handling.
typedef void (*PtrConstructor)(void* fresh_value, const void* const* args);
typedef void (*PtrDestructor)(void* value);
typedef void (*PtrBuiltInMethod)(void* base, const void* const* args, void* result,
                                 int argument_count);
typedef void (*VariantFromTypeFn)(void* fresh_variant, void* value);
typedef void (*TypeFromVariantFn)(void* fresh_value, void* variant);

// Bound methods as the engine calls them. `call` hands variants (possibly fewer than
// declared: the callee fills in defaults) and a live nil variant for the result;
// `ptrcall` hands every argument as a pointer to its native value and, for a method
// with a result, a pointer to a live value of the result type to assign to.
typedef void (*MethodCallFn)(void* method_userdata, ClassInstancePtr instance,
                             const void* const* args, Int argument_count, void* result_variant,
                             CallError* error);
typedef void (*MethodPtrCallFn)(void* method_userdata, ClassInstancePtr instance,
                                const void* const* args, void* result);

// Class callbacks. An instance is created on request (the flag asks for the
// post-initialization notification) and freed by the engine's object destruction.
typedef ObjectPtr (*CreateInstanceFn)(void* class_userdata, Bool notify_postinitialize);
typedef void (*FreeInstanceFn)(void* class_userdata, ClassInstancePtr instance);
typedef ClassInstancePtr (*RecreateInstanceFn)(void* class_userdata, ObjectPtr object);
typedef void (*VirtualCallFn)(ClassInstancePtr instance, const void* const* args, void* result);
typedef VirtualCallFn (*GetVirtualFn)(void* class_userdata, const void* name, std::uint32_t hash);
typedef void* (*GetVirtualCallDataFn)(void* class_userdata, const void* name, std::uint32_t hash);
typedef void (*CallVirtualWithDataFn)(ClassInstancePtr instance, const void* name, void* call_data,
                                      const void* const* args, void* result);
typedef void (*GenericFn)();

}  // extern "C"

struct ClassMethodInfo {
    void* name;  // StringName
    void* method_userdata;
    MethodCallFn call_func;
    MethodPtrCallFn ptrcall_func;
    std::uint32_t method_flags;
    Bool has_return_value;
    PropertyInfo* return_value_info;
    ArgumentMetadata return_value_metadata;
    std::uint32_t argument_count;
    PropertyInfo* arguments_info;          // argument_count entries
    ArgumentMetadata* arguments_metadata;  // argument_count entries
    std::uint32_t default_argument_count;
    void** default_arguments;  // variants for the last default_argument_count arguments
};

// The class description that registration function 5 takes (engine 4.5 and later); it
// has the layout of the fourth version, which function 4 took in engine 4.4.
// Callbacks the class does not have stay null.
struct ClassCreationInfo5 {
    Bool is_virtual;
    Bool is_abstract;
    Bool is_exposed;
    Bool is_runtime;
    const void* icon_path;  // String, may be null
    GenericFn set_func;
    GenericFn get_func;
    GenericFn get_property_list_func;
    GenericFn free_property_list_func;
    GenericFn property_can_revert_func;
    GenericFn property_get_revert_func;
    GenericFn validate_property_func;
    GenericFn notification_func;
    GenericFn to_string_func;
    GenericFn reference_func;
    GenericFn unreference_func;
    CreateInstanceFn create_instance_func;
    FreeInstanceFn free_instance_func;
    RecreateInstanceFn recreate_instance_func;
    GetVirtualFn get_virtual_func;
    GetVirtualCallDataFn get_virtual_call_data_func;
    CallVirtualWithDataFn call_virtual_with_data_func;
    void* class_userdata;
};

extern "C" {
typedef void (*LevelCallbackFn)(void* userdata, InitializationLevel level);
}

// Filled by the entry function.
struct Initialization {
    InitializationLevel minimum_initialization_level;
    void* userdata;
    LevelCallbackFn initialize;
    LevelCallbackFn deinitialize;
};

// What get_godot_version (4.1 to 4.4; deprecated in 4.5) writes.
struct GodotVersion {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t patch;
    const char* string;
};

// What get_godot_version2 (4.5 and later) writes.
struct GodotVersion2 {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t patch;
    std::uint32_t hex;  // one byte per number: 0x040500 for 4.5.0
    const char* status;
    const char* build;
    const char* hash;
    std::uint64_t timestamp;
    const char* string;
};

extern "C" {

// The engine's lookup: an interface function by name, or null.
typedef GenericFn (*GetProcAddress)(const char* name);

// The signature of the exported entry function.
typedef Bool (*EntryFn)(GetProcAddress get_proc_address, ClassLibraryPtr library,
                        Initialization* initialization);

// The interface functions, under the names the engine knows them by.
typedef void (*GetGodotVersionFn)(GodotVersion* version);    // "get_godot_version"
typedef void (*GetGodotVersion2Fn)(GodotVersion2* version);  // "get_godot_version2"
typedef void* (*MemAllocFn)(std::size_t bytes);              // "mem_alloc"
typedef void (*MemFreeFn)(void* memory);                     // "mem_free"
typedef void (*PrintErrorFn)(const char* description, const char* function, const char* file,
                             std::int32_t line, Bool notify_editor);        // "print_error"
typedef void (*VariantNewCopyFn)(void* fresh_variant, const void* source);  // "variant_new_copy"
typedef void (*VariantNewNilFn)(void* fresh_variant);                       // "variant_new_nil"
typedef void (*VariantDestroyFn)(void* variant);                            // "variant_destroy"
typedef VariantType (*VariantGetTypeFn)(const void* variant);               // "variant_get_type"
typedef VariantFromTypeFn (*GetVariantFromTypeConstructorFn)(VariantType type);
typedef TypeFromVariantFn (*GetVariantToTypeConstructorFn)(VariantType type);
typedef PtrConstructor (*VariantGetPtrConstructorFn)(VariantType type, std::int32_t index);
typedef PtrDestructor (*VariantGetPtrDestructorFn)(VariantType type);
typedef PtrBuiltInMethod (*VariantGetPtrBuiltinMethodFn)(VariantType type, const void* method_name,
                                                         Int hash);
typedef void (*StringNewWithLatin1CharsFn)(void* fresh_string, const char* text);
typedef Int (*StringNewWithUtf8CharsAndLen2Fn)(void* fresh_string, const char* text, Int bytes);
typedef void (*StringNameNewWithLatin1CharsFn)(void* fresh_name, const char* text, Bool is_static);
typedef std::uint8_t* (*PackedByteArrayOperatorIndexFn)(void* array, Int index);
typedef const std::uint8_t* (*PackedByteArrayOperatorIndexConstFn)(const void* array, Int index);
typedef std::int32_t* (*PackedInt32ArrayOperatorIndexFn)(void* array, Int index);
typedef float* (*PackedFloat32ArrayOperatorIndexFn)(void* array, Int index);
typedef void* (*PackedVector3ArrayOperatorIndexConstFn)(const void* array, Int index);
typedef void* (*DictionaryOperatorIndexFn)(void* dictionary, const void* key_variant);
// A fresh object of a native class; NOTIFICATION_POSTINITIALIZE is the caller's to send.
typedef ObjectPtr (*ClassdbConstructObject2Fn)(const void* class_name);
typedef MethodBindPtr (*ClassdbGetMethodBindFn)(const void* class_name, const void* method_name,
                                                Int hash);
typedef void (*ObjectMethodBindPtrcallFn)(MethodBindPtr method, ObjectPtr object,
                                          const void* const* args, void* result);
typedef void (*ObjectSetInstanceFn)(ObjectPtr object, const void* class_name,
                                    ClassInstancePtr instance);
typedef void (*ObjectDestroyFn)(ObjectPtr object);
// "classdb_register_extension_class5"; engine 4.4's "classdb_register_extension_class4",
// deprecated in 4.5, takes the same record.
typedef void (*ClassdbRegisterExtensionClass5Fn)(ClassLibraryPtr library, const void* class_name,
                                                 const void* parent_class_name,
                                                 const ClassCreationInfo5* info);
typedef void (*ClassdbRegisterExtensionClassMethodFn)(ClassLibraryPtr library,
                                                      const void* class_name,
                                                      const ClassMethodInfo* info);
typedef void (*ClassdbUnregisterExtensionClassFn)(ClassLibraryPtr library, const void* class_name);

}  // extern "C"

}  // namespace gdx
