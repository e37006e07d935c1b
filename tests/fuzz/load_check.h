#pragma once
// The loader fuzz target's check, shared with the test that replays its corpus.
//
// An input is one control byte and then the snapshot bytes:
//   bit 0, 1, 2  baby, bonus and laser access of the World that loads them
//   bit 3        keep the trailer as given (otherwise it is rewritten to the checksum
//                of the bytes, so that edits reach the parser and the value tests)
//   bits 4, 5    what the loading World was doing (see LiveSituation)
// The loading Worlds are set up once and kept: a refused load must leave the World
// exactly as it was, which is checked; after an accepted one the World's picture is put
// back. An accepted load must save, load into another World and save the same bytes,
// and play on (frames, read-outs) without an exception; a save after that play must
// load again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drov::fuzz {

inline constexpr std::uint8_t kLoadBabyAccess = 1;
inline constexpr std::uint8_t kLoadBonusAccess = 2;
inline constexpr std::uint8_t kLoadLaserAccess = 4;
inline constexpr std::uint8_t kLoadAllAccess = 7;
inline constexpr std::uint8_t kLoadKeepTrailer = 8;

// What the loading World is doing when the bytes arrive (bits 4 and 5).
enum class LiveSituation : std::uint8_t {
    fresh = 0,    // just set up
    in_play = 1,  // a level under way, with a checkpoint and a message
    dead = 2,     // the player dead, waiting for the restore
    firing = 3,   // firing: the laser's beam on when the access allows it
};

inline std::uint8_t load_control(std::uint8_t access, LiveSituation situation,
                                 bool keep_trailer = false) {
    return static_cast<std::uint8_t>((access & kLoadAllAccess) |
                                     (keep_trailer ? kLoadKeepTrailer : 0) |
                                     (static_cast<std::uint8_t>(situation) << 4));
}

// The control byte followed by the bytes.
std::vector<std::uint8_t> load_input(std::uint8_t control, const std::vector<std::uint8_t>& bytes);

// Returns what failed, or an empty string.
std::string check_load_input(const std::uint8_t* data, std::size_t size);

}  // namespace drov::fuzz
