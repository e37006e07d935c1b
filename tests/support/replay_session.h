#pragma once
// A scripted session of one level at one difficulty, for the replay tests: a player
// who walks each stage's route shooting what it sees, fires a laser burst, dies and is
// restored at the checkpoint, and goes through every stage to the level's end. Run
// with reloads, the session saves at each of its marked moments and goes on in a fresh
// World loaded from that save; a deterministic simulation ends both runs in the same
// state.

#include <cstdint>
#include <string>
#include <vector>

namespace drov::test {

// The moments at which a reloading run saves and loads.
enum class ReplayPoint {
    level_start,
    walking,      // part way along a stage's route, enemies about
    laser_burst,  // the laser firing, the trigger held
    dead,         // the player dead, before the restore
    restored,     // right after the checkpoint restore
    stage_exit,   // at the exit, the next stage pending
    next_stage,   // right after the stage change
    level_end,    // the level completed
};

const char* replay_point_name(ReplayPoint point);

struct ReplayMark {
    ReplayPoint point;
    int frame;                       // frames run before it
    std::vector<std::uint8_t> save;  // the snapshot at that moment
    // What the World showed then, for tests that the moment is what it is meant to be.
    bool laser_active = false;
    int health = 0;
    int respawn_ms = 0;
};

struct ReplayRun {
    std::vector<ReplayMark> marks;     // in the order passed
    std::vector<std::uint8_t> ending;  // the snapshot after the last frame
    int frames = 0;
    std::string failure;  // empty, or why the session could not be played as scripted
};

// Plays the session; with `reload`, each mark's save is loaded into a fresh World
// (set up with the same access and switches), and play goes on there.
ReplayRun run_replay_session(int level, int difficulty, bool reload);

}  // namespace drov::test
