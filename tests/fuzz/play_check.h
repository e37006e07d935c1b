#pragma once
// The play fuzz target's check, shared with the test that replays its corpus.
//
// An input starts a level and then plays it the way the engine's scripts drive a
// session: frames with movement, turns and buttons, weapon changes, level commands,
// access flags and test switches, saves, loads and loads of edited saves, and the
// queries and read-outs. Format:
//   byte 0     level (bits 0-2: 1 to 7, 9), stage (bits 3-4), difficulty (bits 5-6)
//   bytes 1-2  the upgrade bits (little-endian, twelve bits)
//   byte 3     access and switches (bit 0 baby, 1 bonus, 2 laser, 3 testing,
//              4 invincible, 5 haptic simplification)
//   then commands (see play_check.cpp) until the bytes or the frame budget run out.
// Checked: nothing throws; a save loads again into another World with the same access
// and saves the same bytes; loading one of the session's own saves with the access it
// was taken with succeeds; a refused load leaves the World as it was. Every input
// starts from the same set-up World, so that a run depends on its bytes alone.

#include <cstddef>
#include <cstdint>
#include <string>

namespace drov::fuzz {

// Frames one input may run at most (16 s of 16 ms frames, four minutes of 250 ms ones).
inline constexpr int kPlayFrameBudget = 1000;

// Command codes, the low four bits of a command byte.
enum class PlayCommand : std::uint8_t {
    frame = 0,         // 0 to 5: one frame: ms, forward, side, buttons, yaw, pitch
    repeat = 6,        // the last frame again, 1 to 64 times
    walk = 7,          // 8 to 128 frames of 16 ms straight on with a turn, firing
    weapon = 8,        // select_weapon
    level = 9,         // next_stage, restart, restart_checkpoint, start_level, ...
    setting = 10,      // an access flag or a test switch
    save = 11,         // save into one of two slots, checked to load again
    load = 12,         // load a slot
    load_edited = 13,  // load a slot with a few bytes changed and the checksum renewed
    query = 14,        // line_visible, inspect_place, read-outs
    die = 15,          // the player takes a deadly hit
};

// Returns what failed, or an empty string.
std::string check_play_input(const std::uint8_t* data, std::size_t size);

}  // namespace drov::fuzz
