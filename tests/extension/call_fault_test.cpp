// No exception crosses into the engine: with the library's test build made to throw
// inside bound calls, each call reports the failure through the engine's error
// printing and returns its refusal value, and the session stays usable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/host_fixture.h"

namespace drov::test {
namespace {

using FailCalls = void (*)(const char* method, int kind, int phase);

// Both enums are unscoped so that their values convert to the plain int parameters of the hook,
// which means the numbers have to agree with those the fault library tests for. Kind starts at 1
// because the disarming call passes 0.
enum Kind { bad_alloc = 1, runtime_error = 2, not_standard = 3 };
enum Phase { before = 0, after = 1 };

// A test arms the hook with fail(method, kind, phase), makes the call, and disarms with fail("",
// 0, 0) before any call that is meant to succeed. The CallPath parameter runs the same body
// through both ways of calling a method.
class CallFaults : public BothPaths {
protected:
    // The hook is looked up by name in the loaded library, so start has to come first and has to
    // be given the fault build, since its default is the ordinary library. If the symbol is
    // absent, the fatal assertion keeps the test body from running with a null pointer.
    void SetUp() override {
        start({}, fault_library());
        fail = reinterpret_cast<FailCalls>(engine->symbol("drov_test_fail_calls"));
        ASSERT_NE(fail, nullptr);
    }
    // GoogleTest runs this even after a fatal failure in SetUp, hence the null check. Disarming
    // comes before the base teardown, which still releases sessions through the library and then
    // destroys the engine.
    void TearDown() override {
        if (fail != nullptr) fail("", 0, 0);
        HostTest::TearDown();
    }

    // The one error the failing call printed.
    std::string printed_error() {
        const auto& errors = engine->printed_errors();
        // A wrong count comes back as text, such as "printed 2 errors", so the caller's comparison
        // fails and shows it. The list is not cleared in that case.
        if (errors.size() != 1) return "printed " + std::to_string(errors.size()) + " errors";
        // Copied before the list is cleared. Clearing lets the next failing call be counted from
        // zero again.
        std::string d = errors[0].description;
        engine->clear_printed_errors();
        return d;
    }

    FailCalls fail = nullptr;
};

struct Case {
    const char* method;
    std::vector<Value> args;
    Value refusal;
};

// The refusal is an empty value of the method's declared return type, or a default Value for
// methods that return nothing. The empty containers need their type set by hand, since a default
// Value does not carry it.
std::vector<Case> cases() {
    Value empty_dictionary;
    empty_dictionary.type = Value::Type::dictionary;
    Value empty_array;
    empty_array.type = Value::Type::array;
    Value no_floats;
    no_floats.type = Value::Type::float32s;
    return {
        {"advance", frame(16, 1.0), Value{}},
        {"start_level", {I(2), I(1), I(0), B(false)}, B(false)},
        {"next_stage", {}, B(false)},
        {"restart", {}, Value{}},
        {"state", {}, empty_dictionary},
        {"entity_poses", {}, no_floats},
        {"drain_sounds", {}, empty_array},
        {"save_state", {}, Value::of_bytes({})},
        {"load_state", {Value::of_bytes({1, 2, 3})}, B(false)},
    };
}

// One session takes all 27 failures on each path, nine methods by three kinds, so damage left by
// one failure can show in a later case.
TEST_P(CallFaults, EachKindOfExceptionBecomesARefusal) {
    const gdhost::ObjectId s = session();
    const struct {
        Kind kind;
        // A printf format whose single %s receives the method name: "advance" with the first row
        // gives "DrovSession.advance failed: std::bad_alloc".
        const char* text;
    } kinds[] = {
        {bad_alloc, "DrovSession.%s failed: std::bad_alloc"},
        {runtime_error, "DrovSession.%s failed: Moc velka turn_delta"},
        {not_standard, "DrovSession.%s failed: unknown exception"},
    };
    for (const Case& c : cases()) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(c.method) + " " + k.text);
            fail(c.method, k.kind, before);
            const gdhost::CallOutcome r = try_call(s, c.method, c.args, path());
            // The call itself counts as successful. The failure shows only in the printed error
            // and the refusal value.
            EXPECT_TRUE(r.ok());
            EXPECT_EQ(r.result, c.refusal);
            char expected[160];
            std::snprintf(expected, sizeof expected, k.text, c.method);
            EXPECT_EQ(printed_error(), expected);
            fail("", 0, 0);
        }
    }
    EXPECT_TRUE(engine->violations().empty());
    // Still a working session.
    EXPECT_EQ(call(s, "start_level", {I(1), I(1), I(0), B(false)}, path()), B(true));
    EXPECT_EQ(call(s, "state", {}, path()).at("level"), I(1));
}

// The frame of 100 ms with forward at 1.0 would change the world if it ran, so equal saves before
// and after show that it did not. The hook is disarmed before the second save.
TEST_P(CallFaults, AFailureBeforeTheOperationLeavesTheWorldAsItWas) {
    const gdhost::ObjectId s = session();
    call(s, "start_level", {I(2), I(1), I(0), B(false)}, path());
    const Value saved = call(s, "save_state", {}, path());
    fail("advance", bad_alloc, before);
    EXPECT_TRUE(try_call(s, "advance", frame(100, 1.0), path()).ok());
    EXPECT_EQ(printed_error(), "DrovSession.advance failed: std::bad_alloc");
    fail("", 0, 0);
    EXPECT_EQ(call(s, "save_state", {}, path()), saved);
}

// With the after phase, a refusal value does not mean that nothing happened: start_level returns
// false here, yet the state reports level 3.
TEST_P(CallFaults, AFailureAfterTheOperationKeepsWhatItDid) {
    const gdhost::ObjectId s = session();
    fail("advance", runtime_error, after);
    EXPECT_TRUE(try_call(s, "advance", frame(100), path()).ok());
    EXPECT_EQ(printed_error(), "DrovSession.advance failed: Moc velka turn_delta");
    fail("start_level", bad_alloc, after);
    const gdhost::CallOutcome r = try_call(s, "start_level", {I(3), I(1), I(0), B(false)}, path());
    EXPECT_EQ(r.result, B(false));
    EXPECT_EQ(printed_error(), "DrovSession.start_level failed: std::bad_alloc");
    fail("", 0, 0);
    // The level did start, and the frame before it ran: nothing is undone.
    const Value st = call(s, "state", {}, path());
    EXPECT_EQ(st.at("level"), I(3));
}

// "*create*" selects the creation of a session instead of a bound method. Id 0 means no object,
// and the live count shows that the half-made one was freed.
TEST_P(CallFaults, ASessionThatCannotBeSetUpIsNotCreated) {
    fail("*create*", bad_alloc, before);
    EXPECT_EQ(engine->instantiate("DrovSession"), 0u);
    EXPECT_EQ(printed_error(), "Could not create a DrovSession: std::bad_alloc");
    EXPECT_EQ(engine->live().objects, 0u);
    fail("", 0, 0);
    EXPECT_NE(session(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, CallFaults, ::testing::Values(CallPath::call, CallPath::ptrcall),
                         path_name);

}  // namespace
}  // namespace drov::test
