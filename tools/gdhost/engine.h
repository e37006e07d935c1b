#pragma once
// A stand-in for the engine's side of the GDExtension C interface, for tests and
// tools: it loads an extension library, hands it the interface functions of an
// engine of a given version (4.5.0 unless told otherwise), initializes and
// deinitializes the levels, keeps the classes and methods the library registers,
// creates and frees their objects, and calls bound methods by name on the engine's
// two paths: `call` with variants (the library fills in defaults), `ptrcall` with
// native values (the caller fills in defaults, as the engine's scripts do).
//
// It also watches the library: every interface function asked for is recorded, and
// so is every misuse it can see (an unknown or dead value, an index out of range, an
// exception leaving the library, a class freed with live objects...). Every engine
// value and object is counted, so that a test can check that all were freed.
//
// The interface functions it provides are those the library needs, from the engine
// version that introduced each (and those an engine of its version keeps in their
// place): provided_functions() lists them. Asking for one that the engine's version
// deprecates is recorded too. One Engine may exist at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdextension_abi.h"
#include "value.h"

namespace gdhost {

struct Version {
    std::uint32_t major = 4;
    std::uint32_t minor = 5;
    std::uint32_t patch = 0;
};

enum class CallPath { call, ptrcall };

// An interface function the library asked for that the engine's version deprecates.
struct DeprecatedRequest {
    std::string name;
    Version since;  // the version that deprecated it
};

struct PrintedError {
    std::string description;
    std::string function;
    std::string file;
    int line = 0;
};

struct PropertyRecord {
    gdx::VariantType type = gdx::type_nil;
    std::string name;
    std::string class_name;
    std::uint32_t hint = 0;
    std::string hint_string;
    std::uint32_t usage = 0;
};

struct MethodRecord {
    std::string name;
    std::uint32_t flags = 0;
    bool has_return = false;
    PropertyRecord return_info;
    gdx::ArgumentMetadata return_metadata = gdx::meta_none;
    std::vector<PropertyRecord> arguments;
    std::vector<gdx::ArgumentMetadata> argument_metadata;
    std::vector<Value> defaults;  // for the last defaults.size() arguments
    void* userdata = nullptr;
    gdx::MethodCallFn call = nullptr;
    gdx::MethodPtrCallFn ptrcall = nullptr;
};

struct ClassRecord {
    std::string name;
    std::string parent;
    int level = -1;  // the initialization level during which it was registered
    gdx::ClassCreationInfo5 info{};
    std::vector<MethodRecord> methods;

    const MethodRecord* method(const std::string& name) const;
};

struct LiveCounts {
    std::size_t strings = 0;
    std::size_t string_names = 0;
    std::size_t dictionaries = 0;
    std::size_t arrays = 0;
    std::size_t packed_arrays = 0;
    std::size_t objects = 0;
    std::size_t memory_blocks = 0;

    std::size_t total() const {
        return strings + string_names + dictionaries + arrays + packed_arrays + objects +
               memory_blocks;
    }
    std::string describe() const;
};

struct CallOutcome {
    gdx::CallError error{gdx::call_ok, 0, 0};
    Value result;
    bool ok() const { return error.error == gdx::call_ok; }
};

using ObjectId = std::uint64_t;

class Engine {
public:
    explicit Engine(Version version = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Opens the library and runs its entry function; true when the entry accepted the
    // engine. The library stays open until the Engine goes.
    bool load(const std::string& library_path,
              const std::string& entry_symbol = "drov_library_init");
    const std::string& load_error() const { return load_error_; }
    // Another exported symbol of the loaded library, or null.
    void* symbol(const std::string& name) const;

    // The initialization levels in rising order (core, servers, scene, and editor
    // when asked for), and their deinitialization in falling order.
    void initialize_levels(bool editor = false);
    void deinitialize_levels();
    // Deinitializes only the levels above `level`, as a shutdown does on its way down.
    void deinitialize_levels_above(int level);
    int initialized_level() const { return level_; }

    // A new object of a registered class, held by one reference; 0 on failure. The
    // engine asks for the post-initialize notification except when it constructs an
    // object for someone who sends it himself.
    ObjectId instantiate(const std::string& class_name, bool notify_postinitialize = true);
    // The notifications the object received through Object.notification, in order.
    std::vector<std::int64_t> notifications(ObjectId object) const;
    // Drops the reference; the object is freed with it.
    void release(ObjectId object);

    CallOutcome call(ObjectId object, const std::string& method,
                     const std::vector<Value>& arguments, CallPath path = CallPath::call);
    // The same, with the result destroyed as the engine's caller would, without
    // turning it into a Value (for measuring the library's side of a call).
    gdx::CallError call_and_discard(ObjectId object, const std::string& method,
                                    const std::vector<Value>& arguments,
                                    CallPath path = CallPath::call);

    const std::vector<std::string>& requested_functions() const { return requested_; }
    const std::vector<std::string>& unavailable_functions() const { return unavailable_; }
    const std::vector<DeprecatedRequest>& deprecated_requests() const { return deprecated_; }
    static std::vector<std::string> provided_functions();
    const std::vector<PrintedError>& printed_errors() const { return errors_; }
    void clear_printed_errors() { errors_.clear(); }
    const std::vector<std::string>& violations() const { return violations_; }
    const std::vector<ClassRecord>& classes() const { return classes_; }
    const ClassRecord* find_class(const std::string& name) const;
    // Every class registration and unregistration in order, as "register X at L".
    const std::vector<std::string>& class_events() const { return class_events_; }
    LiveCounts live() const;
    // From now on a packed array that would grow past this many elements stays as it
    // is and its resize reports the engine's out-of-memory error.
    void limit_packed_arrays(std::size_t elements);
    // Echo the errors the library prints to the standard error output.
    void set_echo_errors(bool echo) { echo_errors_ = echo; }

    struct State;

private:
    CallOutcome call_with(ObjectId object, const std::string& method,
                          const std::vector<Value>& arguments, CallPath path, bool keep_result);

    Version version_;
    std::unique_ptr<State> state_;
    void* library_ = nullptr;
    std::string load_error_;
    gdx::Initialization initialization_{};
    bool entry_accepted_ = false;
    int level_ = -1;
    bool echo_errors_ = false;
    std::vector<std::string> requested_;
    std::vector<std::string> unavailable_;
    std::vector<DeprecatedRequest> deprecated_;
    std::vector<PrintedError> errors_;
    std::vector<std::string> violations_;
    std::vector<ClassRecord> classes_;
    std::vector<std::string> class_events_;

    friend struct Access;
};

}  // namespace gdhost
