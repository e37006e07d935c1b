/*
 * Declares the table of engine functions that the binding calls through, and the object an entry
 * function uses to start the library. gde is the one shared table; its pointers are null until
 * init() fetches them, so engine calls must wait for that. InitObject takes the callbacks and the
 * minimum level, and the result of init() decides whether the library loads.
 */
#pragma once
// The library's start: the entry function hands the engine's lookup function, the
// library token and the initialization record to InitObject, which fetches the
// interface, checks the engine version and installs the level callbacks.

#include "godot_cpp/core/defs.hpp"

namespace godot {

namespace internal {

// The interface functions the layer uses, fetched once at library start.
struct Interface {
    // These two are handed over by the engine rather than looked up; the token identifies this
    // library when it registers or unregisters classes.
    gdx::GetProcAddress get_proc_address = nullptr;
    gdx::ClassLibraryPtr library = nullptr;
    gdx::PrintErrorFn print_error = nullptr;
    gdx::MemAllocFn mem_alloc = nullptr;
    gdx::MemFreeFn mem_free = nullptr;
    gdx::VariantNewCopyFn variant_new_copy = nullptr;
    gdx::VariantNewNilFn variant_new_nil = nullptr;
    gdx::VariantDestroyFn variant_destroy = nullptr;
    gdx::VariantGetTypeFn variant_get_type = nullptr;
    // This getter and the next four return functions for a given type or built-in method;
    // BuiltinOps keeps the ones it needs, so they are looked up once.
    gdx::GetVariantFromTypeConstructorFn get_variant_from_type_constructor = nullptr;
    gdx::GetVariantToTypeConstructorFn get_variant_to_type_constructor = nullptr;
    gdx::VariantGetPtrConstructorFn variant_get_ptr_constructor = nullptr;
    gdx::VariantGetPtrDestructorFn variant_get_ptr_destructor = nullptr;
    gdx::VariantGetPtrBuiltinMethodFn variant_get_ptr_builtin_method = nullptr;
    gdx::StringNewWithLatin1CharsFn string_new_with_latin1_chars = nullptr;
    gdx::StringNewWithUtf8CharsAndLen2Fn string_new_with_utf8_chars_and_len2 = nullptr;
    gdx::StringNameNewWithLatin1CharsFn string_name_new_with_latin1_chars = nullptr;
    gdx::PackedByteArrayOperatorIndexFn packed_byte_array_operator_index = nullptr;
    gdx::PackedByteArrayOperatorIndexConstFn packed_byte_array_operator_index_const = nullptr;
    gdx::PackedInt32ArrayOperatorIndexFn packed_int32_array_operator_index = nullptr;
    gdx::PackedFloat32ArrayOperatorIndexFn packed_float32_array_operator_index = nullptr;
    gdx::PackedVector3ArrayOperatorIndexConstFn packed_vector3_array_operator_index_const = nullptr;
    gdx::DictionaryOperatorIndexFn dictionary_operator_index = nullptr;
    // The object comes back without the post-initialize notification, which ClassDB therefore
    // sends once the C++ instance is attached.
    gdx::ClassdbConstructObject2Fn classdb_construct_object2 = nullptr;
    gdx::ClassdbGetMethodBindFn classdb_get_method_bind = nullptr;
    gdx::ObjectMethodBindPtrcallFn object_method_bind_ptrcall = nullptr;
    gdx::ObjectSetInstanceFn object_set_instance = nullptr;
    gdx::ObjectDestroyFn object_destroy = nullptr;
    gdx::ClassdbRegisterExtensionClass5Fn classdb_register_extension_class5 = nullptr;
    gdx::ClassdbRegisterExtensionClassMethodFn classdb_register_extension_class_method = nullptr;
    gdx::ClassdbUnregisterExtensionClassFn classdb_unregister_extension_class = nullptr;
};

extern Interface gde;

}  // namespace internal

class GDExtensionBinding {
public:
    using Callback = void (*)(ModuleInitializationLevel level);

    class InitObject {
    public:
        InitObject(gdx::GetProcAddress get_proc_address, gdx::ClassLibraryPtr library,
                   gdx::Initialization* initialization);
        // Callbacks are plain function pointers that get the level as their argument, so one
        // function can serve several levels and must tell them apart itself.
        void register_initializer(Callback initializer) const;
        void register_terminator(Callback terminator) const;
        void set_minimum_library_initialization_level(ModuleInitializationLevel level) const;
        // Fetches the interface and checks the engine; false refuses the library.
        gdx::Bool init() const;

    private:
        gdx::GetProcAddress get_proc_address_;
        gdx::ClassLibraryPtr library_;
        // The const methods above can still fill the engine's record, because inside them only the
        // pointer is const.
        gdx::Initialization* initialization_;
    };
};

}  // namespace godot
