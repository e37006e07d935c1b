/*
 * Splits a fuzz input into its control byte and snapshot bytes, loads the bytes into a World
 * picked by the control byte, and returns a text naming what failed, or an empty one. The Worlds
 * live in a static pool that is filled on demand, one for each pairing of situation and access,
 * with a further World per access for reloading saves. After a refused load the World is compared
 * with its stored picture; after an accepted one it is saved, reloaded, played and saved again,
 * and then the picture is copied back. The pool has no locking, so calls must not overlap.
 */
#include "load_check.h"

#include <exception>
#include <memory>

#include "engine_readout.h"
#include "frame_step.h"
#include "fuzz_bytes.h"
#include "level_flow.h"
#include "player_damage.h"
#include "session.h"
#include "snapshot.h"
#include "weapons.h"
#include "world.h"
#include "world_compare.h"

namespace drov::fuzz {

namespace {

// The pool's array sizes follow the masks in check_load_input: two bits give situations 0 to 3 and
// three bits give access 0 to 7. Widening a mask without these would index past the arrays.
constexpr int kSituations = 4;
constexpr int kAccessSettings = 8;
constexpr int kFramesAfterLoad = 40;

void grant(World& w, std::uint8_t access) {
    w.baby_access = (access & kLoadBabyAccess) != 0 ? 1 : 0;
    w.bonus_access = (access & kLoadBonusAccess) != 0 ? 1 : 0;
    w.laser_access = (access & kLoadLaserAccess) != 0 ? 1 : 0;
}

// A mix of frame lengths, movement, turns and every button.
AdvanceInput frame_input(int frame) {
    // The differing periods make the inputs overlap in changing ways. At frame 4 held drops
    // without a release, while at frame 9 held is 0 and released is 1.
    AdvanceInput in;
    in.forward = frame % 9 < 6 ? 1.0f : -0.5f;
    in.side = frame % 4 == 0 ? 1.0f : (frame % 4 == 2 ? -1.0f : 0.0f);
    in.fire = frame % 5 == 0 ? 1 : 0;
    in.held = frame % 5 != 4 ? 1 : 0;
    in.released = frame % 10 == 9 ? 1 : 0;
    in.jump = frame % 7 == 3 ? 1 : 0;
    return in;
}

// The long frame is tested first: 21 is a multiple of 3, but 21 % 11 is 10, so frame 21 lasts 250
// ms and not 33.
std::int32_t frame_ms(int frame) { return frame % 11 == 10 ? 250 : (frame % 3 == 0 ? 33 : 16); }

void play(World& w, int frames, EngineReadout& readout) {
    for (int frame = 0; frame < frames; ++frame) {
        const float turn = frame % 2 == 0 ? 0.05f : -0.02f;
        advance_world(w, frame_ms(frame), frame_input(frame), turn, -turn * 0.5f);
        readout.read(w);
    }
}

std::unique_ptr<World> set_up(std::uint8_t access, LiveSituation situation) {
    auto w = create_world();
    grant(*w, access);
    EngineReadout readout;
    const bool bonus = (access & kLoadBonusAccess) != 0;
    const bool baby = (access & kLoadBabyAccess) != 0;
    const bool laser = (access & kLoadLaserAccess) != 0;
    switch (situation) {
        case LiveSituation::fresh: break;
        case LiveSituation::in_play:
            begin_level(*w, bonus ? 9 : 2, 1, 0x83C, false, 1);
            w->haptic_simplification = 1;
            play(*w, 40, readout);
            show_message(*w, "Double Combo!!");
            break;
        case LiveSituation::dead:
            begin_level(*w, 3, baby ? 3 : 0, 0x003, false, 1);
            play(*w, 30, readout);
            hurt_player(*w, 255);
            // One step without input after the fatal damage, so that the picture shows a World
            // some time into the death and not at the moment of the hit.
            advance_world(*w, 250, AdvanceInput{}, 0.0f, 0.0f);
            break;
        case LiveSituation::firing: {
            session::start_level(*w, 6, 2, 0xFFF, true, 1);
            session::set_test_invincible(*w, true);
            session::select_weapon(*w, laser ? kLaserWeapon : 4);
            AdvanceInput in;
            in.held = 1;
            for (int k = 0; k < 12; ++k) advance_world(*w, 16, in, 0.01f, 0.0f);
            break;
        }
    }
    // Sounds queued during the set-up go before the caller takes the picture, so each restored
    // World starts with an empty queue.
    w->sound_queue.clear();
    return w;
}

// A World that loads inputs, and its picture from before the first of them.
struct LiveWorld {
    std::unique_ptr<World> world;
    std::unique_ptr<WorldState> picture;
};

struct Pool {
    LiveWorld live[kSituations][kAccessSettings];
    std::unique_ptr<World> checkers[kAccessSettings];
    EngineReadout readout;

    LiveWorld& take(std::uint8_t access, LiveSituation situation) {
        LiveWorld& l = live[static_cast<int>(situation)][access];
        // Null on first use and again after check_load_input has dropped a World. World and
        // picture are renewed together, because the picture may only be put back into the World it
        // was copied from.
        if (!l.world) {
            l.world = set_up(access, situation);
            l.picture = std::make_unique<WorldState>(static_cast<const WorldState&>(*l.world));
        }
        return l;
    }
    World& checker(std::uint8_t access) {
        // Nothing puts a checker back between inputs: it keeps what the last save left in it, and
        // only its access has to match the World under test.
        if (!checkers[access]) {
            checkers[access] = create_world();
            grant(*checkers[access], access);
        }
        return *checkers[access];
    }
};

Pool& pool() {
    static Pool p;
    return p;
}

// Loads a save into the checker, which must accept it and save the same bytes again.
std::string reloads(World& checker, const std::vector<std::uint8_t>& saved, const char* when) {
    if (!apply_snapshot(checker, saved)) return std::string("the save ") + when + " was refused";
    if (write_snapshot(checker) != saved)
        return std::string("the save ") + when + " loaded and saved again gave other bytes";
    return "";
}

// Exceptions become failure texts here, so the caller still reaches the step that puts the picture
// back.
std::string check_accepted(World& w, World& checker, EngineReadout& readout) {
    try {
        std::string failure = reloads(checker, write_snapshot(w), "of the loaded World");
        if (!failure.empty()) return failure;
        play(w, kFramesAfterLoad, readout);
        return reloads(checker, write_snapshot(w), "after play");
    } catch (const std::exception& e) {
        return std::string("play after the load threw: ") + e.what();
    } catch (...) {
        return "play after the load threw";
    }
}

}  // namespace

std::vector<std::uint8_t> load_input(std::uint8_t control, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> input;
    input.reserve(bytes.size() + 1);
    input.push_back(control);
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

std::string check_load_input(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return "";
    const std::uint8_t control = data[0];
    // For example, 0x1D gives access 5 (baby and laser), keeps the trailer and picks situation 1.
    // Bits 6 and 7 are ignored.
    const auto access = static_cast<std::uint8_t>(control & kLoadAllAccess);
    const auto situation = static_cast<LiveSituation>((control >> 4) & 3);
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if ((control & kLoadKeepTrailer) == 0) reseal(bytes);

    Pool& p = pool();
    LiveWorld& live = p.take(access, situation);
    World& w = *live.world;
    bool accepted = false;
    try {
        accepted = apply_snapshot(w, bytes);
    } catch (...) {
        live.world.reset();
        return "apply_snapshot let an exception out";
    }
    if (!accepted) {
        if (*live.picture == static_cast<const WorldState&>(w)) return "";
        const std::string field = first_difference(*live.picture, w);
        // The World no longer matches its picture, so it is dropped and the next input that needs
        // it gets a new one.
        live.world.reset();
        return "a refused load changed the World's " + field;
    }

    const std::string failure = check_accepted(w, p.checker(access), p.readout);
    // The picture was taken of this very World, so its sounds and weapons refer to
    // this World's own queue and sounds: put back, it is the World it was.
    static_cast<WorldState&>(w) = *live.picture;
    return failure;
}

}  // namespace drov::fuzz
