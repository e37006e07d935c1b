#pragma once
// The check that the snapshot fuzz target applies to every input, shared with the test
// that replays the committed corpus.

#include <cstddef>
#include <cstdint>
#include <string>

namespace drov::fuzz {

// Loads the bytes into a fresh World, once with every access flag granted and once with
// none, and checks: a refused load leaves the World unchanged; an accepted one saves,
// loads again and saves the same bytes, and 50 frames of play then run without an
// exception. Bytes of a loadable size whose trailer does not match them are checked
// twice: as given, and with the trailer rewritten to their checksum. Returns what
// failed, or an empty string.
std::string check_snapshot_input(const std::uint8_t* data, std::size_t size);

}  // namespace drov::fuzz
