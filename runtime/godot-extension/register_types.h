#pragma once
// The library's initialization callbacks.

#include <godot_cpp/core/defs.hpp>

void initialize_extension(godot::ModuleInitializationLevel level);
void terminate_extension(godot::ModuleInitializationLevel level);
