#pragma once
// Basic definitions of the binding layer: the engine version it is built for, the
// export mark of the entry function, and the initialization levels.

#include <cstdint>

#include "gdextension_abi.h"

#if defined(_WIN32)
#define GDE_EXPORT __declspec(dllexport)
#else
#define GDE_EXPORT __attribute__((visibility("default")))
#endif

// The engine interface this layer is written against; older engines are refused.
#define GODOT_VERSION_MAJOR 4
#define GODOT_VERSION_MINOR 5
#define GODOT_VERSION_PATCH 0

namespace godot {

using real_t = float;

enum ModuleInitializationLevel : std::int32_t {
    MODULE_INITIALIZATION_LEVEL_CORE = gdx::level_core,
    MODULE_INITIALIZATION_LEVEL_SERVERS = gdx::level_servers,
    MODULE_INITIALIZATION_LEVEL_SCENE = gdx::level_scene,
    MODULE_INITIALIZATION_LEVEL_EDITOR = gdx::level_editor,
    MODULE_INITIALIZATION_LEVEL_MAX = gdx::level_count,
};

}  // namespace godot
