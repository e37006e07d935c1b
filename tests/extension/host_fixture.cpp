/*
 * Runs the extension library inside a host engine for one test at a time and checks how it behaved
 * once the test is over. A test calls start, creates sessions, makes calls on them, and finish
 * then tears everything down in order. The engine pointer, the list of object ids and the accepted
 * flag carry the state between these steps. Misuse of the interface and leaks are reported at the
 * end, so a test can fail there although its own expectations held.
 */
#include "extension/host_fixture.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace drov::test {

namespace {

// On Windows the file is looked for in the running program's directory, whatever the working
// directory is: "C:\build\tests.exe" and "a.dll" give "C:\build\a.dll". If the path has no
// separator, npos + 1 wraps to 0 and only the file name remains. On other platforms the name is
// returned unchanged.
std::string beside_this_program(const char* file) {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    dir = dir.substr(0, dir.find_last_of("\\/") + 1);
    return dir + file;
#else
    return file;
#endif
}

}  // namespace

std::string extension_library() { return beside_this_program(DROV_EXTENSION_LIBRARY); }
std::string fault_library() { return beside_this_program(DROV_FAULT_LIBRARY); }

// The order counts, because the registration tests compare this list element by element with what
// the library requested. A new request in the library needs its entry at the same position here.
std::vector<std::string> expected_interface_functions() {
    return {
        "print_error",
        "get_godot_version2",
        "mem_alloc",
        "mem_free",
        "variant_new_copy",
        "variant_new_nil",
        "variant_destroy",
        "variant_get_type",
        "get_variant_from_type_constructor",
        "get_variant_to_type_constructor",
        "variant_get_ptr_constructor",
        "variant_get_ptr_destructor",
        "variant_get_ptr_builtin_method",
        "string_new_with_latin1_chars",
        "string_new_with_utf8_chars_and_len2",
        "string_name_new_with_latin1_chars",
        "packed_byte_array_operator_index",
        "packed_byte_array_operator_index_const",
        "packed_int32_array_operator_index",
        "packed_float32_array_operator_index",
        "packed_vector3_array_operator_index_const",
        "dictionary_operator_index",
        "classdb_construct_object2",
        "classdb_get_method_bind",
        "object_method_bind_ptrcall",
        "object_set_instance",
        "object_destroy",
        "classdb_register_extension_class5",
        "classdb_register_extension_class_method",
        "classdb_unregister_extension_class",
    };
}

// Assigning a new engine drops the previous one without any of the checks in finish, so a test
// that starts several engines calls finish between them. The assertion leaves only this function,
// not the test that called it.
void HostTest::start(gdhost::Version version, const std::string& library, bool editor) {
    engine = std::make_unique<gdhost::Engine>(version);
    // Recorded before the assertion so that finish can tell a refused load from an accepted one.
    entry_accepted_ = engine->load(library);
    ASSERT_TRUE(entry_accepted_) << engine->load_error();
    engine->initialize_levels(editor);
}

// Each id is kept in objects for finish to release. A test that releases a session itself must
// also clear the list.
gdhost::ObjectId HostTest::session() {
    const gdhost::ObjectId id = engine->instantiate("DrovSession");
    EXPECT_NE(id, 0u);
    objects.push_back(id);
    return id;
}

gdhost::CallOutcome HostTest::try_call(gdhost::ObjectId object, const std::string& method,
                                       const std::vector<Value>& args, CallPath path) {
    return engine->call(object, method, args, path);
}

Value HostTest::call(gdhost::ObjectId object, const std::string& method,
                     const std::vector<Value>& args, CallPath path) {
    const gdhost::CallOutcome r = engine->call(object, method, args, path);
    EXPECT_TRUE(r.ok()) << method << ": call error " << r.error.error << " argument "
                        << r.error.argument;
    return r.result;
}

// Safe to call twice: a test may finish early, and TearDown then finds no engine and returns.
void HostTest::finish() {
    if (!engine) return;
    // Objects go before the levels, because the teardown of the scene level unregisters their
    // class.
    for (gdhost::ObjectId o : objects) engine->release(o);
    objects.clear();
    engine->deinitialize_levels();
    for (const std::string& v : engine->violations()) ADD_FAILURE() << "interface misuse: " << v;
    // An engine of 4.5 or later has every function the library asks for, and none of
    // them is one that 4.5 already deprecates.
    if (entry_accepted_) {
        // Skipped for a refused load, where an older engine rightly lacks the newer version query.
        for (const std::string& f : engine->unavailable_functions())
            ADD_FAILURE() << "asked for " << f;
        for (const gdhost::DeprecatedRequest& d : engine->deprecated_requests()) {
            // A function deprecated since 4.6, such as mem_alloc, passes; one deprecated since 4.5
            // or earlier in version 4 fails the test.
            if (d.since.major == 4 && d.since.minor <= 5)
                ADD_FAILURE() << "asked for " << d.name << ", deprecated since 4." << d.since.minor;
        }
    }
    // Counted after the objects and levels are gone, when nothing should remain, and before the
    // engine that keeps the count is destroyed.
    EXPECT_EQ(engine->live().total(), 0u) << "left alive: " << engine->live().describe();
    engine.reset();
    entry_accepted_ = false;
}

void HostTest::TearDown() { finish(); }

std::string path_name(const ::testing::TestParamInfo<CallPath>& info) {
    return info.param == CallPath::call ? "call" : "ptrcall";
}

// advance takes nine arguments, of which the last two have registered defaults. With with_defaults
// false only the first seven are passed: frame(16, 1.0, false) gives 16, 1.0, 0.0, false, false,
// 0.0, 0.0.
std::vector<Value> frame(std::int64_t ms, double forward, bool with_defaults) {
    std::vector<Value> args = {I(ms), F(forward), F(0.0), B(false), B(false), F(0.0), F(0.0)};
    if (with_defaults) {
        args.push_back(B(false));
        args.push_back(B(false));
    }
    return args;
}

}  // namespace drov::test
