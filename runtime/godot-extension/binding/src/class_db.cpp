/*
 * Registers C++ classes and their methods with the engine and removes them again. add_class makes
 * a record stamped with the current level, add_method attaches a bind to that record, and
 * deinitialize undoes the registrations of one level. The record's address doubles as the class
 * userdata, through which construct_native and attach_instance find the names they need when an
 * object is made. A class must be added before its methods.
 */
#include "godot_cpp/core/class_db.hpp"

#include <cstdio>
#include <vector>

#include "godot_cpp/godot.hpp"

namespace godot {

using internal::gde;

// Owned by `records` through a pointer, so its address stays the same when the vector grows; the
// engine holds that address as class userdata. It also owns the binds in `methods`.
struct ClassDB::ClassRecord {
    std::string name;
    StringName class_name;
    StringName parent_name;
    StringName native_name;
    ModuleInitializationLevel level = MODULE_INITIALIZATION_LEVEL_CORE;
    std::vector<MethodBind*> methods;
};

namespace {

ModuleInitializationLevel current_level = MODULE_INITIALIZATION_LEVEL_CORE;

// The engine's Object.notification(what, reversed), through which a new object hears
// NOTIFICATION_POSTINITIALIZE (hash of the engine's API description).
constexpr gdx::Int kObjectNotificationHash = 4023243586;
gdx::MethodBindPtr object_notification = nullptr;

// The classes registered with the engine, in registration order. Emptied by the
// levels' deinitialization; the records hold engine values, so they are never left
// to static destruction.
std::vector<ClassDB::ClassRecord*> records;

// Answers null for any virtual method asked about, which tells the engine that the class overrides
// none.
gdx::VirtualCallFn no_virtual(void*, const void*, std::uint32_t) { return nullptr; }

// The result only points at the names and the hint, so the caller must keep all three alive and
// unmoved while it is in use.
gdx::PropertyInfo property(gdx::VariantType type, StringName& name, StringName& class_name,
                           String& hint) {
    return gdx::PropertyInfo{type,
                             name._native_ptr(),
                             class_name._native_ptr(),
                             gdx::property_hint_none,
                             hint._native_ptr(),
                             gdx::property_usage_default};
}

void report(const char* format, const char* a, const char* b) {
    char text[240];
    std::snprintf(text, sizeof text, format, a, b);
    ERR_PRINT(text);
}

}  // namespace

void ClassDB::set_current_level(ModuleInitializationLevel level) { current_level = level; }

ClassDB::ClassRecord* ClassDB::add_class(const char* name, const char* parent, const char* native,
                                         gdx::CreateInstanceFn create, gdx::FreeInstanceFn free) {
    // Looked up once and then kept for all classes; while it is missing, each further add_class
    // tries again.
    if (object_notification == nullptr) {
        const StringName object_class("Object");
        const StringName notification("notification");
        object_notification = gde.classdb_get_method_bind(
            object_class._native_ptr(), notification._native_ptr(), kObjectNotificationHash);
        if (object_notification == nullptr)
            ERR_PRINT(
                "The engine does not provide Object.notification; new objects go unnotified.");
    }
    ClassRecord* record = memnew(ClassRecord);
    record->name = name;
    record->class_name = StringName(name);
    record->parent_name = StringName(parent);
    record->native_name = StringName(native);
    record->level = current_level;
    records.push_back(record);

    gdx::ClassCreationInfo5 info{};
    info.is_virtual = 0;
    info.is_abstract = 0;
    info.is_exposed = 1;
    info.is_runtime = 0;
    info.create_instance_func = create;
    info.free_instance_func = free;
    info.get_virtual_func = &no_virtual;
    info.class_userdata = record;
    gde.classdb_register_extension_class5(gde.library, record->class_name._native_ptr(),
                                          record->parent_name._native_ptr(), &info);
    return record;
}

// Takes ownership of `bind` in both outcomes: it ends up in the class record, or is deleted when
// the binding is refused.
void ClassDB::add_method(const char* class_name, MethodBind* bind,
                         const MethodDefinition& definition,
                         std::initializer_list<Variant> defaults) {
    ClassRecord* record = nullptr;
    for (ClassRecord* r : records) {
        if (r->name == class_name) record = r;
    }
    const MethodBind::Signature& sig = bind->signature();
    // Each argument needs exactly one name, while defaults may be fewer. With two argument types,
    // one name is refused, and so are three defaults; two names and one default pass.
    if (record == nullptr || definition.arguments.size() != sig.argument_types.size() ||
        defaults.size() > sig.argument_types.size()) {
        report(
            "Cannot bind %s.%s: unknown class, or names or defaults that do not fit its arguments.",
            class_name, definition.name);
        memdelete(bind);
        return;
    }
    bind->name_ = definition.name;
    bind->class_name_ = class_name;
    for (const char* a : definition.arguments) bind->argument_names_.emplace_back(a);
    bind->default_arguments_.assign(defaults.begin(), defaults.end());
    record->methods.push_back(bind);

    // What the engine copies during registration.
    StringName method_name(definition.name);
    StringName no_class;
    String no_hint;
    std::vector<StringName> argument_names;
    for (const std::string& a : bind->argument_names_) argument_names.emplace_back(a.c_str());
    std::vector<gdx::PropertyInfo> arguments;
    // Runs after argument_names is complete, because its growth could move the elements and leave
    // the pointers taken here dangling.
    for (std::size_t i = 0; i < argument_names.size(); ++i) {
        arguments.push_back(property(sig.argument_types[i], argument_names[i], no_class, no_hint));
    }
    std::vector<gdx::ArgumentMetadata> metadata = sig.argument_metadata;
    StringName no_name;
    gdx::PropertyInfo result = property(sig.return_type, no_name, no_class, no_hint);
    std::vector<void*> default_pointers;
    // The pointers lead into the bind's own copies of the defaults, so the list must not change
    // after this.
    for (Variant& v : bind->default_arguments_) default_pointers.push_back(v._native_ptr());

    gdx::ClassMethodInfo info{};
    info.name = method_name._native_ptr();
    info.method_userdata = bind;
    info.call_func = &MethodBind::call_entry;
    info.ptrcall_func = &MethodBind::ptrcall_entry;
    info.method_flags = gdx::method_normal | (sig.is_const ? gdx::method_const : 0u);
    info.has_return_value = sig.has_return ? 1 : 0;
    info.return_value_info = &result;
    info.return_value_metadata = sig.return_metadata;
    info.argument_count = static_cast<std::uint32_t>(arguments.size());
    info.arguments_info = arguments.data();
    info.arguments_metadata = metadata.data();
    info.default_argument_count = static_cast<std::uint32_t>(default_pointers.size());
    info.default_arguments = default_pointers.data();
    gde.classdb_register_extension_class_method(gde.library, record->class_name._native_ptr(),
                                                &info);
}

// Walks backwards so that classes registered later, which may derive from earlier ones, go first.
// erase returns the position after the removed record and the next decrement steps to the one
// before it. With levels 2, 1, 2 and level 2 ending, the third record goes, the second is skipped,
// then the first goes.
void ClassDB::deinitialize(ModuleInitializationLevel level) {
    for (auto it = records.end(); it != records.begin();) {
        --it;
        ClassRecord* record = *it;
        if (record->level != level) continue;
        // Unregistering comes before the deletes because the engine still holds the record and the
        // binds as userdata.
        gde.classdb_unregister_extension_class(gde.library, record->class_name._native_ptr());
        for (MethodBind* m : record->methods) memdelete(m);
        memdelete(record);
        it = records.erase(it);
    }
}

// Creates an object of the native class, not of the registered one; attach_instance makes that
// link. Returns null after reporting a failure, so callers must check.
gdx::ObjectPtr ClassDB::construct_native(void* class_userdata) {
    const auto* record = static_cast<const ClassRecord*>(class_userdata);
    gdx::ObjectPtr owner = gde.classdb_construct_object2(record->native_name._native_ptr());
    if (owner == nullptr)
        report("The engine could not create the %s object of a %s.", "base", record->name.c_str());
    return owner;
}

void ClassDB::attach_instance(void* class_userdata, gdx::ObjectPtr owner, void* instance) {
    const auto* record = static_cast<const ClassRecord*>(class_userdata);
    gde.object_set_instance(owner, record->class_name._native_ptr(), instance);
}

// Arguments go by address in the engine's own widths, eight bytes for the number and one for the
// bool. Without the method it does nothing, as add_class has already reported that.
void ClassDB::send_postinitialize(gdx::ObjectPtr owner) {
    if (object_notification == nullptr) return;
    const std::int64_t what = NOTIFICATION_POSTINITIALIZE;
    const std::uint8_t reversed = 0;  // a bool on the engine's side
    const void* args[2] = {&what, &reversed};
    gde.object_method_bind_ptrcall(object_notification, owner, args, nullptr);
}

// Destroys `owner`, so the caller must not use it afterwards.
void ClassDB::discard_native(gdx::ObjectPtr owner, const char* class_name, const char* what) {
    report("Could not create a %s: %s", class_name, what);
    gde.object_destroy(owner);
}

}  // namespace godot
