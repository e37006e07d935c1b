#include "snapshot.h"

#include "world.h"

namespace drov {

std::uint32_t fnv1a32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return hash;
}

// The snapshot writer, parser and loader are not built yet: saving yields nothing and
// every load is refused.
std::vector<std::uint8_t> write_snapshot(const World&) { return {}; }
void parse_snapshot(SnapshotReader&, World&) {}
bool apply_snapshot(World&, const std::vector<std::uint8_t>&) { return false; }

}  // namespace drov
