#pragma once
// The snapshot: the saved game and checkpoint byte format, its writer, its parser
// and the validating loader.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drov {

struct World;

inline constexpr std::uint32_t kSnapshotVersion = 5;
inline constexpr std::size_t kMaxSnapshotBytes = 65536;
inline constexpr std::size_t kMinSnapshotBytes = 8;
inline constexpr std::uint32_t kMaxCheckpointBytes = 32768;

std::uint32_t fnv1a32(const std::uint8_t* data, std::size_t size);

std::vector<std::uint8_t> write_snapshot(const World& world);

// Parse cursor over a whole snapshot (trailer included).
struct SnapshotReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t position = 0;

    std::uint8_t read_uint8();
    std::uint16_t read_uint16();
    std::uint32_t read_uint32();
    std::int32_t read_int32();
    bool read_bool();
    float read_float32();
    double read_float64();
};

void parse_snapshot(SnapshotReader& reader, World& world);

// Replaces the World's state with the snapshot's, or changes nothing and returns false.
bool apply_snapshot(World& world, const std::vector<std::uint8_t>& bytes);

}  // namespace drov
