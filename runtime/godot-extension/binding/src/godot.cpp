/*
 * Connects the library to the engine and handles the start and end of each initialization level.
 * InitObject collects the callbacks and the minimum level; init then looks up the engine's
 * functions by name, checks the version and hands over two level callbacks. The engine calls those
 * later, so the collected settings live in variables of this file and not in InitObject. init must
 * succeed before any engine value is made, since the wrappers call through the pointers it stores.
 */
#include "godot_cpp/godot.hpp"

#include <cstdio>
#include <exception>
#include <tuple>

#include "godot_cpp/core/builtin_ops.hpp"
#include "godot_cpp/core/class_db.hpp"
#include "godot_cpp/core/error_macros.hpp"

namespace godot {

namespace internal {

Interface gde;

void print_error(const char* description, const char* function, const char* file,
                 int line) noexcept {
    // The pointer is null until init has fetched it, or when the engine lacks it; the message is
    // then dropped.
    if (gde.print_error != nullptr) gde.print_error(description, function, file, line, 0);
}

namespace {

// Both stay null unless registered, and the level functions then skip the call. A later
// registration replaces the earlier one.
GDExtensionBinding::Callback initializer = nullptr;
GDExtensionBinding::Callback terminator = nullptr;
ModuleInitializationLevel minimum_level = MODULE_INITIALIZATION_LEVEL_CORE;

// Looks up one engine function and casts it to the type of its slot. Nothing checks that the type
// fits the name, so the two must be matched with care at each call. gde.get_proc_address has to be
// set beforehand.
template <class F>
bool fetch(F& slot, const char* name) {
    slot = reinterpret_cast<F>(gde.get_proc_address(name));
    if (slot != nullptr) return true;
    char text[160];
    std::snprintf(text, sizeof text, "The engine does not provide the interface function '%s'.",
                  name);
    ERR_PRINT(text);
    return false;
}

// The engine's version: through get_godot_version2 from 4.5 on, which older engines
// lack; they still answer get_godot_version, enough to name them in the refusal.
bool engine_version(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& patch) {
    // Asked for directly and not through fetch, because its absence is expected on older engines
    // and must not be printed as an error.
    if (auto v2 =
            reinterpret_cast<gdx::GetGodotVersion2Fn>(gde.get_proc_address("get_godot_version2"))) {
        gdx::GodotVersion2 v{};
        v2(&v);
        major = v.major;
        minor = v.minor;
        patch = v.patch;
        return true;
    }
    if (auto v1 =
            reinterpret_cast<gdx::GetGodotVersionFn>(gde.get_proc_address("get_godot_version"))) {
        gdx::GodotVersion v{};
        v1(&v);
        major = v.major;
        minor = v.minor;
        patch = v.patch;
        return true;
    }
    ERR_PRINT("The engine does not tell its version.");
    return false;
}

bool engine_is_recent_enough() {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    if (!engine_version(major, minor, patch)) return false;
    // Tuples compare from left to right, so the patch number counts only when major and minor are
    // equal. For a build against 4.5.1, engine 4.6.0 passes because 6 exceeds 5, while 4.5.0 is
    // refused.
    if (std::tie(major, minor, patch) >= std::make_tuple(std::uint32_t{GODOT_VERSION_MAJOR},
                                                         std::uint32_t{GODOT_VERSION_MINOR},
                                                         std::uint32_t{GODOT_VERSION_PATCH})) {
        return true;
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "Cannot load a GDExtension built for Godot %d.%d.%d using an older version of "
                  "Godot (%d.%d.%d).",
                  GODOT_VERSION_MAJOR, GODOT_VERSION_MINOR, GODOT_VERSION_PATCH,
                  static_cast<int>(major), static_cast<int>(minor), static_cast<int>(patch));
    ERR_PRINT(text);
    return false;
}

// Using &= instead of && lets the lookups go on after a failure, so one attempt names every
// missing function.
bool fetch_interface() {
    bool ok = true;
    ok &= fetch(gde.mem_alloc, "mem_alloc");
    ok &= fetch(gde.mem_free, "mem_free");
    ok &= fetch(gde.variant_new_copy, "variant_new_copy");
    ok &= fetch(gde.variant_new_nil, "variant_new_nil");
    ok &= fetch(gde.variant_destroy, "variant_destroy");
    ok &= fetch(gde.variant_get_type, "variant_get_type");
    ok &= fetch(gde.get_variant_from_type_constructor, "get_variant_from_type_constructor");
    ok &= fetch(gde.get_variant_to_type_constructor, "get_variant_to_type_constructor");
    ok &= fetch(gde.variant_get_ptr_constructor, "variant_get_ptr_constructor");
    ok &= fetch(gde.variant_get_ptr_destructor, "variant_get_ptr_destructor");
    ok &= fetch(gde.variant_get_ptr_builtin_method, "variant_get_ptr_builtin_method");
    ok &= fetch(gde.string_new_with_latin1_chars, "string_new_with_latin1_chars");
    ok &= fetch(gde.string_new_with_utf8_chars_and_len2, "string_new_with_utf8_chars_and_len2");
    ok &= fetch(gde.string_name_new_with_latin1_chars, "string_name_new_with_latin1_chars");
    ok &= fetch(gde.packed_byte_array_operator_index, "packed_byte_array_operator_index");
    ok &=
        fetch(gde.packed_byte_array_operator_index_const, "packed_byte_array_operator_index_const");
    ok &= fetch(gde.packed_int32_array_operator_index, "packed_int32_array_operator_index");
    ok &= fetch(gde.packed_float32_array_operator_index, "packed_float32_array_operator_index");
    ok &= fetch(gde.packed_vector3_array_operator_index_const,
                "packed_vector3_array_operator_index_const");
    ok &= fetch(gde.dictionary_operator_index, "dictionary_operator_index");
    ok &= fetch(gde.classdb_construct_object2, "classdb_construct_object2");
    ok &= fetch(gde.classdb_get_method_bind, "classdb_get_method_bind");
    ok &= fetch(gde.object_method_bind_ptrcall, "object_method_bind_ptrcall");
    ok &= fetch(gde.object_set_instance, "object_set_instance");
    ok &= fetch(gde.object_destroy, "object_destroy");
    ok &= fetch(gde.classdb_register_extension_class5, "classdb_register_extension_class5");
    ok &= fetch(gde.classdb_register_extension_class_method,
                "classdb_register_extension_class_method");
    ok &= fetch(gde.classdb_unregister_extension_class, "classdb_unregister_extension_class");
    return ok;
}

// The engine calls this through a plain function pointer, so no exception may leave it. One thrown
// by the initializer is printed and the level counts as done.
void initialize_level(void*, gdx::InitializationLevel level) {
    const auto l = static_cast<ModuleInitializationLevel>(level);
    try {
        // Must come before the initializer, because add_class stamps each new class with the level
        // set here.
        ClassDB::set_current_level(l);
        if (initializer != nullptr) initializer(l);
    } catch (const std::exception& e) {
        print_error(e.what(), __func__, __FILE__, __LINE__);
    } catch (...) {
        print_error("unknown exception", __func__, __FILE__, __LINE__);
    }
}

void deinitialize_level(void*, gdx::InitializationLevel level) {
    const auto l = static_cast<ModuleInitializationLevel>(level);
    try {
        // The terminator runs while this level's classes are still registered and their records
        // exist; only then are they removed.
        if (terminator != nullptr) terminator(l);
        ClassDB::deinitialize(l);
    } catch (const std::exception& e) {
        print_error(e.what(), __func__, __FILE__, __LINE__);
    } catch (...) {
        print_error("unknown exception", __func__, __FILE__, __LINE__);
    }
}

}  // namespace
}  // namespace internal

GDExtensionBinding::InitObject::InitObject(gdx::GetProcAddress get_proc_address,
                                           gdx::ClassLibraryPtr library,
                                           gdx::Initialization* initialization)
    : get_proc_address_(get_proc_address), library_(library), initialization_(initialization) {}

// Stores the callback outside the object, so the InitObject may be gone by the time the engine
// starts a level.
void GDExtensionBinding::InitObject::register_initializer(Callback initializer) const {
    internal::initializer = initializer;
}

void GDExtensionBinding::InitObject::register_terminator(Callback terminator) const {
    internal::terminator = terminator;
}

void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(
    ModuleInitializationLevel level) const {
    internal::minimum_level = level;
}

// Returns 1 when the library can be used and 0 to refuse loading. Each step relies on the one
// before it, so the first failure ends the sequence. The null check is silent because nothing can
// be printed yet.
gdx::Bool GDExtensionBinding::InitObject::init() const {
    using internal::gde;
    if (get_proc_address_ == nullptr || initialization_ == nullptr) return 0;
    // Clears pointers left from an earlier load, so that a failed lookup cannot leave an old one
    // in use.
    gde = internal::Interface{};
    gde.get_proc_address = get_proc_address_;
    gde.library = library_;
    // Error printing first, so that every refusal below can be reported.
    if (!internal::fetch(gde.print_error, "print_error")) return 0;
    if (!internal::engine_is_recent_enough()) return 0;
    if (!internal::fetch_interface()) return 0;
    // Comes after fetch_interface because its lookups call functions that were just stored in gde.
    if (!internal::load_builtin_ops()) return 0;
    // Written only once the checks have passed, so a refused load leaves the engine's structure as
    // it was.
    initialization_->minimum_initialization_level =
        static_cast<gdx::InitializationLevel>(internal::minimum_level);
    initialization_->userdata = nullptr;
    initialization_->initialize = &internal::initialize_level;
    initialization_->deinitialize = &internal::deinitialize_level;
    return 1;
}

}  // namespace godot
