#include "support/world_hash.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "support/world_fields.h"

namespace drov::test {

namespace {

// Mixes one value at a time (a 64-bit multiply-xorshift), so that padding never
// enters the hash. Pointers into the hashed state count by their offset in it.
struct Hasher {
    const WorldState* base = nullptr;
    WorldHashOptions options;
    std::uint64_t h = 0x9E3779B97F4A7C15ull;

    void word(std::uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
};

template <typename T>
requires std::is_arithmetic_v<T> || std::is_enum_v<T>
void mix(Hasher& s, const T& v) {
    if constexpr (std::is_floating_point_v<T>) {
        // Bit patterns, so that -0.0 and 0.0 and different NaNs stay apart.
        if constexpr (sizeof(T) == 4) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            s.word(bits);
        } else {
            std::uint64_t bits;
            std::memcpy(&bits, &v, 8);
            s.word(bits);
        }
    } else {
        s.word(static_cast<std::uint64_t>(v));
    }
}

// The pointers of the state point into it: a sound by its index among the sounds,
// the queue by being the state's own. Anything else only counts as pointing elsewhere.
void mix(Hasher& s, Sound* const& p) {
    if (p == nullptr) {
        s.word(0);
        return;
    }
    const Sound* first = s.base->sounds;
    const bool own = p >= first && p < first + kSoundCount;
    s.word(own ? static_cast<std::uint64_t>(p - first) + 1 : ~0ull);
}

void mix(Hasher& s, std::vector<SoundEvent>* const& p) {
    s.word(p == nullptr ? 0 : (p == &s.base->sound_queue ? 1 : ~0ull));
}

// An array of numbers has no padding: its bytes, eight at a time.
void mix_bytes(Hasher& s, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t k = 0;
    for (; k + 8 <= size; k += 8) {
        std::uint64_t v;
        std::memcpy(&v, bytes + k, 8);
        s.word(v);
    }
    std::uint64_t rest = 0;
    if (size > k) std::memcpy(&rest, bytes + k, size - k);
    s.word(rest ^ (static_cast<std::uint64_t>(size) << 40));
}

template <typename T, std::size_t N>
void mix(Hasher& s, const T (&a)[N]) {
    if constexpr (std::is_arithmetic_v<T>) {
        mix_bytes(s, a, sizeof a);
    } else {
        for (const T& v : a) mix(s, v);
    }
}

void mix(Hasher& s, const std::string& v) {
    s.word(v.size());
    for (const char c : v) s.word(static_cast<unsigned char>(c));
}

template <typename T>
void mix(Hasher& s, const std::vector<T>& v) {
    s.word(v.size());
    if constexpr (std::is_arithmetic_v<T>) {
        mix_bytes(s, v.data(), v.size() * sizeof(T));
    } else {
        for (const T& e : v) mix(s, e);
    }
}

template <typename... F>
void mix_all(Hasher& s, const F&... f) {
    (mix(s, f), ...);
}

// Every record by structured binding: a field added to one of them stops this from
// compiling until it is named here too.
void mix(Hasher& s, const BspNode& v) {
    const auto& [f0, f1, f2, f3, f4] = v;
    mix_all(s, f0, f1, f2, f3, f4);
}
void mix(Hasher& s, const BspLeaf& v) {
    const auto& [f0] = v;
    mix_all(s, f0);
}
// By name: the map also holds data derived from its nodes, which is no state.
void mix(Hasher& s, const StageMap& v) {
    if (s.options.scratch_planes) mix_all(s, v.hit_plane, v.cross_plane);
    if (s.options.content_tables) mix_all(s, v.nodes, v.leaves, v.visibility);
    mix_all(s, v.leaf_count, v.large_map, v.player_leaf, v.start_point, v.exit_point);
}
void mix(Hasher& s, const AdvanceInput& v) {
    const auto& [f0, f1, f2, f3, f4, f5] = v;
    mix_all(s, f0, f1, f2, f3, f4, f5);
}
void mix(Hasher& s, const Animation& v) {
    const auto& [f0, f1, f2, f3] = v;
    mix_all(s, f0, f1, f2, f3);
}
void mix(Hasher& s, const BehaviourProgram& v) {
    const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8] = v;
    mix_all(s, f0, f1, f2, f3, f4, f5, f6, f7, f8);
}
void mix(Hasher& s, const EntityType& v) {
    const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11] = v;
    mix_all(s, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11);
}
void mix(Hasher& s, const Entity& v) {
    const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17,
                 f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29] = v;
    mix_all(s, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
            f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29);
}
void mix(Hasher& s, const ParticleKind& v) {
    const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17] =
        v;
    mix_all(s, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17);
}
void mix(Hasher& s, const Emitter& v) {
    const auto& [f0, f1, f2, f3, f4] = v;
    mix_all(s, f0, f1, f2, f3, f4);
}
void mix(Hasher& s, const EffectEvent& v) {
    const auto& [f0, f1, f2, f3, f4, f5, f6, f7] = v;
    mix_all(s, f0, f1, f2, f3, f4, f5, f6, f7);
}
void mix(Hasher& s, const Particle& v) {
    const auto& [f0, f1, f2, f3, f4, f5, f6] = v;
    mix_all(s, f0, f1, f2, f3, f4, f5, f6);
}
void mix(Hasher& s, const Weapon& v) {
    const auto& [f0, f1, f2, f3, f4, f5, f6, f7, f8] = v;
    mix_all(s, f0, f1, f2, f3, f4, f5, f6, f7, f8);
}
void mix(Hasher& s, const SoundEvent& v) {
    const auto& [f0, f1, f2] = v;
    mix_all(s, f0, f1, f2);
}
void mix(Hasher& s, const Sound& v) {
    const auto& [f0, f1, f2] = v;
    mix_all(s, f0, f1, f2);
}

bool is_content_table(const char* name) {
    static const char* const kTables[] = {"entity_types", "particle_kinds", "effect_events",
                                          "weapons",      "sin_table",      "cos_table",
                                          "sounds",       "sound_bank"};
    for (const char* t : kTables)
        if (std::strcmp(t, name) == 0) return true;
    return false;
}

}  // namespace

std::uint64_t hash_world_state(const WorldState& state, WorldHashOptions options) {
    Hasher s;
    s.base = &state;
    s.options = options;
#define DROV_HASH_FIELD(name) \
    if (options.content_tables || !is_content_table(#name)) mix(s, state.name);
    DROV_WORLD_FIELDS(DROV_HASH_FIELD)
#undef DROV_HASH_FIELD
    return s.h;
}

}  // namespace drov::test
