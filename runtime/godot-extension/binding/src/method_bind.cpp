/*
 * Receives the engine's C calls, turns the opaque userdata back into a MethodBind and forwards to
 * its call or ptrcall. Both entries are noexcept, so an exception that got past them would end the
 * process; they catch it, print it through report_exception and let the bind's refuse function
 * deal with the result slot. The variant path can also report through a CallError, while the
 * pointer path has no such channel.
 */
#include "godot_cpp/core/method_bind.hpp"

#include <cstdio>
#include <exception>

#include "godot_cpp/core/error_macros.hpp"

namespace godot {

namespace internal {
#if defined(GODOT_BINDING_CALL_HOOKS)
CallHook call_hook = nullptr;
CreateHook create_hook = nullptr;
#endif
}  // namespace internal

namespace {

void report_exception(const MethodBind& bind, const char* what) noexcept {
    char text[320];
    // snprintf cuts a long message to 319 characters and the terminator instead of overrunning the
    // buffer.
    std::snprintf(text, sizeof text, "%s.%s failed: %s", bind.get_class_name().c_str(),
                  bind.get_name().c_str(), what != nullptr ? what : "unknown exception");
    internal::print_error(text, bind.get_name().c_str(), __FILE__, __LINE__);
}

}  // namespace

void MethodBind::call_entry(void* method_userdata, gdx::ClassInstancePtr instance,
                            const void* const* args, gdx::Int argument_count, void* result_variant,
                            gdx::CallError* error) noexcept {
    const auto* bind = static_cast<const MethodBind*>(method_userdata);
    *error = gdx::CallError{gdx::call_ok, 0, 0};
    // The error was just set to call_ok, so a missing instance has to overwrite it; the result
    // slot stays untouched.
    if (instance == nullptr) {
        error->error = gdx::call_instance_is_null;
        return;
    }
    Variant& result = *static_cast<Variant*>(result_variant);
    try {
        bind->call(instance, args, argument_count, result, *error);
    } catch (const std::exception& e) {
        report_exception(*bind, e.what());
        bind->refuse_call(result);
    } catch (...) {
        report_exception(*bind, nullptr);
        bind->refuse_call(result);
    }
}

void MethodBind::ptrcall_entry(void* method_userdata, gdx::ClassInstancePtr instance,
                               const void* const* args, void* result) noexcept {
    const auto* bind = static_cast<const MethodBind*>(method_userdata);
    if (instance == nullptr) return;
    try {
        bind->ptrcall(instance, args, result);
    } catch (const std::exception& e) {
        report_exception(*bind, e.what());
        bind->refuse_ptrcall(result);
    } catch (...) {
        report_exception(*bind, nullptr);
        bind->refuse_ptrcall(result);
    }
}

}  // namespace godot
