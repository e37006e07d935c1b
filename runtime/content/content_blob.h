#pragma once
// The built-in content data block (layout in content_format.h), embedded into the
// library at build time, checked little-endian reads from it, and the two readers
// that load_map and populate_level run on it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace drov {

struct World;

std::span<const std::uint8_t> content_blob();

// What a block that does not hold together raises: a table or record that reaches
// past its end, or a count beyond the slots it fills. The readers test this before
// they write anything into the World.
inline constexpr const char* kCorruptContentText = "corrupt content data";

// load_map and populate_level on a given block.
void load_map_from(World& world, std::span<const std::uint8_t> blob);
void populate_level_from(World& world, std::span<const std::uint8_t> blob);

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

// Whether `count` records of `size` bytes from `at` on lie inside the block.
bool fits(std::span<const std::uint8_t> b, std::uint64_t at, std::uint64_t count,
          std::uint64_t size);

// Raises kCorruptContentText unless the block starts with this format's header and
// holds its map and level tables.
void check_header(std::span<const std::uint8_t> b);

// The offset of the entry whose first field is `key`, among `count` entries of
// `size` bytes from `first` on; none when no entry has it.
std::optional<std::size_t> find_entry(std::span<const std::uint8_t> b, std::size_t first,
                                      std::uint32_t count, std::size_t size, std::int64_t key);

// The first byte of the level table.
std::size_t level_table(std::span<const std::uint8_t> b);

}  // namespace content_read

}  // namespace drov
