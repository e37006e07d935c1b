#pragma once
// Scripted sessions on every level whose World is hashed after every frame: a record
// that the same build must repeat exactly after a change that is not meant to change
// play (tests/record_frames prints it).

#include <cstdint>
#include <string>
#include <vector>

namespace drov::test {

struct SessionRecord {
    std::string name;             // what was played
    int frames = 0;               // frames advanced
    std::uint64_t state = 0;      // chain of the state hashes without the trace scratch planes
    std::uint64_t planes = 0;     // chain of the scratch planes alone
    std::uint64_t snapshots = 0;  // chain of save_state's bytes, every 16th frame
};

// The sessions, in a fixed order: per level, the route walk of every stage by a
// player who shoots what he sees; per map, a stretch of erratic input (turns, strafes,
// jumps, all the weapons and the laser, deaths and restores).
std::vector<SessionRecord> record_sessions();
std::vector<std::string> session_names();
SessionRecord record_session(const std::string& name);

// One line per record, as the golden file keeps them.
std::string format_record(const SessionRecord& record);

}  // namespace drov::test
