/*
 * Adapts member functions of differing signatures to one abstract interface with two call paths.
 * create_method_bind deduces class, result, constness and parameters from a member pointer and
 * allocates a MethodBindT, whose constructor derives the signature from the type traits. On the
 * variant path, call checks the argument count, converts the arguments into a tuple of holders,
 * taking omitted ones from the defaults, and only then runs the function. The pointer path reads
 * native values straight from the argument array. Exceptions pass out of both overrides, and the
 * refuse methods supply the result for that case.
 */
#pragma once
// Bound methods: what the engine sees of a member function (name, argument names and
// types, defaults, result, const mark) and the two ways the engine calls it.
//
// No exception leaves a bound method: one escaping the member function ends the
// call with an error report and the refusal value of its result type (false, 0,
// an empty array or dictionary), since unwinding into the engine would end the game.

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "gdextension_abi.h"
#include "godot_cpp/core/memory.hpp"
#include "godot_cpp/core/type_info.hpp"
#include "godot_cpp/variant/string.hpp"
#include "godot_cpp/variant/variant.hpp"

namespace godot {

class MethodBind {
public:
    virtual ~MethodBind() = default;

    const std::string& get_name() const { return name_; }
    const std::string& get_class_name() const { return class_name_; }

    struct Signature {
        bool is_const = false;
        bool has_return = false;
        gdx::VariantType return_type = gdx::type_nil;
        gdx::ArgumentMetadata return_metadata = gdx::meta_none;
        // Both vectors have one entry per parameter, in declaration order.
        std::vector<gdx::VariantType> argument_types;
        std::vector<gdx::ArgumentMetadata> argument_metadata;
    };
    const Signature& signature() const { return signature_; }
    const std::vector<std::string>& argument_names() const { return argument_names_; }
    const std::vector<Variant>& default_arguments() const { return default_arguments_; }

    // The engine's two entry points; method_userdata is the MethodBind.
    static void call_entry(void* method_userdata, gdx::ClassInstancePtr instance,
                           const void* const* args, gdx::Int argument_count, void* result_variant,
                           gdx::CallError* error) noexcept;
    // There is no argument count or error record here, so args must hold one native value per
    // parameter, in the types of the signature.
    static void ptrcall_entry(void* method_userdata, gdx::ClassInstancePtr instance,
                              const void* const* args, void* result) noexcept;

protected:
    MethodBind() = default;
    Signature signature_;

    // The variant for argument i: the given one or, past the given ones, its default.
    const Variant& argument(const void* const* args, gdx::Int given, std::size_t i) const {
        if (static_cast<gdx::Int>(i) < given) return *static_cast<const Variant*>(args[i]);
        // Defaults are aligned to the last parameters. With three parameters and one default,
        // given = 2 and i = 2 read index 2 - (3 - 1) = 0. The caller must have checked that the
        // required arguments are given, or the unsigned subtraction wraps around.
        return default_arguments_[i -
                                  (signature_.argument_types.size() - default_arguments_.size())];
    }

private:
    friend class ClassDB;
    virtual void call(gdx::ClassInstancePtr instance, const void* const* args,
                      gdx::Int argument_count, Variant& result, gdx::CallError& error) const = 0;
    virtual void ptrcall(gdx::ClassInstancePtr instance, const void* const* args,
                         void* result) const = 0;
    virtual void refuse_call(Variant& result) const = 0;
    virtual void refuse_ptrcall(void* result) const = 0;

    // These four stay empty after construction; ClassDB has the access to fill them as a friend.
    std::string name_;
    std::string class_name_;
    std::vector<std::string> argument_names_;
    std::vector<Variant> default_arguments_;
};

namespace internal {

#if defined(GODOT_BINDING_CALL_HOOKS)
// Test builds only: called around every bound call and before every instance
// construction; they may throw to stand for a failing operation.
enum class CallPhase { before, after };
using CallHook = void (*)(const MethodBind& method, CallPhase phase);
using CreateHook = void (*)(const char* class_name);
extern CallHook call_hook;
extern CreateHook create_hook;
inline void run_call_hook(const MethodBind& m, CallPhase phase) {
    if (call_hook != nullptr) call_hook(m, phase);
}
// The phase is passed bare, as before or after, and the macro qualifies it.
#define GODOT_CALL_HOOK(m_bind, m_phase) \
    ::godot::internal::run_call_hook(m_bind, ::godot::internal::CallPhase::m_phase)
#else
#define GODOT_CALL_HOOK(m_bind, m_phase) ((void)0)
#endif

template <class C, class R, bool Const, class... P>
class MethodBindT final : public MethodBind {
public:
    using Function = std::conditional_t<Const, R (C::*)(P...) const, R (C::*)(P...)>;

    explicit MethodBindT(Function function) : function_(function) {
        signature_.is_const = Const;
        signature_.has_return = !std::is_void_v<R>;
        // A result type needs to_ptr in its traits, which type_info.hpp gives to bool, packed
        // arrays, Dictionary and Array; their metadata is meta_none too.
        if constexpr (!std::is_void_v<R>) {
            signature_.return_type = Traits<R>::type;
            signature_.return_metadata = gdx::meta_none;
        }
        signature_.argument_types = {Traits<P>::type...};
        signature_.argument_metadata = {Traits<P>::metadata...};
    }

private:
    static constexpr std::size_t kArity = sizeof...(P);
    using Holders = std::tuple<std::remove_cvref_t<P>...>;

    void ptrcall(gdx::ClassInstancePtr instance, const void* const* args,
                 void* result) const override {
        ptrcall_with(static_cast<C*>(instance), args, result, std::index_sequence_for<P...>{});
    }

    template <std::size_t... I>
    void ptrcall_with(C* self, const void* const* args, void* result,
                      std::index_sequence<I...>) const {
        (void)args;
        GODOT_CALL_HOOK(*this, before);
        if constexpr (std::is_void_v<R>) {
            (self->*function_)(Traits<P>::from_ptr(args[I])...);
            GODOT_CALL_HOOK(*this, after);
        } else {
            R value = (self->*function_)(Traits<P>::from_ptr(args[I])...);
            GODOT_CALL_HOOK(*this, after);
            // The result is written last, so an exception from the function or a hook leaves the
            // engine's value untouched for refuse_ptrcall.
            Traits<R>::to_ptr(value, result);
        }
    }

    void call(gdx::ClassInstancePtr instance, const void* const* args, gdx::Int given,
              Variant& result, gdx::CallError& error) const override {
        const auto arity = static_cast<gdx::Int>(kArity);
        // With three parameters and one default, required is 2: 2 or 3 arguments pass, 1 is too
        // few and 4 are too many.
        const auto required = arity - static_cast<gdx::Int>(default_arguments().size());
        if (given > arity || given < required) {
            error.error =
                given > arity ? gdx::call_too_many_arguments : gdx::call_too_few_arguments;
            error.argument = 0;
            error.expected = static_cast<std::int32_t>(kArity);
            return;
        }
        // The holders keep the converted values alive during the call, so a const reference
        // parameter can bind to one. All conversions finish before the function runs, so a bad
        // argument means it is not called at all.
        Holders holders;
        if (!convert(args, given, holders, error, std::index_sequence_for<P...>{})) return;
        call_with(static_cast<C*>(instance), holders, result, std::index_sequence_for<P...>{});
    }

    template <std::size_t... I>
    bool convert(const void* const* args, gdx::Int given, Holders& holders, gdx::CallError& error,
                 std::index_sequence<I...>) const {
        (void)args;
        (void)given;
        (void)holders;
        (void)error;
        // The fold goes left to right and stops at the first failure, so the error names the
        // lowest bad argument. With no parameters it is true.
        return (convert_one<I>(args, given, holders, error) && ...);
    }

    template <std::size_t I>
    bool convert_one(const void* const* args, gdx::Int given, Holders& holders,
                     gdx::CallError& error) const {
        using Arg = std::tuple_element_t<I, Holders>;
        if (TypeTraits<Arg>::from_variant(argument(args, given, I), std::get<I>(holders)))
            return true;
        error.error = gdx::call_invalid_argument;
        // The index counts from 0, and expected names the declared type, not the other types
        // from_variant may accept.
        error.argument = static_cast<std::int32_t>(I);
        error.expected = TypeTraits<Arg>::type;
        return false;
    }

    template <std::size_t... I>
    void call_with(C* self, Holders& holders, Variant& result, std::index_sequence<I...>) const {
        (void)holders;
        GODOT_CALL_HOOK(*this, before);
        if constexpr (std::is_void_v<R>) {
            (self->*function_)(std::get<I>(holders)...);
            GODOT_CALL_HOOK(*this, after);
        } else {
            R value = (self->*function_)(std::get<I>(holders)...);
            GODOT_CALL_HOOK(*this, after);
            result = Variant(value);
        }
    }

    void refuse_call(Variant& result) const override {
        // The braces value-initialize the result, which gives false for bool; a void method leaves
        // the result as it was.
        if constexpr (!std::is_void_v<R>) result = Variant(std::remove_cvref_t<R>{});
    }

    void refuse_ptrcall(void* result) const override {
        if constexpr (!std::is_void_v<R>) Traits<R>::to_ptr(std::remove_cvref_t<R>{}, result);
    }

    Function function_;
};

template <class C, class R, class... P>
MethodBind* create_method_bind(R (C::*function)(P...)) {
    using Bind = MethodBindT<C, R, false, P...>;
    // The Bind alias is needed because the commas of a template argument list would split memnew's
    // macro argument.
    return memnew(Bind(function));
}

// The const in the pointer type selects this overload, and Const = true ends up in
// signature_.is_const.
template <class C, class R, class... P>
MethodBind* create_method_bind(R (C::*function)(P...) const) {
    using Bind = MethodBindT<C, R, true, P...>;
    return memnew(Bind(function));
}

}  // namespace internal
}  // namespace godot
