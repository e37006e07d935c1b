/*
 * Decodes a fuzz input into a play session and runs it on a World, returning what failed or an
 * empty text. Four header bytes set the switches and start a level; the rest is a stream of
 * commands that Session::run carries out until the bytes or the frame budget run out. Saves taken
 * on the way are loaded into a second World, the checker, and must save again as the same bytes,
 * and a refused load or level start must leave the World unchanged. Both Worlds are kept in a
 * static pool between calls, so calls must not overlap.
 */
#include "play_check.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "engine_readout.h"
#include "fuzz_bytes.h"
#include "place_queries.h"
#include "player_damage.h"
#include "session.h"
#include "snapshot.h"
#include "world.h"
#include "world_compare.h"

namespace drov::fuzz {

namespace {

// Level 8 is left out, so a three-bit index always names an entry, and index 7 means level 9.
constexpr std::int32_t kLevels[8] = {1, 2, 3, 4, 5, 6, 7, 9};

// Frame lengths: every value up to 250, and a few that the step refuses or clamps.
std::int32_t frame_ms(std::uint8_t b) {
    switch (b) {
        case 251: return 1000;
        case 252: return -3;
        case 253: return 0;
        case 254: return 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, so the lowest value
        // cannot be written as a plain int literal.
        case 255: return -2147483647 - 1;
        default: return b;
    }
}

// Axes beyond [-1, 1] as well, which the step clamps.
double axis(std::int8_t b) { return static_cast<double>(b) / 64.0; }

// Turns of up to a little more than pi either way.
double turn(std::int8_t b) { return static_cast<double>(b) * 0.025; }

// Packs the switches in the order of the header's flag bits 0 to 2. Each must be 0 or 1, or it
// would spill into its neighbour's bit.
std::uint8_t access_of(const World& w) {
    return static_cast<std::uint8_t>(w.baby_access | (w.bonus_access << 1) | (w.laser_access << 2));
}

struct Slot {
    // Empty until the first save into this slot; the load commands skip an empty slot.
    std::vector<std::uint8_t> bytes;
    std::uint8_t access = 0;  // when it was taken
    bool loadable = false;    // with that access
};

class Session {
public:
    Session(World& w, World& checker) : w_(w), checker_(checker) {}

    std::string run(FuzzBytes& in);

private:
    void frame(const FrameCommand& c);
    std::string level_command(FuzzBytes& in);
    void setting(std::uint8_t b);
    std::string save(std::uint8_t b);
    std::string load(const std::vector<std::uint8_t>& bytes, bool must_accept);
    void query(FuzzBytes& in);

    World& w_;
    World& checker_;
    EngineReadout readout_;
    // Set by single frame commands but not by walk, so a repeat after a walk replays the frame
    // before it. Before any frame it holds the defaults.
    FrameCommand last_;
    Slot slots_[2];
    // Counts the frames of every command, because the budget applies to the whole session.
    int frames_ = 0;
};

void Session::frame(const FrameCommand& c) {
    session::advance(w_, c);
    ++frames_;
    // The engine drains the sounds every frame; the rest is read now and then.
    if (frames_ % 16 == 0) {
        // The read-out empties the sound queue itself, so both branches leave it empty.
        readout_.read(w_);
    } else {
        w_.sound_queue.clear();
    }
}

std::string Session::level_command(FuzzBytes& in) {
    switch (in.u8() % 7) {
        case 0: session::next_stage(w_); break;
        case 1: session::restart(w_); break;
        case 2: session::restart_checkpoint(w_); break;
        case 3: {
            // Mostly valid requests, and some that are refused (which must change nothing).
            const std::uint8_t b = in.u8();
            // Bit 3 switches from the table to levels 6 to 13. For example, b = 0x8A asks for
            // level 8 with difficulty -1 and, through bit 7, takes all 16 upgrade bits instead of
            // 12.
            const std::int32_t level = (b & 8) != 0 ? (b & 7) + 6 : kLevels[b & 7];
            const std::int32_t difficulty = static_cast<std::int32_t>((b >> 4) & 7) - 1;
            const std::int32_t upgrades = (b & 0x80) != 0 ? in.u16() : in.u16() & 0xFFF;
            const std::uint8_t c = in.u8();
            // Gives stages 1 to 4, or 0 to 3 when bit 2 is set, so both ends of the range are
            // overstepped at times.
            const std::int32_t stage = static_cast<std::int32_t>(c & 3) + ((c & 4) != 0 ? 0 : 1);
            // Copied before the call, since it can only be known afterwards whether the start was
            // refused.
            const WorldState before = w_;
            if (!session::start_level(w_, level, difficulty, upgrades, (c & 8) != 0, stage) &&
                !(before == static_cast<const WorldState&>(w_))) {
                return "a refused start_level changed the World's " + first_difference(before, w_);
            }
            break;
        }
        case 4: session::inspect_exit(w_); break;
        case 5: session::stop_weapon_loops(w_); break;
        default: readout_.read(w_); break;
    }
    return "";
}

void Session::setting(std::uint8_t b) {
    const bool on = (b & 0x80) != 0;
    switch (b % 6) {
        case 0: session::set_baby_access(w_, on); break;
        case 1: session::set_bonus_access(w_, on); break;
        case 2: session::set_laser_access(w_, on); break;
        case 3: session::set_test_invincible(w_, on); break;
        case 4: session::set_test_unlock(w_, on); break;
        default: session::set_haptic_simplification(w_, on); break;
    }
}

std::string Session::save(std::uint8_t b) {
    Slot& slot = slots_[b & 1];
    slot.bytes = session::save_state(w_);
    // A game on the bonus level or in Baby Mode can be saved after its access has been
    // taken away, but loads only where the access is granted.
    const std::uint8_t needed =
        static_cast<std::uint8_t>((w_.difficulty == 3 ? 1 : 0) | (w_.level == 9 ? 2 : 0));
    const std::uint8_t access = access_of(w_);
    // Loadable when no needed access is missing. On level 9 without bonus access, needed is 2 and
    // access 0, so the slot is marked not loadable, yet the checker is granted 2 and must still
    // accept the save.
    slot.loadable = (needed & ~access) == 0;
    const std::uint8_t granted = access | needed;
    checker_.baby_access = granted & 1;
    checker_.bonus_access = (granted >> 1) & 1;
    checker_.laser_access = (granted >> 2) & 1;
    if (!session::load_state(checker_, slot.bytes)) return "a save taken in play was refused";
    if (session::save_state(checker_) != slot.bytes)
        return "a save taken in play, loaded and saved again, gave other bytes";
    slot.access = access;
    return "";
}

// An accepted load needs no further check here and play goes on from it. A refusal is a failure in
// itself when must_accept is set; otherwise the World must equal the copy taken before the load.
std::string Session::load(const std::vector<std::uint8_t>& bytes, bool must_accept) {
    const WorldState before = w_;
    if (session::load_state(w_, bytes)) return "";
    if (must_accept) return "the session's own save was refused with the access it was taken with";
    if (!(before == static_cast<const WorldState&>(w_)))
        return "a refused load changed the World's " + first_difference(before, w_);
    return "";
}

void Session::query(FuzzBytes& in) {
    const std::uint8_t b = in.u8();
    // Scales the World's position by 0.01 and flips z for the engine's axes: (500, 200, 300)
    // becomes (5, 2, -3).
    const EngineVector eye{static_cast<float>(w_.position[0] * 0.01),
                           static_cast<float>(w_.position[1] * 0.01),
                           static_cast<float>(w_.position[2] * -0.01)};
    // Each offset lies between -12.8 and 12.7. The braces make the three bytes be read in the
    // order x, y, z.
    const EngineVector near{eye.x + static_cast<float>(in.i8()) * 0.1f,
                            eye.y + static_cast<float>(in.i8()) * 0.1f,
                            eye.z + static_cast<float>(in.i8()) * 0.1f};
    switch (b % 3) {
        case 0: line_visible(w_, eye, near); break;
        // The unlock stays on after the query, so it also affects the commands that follow.
        case 1: session::set_test_unlock(w_, true); [[fallthrough]];
        default: inspect_place(w_, near, turn(in.i8()), turn(in.i8()) * 0.5); break;
    }
    readout_.read(w_, 2);
}

std::string Session::run(FuzzBytes& in) {
    while (!in.empty() && frames_ < kPlayFrameBudget) {
        const std::uint8_t op = in.u8();
        // The low four bits choose the command; walk also uses the high four for side, held and
        // fire. Codes 0 to 5 are all a single frame, so arbitrary bytes often decode to play.
        const std::uint8_t code = op & 15;
        std::string failure;
        if (code <= 5) {
            FrameCommand c;
            c.milliseconds = frame_ms(in.u8());
            c.forward = axis(in.i8());
            c.side = axis(in.i8());
            const std::uint8_t buttons = in.u8();
            c.fire = (buttons & 1) != 0;
            c.jump = (buttons & 2) != 0;
            c.held = (buttons & 4) != 0;
            c.released = (buttons & 8) != 0;
            c.yaw = turn(in.i8());
            c.pitch = turn(in.i8()) * 0.25;
            last_ = c;
            frame(c);
            continue;
        }
        switch (static_cast<PlayCommand>(code)) {
            case PlayCommand::repeat:
                // Runs 1 to 64 frames. The budget is tested before each one, so a long repeat
                // cannot overrun it.
                for (int k = 1 + (in.u8() & 63); k > 0 && frames_ < kPlayFrameBudget; --k) frame(last_);
                break;
            case PlayCommand::walk: {
                FrameCommand c;
                c.milliseconds = 16;
                c.forward = 1.0;
                // Gives -1, 0, 1 or 2; the last is beyond the axis range and is left to the step
                // to clamp.
                c.side = static_cast<double>((op >> 4) & 3) - 1.0;
                c.yaw = turn(in.i8()) * 0.1;
                c.held = (op & 0x40) != 0;
                c.fire = (op & 0x80) != 0;
                for (int k = 8 * (1 + (in.u8() & 15)); k > 0 && frames_ < kPlayFrameBudget; --k) {
                    frame(c);
                    // Fire is pressed on the first frame alone, while held lasts for the whole
                    // walk of 8 to 128 frames.
                    c.fire = false;
                }
                break;
            }
            // The remainder keeps its sign, so the index runs from -7 to 7 and includes invalid
            // weapons.
            case PlayCommand::weapon: session::select_weapon(w_, in.i8() % 8); break;
            case PlayCommand::level: failure = level_command(in); break;
            case PlayCommand::setting: setting(in.u8()); break;
            case PlayCommand::save: failure = save(in.u8()); break;
            case PlayCommand::load: {
                const Slot& slot = slots_[in.u8() & 1];
                // Acceptance is demanded only if the save was loadable when taken and the access
                // is still the same; a switch changed since then makes a refusal legitimate.
                if (!slot.bytes.empty())
                    failure = load(slot.bytes, slot.loadable && slot.access == access_of(w_));
                break;
            }
            case PlayCommand::load_edited: {
                const Slot& slot = slots_[in.u8() & 1];
                if (slot.bytes.empty()) break;
                std::vector<std::uint8_t> edited = slot.bytes;
                for (int k = 1 + (in.u8() & 3); k > 0; --k) {
                    const std::size_t at = in.u16() % edited.size();
                    // The | 1 makes sure that an edit changes its byte: an input of 0x40 flips
                    // bits with 0x41, and an input of 0 still flips bit 0.
                    edited[at] = static_cast<std::uint8_t>(edited[at] ^ (in.u8() | 1));
                }
                reseal(edited);
                // An edited save may be accepted or refused, so acceptance is not demanded.
                failure = load(edited, false);
                break;
            }
            case PlayCommand::query: query(in); break;
            case PlayCommand::die:
                // Skipped for an invincible or already dead player, so the damage is dealt only
                // where it can kill.
                if (w_.invincible == 0 && w_.health != 0) hurt_player(w_, 255);
                break;
            default: break;
        }
        if (!failure.empty()) return failure;
    }
    // However the session went, what it leaves must save and load again.
    return save(0);
}

struct Pool {
    std::unique_ptr<World> world;
    std::unique_ptr<WorldState> fresh;
    std::unique_ptr<World> checker;

    // Builds the World on the first call and after a failure; otherwise it copies the fresh
    // picture back, which saves setting up a World for every input.
    World& take() {
        if (!world) {
            world = create_world();
            fresh = std::make_unique<WorldState>(static_cast<const WorldState&>(*world));
        } else {
            // The picture is of this very World: put back, it is the World just set up.
            static_cast<WorldState&>(*world) = *fresh;
        }
        if (!checker) checker = create_world();
        return *world;
    }
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

std::string check_play_input(const std::uint8_t* data, std::size_t size) {
    Pool& p = pool();
    World& w = p.take();
    FuzzBytes in(data, size);
    // For example, a start byte of 0x4F means level 9, stage 2 and difficulty 2. Missing header
    // bytes read as zero, so an empty input asks for level 1, stage 1, difficulty 0.
    const std::uint8_t start = in.u8();
    const std::int32_t upgrades = in.u16() & 0xFFF;
    const std::uint8_t flags = in.u8();
    session::set_baby_access(w, (flags & 1) != 0);
    session::set_bonus_access(w, (flags & 2) != 0);
    session::set_laser_access(w, (flags & 4) != 0);
    session::set_test_invincible(w, (flags & 16) != 0);
    session::set_haptic_simplification(w, (flags & 32) != 0);
    // The switches are set first because a start can depend on access. Its result is not used:
    // after a refusal the session runs on the World as it stands.
    session::start_level(w, kLevels[start & 7], (start >> 5) & 3, upgrades, (flags & 8) != 0,
                         1 + ((start >> 3) & 3));
    w.sound_queue.clear();

    Session s(w, *p.checker);
    std::string failure;
    try {
        failure = s.run(in);
    } catch (const std::exception& e) {
        failure = std::string("the session threw: ") + e.what();
    } catch (...) {
        failure = "the session threw";
    }
    // After a failure the World may be in any state, so it is dropped and the next call builds a
    // new one with a new picture.
    if (!failure.empty()) p.world.reset();
    return failure;
}

}  // namespace drov::fuzz
