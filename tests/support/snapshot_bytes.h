#pragma once
// Reading and editing snapshot bytes in tests: where the blocks start, little-endian
// pokes, resealing the trailer, and the older versions built from a version-5 save.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "snapshot.h"
#include "sound.h"
#include "world.h"

namespace drov::test {

using Bytes = std::vector<std::uint8_t>;

// Offsets inside the player block.
namespace player_at {
inline constexpr std::size_t leaf = 0, rng = 4, health = 8, health_display = 9, combo = 10,
                             score = 11, score_display = 15, shot_ms = 19, time_ms = 23,
                             completed = 43, death_ms = 44, position = 48, reserved_time = 72,
                             prev_position = 84, yaw = 108, pitch = 116, forward_speed = 124,
                             vertical_speed = 132, side_speed = 140, recoil = 148, direction = 156,
                             move_direction = 168;
}

// Offsets inside one version-5 entity record.
namespace entity_at {
inline constexpr std::size_t step = 0, waypoint = 1, from_x = 2, to_x = 6, from_y = 10, to_y = 14,
                             from_z = 18, to_z = 22, position = 26, duration = 38, elapsed = 40,
                             haptic = 42, yaw = 43, turn_delta = 47, at_waypoint = 51, frame = 52,
                             prev_waypoint = 53, state = 54, remembered = 55, alert = 56,
                             health = 58;
}

// Offsets inside the campaign block (versions 4 and 5).
namespace campaign_at {
inline constexpr std::size_t version = 0, level = 4, stage = 8, difficulty = 12, max_health = 16,
                             weapon = 17, upgrades = 21, checkpoint_loaded = 33, cheated = 34,
                             unlock_all = 35, stage_pending = 36, result = 37, shots_fired = 61,
                             drift = 65, checkpoint_length = 77, checkpoint = 81;
}

inline std::uint32_t get_u32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t get_u16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline void put_u8(Bytes& b, std::size_t at, std::uint8_t v) { b[at] = v; }
inline void put_u16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_i32(Bytes& b, std::size_t at, std::int32_t v) {
    put_u32(b, at, static_cast<std::uint32_t>(v));
}
inline void put_f32(Bytes& b, std::size_t at, float v) {
    put_u32(b, at, std::bit_cast<std::uint32_t>(v));
}
inline void put_f64(Bytes& b, std::size_t at, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
inline float get_f32(const Bytes& b, std::size_t at) {
    return std::bit_cast<float>(get_u32(b, at));
}
inline double get_f64(const Bytes& b, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[at + i];
    return std::bit_cast<double>(bits);
}

// Writes a fresh trailer over the last four bytes.
inline void reseal(Bytes& b) { put_u32(b, b.size() - 4, fnv1a32(b.data(), b.size() - 4)); }

// Where the blocks of a snapshot start, for `entities` entity records.
struct Layout {
    std::size_t player = 0;
    std::size_t entities = 0;
    std::size_t record = kEntityRecordBytes;
    std::size_t emitters = 0;   // the emitter count byte
    std::size_t particles = 0;  // pool 0's ring byte
    std::size_t message = 0;
    std::size_t laser = 0;  // versions 5 only
    std::size_t trailer = 0;

    std::size_t entity(std::size_t slot) const { return entities + slot * record; }
    std::size_t emitter(std::size_t slot) const { return emitters + 1 + slot * 30; }
    std::size_t pool(int index) const { return particles + static_cast<std::size_t>(index) * 1611; }
    std::size_t particle(int pool_index, std::size_t slot) const {
        return pool(pool_index) + 1 + slot * 23;
    }
};

inline Layout layout_of(const Bytes& b, std::size_t entities) {
    Layout l;
    const std::uint32_t version = get_u32(b, 0);
    l.player =
        version >= 4 ? campaign_at::checkpoint + get_u32(b, campaign_at::checkpoint_length) : 4;
    l.record = version == 2 ? kEntityRecordBytes - 1 : kEntityRecordBytes;
    l.entities = l.player + kPlayerBlockBytes;
    l.emitters = l.entities + entities * l.record;
    l.particles = l.emitters + kEmitterBlockBytes;
    l.message = l.particles + kParticleBlockBytes;
    l.laser = l.message + kMessageBlockBytes;
    l.trailer = l.laser + (version == 5 ? kLaserBlockBytes : 0);
    return l;
}

// Copies [from, to) of `source` to the end of `out`.
inline void append(Bytes& out, const Bytes& source, std::size_t from, std::size_t to) {
    const std::size_t at = out.size();
    out.resize(at + (to - from));
    for (std::size_t i = from; i < to; ++i) out[at + (i - from)] = source[i];
}

// The version-4 form of a version-5 snapshot: the same without its laser block.
inline Bytes to_version4(const Bytes& v5, std::size_t entities) {
    const Layout l = layout_of(v5, entities);
    Bytes b;
    append(b, v5, 0, l.laser);
    b.resize(b.size() + 4);
    put_u32(b, 0, 4);
    reseal(b);
    return b;
}

// Version 3: no campaign block and no laser block.
inline Bytes to_version3(const Bytes& v5, std::size_t entities) {
    const Layout l = layout_of(v5, entities);
    Bytes b;
    append(b, v5, 0, 4);
    append(b, v5, l.player, l.laser);
    b.resize(b.size() + 4);
    put_u32(b, 0, 3);
    reseal(b);
    return b;
}

// Version 2: as version 3, and every entity record without its haptic byte.
inline Bytes to_version2(const Bytes& v5, std::size_t entities) {
    const Bytes v3 = to_version3(v5, entities);
    const Layout l = layout_of(v3, entities);
    Bytes b;
    append(b, v3, 0, l.entities);
    for (std::size_t i = 0; i < entities; ++i) {
        const std::size_t at = l.entity(i);
        append(b, v3, at, at + entity_at::haptic);
        append(b, v3, at + entity_at::haptic + 1, at + kEntityRecordBytes);
    }
    append(b, v3, l.emitters, v3.size());
    put_u32(b, 0, 2);
    reseal(b);
    return b;
}

// Whether two Worlds hold the same state. Each World's sounds refer to its own queue
// and the bank and weapons to its own sounds; those references are compared as the
// slots they name, not as addresses.
inline bool same_state(const World& a, const World& b) {
    WorldState copy = static_cast<const WorldState&>(b);
    for (int i = 0; i < kSoundCount; ++i) {
        if (b.sounds[i].queue != &b.sound_queue) return false;
        copy.sounds[i].queue = a.sounds[i].queue;
    }
    for (int j = 0; j < kSoundBankSlots; ++j) {
        if (b.sound_bank[j] != nullptr)
            copy.sound_bank[j] = const_cast<Sound*>(&a.sounds[b.sound_bank[j] - b.sounds]);
    }
    for (int k = 0; k < kWeaponCount; ++k) {
        if (b.weapons[k].sound != nullptr)
            copy.weapons[k].sound = const_cast<Sound*>(&a.sounds[b.weapons[k].sound - b.sounds]);
    }
    return copy == static_cast<const WorldState&>(a);
}

}  // namespace drov::test
