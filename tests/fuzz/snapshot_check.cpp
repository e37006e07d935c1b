#include "snapshot_check.h"

#include <exception>
#include <memory>
#include <vector>

#include "frame_step.h"
#include "snapshot.h"
#include "world.h"

namespace drov::fuzz {

namespace {

constexpr int kFramesAfterLoad = 50;

void grant_access(World& w, bool granted) {
    const std::uint8_t flag = granted ? 1 : 0;
    w.baby_access = flag;
    w.bonus_access = flag;
    w.laser_access = flag;
}

// A mix of frame lengths, movement, turns and every button.
AdvanceInput frame_input(int frame) {
    AdvanceInput in;
    in.forward = frame % 9 < 6 ? 1.0f : -0.5f;
    in.side = frame % 4 == 0 ? 1.0f : (frame % 4 == 2 ? -1.0f : 0.0f);
    in.fire = frame % 5 == 0 ? 1 : 0;
    in.held = frame % 5 != 4 ? 1 : 0;
    in.released = frame % 10 == 9 ? 1 : 0;
    in.jump = frame % 7 == 3 ? 1 : 0;
    return in;
}

std::int32_t frame_ms(int frame) { return frame % 11 == 10 ? 250 : (frame % 3 == 0 ? 33 : 16); }

std::string what_of(const std::exception& e) { return e.what(); }

// Setting a World up dominates the cost of a refused input, so one World per access
// setting is kept for as long as inputs are refused; a refused input must leave it as
// it was (which is checked), and an accepted one uses it up.
struct PristineWorlds {
    std::unique_ptr<World> worlds[2];
    std::unique_ptr<WorldState> pictures[2];

    World& take(bool granted) {
        const int i = granted ? 1 : 0;
        if (!worlds[i]) {
            worlds[i] = create_world();
            grant_access(*worlds[i], granted);
            pictures[i] = std::make_unique<WorldState>(static_cast<const WorldState&>(*worlds[i]));
        }
        return *worlds[i];
    }
    const WorldState& picture(bool granted) const { return *pictures[granted ? 1 : 0]; }
    std::unique_ptr<World> use_up(bool granted) { return std::move(worlds[granted ? 1 : 0]); }
};

PristineWorlds& pristine() {
    static PristineWorlds worlds;
    return worlds;
}

std::string check_with_access(const std::vector<std::uint8_t>& bytes, bool granted) {
    World& world = pristine().take(granted);
    const WorldState& before = pristine().picture(granted);

    bool accepted = false;
    try {
        accepted = apply_snapshot(world, bytes);
    } catch (...) {
        pristine().use_up(granted);
        return "apply_snapshot let an exception out";
    }
    if (!accepted) {
        if (before == static_cast<const WorldState&>(world)) return "";
        pristine().use_up(granted);
        return "a refused load changed the World";
    }
    const std::unique_ptr<World> live = pristine().use_up(granted);

    std::vector<std::uint8_t> saved;
    try {
        saved = write_snapshot(*live);
    } catch (const std::exception& e) {
        return "saving after a load threw: " + what_of(e);
    }
    auto again = create_world();
    grant_access(*again, granted);
    if (!apply_snapshot(*again, saved)) return "the save of a loaded World was refused";
    if (write_snapshot(*again) != saved) return "save, load and save gave different bytes";

    try {
        for (int frame = 0; frame < kFramesAfterLoad; ++frame) {
            const float turn = frame % 2 == 0 ? 0.05f : -0.02f;
            advance_world(*live, frame_ms(frame), frame_input(frame), turn, -turn * 0.5f);
            live->sound_queue.clear();
        }
    } catch (const std::exception& e) {
        return "a frame after the load threw: " + what_of(e);
    } catch (...) {
        return "a frame after the load threw";
    }
    return "";
}

std::string check_bytes(const std::vector<std::uint8_t>& bytes, const char* form) {
    for (bool granted : {true, false}) {
        std::string failure = check_with_access(bytes, granted);
        if (!failure.empty())
            return failure + (granted ? " (access granted, " : " (no access, ") + form + ")";
    }
    return "";
}

std::uint32_t read_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::string check_snapshot_input(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    std::string failure = check_bytes(bytes, "as given");
    if (!failure.empty()) return failure;

    // A mutated input almost never carries its own checksum, so on its own it stops at
    // the checksum gate; sealed afresh it reaches the parser and the value tests.
    if (size < kMinSnapshotBytes || size > kMaxSnapshotBytes) return "";
    const std::size_t body = size - kTrailerBytes;
    const std::uint32_t seal = fnv1a32(bytes.data(), body);
    if (read_le32(bytes.data() + body) == seal) return "";
    for (std::size_t i = 0; i < kTrailerBytes; ++i)
        bytes[body + i] = static_cast<std::uint8_t>(seal >> (8 * i));
    return check_bytes(bytes, "resealed");
}

}  // namespace drov::fuzz
