#pragma once
// Tests of the extension library through the headless host: a fixture that loads the
// library into a fresh host engine, and checks after every test that the library
// used the interface as the engine expects and freed every value and object.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "value.h"

namespace drov::test {

using gdhost::CallPath;
using gdhost::Value;

// The extension library, and its build with test hooks.
std::string extension_library();
std::string fault_library();

// The interface functions the library asks for from a 4.5 engine, in order.
std::vector<std::string> expected_interface_functions();

class HostTest : public ::testing::Test {
public:
    void TearDown() override;

    // A host of the given version with the library loaded and its levels initialized.
    void start(gdhost::Version version = {}, const std::string& library = extension_library(),
               bool editor = false);
    gdhost::ObjectId session();
    // Calls and expects the call to succeed.
    Value call(gdhost::ObjectId object, const std::string& method,
               const std::vector<Value>& args = {}, CallPath path = CallPath::call);
    gdhost::CallOutcome try_call(gdhost::ObjectId object, const std::string& method,
                                 const std::vector<Value>& args = {},
                                 CallPath path = CallPath::call);
    void finish();

    std::unique_ptr<gdhost::Engine> engine;
    std::vector<gdhost::ObjectId> objects;

private:
    bool entry_accepted_ = false;
};

// The same tests on the variant path and on the pointer path.
class BothPaths : public HostTest, public ::testing::WithParamInterface<CallPath> {
protected:
    CallPath path() const { return GetParam(); }
};

std::string path_name(const ::testing::TestParamInfo<CallPath>& info);

inline Value I(std::int64_t v) { return Value::of_int(v); }
inline Value F(double v) { return Value::of_float(v); }
inline Value B(bool v) { return Value::of_bool(v); }
inline Value V3(float x, float y, float z) { return Value::of_vector3(x, y, z); }

// advance's arguments: milliseconds and the forward axis, the rest neutral.
std::vector<Value> frame(std::int64_t ms, double forward = 0.0, bool with_defaults = true);

}  // namespace drov::test
