// What the engine sees of the library: the interface functions it asks for, the
// version refusal, and the class with its 25 methods, registered at the scene level.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extension/host_fixture.h"

namespace drov::test {
namespace {

struct Argument {
    const char* name;
    gdx::VariantType type;
};

// The defaults belong to the last arguments: the two of advance are for held and released, the one
// of start_level is for stage. When has_return is false, result is a filler that is not compared.
struct Expected {
    const char* name;
    std::vector<Argument> arguments;
    std::vector<Value> defaults;
    bool has_return;
    gdx::VariantType result;
    bool is_const;
};

const gdx::VariantType INT = gdx::type_int, FLOAT = gdx::type_float, BOOL = gdx::type_bool,
                       VEC3 = gdx::type_vector3, NIL = gdx::type_nil;

// Rows stand in registration order, since the test matches them with the engine's records by
// index. A method added to the library needs a row at its place here, and the literal count in
// ASecondStartRegistersAgain has to change with it.
std::vector<Expected> table() {
    return {
        {"claim_windows_instance", {}, {}, true, BOOL, false},
        {"advance",
         {{"milliseconds", INT},
          {"forward", FLOAT},
          {"side", FLOAT},
          {"fire", BOOL},
          {"jump", BOOL},
          {"yaw", FLOAT},
          {"pitch", FLOAT},
          {"held", BOOL},
          {"released", BOOL}},
         {B(false), B(false)},
         false,
         NIL,
         false},
        {"start_level",
         {{"level", INT},
          {"difficulty", INT},
          {"upgrades", INT},
          {"testing", BOOL},
          {"stage", INT}},
         {I(1)},
         true,
         BOOL,
         false},
        {"set_bonus_access", {{"enabled", BOOL}}, {}, false, NIL, false},
        {"set_baby_access", {{"enabled", BOOL}}, {}, false, NIL, false},
        {"set_laser_access", {{"enabled", BOOL}}, {}, false, NIL, false},
        {"stop_weapon_loops", {}, {}, false, NIL, false},
        {"line_visible", {{"from", VEC3}, {"to", VEC3}}, {}, true, BOOL, false},
        {"inspect_place",
         {{"position", VEC3}, {"yaw", FLOAT}, {"pitch", FLOAT}},
         {},
         true,
         BOOL,
         false},
        {"next_stage", {}, {}, true, BOOL, false},
        {"select_weapon", {{"index", INT}}, {}, true, BOOL, false},
        {"restart_checkpoint", {}, {}, false, NIL, false},
        {"state", {}, {}, true, gdx::type_dictionary, true},
        {"entity_poses", {}, {}, true, gdx::type_packed_float32_array, true},
        {"particles", {}, {}, true, gdx::type_packed_float32_array, true},
        {"drain_sounds", {}, {}, true, gdx::type_array, false},
        {"visible_leaves", {}, {}, true, gdx::type_packed_int32_array, true},
        {"flare_visibility",
         {{"legacy_positions", gdx::type_packed_vector3_array}},
         {},
         true,
         gdx::type_packed_byte_array,
         false},
        {"save_state", {}, {}, true, gdx::type_packed_byte_array, false},
        {"load_state", {{"bytes", gdx::type_packed_byte_array}}, {}, true, BOOL, false},
        {"restart", {}, {}, false, NIL, false},
        {"set_test_invincible", {{"enabled", BOOL}}, {}, false, NIL, false},
        {"set_test_unlock", {{"enabled", BOOL}}, {}, false, NIL, false},
        {"inspect_exit", {}, {}, false, NIL, false},
        {"set_haptic_simplification", {{"enabled", BOOL}}, {}, false, NIL, false},
    };
}

// The fixture does not start an engine itself, so each test picks its own version and editor
// setting.
class Registration : public HostTest {};

// The requests are compared in order and without sorting, so a reordered lookup in the library
// fails as well as a missing or extra one.
TEST_F(Registration, TheInterfaceFunctionsOfAFourFiveEngine) {
    start();
    EXPECT_EQ(engine->requested_functions(), expected_interface_functions());
    EXPECT_TRUE(engine->unavailable_functions().empty());
    EXPECT_TRUE(engine->deprecated_requests().empty());
    // The host provides what the library uses, and what an engine keeps in place of it:
    // the version query of older engines (the library's fallback toward them) and the
    // registration function of 4.4.
    std::vector<std::string> used = expected_interface_functions();
    // These two are provided by the host but not requested from a 4.5 engine, so they are added
    // before the comparison.
    used.push_back("get_godot_version");
    used.push_back("classdb_register_extension_class4");
    // Both lists are sorted because only the set of provided functions matters here, not their
    // order.
    std::sort(used.begin(), used.end());
    std::vector<std::string> provided = gdhost::Engine::provided_functions();
    std::sort(provided.begin(), provided.end());
    EXPECT_EQ(provided, used);
}

// What later engines deprecate of what the library uses: they still provide it.
TEST_F(Registration, WhatLaterEnginesDeprecate) {
    // The two patch versions on each side of 4.6 show that the deprecation depends on the minor
    // version alone.
    const struct {
        gdhost::Version version;
        std::vector<std::string> deprecated;
    } cases[] = {
        {{4, 5, 0}, {}},
        {{4, 5, 1}, {}},
        {{4, 6, 0}, {"mem_alloc", "mem_free"}},
        {{4, 6, 2}, {"mem_alloc", "mem_free"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.minor) + "." + std::to_string(c.version.patch));
        start(c.version);
        // The library asks for the same functions whatever the newer version is; only the engine's
        // judgement of them changes.
        EXPECT_EQ(engine->requested_functions(), expected_interface_functions());
        std::vector<std::string> names;
        for (const gdhost::DeprecatedRequest& d : engine->deprecated_requests()) {
            names.push_back(d.name);
            // finish tolerates deprecations from 4.6 on, so this test is what pins down the
            // version they start with.
            EXPECT_EQ(d.since.minor, 6u);
        }
        EXPECT_EQ(names, c.deprecated);
        const gdhost::ObjectId s = session();
        EXPECT_EQ(call(s, "start_level", {I(1), I(1), I(0), B(false)}), B(true));
        // Finishing inside the loop runs the leak and misuse checks for this version before the
        // next start replaces the engine.
        finish();
    }
}

// The engine's record is compared with the table in full, so a change to a name, type, default or
// flag that scripts could notice fails here.
TEST_F(Registration, TheClassAndItsMethodsAsTheEngineSeesThem) {
    start();
    ASSERT_EQ(engine->classes().size(), 1u);
    const gdhost::ClassRecord& c = engine->classes()[0];
    EXPECT_EQ(c.name, "DrovSession");
    EXPECT_EQ(c.parent, "RefCounted");
    EXPECT_EQ(c.level, gdx::level_scene);
    EXPECT_EQ(c.info.is_virtual, 0);
    EXPECT_EQ(c.info.is_abstract, 0);
    EXPECT_EQ(c.info.is_exposed, 1);
    EXPECT_EQ(c.info.is_runtime, 0);
    // Fatal, because the next line calls through this pointer.
    ASSERT_NE(c.info.get_virtual_func, nullptr);
    // The lookup has to answer null even for a null name and a zero hash, which means it reports
    // no override without reading the name.
    EXPECT_EQ(c.info.get_virtual_func(c.info.class_userdata, nullptr, 0), nullptr);

    const std::vector<Expected> expected = table();
    // Fatal, because the loop below indexes both lists with the same counter. The argument counts
    // are asserted for the same reason.
    ASSERT_EQ(c.methods.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const gdhost::MethodRecord& m = c.methods[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(m.name, e.name);
        EXPECT_EQ(m.has_return, e.has_return);
        if (e.has_return) {
            EXPECT_EQ(m.return_info.type, e.result);
        }
        // Equality, not a bit test, so an extra flag fails too: state has the normal and const
        // flags together, advance the normal flag alone.
        EXPECT_EQ(m.flags, gdx::method_normal | (e.is_const ? gdx::method_const : 0u));
        ASSERT_EQ(m.arguments.size(), e.arguments.size());
        for (std::size_t a = 0; a < e.arguments.size(); ++a) {
            EXPECT_EQ(m.arguments[a].name, e.arguments[a].name);
            EXPECT_EQ(m.arguments[a].type, e.arguments[a].type);
            // Integers are declared as 32 bits wide although a Value carries 64, and floats as
            // doubles. For advance that means int32 for milliseconds, double for forward and none
            // for fire.
            const gdx::ArgumentMetadata meta = e.arguments[a].type == INT     ? gdx::meta_int32
                                               : e.arguments[a].type == FLOAT ? gdx::meta_double
                                                                              : gdx::meta_none;
            EXPECT_EQ(m.argument_metadata[a], meta);
        }
        EXPECT_EQ(m.defaults, e.defaults);
    }
}

// The engine object of a session hears NOTIFICATION_POSTINITIALIZE once, when the
// engine asks for it: an object it constructs for another creator is left to him.
TEST_F(Registration, ANewSessionIsNotifiedWhenTheEngineAsks) {
    start();
    const gdhost::ObjectId notified = session();
    // The single 0 is the number of NOTIFICATION_POSTINITIALIZE; a second notification would make
    // the list longer and fail.
    EXPECT_EQ(engine->notifications(notified), (std::vector<std::int64_t>{0}));
    // The false argument creates the object without asking for the notification.
    const gdhost::ObjectId bare = engine->instantiate("DrovSession", false);
    ASSERT_NE(bare, 0u);
    // Added by hand because the object did not come from session(); otherwise finish would report
    // it as left alive.
    objects.push_back(bare);
    EXPECT_TRUE(engine->notifications(bare).empty());
    EXPECT_EQ(call(bare, "start_level", {I(1), I(1), I(0), B(false)}), B(true));
}

// Starting with the editor brings up one more level after the scene level. The exact event list
// shows that the class is not registered again there; the 2 in it is the scene level.
TEST_F(Registration, OnlyAtTheSceneLevelAlsoWithTheEditor) {
    start({}, extension_library(), true);
    EXPECT_EQ(engine->class_events(), (std::vector<std::string>{"register DrovSession at 2"}));
    engine->deinitialize_levels();
    EXPECT_EQ(engine->class_events(), (std::vector<std::string>{"register DrovSession at 2",
                                                                "unregister DrovSession at 2"}));
    EXPECT_TRUE(engine->classes().empty());
}

// The levels go down and up again within one engine and one loaded library, so whatever the
// library keeps between them must allow a fresh registration.
TEST_F(Registration, ASecondStartRegistersAgain) {
    start();
    engine->deinitialize_levels();
    engine->initialize_levels();
    ASSERT_NE(engine->find_class("DrovSession"), nullptr);
    // Exactly 25 again: methods carried over from the first start would raise the count.
    EXPECT_EQ(engine->find_class("DrovSession")->methods.size(), 25u);
    const gdhost::ObjectId s = session();
    EXPECT_EQ(call(s, "start_level", {I(1), I(1), I(0), B(false)}), B(true));
}

struct VersionCase {
    gdhost::Version version;
    bool accepted;
};

// The cases enclose the boundary, with 4.4.1 refused and 4.5.0 accepted. 5.0.0 shows that the
// major version is compared first, as its minor version 0 alone would look older than 5.
TEST_F(Registration, EnginesOlderThanFourFiveAreRefused) {
    const VersionCase cases[] = {
        {{4, 4, 0}, false}, {{4, 4, 1}, false}, {{4, 1, 3}, false}, {{4, 5, 0}, true},
        {{4, 5, 1}, true},  {{4, 6, 0}, true},  {{5, 0, 0}, true},
    };
    for (const VersionCase& c : cases) {
        const std::string v = std::to_string(c.version.major) + "." +
                              std::to_string(c.version.minor) + "." +
                              std::to_string(c.version.patch);
        SCOPED_TRACE(v);
        // Built directly because start asserts that the library is accepted. The accepted flag
        // therefore stays false, and finish skips its checks on requested functions in every case
        // of this loop.
        engine = std::make_unique<gdhost::Engine>(c.version);
        EXPECT_EQ(engine->load(extension_library()), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(engine->printed_errors().empty());
            engine->initialize_levels();
            EXPECT_NE(engine->find_class("DrovSession"), nullptr);
        } else {
            // The engine's own complaint about the 4.5 version query, then the refusal.
            ASSERT_EQ(engine->printed_errors().size(), 2u);
            EXPECT_EQ(engine->printed_errors()[0].description,
                      "Attempt to get non-existent interface function: 'get_godot_version2'.");
            EXPECT_EQ(engine->printed_errors()[1].description,
                      "Cannot load a GDExtension built for Godot 4.5.0 using an older version of "
                      "Godot (" +
                          v + ").");
            // It reads the version the way such an engine answers, and asks for nothing else.
            EXPECT_EQ(engine->requested_functions(),
                      (std::vector<std::string>{"print_error", "get_godot_version2",
                                                "get_godot_version"}));
            EXPECT_EQ(engine->unavailable_functions(),
                      (std::vector<std::string>{"get_godot_version2"}));
            // Nothing may be registered after a refusal; the levels are not initialized on this
            // branch.
            EXPECT_TRUE(engine->classes().empty());
        }
        finish();
    }
}

}  // namespace
}  // namespace drov::test
