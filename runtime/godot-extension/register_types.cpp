/*
 * Connects the library to the engine: the exported entry point hands over the two callbacks, which
 * register DrovSession at startup and give up the process-wide instance claim at shutdown.
 */
#include "register_types.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/godot.hpp>

#include "drov_session.h"
#include "instance_claim.h"

using namespace godot;

void initialize_extension(ModuleInitializationLevel level) {
    // The engine runs the callbacks once per initialization level, so the other levels are
    // ignored; otherwise the class would be registered repeatedly.
    if (level != MODULE_INITIALIZATION_LEVEL_SCENE) return;
    GDREGISTER_CLASS(DrovSession);
}

void terminate_extension(ModuleInitializationLevel level) {
    if (level != MODULE_INITIALIZATION_LEVEL_SCENE) return;
    drov::release_windows_instance();
}

extern "C" {

GDE_EXPORT gdx::Bool drov_library_init(gdx::GetProcAddress get_proc_address,
                                       gdx::ClassLibraryPtr library,
                                       gdx::Initialization* initialization) {
    const GDExtensionBinding::InitObject init(get_proc_address, library, initialization);
    init.register_initializer(initialize_extension);
    init.register_terminator(terminate_extension);
    // Must match the level the callbacks test for.
    init.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SCENE);
    return init.init();
}

}  // extern "C"
