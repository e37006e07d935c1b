#pragma once
// Values as the host's callers see them: a plain tree standing for the engine values
// that cross the interface (nil, bool, int, float, String, Vector3, Vector3i, Color,
// Dictionary, Array and the four packed arrays).

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gdhost {

struct Value {
    enum class Type {
        nil,
        boolean,
        integer,
        real,
        string,
        vector3,
        vector3i,
        color,
        dictionary,
        array,
        bytes,
        int32s,
        float32s,
        vector3s,
    };

    Type type = Type::nil;
    bool boolean = false;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;                              // UTF-8
    std::array<float, 4> vec = {};                 // Vector3 (x, y, z) or Color (r, g, b, a)
    std::array<std::int32_t, 3> ivec = {};         // Vector3i
    std::vector<std::pair<Value, Value>> entries;  // in insertion order
    std::vector<Value> items;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> int32s;
    std::vector<float> float32s;
    std::vector<std::array<float, 3>> vector3s;

    static Value of_bool(bool v);
    static Value of_int(std::int64_t v);
    static Value of_float(double v);
    static Value of_string(std::string v);
    static Value of_vector3(float x, float y, float z);
    static Value of_vector3i(std::int32_t x, std::int32_t y, std::int32_t z);
    static Value of_color(float r, float g, float b, float a);
    static Value of_array(std::vector<Value> items);
    static Value of_bytes(std::vector<std::uint8_t> v);
    static Value of_vector3s(std::vector<std::array<float, 3>> v);

    // The entry of a dictionary by string key, or null.
    const Value* find(const std::string& key) const;
    const Value& at(const std::string& key) const;  // throws std::out_of_range

    bool operator==(const Value& other) const;
};

const char* type_name(Value::Type type);

// JSON text of a value: dictionaries as objects (string keys) in their order, floats
// of 32-bit sources with 9 significant digits, of 64-bit ones with 17.
std::string to_json(const Value& value);

}  // namespace gdhost
