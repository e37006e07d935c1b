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

// Byte counts of the format's blocks.
inline constexpr std::size_t kCampaignBlockBytes =
    77;  // version to drift, before the checkpoint length
inline constexpr std::size_t kPlayerBlockBytes = 180;
inline constexpr std::size_t kEntityRecordBytes = 62;  // 61 in version 2
inline constexpr std::size_t kEmitterBlockBytes = 901;
inline constexpr std::size_t kParticleBlockBytes = 3222;
inline constexpr std::size_t kMessageBlockBytes = 256;
inline constexpr std::size_t kLaserBlockBytes = 19;
inline constexpr std::size_t kTrailerBytes = 4;

// Limits the loader applies beyond the format's own. A snapshot comes from a file the
// player can edit; these refuse values that no play produces but that would make a
// later frame loop for ever, overflow or throw. Each one is far from what play reaches.
namespace snapshot_limits {
// Walking is capped at 1.2 units/ms and falling at 1.5; knockback of tapped shots
// without forward input can push further. With forward and strafe speed both at 1000
// a 17 ms sub-step's move is cut into about 4,750 pieces of 8 units (about 6,700 with
// the direction components at their bound below): bounded work, not a hang.
inline constexpr double kMaxPlayerSpeed = 1000.0;
// Components of the unit view direction, with room for rounding.
inline constexpr float kMaxDirectionComponent = 1.001f;
// Components of particle kind 9's drift. Play sets it to 3 times the unit view
// direction (the content's own is (2, 0, 0)); far larger drifts make the particle
// velocities drawn from it overflow to infinity.
inline constexpr float kMaxMuzzleDrift = 1000.0f;
// Awards are at most a few hundred points each (bonus events at most 65,535), so far
// more than a game's worth of them still fits in 32 bits above this.
inline constexpr std::int32_t kMaxScore = 1000000000;
// Kills in one chain cannot outnumber the level's entity slots.
inline constexpr std::uint8_t kMaxCombo = 154;
// A step's set-up wraps its turn into [-pi, pi] (a restart leaves it 0); this is pi
// rounded up to 32 bits.
inline constexpr float kMaxTurnDelta = 3.1415927f;
// Headings are never wrapped, but they cannot grow past 2^26 in play: there a step's
// turn of at most kMaxTurnDelta is less than half the spacing of 32-bit floats, so
// adding it no longer changes the heading, and from just below 2^26 it rounds to 2^26
// at most. A loaded heading therefore stays within this after any number of steps,
// and below 2^27 taking whole turns off it one at a time still ends.
inline constexpr float kMaxEntityYaw = 67108864.0f;
// Entity move points and positions stay inside the box of the entity's 16 waypoint
// slots (they are interpolated between them); this much room is allowed around it.
inline constexpr std::int32_t kEntityBoxMargin = 100;
// The laser's ready counter grows by 1 per refill, and each refill takes some firing,
// the 400 ms wait and a recharge: 2^30 refills are more than 13 years of play, and
// leave the 32-bit signed counter room to grow.
inline constexpr std::int32_t kMaxLaserReadySerial = 1 << 30;
// Emitter ages count milliseconds of one stage; 2^31 - 1 is about 24.8 days and
// leaves as much again before an age could wrap.
inline constexpr std::uint32_t kMaxEmitterAge = 2147483647u;
}  // namespace snapshot_limits

std::uint32_t fnv1a32(const std::uint8_t* data, std::size_t size);

// The version-5 snapshot of the World. Raises std::runtime_error for a World whose
// level, stage or difficulty is invalid or whose checkpoint is too long.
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
    // The next `count` bytes, or "truncated snapshot" when fewer remain.
    const std::uint8_t* read_bytes(std::size_t count);
};

// Reads a snapshot of version 2 to 5 into a fully set-up World, storing each value as
// it is read; an error leaves the World part-written.
void parse_snapshot(SnapshotReader& reader, World& world);

// Replaces the World's state with the snapshot's, or changes nothing and returns false.
bool apply_snapshot(World& world, const std::vector<std::uint8_t>& bytes);

}  // namespace drov
