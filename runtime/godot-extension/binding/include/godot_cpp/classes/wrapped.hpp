#pragma once
// The base of every class the library defines for the engine: it knows its engine
// object. GDCLASS names a class and its parent for the class database.

#include "gdextension_abi.h"

namespace godot {

class ClassDB;

class Wrapped {
public:
    Wrapped(const Wrapped&) = delete;
    Wrapped& operator=(const Wrapped&) = delete;

    // The engine object this instance extends.
    gdx::ObjectPtr _get_owner() const { return owner_; }

protected:
    Wrapped() = default;
    ~Wrapped() = default;

private:
    friend class ClassDB;
    gdx::ObjectPtr owner_ = nullptr;
};

// The engine's notification sent once an object is fully constructed.
inline constexpr int NOTIFICATION_POSTINITIALIZE = 0;

}  // namespace godot

#define GDCLASS(m_class, m_inherits)                                     \
private:                                                                 \
    friend class ::godot::ClassDB;                                       \
                                                                         \
public:                                                                  \
    using self_type = m_class;                                           \
    using parent_type = m_inherits;                                      \
    static constexpr const char* get_class_static() { return #m_class; } \
    static constexpr const char* get_parent_class_static() {             \
        return m_inherits::get_class_static();                           \
    }                                                                    \
    static constexpr const char* get_native_class_static() {             \
        return m_inherits::get_native_class_static();                    \
    }                                                                    \
                                                                         \
private:
