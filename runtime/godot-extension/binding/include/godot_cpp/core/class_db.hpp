/*
 * Turns a C++ class into the creation, free and method callbacks the engine works with.
 * register_class hands create_instance and free_instance for the class to add_class, then runs its
 * _bind_methods, where bind_method wraps each member pointer in a MethodBind and passes it to
 * add_method. A live object is a pair: the engine object, built first, and the C++ instance that
 * points back to it as its owner. Creation yields the complete pair, or discards the engine object
 * and returns null when construction throws.
 */
#pragma once
// The class database side of the binding: registering a class with the engine, its
// creation and free callbacks, and binding its methods with names, argument names and
// defaults.

#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "gdextension_abi.h"
#include "godot_cpp/classes/wrapped.hpp"
#include "godot_cpp/core/defs.hpp"
#include "godot_cpp/core/error_macros.hpp"
#include "godot_cpp/core/memory.hpp"
#include "godot_cpp/core/method_bind.hpp"
#include "godot_cpp/variant/string.hpp"
#include "godot_cpp/variant/variant.hpp"

namespace godot {

struct MethodDefinition {
    const char* name = nullptr;
    std::vector<const char*> arguments;
};

// Only the pointers are stored, so the strings must outlive the definition, as literals do.
// D_METHOD("move", "x", "y") gives the name "move" and the arguments {"x", "y"}.
template <class... Names>
MethodDefinition D_METHOD(const char* name, Names... arguments) {
    return MethodDefinition{name, {arguments...}};
}

#define DEFVAL(m_defval) (::godot::Variant(m_defval))

namespace internal {
// Recovers the class from a member pointer's type; const is part of that type, so const member
// functions need their own specialization.
template <class M>
struct MemberClass;
template <class C, class R, class... P>
struct MemberClass<R (C::*)(P...)> {
    using type = C;
};
template <class C, class R, class... P>
struct MemberClass<R (C::*)(P...) const> {
    using type = C;
};
}  // namespace internal

class ClassDB {
public:
    struct ClassRecord;

    template <class T>
    static void register_class();

    // Binds `method` under the definition's names; the defaults belong to the last
    // arguments.
    template <class M, class... Defaults>
    static void bind_method(const MethodDefinition& definition, M method, Defaults&&... defaults) {
        MethodBind* bind = internal::create_method_bind(method);
        using Class = typename internal::MemberClass<M>::type;
        // The class comes from the pointer's type, so an inherited method is added under the base
        // that declares it. The Variants in the list are temporaries that end with this statement,
        // so add_method must copy those it keeps.
        add_method(Class::get_class_static(), bind, definition, {Variant(defaults)...});
    }

    // Level bookkeeping of the library start (godot.cpp).
    static void set_current_level(ModuleInitializationLevel level);
    // Unregisters the classes registered at `level`, the last first.
    static void deinitialize(ModuleInitializationLevel level);

private:
    template <class T>
    static gdx::ObjectPtr create_instance(void* class_userdata,
                                          gdx::Bool notify_postinitialize) noexcept;
    template <class T>
    static void free_instance(void* class_userdata, gdx::ClassInstancePtr instance) noexcept;

    static ClassRecord* add_class(const char* name, const char* parent, const char* native,
                                  gdx::CreateInstanceFn create, gdx::FreeInstanceFn free);
    static void add_method(const char* class_name, MethodBind* bind,
                           const MethodDefinition& definition,
                           std::initializer_list<Variant> defaults);
    static gdx::ObjectPtr construct_native(void* class_userdata);
    static void attach_instance(void* class_userdata, gdx::ObjectPtr owner, void* instance);
    // Sends NOTIFICATION_POSTINITIALIZE through the engine, to every class of the object.
    static void send_postinitialize(gdx::ObjectPtr owner);
    static void discard_native(gdx::ObjectPtr owner, const char* class_name, const char* what);
    static void set_owner(Wrapped& instance, gdx::ObjectPtr owner) { instance.owner_ = owner; }
};

template <class T>
gdx::ObjectPtr ClassDB::create_instance(void* class_userdata,
                                        gdx::Bool notify_postinitialize) noexcept {
    gdx::ObjectPtr owner = construct_native(class_userdata);
    if (owner == nullptr) return nullptr;
    T* instance = nullptr;
    try {
#if defined(GODOT_BINDING_CALL_HOOKS)
        if (internal::create_hook != nullptr) internal::create_hook(T::get_class_static());
#endif
        // The instance's owner is still null while T's constructor runs. If that throws, memnew
        // has already given back the instance memory, so the handlers have only the engine object
        // to discard.
        instance = memnew(T);
    } catch (const std::exception& e) {
        discard_native(owner, T::get_class_static(), e.what());
        return nullptr;
    } catch (...) {
        discard_native(owner, T::get_class_static(), "unknown exception");
        return nullptr;
    }
    set_owner(*instance, owner);
    attach_instance(class_userdata, owner, instance);
    if (notify_postinitialize != 0) {
        send_postinitialize(owner);
        // The check lets classes without a _notification method compile.
        if constexpr (requires { instance->_notification(NOTIFICATION_POSTINITIALIZE); }) {
            instance->_notification(NOTIFICATION_POSTINITIALIZE);
        }
    }
    return owner;
}

template <class T>
void ClassDB::free_instance(void*, gdx::ClassInstancePtr instance) noexcept {
    // The destructors of Wrapped and Object are not virtual, so the pointer must be cast back to
    // the exact class that create_instance built.
    memdelete(static_cast<T*>(instance));
}

template <class T>
void ClassDB::register_class() {
    add_class(T::get_class_static(), T::get_parent_class_static(), T::get_native_class_static(),
              &ClassDB::create_instance<T>, &ClassDB::free_instance<T>);
    // The class must be added first, since _bind_methods attaches methods to it by class name.
    T::_bind_methods();
}

}  // namespace godot

#define GDREGISTER_CLASS(m_class) ::godot::ClassDB::register_class<m_class>()
