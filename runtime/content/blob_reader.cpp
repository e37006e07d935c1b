// Checked reads of the content data block shared by the map and population readers.
#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "content/content_blob.h"
#include "content/content_format.h"

namespace drov::content_read {

namespace cf = content_format;

// Compares count with the whole records left after at, since count * size could overflow. With 100
// bytes, at 40 and size 16, 60 / 16 gives 3, so 3 records fit and 4 do not.
bool fits(std::span<const std::uint8_t> b, std::uint64_t at, std::uint64_t count,
          std::uint64_t size) {
    if (at > b.size()) return false;
    // The subtraction cannot wrap because at is at most b.size() here; size 0 must pass before the
    // division.
    return size == 0 || count <= (b.size() - at) / size;
}

void check_header(std::span<const std::uint8_t> b) {
    // The order matters: the header's length is proven before its magic and counts are read.
    const bool ok =
        fits(b, 0, 1, cf::kHeaderSize) &&
        std::equal(std::begin(cf::kMagic), std::end(cf::kMagic), b.begin(),
                   [](char c, std::uint8_t v) { return static_cast<std::uint8_t>(c) == v; }) &&
        u32(b, cf::kVersionAt) == cf::kVersion &&
        fits(b, cf::kHeaderSize, u32(b, cf::kMapCountAt), cf::kMapEntrySize) &&
        fits(b, level_table(b), u32(b, cf::kLevelCountAt), cf::kLevelEntrySize);
    if (!ok) throw std::runtime_error(kCorruptContentText);
}

std::size_t level_table(std::span<const std::uint8_t> b) {
    return cf::kHeaderSize + static_cast<std::size_t>(u32(b, cf::kMapCountAt)) * cf::kMapEntrySize;
}

// Linear scan returning the byte offset of the first entry whose leading i32 equals key; it makes
// no fits check of the table itself.
std::optional<std::size_t> find_entry(std::span<const std::uint8_t> b, std::size_t first,
                                      std::uint32_t count, std::size_t size, std::int64_t key) {
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::size_t entry = first + k * size;
        if (i32(b, entry) == key) return entry;
    }
    return std::nullopt;
}

}  // namespace drov::content_read
