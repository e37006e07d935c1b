#pragma once
// A small JSON reader for the host's scripts.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gdhost {

struct Json {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    bool integral = false;  // written without fraction or exponent, and fits 64 bits
    std::int64_t integer = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    const Json* member(const std::string& name) const;
};

// Parses one JSON value filling the whole text; throws std::runtime_error.
Json parse_json(std::string_view text);

}  // namespace gdhost
