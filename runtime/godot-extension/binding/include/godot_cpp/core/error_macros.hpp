#pragma once
// Error reports through the engine's error printing.

namespace godot::internal {

// Prints an error with the engine; does nothing before the interface is fetched.
void print_error(const char* description, const char* function, const char* file,
                 int line) noexcept;

}  // namespace godot::internal

#define ERR_PRINT(m_msg) ::godot::internal::print_error((m_msg), __func__, __FILE__, __LINE__)
