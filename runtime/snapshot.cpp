/*
 * Writes a World as a string of bytes and reads such strings back into a World. The order of the
 * calls is the format: each block's write function and read function must handle the same fields
 * in the same order, or every later value shifts. The writer ends with a hash of all bytes before
 * it, which parse_snapshot leaves for apply_snapshot to check, together with most value ranges.
 * Errors leave through fail as exceptions, and while reading they can come after part of the World
 * has been overwritten.
 */
#include "snapshot.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "content/content.h"
#include "laser.h"
#include "level_flow.h"
#include "level_rules.h"
#include "world.h"

namespace drov {

// FNV-1a: each byte is mixed in before the multiplication, which wraps at 32 bits. Empty input
// returns the starting value. Loading compares this hash with the stored one, so a change here
// would make existing snapshots unreadable.
std::uint32_t fnv1a32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return hash;
}

namespace {

// A starting capacity that saves regrowth, not a limit on the size.
constexpr std::size_t kWriterReserve = 16384;
constexpr std::uint32_t kOldestVersion = 2;
// One byte less than the block, so at least one terminating zero fits: 255 of 256.
constexpr std::uint8_t kMessageBytesKept = kMessageBlockBytes - 1;

// Appends items little-endian, field by field.
struct SnapshotWriter {
    // A reference to the caller's buffer, so write_snapshot can also append the checkpoint to it
    // and hash it directly.
    std::vector<std::uint8_t>& out;

    void u8(std::uint8_t v) { out.push_back(v); }
    // The low byte goes first: 0x1234 is stored as 34 12.
    void u16(std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    // Stores the bit pattern, so a finite value comes back exactly. Infinities and NaNs are
    // written without complaint, but the read functions refuse them.
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int shift = 0; shift < 64; shift += 8)
            out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    // The flag byte as the World holds it.
    void flag(std::uint8_t v) { out.push_back(v); }
};

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

bool valid_campaign(std::int32_t level, std::int32_t stage, std::int32_t difficulty) {
    // The cast lets one comparison cover both ends of the range: -1 becomes 4294967295 and fails,
    // while 0 to 3 pass.
    return is_valid_stage(level, stage) && static_cast<std::uint32_t>(difficulty) < 4u;
}

// These fields add up to kPlayerBlockBytes: 44 bytes up to the completed flag and 136 after it.
void write_player(SnapshotWriter& w, const World& world) {
    w.i32(world.map.player_leaf);
    w.u32(world.rng_state);
    w.u8(world.health);
    w.u8(world.health_display);
    w.u8(world.combo);
    w.i32(world.score);
    w.i32(world.score_display);
    w.u32(world.shot_ms);
    w.u32(world.time_ms);
    w.u32(world.prev_time_ms);
    w.u32(world.damage_ms);
    w.u32(world.kill_ms);
    w.u32(world.message_ms);
    w.flag(world.completed);
    w.i32(world.death_ms);
    for (double v : world.position) w.f64(v);
    w.f64(world.reserved_time);
    w.u32(world.move_ms);
    for (double v : world.prev_position) w.f64(v);
    w.f64(world.yaw);
    w.f64(world.pitch);
    w.f64(world.forward_speed);
    w.f64(world.vertical_speed);
    w.f64(world.side_speed);
    w.f64(world.recoil);
    for (float v : world.direction) w.f32(v);
    for (float v : world.move_direction) w.f32(v);
}

// Writes the 62 bytes of kEntityRecordBytes. The entity's type is not among them, nor is the
// number of entities stored anywhere, so reading depends on the same level having been set up
// first.
void write_entity(SnapshotWriter& w, const Entity& e) {
    w.u8(e.step);
    w.u8(e.waypoint);
    w.i32(e.from_x);
    w.i32(e.to_x);
    w.i32(e.from_y);
    w.i32(e.to_y);
    w.i32(e.from_z);
    w.i32(e.to_z);
    for (float v : e.position) w.f32(v);
    w.u16(e.duration_ms);
    w.u16(e.elapsed_ms);
    w.u8(e.haptic_remainder);
    w.f32(e.yaw);
    w.f32(e.turn_delta);
    w.u8(e.at_waypoint);
    w.u8(e.frame);
    w.u8(e.prev_waypoint);
    w.u8(e.state);
    w.u8(e.remembered_waypoint);
    w.u16(e.alert_ms);
    w.u32(e.health);
}

// Every slot is written, in use or not, which keeps the size fixed. An emitter takes 30 bytes and
// a particle 23, so the blocks are 1 + 30 * 30 = 901 and 2 * (1 + 70 * 23) = 3222 bytes.
void write_effects(SnapshotWriter& w, const World& world) {
    w.u8(world.emitter_count);
    for (const Emitter& e : world.emitters) {
        for (float v : e.position) w.f32(v);
        w.u32(e.age_ms);
        w.u8(e.kind);
        w.u8(e.reserved);
        for (float v : e.velocity) w.f32(v);
    }
    for (int pool = 0; pool < kParticlePools; ++pool) {
        w.u8(world.particle_ring[pool]);
        for (const Particle& p : world.particles[pool]) {
            w.u8(p.emitter);
            w.u16(p.age_ms);
            for (std::uint8_t c : p.start_rgb) w.u8(c);
            for (std::uint8_t c : p.end_rgb) w.u8(c);
            w.u8(p.start_alpha);
            w.u8(p.end_alpha);
            for (float v : p.velocity) w.f32(v);
        }
    }
}

void write_message(SnapshotWriter& w, const World& world) {
    // A longer message is cut to 255 bytes, and zeros fill the rest: "Combo!!" becomes 7
    // characters and 249 zeros.
    const std::size_t kept = std::min<std::size_t>(world.message.size(), kMessageBytesKept);
    for (std::size_t i = 0; i < kept; ++i) w.u8(static_cast<std::uint8_t>(world.message[i]));
    for (std::size_t i = kept; i < kMessageBlockBytes; ++i) w.u8(0);
}

void write_laser(SnapshotWriter& w, const World& world) {
    w.i32(world.laser_energy);
    w.i32(world.laser_recharge_delay);
    w.i32(world.laser_tick);
    w.flag(world.laser_locked);
    w.flag(world.laser_trigger_lock);
    w.flag(world.laser_trigger);
    w.u32(static_cast<std::uint32_t>(world.laser_ready_serial));
}

}  // namespace

std::vector<std::uint8_t> write_snapshot(const World& world) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kWriterReserve);
    SnapshotWriter w{bytes};

    // The version comes first because the reader needs it to know which blocks follow.
    w.u32(kSnapshotVersion);
    w.i32(world.level);
    w.i32(world.stage);
    w.i32(world.difficulty);
    // Throwing after some bytes are written does no harm: the buffer is local, so the caller
    // receives nothing.
    if (!valid_campaign(world.level, world.stage, world.difficulty))
        fail("invalid campaign selection");

    w.u8(world.max_health);
    w.i32(world.weapon);
    for (std::uint8_t u : world.upgrades) w.flag(u);
    w.flag(world.checkpoint_loaded);
    w.flag(world.cheated);
    w.flag(world.unlock_all);
    w.flag(world.stage_pending);
    for (std::int32_t r : world.result) w.i32(r);
    w.u32(world.shots_fired);
    // Play overwrites this drift, so it has to be saved; the other values of the particle kinds
    // are not.
    for (float v : world.particle_kinds[kMuzzleFlashKind].drift) w.f32(v);

    const std::size_t checkpoint_size = world.checkpoint.size();
    w.u32(static_cast<std::uint32_t>(checkpoint_size));
    // Tests the full size rather than the 32-bit value just written, so a length shortened by the
    // cast is refused too.
    if (checkpoint_size > kMaxCheckpointBytes) fail("invalid checkpoint length");
    bytes.insert(bytes.end(), world.checkpoint.begin(), world.checkpoint.end());

    write_player(w, world);
    for (std::size_t i = 0; i < world.entity_count; ++i) write_entity(w, world.entities[i]);
    write_effects(w, world);
    write_message(w, world);
    write_laser(w, world);

    // The hash is computed before u32 appends it, so it covers everything from the version to the
    // laser block but not itself.
    w.u32(fnv1a32(bytes.data(), bytes.size()));
    // Hand out exactly the snapshot; the working buffer goes with this scope.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// --- Reading -------------------------------------------------------------------

const std::uint8_t* SnapshotReader::read_bytes(std::size_t count) {
    // Comparing with the bytes left, instead of adding count to position, cannot overflow. With 10
    // bytes and position 8, a count of 2 passes and 3 fails. The returned pointer leads into the
    // snapshot's own buffer and is valid only as long as that is.
    if (position > bytes.size() || bytes.size() - position < count) fail("truncated snapshot");
    const std::uint8_t* at = bytes.data() + position;
    position += count;
    return at;
}

std::uint8_t SnapshotReader::read_uint8() { return *read_bytes(1); }

std::uint16_t SnapshotReader::read_uint16() {
    const std::uint8_t* p = read_bytes(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t SnapshotReader::read_uint32() {
    const std::uint8_t* p = read_bytes(4);
    // Each byte is widened first, because shifting a plain int by 24 could reach its sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t SnapshotReader::read_int32() { return static_cast<std::int32_t>(read_uint32()); }

bool SnapshotReader::read_bool() {
    const std::uint8_t v = read_uint8();
    // Accepts just the two values a flag may have; a 2 raises an error instead of counting as
    // true.
    if (v > 1) fail("invalid boolean");
    return v != 0;
}

float SnapshotReader::read_float32() {
    const std::uint32_t bits = read_uint32();
    // An exponent with all bits set means infinity or NaN, so one test on the bits stops both
    // before they reach the World. 1.0f is 0x3F800000 and passes.
    if ((bits & 0x7F800000u) == 0x7F800000u) fail("non-finite snapshot");
    return std::bit_cast<float>(bits);
}

double SnapshotReader::read_float64() {
    const std::uint8_t* p = read_bytes(8);
    std::uint64_t bits = 0;
    // Goes from the last byte to the first, so p[0] ends up as the lowest byte.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) fail("non-finite snapshot");
    return std::bit_cast<double>(bits);
}

namespace {

std::uint8_t read_flag(SnapshotReader& r) { return r.read_bool() ? 1 : 0; }

void read_campaign(SnapshotReader& r, World& w) {
    w.level = r.read_int32();
    w.stage = r.read_int32();
    w.difficulty = r.read_int32();
    // Tested before load_map, so no level is set up for an impossible selection.
    if (!valid_campaign(w.level, w.stage, w.difficulty)) fail("invalid campaign selection");
    // Access comes from the receiving World, not the snapshot, so a save made with access is
    // refused where it is missing.
    if (w.difficulty == static_cast<std::int32_t>(Difficulty::baby_mode) && w.baby_access == 0)
        fail("Baby Mode access required");
    if (w.level == kBonusLevel && w.bonus_access == 0) fail("bonus access required");

    // The level is set up before the remaining reads, so the saved values replace what the set-up
    // left. Moving these calls further down could undo values already read.
    load_map(w);
    populate_level(w);
    restart_stage(w, 1);

    w.max_health = r.read_uint8();
    w.weapon = r.read_int32();
    for (std::uint8_t& u : w.upgrades) u = read_flag(r);
    w.checkpoint_loaded = read_flag(r);
    w.cheated = read_flag(r);
    w.unlock_all = read_flag(r);
    w.stage_pending = read_flag(r);
    for (std::int32_t& v : w.result) v = r.read_int32();
    w.shots_fired = r.read_uint32();
    for (float& v : w.particle_kinds[kMuzzleFlashKind].drift) v = r.read_float32();

    const std::uint32_t length = r.read_uint32();
    // Checked before any byte is taken. The checkpoint is copied out of the reader's buffer but
    // not parsed here, and a length of 0 leaves it empty.
    if (length > kMaxCheckpointBytes) fail("invalid checkpoint length");
    const std::uint8_t* data = r.read_bytes(length);
    w.checkpoint.assign(data, data + length);
}

// Stores the values without range tests. For example, a player_leaf outside -1 to leaf_count - 1
// gets through here and is refused by player_values_sound.
void read_player(SnapshotReader& r, World& w) {
    w.map.player_leaf = r.read_int32();
    w.rng_state = r.read_uint32();
    w.health = r.read_uint8();
    w.health_display = r.read_uint8();
    w.combo = r.read_uint8();
    w.score = r.read_int32();
    w.score_display = r.read_int32();
    w.shot_ms = r.read_uint32();
    w.time_ms = r.read_uint32();
    w.prev_time_ms = r.read_uint32();
    w.damage_ms = r.read_uint32();
    w.kill_ms = r.read_uint32();
    w.message_ms = r.read_uint32();
    w.completed = read_flag(r);
    w.death_ms = r.read_int32();
    for (double& v : w.position) v = r.read_float64();
    w.reserved_time = r.read_float64();
    w.move_ms = r.read_uint32();
    for (double& v : w.prev_position) v = r.read_float64();
    w.yaw = r.read_float64();
    w.pitch = r.read_float64();
    w.forward_speed = r.read_float64();
    w.vertical_speed = r.read_float64();
    w.side_speed = r.read_float64();
    w.recoil = r.read_float64();
    for (float& v : w.direction) v = r.read_float32();
    for (float& v : w.move_direction) v = r.read_float32();
}

void read_entity(SnapshotReader& r, Entity& e, std::uint32_t version) {
    e.step = r.read_uint8();
    e.waypoint = r.read_uint8();
    e.from_x = r.read_int32();
    e.to_x = r.read_int32();
    e.from_y = r.read_int32();
    e.to_y = r.read_int32();
    e.from_z = r.read_int32();
    e.to_z = r.read_int32();
    for (float& v : e.position) v = r.read_float32();
    e.duration_ms = r.read_uint16();
    e.elapsed_ms = r.read_uint16();
    // Version 2 records lack this byte and are 61 bytes long; reading it there would shift all
    // later fields by one.
    e.haptic_remainder = version == kOldestVersion ? 0 : r.read_uint8();
    e.yaw = r.read_float32();
    e.turn_delta = r.read_float32();
    e.at_waypoint = r.read_uint8();
    e.frame = r.read_uint8();
    e.prev_waypoint = r.read_uint8();
    e.state = r.read_uint8();
    e.remembered_waypoint = r.read_uint8();
    e.alert_ms = r.read_uint16();
    e.health = r.read_uint32();
}

// Kinds and emitter numbers are used as indexes elsewhere, for instance in particle_live, but are
// stored unchecked here; effect_values_sound tests them.
void read_effects(SnapshotReader& r, World& w) {
    w.emitter_count = r.read_uint8();
    for (Emitter& e : w.emitters) {
        for (float& v : e.position) v = r.read_float32();
        e.age_ms = r.read_uint32();
        e.kind = r.read_uint8();
        e.reserved = r.read_uint8();
        for (float& v : e.velocity) v = r.read_float32();
    }
    for (int pool = 0; pool < kParticlePools; ++pool) {
        w.particle_ring[pool] = r.read_uint8();
        for (Particle& p : w.particles[pool]) {
            p.emitter = r.read_uint8();
            p.age_ms = r.read_uint16();
            for (std::uint8_t& c : p.start_rgb) c = r.read_uint8();
            for (std::uint8_t& c : p.end_rgb) c = r.read_uint8();
            p.start_alpha = r.read_uint8();
            p.end_alpha = r.read_uint8();
            for (float& v : p.velocity) v = r.read_float32();
        }
    }
}

void read_message(SnapshotReader& r, World& w) {
    const std::uint8_t* block = r.read_bytes(kMessageBlockBytes);
    // A zero in the last byte guarantees that the search below finds an end inside the block.
    // Bytes after the first zero are ignored.
    if (block[kMessageBlockBytes - 1] != 0) fail("unterminated snapshot message");
    const auto* end = std::find(block, block + kMessageBlockBytes, std::uint8_t{0});
    w.message.assign(reinterpret_cast<const char*>(block), static_cast<std::size_t>(end - block));
}

void read_laser(SnapshotReader& r, World& w) {
    w.laser_energy = r.read_int32();
    w.laser_recharge_delay = r.read_int32();
    w.laser_tick = r.read_int32();
    w.laser_locked = read_flag(r);
    w.laser_trigger_lock = read_flag(r);
    w.laser_trigger = read_flag(r);
    w.laser_ready_serial = static_cast<std::int32_t>(r.read_uint32());
}

// What a snapshot without a laser block gets.
void default_laser(World& w) {
    reset_laser(w);
    // A version 4 campaign block may have set this flag, so this must run after read_campaign.
    w.upgrades[static_cast<int>(UpgradeBit::laser)] = 0;
}

}  // namespace

// Version 4 added the campaign block and version 5 the laser block. Reading stops before the
// trailer, and the loader uses the final position to confirm that nothing else is left over.
void parse_snapshot(SnapshotReader& r, World& w) {
    const std::uint32_t version = r.read_uint32();
    if (version < kOldestVersion || version > kSnapshotVersion) fail("snapshot version mismatch");

    if (version >= 4) {
        read_campaign(r, w);
    } else {
        // The oldest saves hold no campaign: they continue level 1 at normal difficulty.
        // Level 1 on normal is refused for no access setting, so the result is not needed.
        begin_level(w, 1, static_cast<std::int32_t>(Difficulty::normal), 0, false, 1);
        // These versions carry no checkpoint, so one already in the World must not stay.
        w.checkpoint.clear();
    }

    read_player(r, w);
    // The count comes from the level set up above, so the records must belong to that level.
    for (std::size_t i = 0; i < w.entity_count; ++i) read_entity(r, w.entities[i], version);
    read_effects(r, w);
    read_message(r, w);
    // Compares with the newest version, so raising kSnapshotVersion without changing this test
    // would send version 5 snapshots to default_laser.
    if (version == kSnapshotVersion) {
        read_laser(r, w);
    } else {
        default_laser(w);
    }
}

}  // namespace drov
