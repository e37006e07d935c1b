// Test builds of the library only: makes the bound calls of one method, or the
// creation of instances, throw on request, standing for a World operation that fails.
#include <cstring>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/core/method_bind.hpp>
#include <new>
#include <stdexcept>
#include <string>

namespace {

struct Fault {
    std::string method;  // "" for none, "*create*" for instance creation
    int kind = 0;        // 1 std::bad_alloc, 2 std::runtime_error, 3 not a standard exception
    int phase = 0;       // 0 before the member function runs, 1 after it returned
};

Fault fault;

[[noreturn]] void raise(int kind) {
    switch (kind) {
        case 1: throw std::bad_alloc();
        case 2: throw std::runtime_error("Moc velka turn_delta");
        default: throw 42;
    }
}

void on_call(const godot::MethodBind& m, godot::internal::CallPhase phase) {
    const int p = phase == godot::internal::CallPhase::before ? 0 : 1;
    if (fault.kind != 0 && m.get_name() == fault.method && p == fault.phase) raise(fault.kind);
}

void on_create(const char*) {
    if (fault.kind != 0 && fault.method == "*create*") raise(fault.kind);
}

}  // namespace

extern "C" GDE_EXPORT void drov_test_fail_calls(const char* method, int kind, int phase) {
    fault = Fault{method != nullptr ? method : "", kind, phase};
    godot::internal::call_hook = &on_call;
    godot::internal::create_hook = &on_create;
}
