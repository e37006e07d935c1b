#pragma once
// Objects in the engine's memory: memnew(T(args)) allocates through the engine and
// constructs (the memory is given back if the constructor throws), memdelete(p)
// destroys and frees.

#include <cstddef>
#include <new>

namespace godot::internal {
struct EngineMemory {};
void* engine_alloc(std::size_t bytes);  // throws std::bad_alloc when the engine has none
void engine_free(void* memory) noexcept;
}  // namespace godot::internal

inline void* operator new(std::size_t bytes, godot::internal::EngineMemory) {
    return godot::internal::engine_alloc(bytes);
}
inline void operator delete(void* memory, godot::internal::EngineMemory) noexcept {
    godot::internal::engine_free(memory);
}

#define memnew(m_class) (new (::godot::internal::EngineMemory{}) m_class)

namespace godot {

template <class T>
void memdelete(T* object) noexcept {
    if (object == nullptr) return;
    object->~T();
    internal::engine_free(object);
}

}  // namespace godot
