#pragma once
// Layout of the built-in content data block: the map table and the level
// populations, written by the content generator (tools/contentgen) and embedded in
// the library. Every value is little-endian; floats are stored as their IEEE bits.
//
//   header      magic "DROVCNT1", version u32, map count u32, level count u32,
//               reserved u32
//   maps        map count entries: map_id i32, node count i32, leaf count i32,
//               visibility bytes i32, start_point i32 x 3, exit_point i32 x 3,
//               large_map u32, node offset u32, leaf offset u32, visibility offset u32
//   levels      level count entries: level i32, time limit u32, then per list (A, B, C)
//               row count u32 and offset u32
//   node        front_is_leaf i32, front i32, back i32, normal f32 x 3, offset f32
//   leaf        light u8 x 3
//   row         type u8, waypoint count u8, placement flag u8, stage u8, stage2 u8,
//               three zero bytes, then x, y, z i32 per waypoint
//
// Offsets are counted from the start of the block; the k...At constants below are the
// byte positions of the fields inside their record.

#include <cstddef>
#include <cstdint>

namespace drov::content_format {

inline constexpr char kMagic[8] = {'D', 'R', 'O', 'V', 'C', 'N', 'T', '1'};
inline constexpr std::uint32_t kVersion = 1;

inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kVersionAt = 8;
inline constexpr std::size_t kMapCountAt = 12;
inline constexpr std::size_t kLevelCountAt = 16;

inline constexpr std::size_t kMapEntrySize = 56;
inline constexpr std::size_t kMapIdAt = 0;
inline constexpr std::size_t kNodeCountAt = 4;
inline constexpr std::size_t kLeafCountAt = 8;
inline constexpr std::size_t kVisibilityBytesAt = 12;
inline constexpr std::size_t kStartPointAt = 16;
inline constexpr std::size_t kExitPointAt = 28;
inline constexpr std::size_t kLargeMapAt = 40;
inline constexpr std::size_t kNodeOffsetAt = 44;
inline constexpr std::size_t kLeafOffsetAt = 48;
inline constexpr std::size_t kVisibilityOffsetAt = 52;

inline constexpr std::size_t kLevelEntrySize = 32;
inline constexpr std::size_t kLevelAt = 0;
inline constexpr std::size_t kTimeLimitAt = 4;
// List x (0 A, 1 B, 2 C): its row count at kListsAt + x * kListEntrySize, its offset
// four bytes further.
inline constexpr std::size_t kListsAt = 8;
inline constexpr std::size_t kListEntrySize = 8;
inline constexpr std::size_t kListOffsetAt = 4;
inline constexpr int kListCount = 3;

inline constexpr std::size_t kNodeSize = 28;
inline constexpr std::size_t kLeafSize = 3;

inline constexpr std::size_t kRowHeaderSize = 8;
inline constexpr std::size_t kRowTypeAt = 0;
inline constexpr std::size_t kRowWaypointCountAt = 1;
inline constexpr std::size_t kRowFlagAt = 2;
inline constexpr std::size_t kRowStageAt = 3;
inline constexpr std::size_t kRowStage2At = 4;
inline constexpr std::size_t kWaypointSize = 12;

static_assert(kVisibilityOffsetAt + 4 == kMapEntrySize);
static_assert(kListsAt + kListCount * kListEntrySize == kLevelEntrySize);

}  // namespace drov::content_format
