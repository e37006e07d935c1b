#pragma once
// The engine's Dictionary: keeps its entries in insertion order.

#include <cstdint>

#include "godot_cpp/variant/variant.hpp"

namespace godot {

class Dictionary {
public:
    Dictionary();
    Dictionary(const Dictionary& other);
    Dictionary& operator=(const Dictionary& other);
    ~Dictionary();

    // The entry for `key`, inserted as nil when missing.
    Variant& operator[](const Variant& key);

    void* _native_ptr() { return opaque_; }
    const void* _native_ptr() const { return opaque_; }

private:
    alignas(8) std::uint8_t opaque_[gdx::value_size::dictionary];
};

}  // namespace godot
