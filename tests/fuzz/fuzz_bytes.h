#pragma once
// Reading a fuzz input as a stream of small values: once the bytes run out every read
// gives zero, so any input, even an empty one, decodes to something.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "snapshot.h"
#include "support/snapshot_bytes.h"

namespace drov::fuzz {

class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ == size_; }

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

// Rewrites the last four bytes to the checksum of the others, so that edited bytes get
// past the loader's checksum gate. Bytes too short to carry a trailer stay as they are.
inline void reseal(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() >= kTrailerBytes) test::reseal(bytes);
}

}  // namespace drov::fuzz
