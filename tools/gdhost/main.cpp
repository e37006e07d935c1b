// gdhost: plays the engine's side for an extension library and runs a script of
// method calls on one object of its class, printing one JSON result per call.
//
//   gdhost --library PATH [--class NAME] [--engine-version X.Y.Z] [--ptrcall]
//          [--editor] [--summary] [--echo-errors] [SCRIPT]
//
// A script line is `[name =] method [JSON array of arguments] [* N]`; `#` starts a
// comment. With `* N` the call is made N times and the last result printed.
// An argument {"$": "name"} is a result kept from an earlier line, {"zeros": N} a byte
// array of N zeros. `!new` replaces the object with a fresh one.
// Exit status: 0 done, 1 the library misused the interface or left values or objects
// alive, 2 the library did not load, 3 a bad command line or script.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "json.h"

namespace {

using gdhost::Json;
using gdhost::Value;

// Filled by parse() and constant from then on. An empty script means the calls come from standard
// input.
struct Options {
    std::string library;
    std::string class_name = "DrovSession";
    gdhost::Version version;
    gdhost::CallPath path = gdhost::CallPath::call;
    bool editor = false;
    bool summary = false;
    bool echo = false;
    std::string script;
};

// Serves the command line and, from main, an unreadable script or a bad repeat count. It never
// returns, so callers need no path for going on after it.
[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr, "gdhost: %s\n", why.c_str());
    std::fprintf(stderr,
                 "usage: gdhost --library PATH [--class NAME] [--engine-version X.Y.Z] [--ptrcall] "
                 "[--editor] "
                 "[--summary] [--echo-errors] [SCRIPT]\n");
    std::exit(3);
}

gdhost::Version parse_version(const std::string& text) {
    gdhost::Version v;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    // Two numbers are enough: `4.3` becomes 4.3.0, as patch keeps its zero, while `4` alone is
    // refused.
    if (std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &patch) < 2)
        usage("bad version " + text);
    v.major = major;
    v.minor = minor;
    v.patch = patch;
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures the loop's index by reference and advances it, so the value is consumed here
        // and the loop doesn't take it for an option or the script.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--library") {
            o.library = next();
        } else if (a == "--class") {
            o.class_name = next();
        } else if (a == "--engine-version") {
            o.version = parse_version(next());
        } else if (a == "--ptrcall") {
            o.path = gdhost::CallPath::ptrcall;
        } else if (a == "--editor") {
            o.editor = true;
        } else if (a == "--summary") {
            o.summary = true;
        } else if (a == "--echo-errors") {
            o.echo = true;
        } else if (!a.empty() && a[0] == '-') {
            usage("unknown option " + a);
        } else {
            // With several plain arguments the last one is the script.
            o.script = a;
        }
    }
    if (o.library.empty()) usage("no library given");
    return o;
}

// The carriage return is in the set so that scripts with Windows line ends read the same. A blank
// string has no first character to find and comes back empty.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The parser sets the double for integers too, so `[1, 2, 3]` works as a vector without decimal
// points.
float number(const Json& j) { return static_cast<float>(j.number); }

// A script argument as a value of the declared type.
Value argument(const Json& j, gdx::VariantType type, const std::map<std::string, Value>& kept) {
    // Objects are settled before the declared type is looked at, so a kept result goes in with the
    // type it came back with, whatever the method declares.
    if (j.kind == Json::Kind::object) {
        if (const Json* ref = j.member("$")) {
            // Names are resolved when the line is read, so a result must have been kept by an
            // earlier line. An unknown name ends the run instead of passing an empty value on.
            const auto it = kept.find(ref->text);
            if (it == kept.end()) throw std::runtime_error("no kept result " + ref->text);
            return it->second;
        }
        if (const Json* zeros = j.member("zeros")) {
            return Value::of_bytes(
                std::vector<std::uint8_t>(static_cast<std::size_t>(zeros->integer), 0));
        }
        throw std::runtime_error("unknown argument object");
    }
    switch (j.kind) {
        case Json::Kind::boolean: return Value::of_bool(j.boolean);
        case Json::Kind::number:
            // The declared type decides first: 3 for a float argument is sent as 3.0. Elsewhere
            // the spelling decides, so 3 is an integer and 3.5 a float, even where an integer is
            // declared; the mismatch then goes into the call as it is.
            if (type == gdx::type_float || !j.integral) return Value::of_float(j.number);
            return Value::of_int(j.integer);
        case Json::Kind::string: return Value::of_string(j.text);
        case Json::Kind::array:
            // An array has no type of its own: `[1, 2, 3]` is a vector or three bytes depending on
            // the declaration. Where no type is known, as for an unknown method, it can't be
            // converted and the script is refused.
            if (type == gdx::type_vector3) {
                if (j.items.size() != 3) throw std::runtime_error("a Vector3 needs three numbers");
                return Value::of_vector3(number(j.items[0]), number(j.items[1]),
                                         number(j.items[2]));
            }
            if (type == gdx::type_packed_byte_array) {
                std::vector<std::uint8_t> bytes;
                for (const Json& b : j.items) bytes.push_back(static_cast<std::uint8_t>(b.integer));
                return Value::of_bytes(std::move(bytes));
            }
            if (type == gdx::type_packed_vector3_array) {
                std::vector<std::array<float, 3>> points;
                for (const Json& p : j.items) {
                    if (p.items.size() != 3)
                        throw std::runtime_error("a point needs three numbers");
                    points.push_back({number(p.items[0]), number(p.items[1]), number(p.items[2])});
                }
                return Value::of_vector3s(std::move(points));
            }
            throw std::runtime_error("an array for an argument that takes none");
        // Null ends here, as objects were dealt with above.
        default: return Value{};
    }
}

const char* call_error(gdx::CallErrorType e) {
    switch (e) {
        case gdx::call_invalid_method: return "no such method";
        case gdx::call_invalid_argument: return "invalid argument";
        case gdx::call_too_many_arguments: return "too many arguments";
        case gdx::call_too_few_arguments: return "too few arguments";
        case gdx::call_instance_is_null: return "no instance";
        default: return "call error";
    }
}

// Goes through the same writer as the results, so strings are escaped alike throughout the output.
// The surrounding quotes are part of what it returns.
std::string quote(const std::string& s) { return gdhost::to_json(Value::of_string(s)); }

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::ifstream file;
    if (!o.script.empty()) {
        file.open(o.script);
        if (!file) usage("cannot read " + o.script);
    }
    std::istream& in = o.script.empty() ? std::cin : file;

    // The block below bounds the Engine's life: it is destroyed before main returns this status.
    int status = 0;
    {
        gdhost::Engine engine(o.version);
        engine.set_echo_errors(o.echo);
        if (!engine.load(o.library)) {
            std::printf("{\"host\":\"not loaded\",\"why\":%s", quote(engine.load_error()).c_str());
            // What the library printed while loading often explains the refusal, so it goes into
            // the same JSON line.
            for (const auto& e : engine.printed_errors())
                std::printf(",\"error\":%s", quote(e.description).c_str());
            std::printf("}\n");
            return 2;
        }
        // Has to come before the first object, since a library registers its classes while the
        // levels are initialized.
        engine.initialize_levels(o.editor);
        gdhost::ObjectId object = engine.instantiate(o.class_name);
        if (object == 0) {
            std::printf("{\"host\":\"no object of class %s\"}\n", o.class_name.c_str());
            // The run goes on without an object: the script loop is skipped, but the levels are
            // still taken down and the misuse and leak reports still made.
            status = 1;
        }
        // Looked up once, after registration, and used for the argument types of its methods. It
        // may be null, which leaves the arguments without declared types.
        const gdhost::ClassRecord* cls = engine.find_class(o.class_name);
        std::map<std::string, Value> kept;
        std::size_t sounds = 0;
        std::string line;
        int number_of_line = 0;
        while (object != 0 && std::getline(in, line)) {
            ++number_of_line;
            // Without a `#`, find gives npos and substr keeps the whole line.
            line = trim(line.substr(0, line.find('#')));
            if (line.empty()) continue;
            if (line == "!new") {
                // The old object goes before the new one comes, so the two never exist together.
                // Kept results and the sound count carry over to the new object.
                engine.release(object);
                object = engine.instantiate(o.class_name);
                std::printf("{\"host\":\"new object\"}\n");
                continue;
            }
            std::string keep;
            const auto eq = line.find('=');
            const auto bracket = line.find('[');
            // An equals sign names a result only ahead of the first bracket. `h = state` keeps the
            // result as h, while in `say ["a=b"]` the sign belongs to the argument.
            if (eq != std::string::npos && (bracket == std::string::npos || eq < bracket)) {
                keep = trim(line.substr(0, eq));
                line = trim(line.substr(eq + 1));
            }
            // The bracket ends the name too, so `move[1]` and `move [1]` are the same call.
            const auto space = line.find_first_of(" \t[");
            const std::string method = line.substr(0, space);
            std::string rest = space == std::string::npos ? "" : trim(line.substr(space));
            long times = 1;
            const auto star = rest.find_last_of('*');
            // A star inside the list is part of an argument: `say ["2*3"]` runs once, while `add
            // [1, 2] * 5` gives times 5 and leaves `[1, 2]` in rest.
            if (star != std::string::npos && rest.find_last_of(']') < star) {
                // strtol gives 0 when no digits follow, so a missing count is caught by the same
                // test as a zero or negative one.
                times = std::strtol(rest.c_str() + star + 1, nullptr, 10);
                rest = trim(rest.substr(0, star));
                if (times < 1)
                    usage("line " + std::to_string(number_of_line) + ": bad repeat count");
            }
            // An unknown method is no script error here: m stays null and the call is still made,
            // so that the output shows how it is answered.
            const gdhost::MethodRecord* m = cls != nullptr ? cls->method(method) : nullptr;
            std::vector<Value> args;
            try {
                // Empty text is not valid JSON, so a line without arguments is read as an empty
                // list.
                const Json list = gdhost::parse_json(rest.empty() ? "[]" : rest);
                if (list.kind != Json::Kind::array)
                    throw std::runtime_error("arguments must be a JSON array");
                for (std::size_t i = 0; i < list.items.size(); ++i) {
                    // Arguments beyond the declared ones are converted without a type and still
                    // passed on, which lets a script try a call with too many.
                    const gdx::VariantType t = m != nullptr && i < m->arguments.size()
                                                   ? m->arguments[i].type
                                                   : gdx::type_nil;
                    args.push_back(argument(list.items[i], t, kept));
                }
            } catch (const std::exception& e) {
                // Bad JSON, an unknown kept name and an argument that can't be converted all end
                // here, before the line's call is made. The status is the script's, not the
                // library's.
                std::fprintf(stderr, "gdhost: line %d: %s\n", number_of_line, e.what());
                return 3;
            }
            // The engine's list of errors only grows during the run, so its size now marks where
            // this line's errors will begin.
            const std::size_t errors_before = engine.printed_errors().size();
            gdhost::CallOutcome r;
            for (long t = 0; t < times; ++t) {
                r = engine.call(object, method, args, o.path);
                // Counted inside the loop because r is overwritten by each repeat; counting
                // afterwards would see only the last batch.
                if (method == "drain_sounds") sounds += r.result.items.size();
            }
            std::string out = "{\"call\":" + quote(method);
            if (times > 1) out += ",\"times\":" + std::to_string(times);
            if (r.ok()) {
                out += ",\"result\":" + gdhost::to_json(r.result);
                // A later line may reuse a name and replaces its value. A failed call stores
                // nothing, so the name keeps what it had before.
                if (!keep.empty()) kept[keep] = r.result;
            } else {
                out += ",\"error\":" + quote(call_error(r.error.error));
                out += ",\"argument\":" + std::to_string(r.error.argument);
                out += ",\"expected\":" + std::to_string(r.error.expected);
            }
            const auto& printed = engine.printed_errors();
            // Covers all repeats of the line, not just the last: with 2 errors before and 5 now,
            // those at indexes 2 to 4 are printed.
            if (printed.size() > errors_before) {
                out += ",\"printed\":[";
                for (std::size_t i = errors_before; i < printed.size(); ++i) {
                    if (i > errors_before) out += ',';
                    out += quote(printed[i].description);
                }
                out += "]";
            }
            std::printf("%s}\n", out.c_str());
        }
        if (o.summary && object != 0) {
            // One more call on the same object and path, made after the script so that it shows
            // the final state. A result without position, health or score prints no summary and
            // leaves the status as it is.
            const gdhost::CallOutcome s = engine.call(object, "state", {}, o.path);
            const Value* p = s.result.find("position");
            const Value* h = s.result.find("health");
            const Value* sc = s.result.find("score");
            if (p != nullptr && h != nullptr && sc != nullptr) {
                std::printf(
                    "Level %lld stage %lld: the player stands at (%.2f, %.2f, %.2f) with health "
                    "%lld "
                    "and score %lld; %zu sound requests were drained.\n",
                    static_cast<long long>(s.result.at("level").integer),
                    static_cast<long long>(s.result.at("stage").integer), p->vec[0], p->vec[1],
                    p->vec[2], static_cast<long long>(h->integer),
                    static_cast<long long>(sc->integer), sounds);
            }
        }
        // The object must go before the levels do, because freeing a class that still has live
        // objects counts as misuse.
        if (object != 0) engine.release(object);
        engine.deinitialize_levels();
        // Taken only after the library has had its whole shutdown to free what it holds; earlier,
        // values it still rightly owned would count as left alive.
        const gdhost::LiveCounts live = engine.live();
        // Deprecated functions are reported but leave the status alone, unlike the two checks that
        // follow.
        for (const gdhost::DeprecatedRequest& d : engine.deprecated_requests()) {
            std::fprintf(stderr, "gdhost: the library uses %s, deprecated since %u.%u\n",
                         d.name.c_str(), d.since.major, d.since.minor);
        }
        // Read after the shutdown, so misuse during deinitialization is included.
        for (const std::string& v : engine.violations()) {
            std::fprintf(stderr, "gdhost: interface misuse: %s\n", v.c_str());
            status = 1;
        }
        if (live.total() != 0) {
            std::fprintf(stderr, "gdhost: left alive: %s\n", live.describe().c_str());
            status = 1;
        }
    }
    return status;
}
