#pragma once
// Reading a fuzz input as a stream of small values: once the bytes run out every read
// gives zero, so any input, even an empty one, decodes to something.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "snapshot.h"

namespace drov::fuzz {

class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ == size_; }
    std::size_t left() const { return size_ - at_; }

    std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16() {
        const std::uint16_t low = u8();
        return static_cast<std::uint16_t>(low | (u8() << 8));
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

inline std::uint32_t read_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Rewrites the last four bytes to the checksum of the others, so that edited bytes get
// past the loader's checksum gate. Bytes too short to carry a trailer stay as they are.
inline void reseal(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kTrailerBytes) return;
    const std::size_t body = bytes.size() - kTrailerBytes;
    const std::uint32_t seal = fnv1a32(bytes.data(), body);
    for (std::size_t i = 0; i < kTrailerBytes; ++i)
        bytes[body + i] = static_cast<std::uint8_t>(seal >> (8 * i));
}

}  // namespace drov::fuzz
