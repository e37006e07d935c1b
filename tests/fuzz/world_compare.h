#pragma once
// Names the first field in which two pictures of a World differ, for the messages of
// the fuzz checks.

#include <cstddef>
#include <string>
#include <type_traits>

#include "support/world_fields.h"
#include "world.h"

namespace drov::fuzz {

template <class T>
bool same_field(const T& a, const T& b) {
    if constexpr (std::is_array_v<T>) {
        for (std::size_t i = 0; i < std::extent_v<T>; ++i)
            if (!same_field(a[i], b[i])) return false;
        return true;
    } else {
        return a == b;
    }
}

inline std::string first_difference(const WorldState& a, const WorldState& b) {
#define DROV_COMPARE_FIELD(name) \
    if (!same_field(a.name, b.name)) return #name;
    DROV_WORLD_FIELDS(DROV_COMPARE_FIELD)
#undef DROV_COMPARE_FIELD
    return "";
}

}  // namespace drov::fuzz
