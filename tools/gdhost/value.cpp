/*
 * Builds tagged values, searches and compares them, and renders them as JSON text. The type tag
 * decides which payload field counts: each factory starts from a default value, sets the tag and
 * fills the matching field, and comparison and printing then switch on that tag and ignore the
 * other fields. Dictionaries and arrays hold further values, so both comparison and printing
 * recurse through the tree. Printing appends to one output string, with helpers for numbers and
 * quoted text.
 */
#include "value.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace gdhost {

Value Value::of_bool(bool v) {
    Value r;
    r.type = Type::boolean;
    r.boolean = v;
    return r;
}
Value Value::of_int(std::int64_t v) {
    Value r;
    r.type = Type::integer;
    r.integer = v;
    return r;
}
Value Value::of_float(double v) {
    Value r;
    r.type = Type::real;
    r.real = v;
    return r;
}
Value Value::of_string(std::string v) {
    Value r;
    r.type = Type::string;
    r.text = std::move(v);
    return r;
}
Value Value::of_vector3(float x, float y, float z) {
    Value r;
    r.type = Type::vector3;
    // The unused fourth slot must hold a fixed value, because equality compares all four floats
    // for this type too.
    r.vec = {x, y, z, 0.0f};
    return r;
}
Value Value::of_vector3i(std::int32_t x, std::int32_t y, std::int32_t z) {
    Value r;
    r.type = Type::vector3i;
    r.ivec = {x, y, z};
    return r;
}
Value Value::of_array(std::vector<Value> items) {
    Value r;
    r.type = Type::array;
    r.items = std::move(items);
    return r;
}
Value Value::of_color(float red, float green, float blue, float alpha) {
    Value r;
    r.type = Type::color;
    r.vec = {red, green, blue, alpha};
    return r;
}
Value Value::of_bytes(std::vector<std::uint8_t> v) {
    Value r;
    r.type = Type::bytes;
    r.bytes = std::move(v);
    return r;
}
Value Value::of_vector3s(std::vector<std::array<float, 3>> v) {
    Value r;
    r.type = Type::vector3s;
    r.vector3s = std::move(v);
    return r;
}

// Linear scan in insertion order, so with duplicate keys the first one wins. Non-string keys are
// skipped: looking up "5" does not match an integer key 5. The pointer refers into entries and is
// valid only until that vector is changed or destroyed.
const Value* Value::find(const std::string& key) const {
    for (const auto& [k, v] : entries) {
        if (k.type == Type::string && k.text == key) return &v;
    }
    return nullptr;
}

const Value& Value::at(const std::string& key) const {
    const Value* v = find(key);
    if (v == nullptr) throw std::out_of_range("no entry " + key);
    return *v;
}

// Tags must match first, so integer 1 and real 1.0 are unequal. Containers compare element by
// element in order, which makes dictionaries order-sensitive: {a:1, b:2} differs from {b:2, a:1}.
bool Value::operator==(const Value& o) const {
    if (type != o.type) return false;
    switch (type) {
        case Type::nil: return true;
        case Type::boolean: return boolean == o.boolean;
        case Type::integer: return integer == o.integer;
        // NaN is unequal to itself under ==, so the second test is what lets two NaN reals match.
        case Type::real: return real == o.real || (std::isnan(real) && std::isnan(o.real));
        case Type::string: return text == o.text;
        case Type::vector3:
        case Type::color: return vec == o.vec;
        case Type::vector3i: return ivec == o.ivec;
        case Type::dictionary: return entries == o.entries;
        case Type::array: return items == o.items;
        case Type::bytes: return bytes == o.bytes;
        case Type::int32s: return int32s == o.int32s;
        case Type::float32s: return float32s == o.float32s;
        case Type::vector3s: return vector3s == o.vector3s;
    }
    return false;
}

// Gives the engine's spelling rather than the enumerator's, for example "float" for real. The
// results are string literals, so callers need not free them; a tag outside the enum gives "?".
const char* type_name(Value::Type type) {
    switch (type) {
        case Value::Type::nil: return "Nil";
        case Value::Type::boolean: return "bool";
        case Value::Type::integer: return "int";
        case Value::Type::real: return "float";
        case Value::Type::string: return "String";
        case Value::Type::vector3: return "Vector3";
        case Value::Type::vector3i: return "Vector3i";
        case Value::Type::color: return "Color";
        case Value::Type::dictionary: return "Dictionary";
        case Value::Type::array: return "Array";
        case Value::Type::bytes: return "PackedByteArray";
        case Value::Type::int32s: return "PackedInt32Array";
        case Value::Type::float32s: return "PackedFloat32Array";
        case Value::Type::vector3s: return "PackedVector3Array";
    }
    return "?";
}

namespace {

void number(std::string& out, double v, int digits) {
    // JSON has no literal for NaN or infinity, so these are written as quoted strings to keep the
    // output parseable.
    if (!std::isfinite(v)) {
        out += std::isnan(v) ? "\"nan\"" : (v > 0 ? "\"inf\"" : "\"-inf\"");
        return;
    }
    char text[40];
    // With %g, digits counts significant digits and trailing zeros are dropped: 0.1 at 17 digits
    // gives 0.10000000000000001, while 1.0 gives just 1, the same text as an integer. At 17 digits
    // the longest result is about 24 characters, which fits the buffer.
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    out += text;
}

void quoted(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the
        // control-character test below; the cast lets them through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Appends to out without clearing it, which lets nested values be written straight into their
// parent's text. Recursion depth equals the nesting depth of the value.
void write(std::string& out, const Value& v) {
    switch (v.type) {
        case Value::Type::nil: out += "null"; break;
        case Value::Type::boolean: out += v.boolean ? "true" : "false"; break;
        case Value::Type::integer: out += std::to_string(v.integer); break;
        case Value::Type::real: number(out, v.real, 17); break;
        case Value::Type::string: quoted(out, v.text); break;
        case Value::Type::vector3:
        case Value::Type::color: {
            // Both types share vec, so the count keeps a vector's padding slot out of the output
            // while a color prints its alpha.
            const int n = v.type == Value::Type::vector3 ? 3 : 4;
            out += '[';
            for (int i = 0; i < n; ++i) {
                if (i > 0) out += ',';
                number(out, v.vec[static_cast<std::size_t>(i)], 9);
            }
            out += ']';
            break;
        }
        case Value::Type::vector3i:
            out += '[' + std::to_string(v.ivec[0]) + ',' + std::to_string(v.ivec[1]) + ',' +
                   std::to_string(v.ivec[2]) + ']';
            break;
        case Value::Type::dictionary: {
            out += '{';
            bool first = true;
            for (const auto& [k, e] : v.entries) {
                if (!first) out += ',';
                first = false;
                if (k.type == Value::Type::string) {
                    quoted(out, k.text);
                } else {
                    // JSON object names must be strings, so any other key is rendered separately
                    // and then quoted: integer 5 becomes "5" and the vector (1, 2, 3) becomes
                    // "[1,2,3]". An integer key 5 and a string key "5" therefore produce the same
                    // name.
                    std::string key;
                    write(key, k);
                    quoted(out, key);
                }
                out += ':';
                write(out, e);
            }
            out += '}';
            break;
        }
        case Value::Type::array:
            out += '[';
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                if (i > 0) out += ',';
                write(out, v.items[i]);
            }
            out += ']';
            break;
        case Value::Type::bytes:
            out += '[';
            for (std::size_t i = 0; i < v.bytes.size(); ++i) {
                if (i > 0) out += ',';
                // The byte is promoted to int, so it prints as a decimal number from 0 to 255, not
                // as a character.
                out += std::to_string(v.bytes[i]);
            }
            out += ']';
            break;
        case Value::Type::int32s:
            out += '[';
            for (std::size_t i = 0; i < v.int32s.size(); ++i) {
                if (i > 0) out += ',';
                out += std::to_string(v.int32s[i]);
            }
            out += ']';
            break;
        case Value::Type::float32s:
            out += '[';
            for (std::size_t i = 0; i < v.float32s.size(); ++i) {
                if (i > 0) out += ',';
                // Nine significant digits are enough to recover any 32-bit float exactly; 0.1f
                // prints as 0.100000001.
                number(out, v.float32s[i], 9);
            }
            out += ']';
            break;
        case Value::Type::vector3s:
            out += '[';
            for (std::size_t i = 0; i < v.vector3s.size(); ++i) {
                if (i > 0) out += ',';
                // Each vector gets its own brackets, so two of them print as [[1,2,3],[4,5,6]] and
                // an empty list as [].
                out += '[';
                for (std::size_t k = 0; k < 3; ++k) {
                    if (k > 0) out += ',';
                    number(out, v.vector3s[i][k], 9);
                }
                out += ']';
            }
            out += ']';
            break;
    }
}

}  // namespace

std::string to_json(const Value& value) {
    std::string out;
    write(out, value);
    return out;
}

}  // namespace gdhost
