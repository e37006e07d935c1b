#pragma once
// Names the first field in which two pictures of a World differ, for the messages of
// the fuzz checks.

#include <string>

#include "support/world_fields.h"
#include "world.h"

namespace drov::fuzz {

inline std::string first_difference(const WorldState& a, const WorldState& b) {
#define DROV_COMPARE_FIELD(name) \
    if (!test::same_field(a.name, b.name)) return #name;
    DROV_WORLD_FIELDS(DROV_COMPARE_FIELD)
#undef DROV_COMPARE_FIELD
    return "";
}

}  // namespace drov::fuzz
