#pragma once
// The built-in content data block (layout in content_format.h), embedded into the
// library at build time, and little-endian reads from it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace drov {

std::span<const std::uint8_t> content_blob();

namespace content_read {

inline std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::int32_t i32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(u32(b, at));
}
inline float f32(std::span<const std::uint8_t> b, std::size_t at) {
    const std::uint32_t v = u32(b, at);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

}  // namespace content_read

}  // namespace drov
