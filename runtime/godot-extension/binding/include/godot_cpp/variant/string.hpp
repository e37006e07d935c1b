#pragma once
// The engine's String and StringName, as opaque handles.

#include <cstdint>

#include "gdextension_abi.h"

namespace godot {

class String {
public:
    String();
    String(const char* latin1);  // NOLINT: as the engine's own String converts
    String(const String& other);
    String& operator=(const String& other);
    ~String();

    // A String from UTF-8 bytes; invalid sequences are the engine's to handle.
    static String utf8(const char* text, std::int64_t bytes);

    void* _native_ptr() { return opaque_; }
    const void* _native_ptr() const { return opaque_; }

private:
    struct Fresh {};
    explicit String(Fresh) {}
    alignas(8) std::uint8_t opaque_[gdx::value_size::string];
};

class StringName {
public:
    StringName();
    StringName(const char* latin1);  // NOLINT: as the engine's own StringName converts
    StringName(const StringName& other);
    StringName& operator=(const StringName& other);
    ~StringName();

    void* _native_ptr() { return opaque_; }
    const void* _native_ptr() const { return opaque_; }

private:
    alignas(8) std::uint8_t opaque_[gdx::value_size::string_name];
};

}  // namespace godot
