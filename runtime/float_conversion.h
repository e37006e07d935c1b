#pragma once

#include <cstdint>

namespace drov {

// Float to 32-bit integer, truncating toward zero; a value out of range (or not a
// number) gives the integer indefinite value, as the processor's own conversion does.
// A float argument widens to double exactly, so one form serves both widths.
inline std::int32_t trunc_i32(double v) {
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

}  // namespace drov
