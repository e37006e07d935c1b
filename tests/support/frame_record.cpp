/*
 * Plays scripted sessions on fresh Worlds and folds what each frame leaves behind into running
 * hashes. record_session picks the player from the prefix of the name: walk_level follows the
 * stage routes, erratic_map feeds random-looking commands. Both hand their World to a Recorder,
 * which must see frame_done after every advanced frame and finish once at the end. The erratic
 * input comes from a Script seeded with the map id, so its draws depend on nothing outside the
 * session.
 */
#include "support/frame_record.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "frame_step.h"
#include "level_flow.h"
#include "level_rules.h"
#include "session.h"
#include "support/content_layout.h"
#include "support/route_walker.h"
#include "support/world_hash.h"
#include "weapons.h"
#include "world.h"

namespace drov::test {

namespace {

constexpr std::int32_t kAllUpgrades = 0xFFF;
constexpr std::int32_t kWalkUpgrades = (1 << static_cast<int>(UpgradeBit::weapon_4)) |
                                       (1 << static_cast<int>(UpgradeBit::double_damage));

// Order counts here: c enters through its own shifts as well as the xor, so the same hashes in
// another order normally give another chain. Unsigned overflow wraps and is part of the mixing.
std::uint64_t chain(std::uint64_t c, std::uint64_t v) {
    c ^= v + 0x9E3779B97F4A7C15ull + (c << 6) + (c >> 2);
    return c * 0x94D049BB133111EBull;
}

std::uint64_t bytes_hash(const std::vector<std::uint8_t>& b) {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h ^ b.size();
}

// Hashes the World after each frame of a session.
class Recorder {
public:
    Recorder(World& w, std::string name) : w_(w) { r_.name = std::move(name); }
    // Hashes before the queue is cleared, so the state hash and the snapshot are both taken from
    // the World as the frame left it.
    void frame_done() {
        WorldHashOptions state;
        state.scratch_planes = false;
        state.content_tables = false;
        r_.state = chain(r_.state, hash_world_state(w_, state));
        for (int k = 0; k < 4; ++k) {
            r_.planes = chain(r_.planes,
                              static_cast<std::uint64_t>(
                                  bits(w_.map.hit_plane[k]) |
                                  (static_cast<std::uint64_t>(bits(w_.map.cross_plane[k])) << 32)));
        }
        // Tested before the count goes up, so frame 0 is included: 900 frames give snapshots at 0,
        // 16 and so on to 896, 57 in all.
        if (r_.frames % 16 == 0)
            r_.snapshots = chain(r_.snapshots, bytes_hash(session::save_state(w_)));
        ++r_.frames;
        w_.sound_queue.clear();  // drained every frame, as the engine does
    }
    // The tables play never changes, once per session end.
    SessionRecord finish() {
        // Chains into the same state value as the frames, so a second call would return a
        // different record.
        WorldHashOptions tables;
        tables.scratch_planes = false;
        r_.state = chain(r_.state, hash_world_state(w_, tables));
        return r_;
    }

private:
    // Takes the bit pattern rather than the value, so 0.0 and -0.0 count as different.
    static std::uint32_t bits(float f) {
        std::uint32_t b;
        static_assert(sizeof b == sizeof f);
        std::memcpy(&b, &f, 4);
        return b;
    }
    World& w_;
    SessionRecord r_;
};

SessionRecord walk_level(const std::vector<MapLayout>& layouts, int level) {
    auto w = create_world();
    w->bonus_access = 1;
    begin_level(*w, level, static_cast<std::int32_t>(Difficulty::normal), kWalkUpgrades, false, 1);
    w->invincible = 1;
    Recorder rec(*w, "walk level " + std::to_string(level));
    // Counted in 16 ms frames and applied to each stage anew: a limit of 300 s would allow 18750
    // frames per stage.
    const int frame_limit = static_cast<int>(w->time_limit_s * 1000u / 16);
    for (int stage = 1; stage <= stage_count(level); ++stage) {
        WalkerOptions options;
        options.hunt = true;
        RouteWalker walker(*w, layout_for_map(layouts, level * 10 + stage).route, options);
        for (int f = 0; f < frame_limit; ++f) {
            const bool more = walker.frame();
            rec.frame_done();
            if (w->stage_pending != 0 || w->completed != 0 || !more) break;
        }
        if (w->stage_pending == 0 || !enter_next_stage(*w)) break;
    }
    return rec.finish();
}

// A small generator of the script's own, apart from the World's.
struct Script {
    std::uint32_t s;
    explicit Script(std::uint32_t seed) : s(seed * 2654435761u + 1u) {}
    std::uint32_t next() {
        s = s * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so they are dropped and 24
        // bits remain.
        return s >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    // Steps of 0.001 from -1 to 1, both ends included: a remainder of 1500 gives 0.5.
    double unit() { return static_cast<double>(next() % 2001u) / 1000.0 - 1.0; }
};

// id holds level and stage as decimal digits: 42 is level 4, stage 2, played at difficulty 42 % 4
// = 2. Every draw advances the one Script, so adding, removing or moving a draw changes the input
// after it.
SessionRecord erratic_map(int id, int frames) {
    const int level = id / 10;
    const int stage = id % 10;
    const int difficulty = id % 4;
    auto w = create_world();
    session::set_bonus_access(*w, true);
    session::set_baby_access(*w, true);
    session::set_laser_access(*w, true);
    session::start_level(*w, level, difficulty, kAllUpgrades, false, stage);
    // Every other map lets the player die now and then: the restore runs too.
    session::set_test_invincible(*w, id % 2 == 0);
    Recorder rec(*w, "erratic map " + std::to_string(id));
    Script sc(static_cast<std::uint32_t>(id));
    FrameCommand cmd;
    cmd.milliseconds = 16;
    for (int f = 0; f < frames; ++f) {
        if (f % 24 == 0) {
            cmd.forward = sc.below(4) == 0 ? 0.0 : sc.unit();
            cmd.side = sc.below(3) == 0 ? 0.0 : sc.unit();
        }
        if (f % 150 == 75) session::select_weapon(*w, sc.below(kWeaponCount));
        cmd.yaw = sc.unit() * 0.08;
        cmd.pitch = sc.unit() * 0.02;
        cmd.jump = sc.below(40) == 0;
        // A free trigger goes down when fire is drawn, 1 time in 6; a held one stays down 7 times
        // in 8. released is set only in the frame where held drops, which is why the old value is
        // kept first.
        const bool was_held = cmd.held;
        cmd.fire = sc.below(6) == 0;
        cmd.held = was_held ? sc.below(8) != 0 : cmd.fire;
        cmd.released = was_held && !cmd.held;
        cmd.milliseconds = sc.below(30) == 0 ? 1 + sc.below(250) : 16;
        session::advance(*w, cmd);
        if (w->stage_pending != 0) session::next_stage(*w);
        if (w->completed != 0) session::restart(*w);
        rec.frame_done();
    }
    return rec.finish();
}

}  // namespace

std::vector<std::string> session_names() {
    std::vector<std::string> names;
    for (const int level : {1, 2, 3, 4, 5, 6, 7, 9})
        names.push_back("walk level " + std::to_string(level));
    for (const int id : {11, 21, 22, 31, 32, 41, 42, 43, 51, 61, 62, 63, 71, 72, 91, 92, 93}) {
        names.push_back("erratic map " + std::to_string(id));
    }
    return names;
}

SessionRecord record_session(const std::string& name) {
    // stoi throws when no number follows the prefix and ignores text after the digits, so "walk
    // level 3x" would play level 3.
    const auto number = [&](std::string_view prefix) {
        return std::stoi(name.substr(prefix.size()));
    };
    if (name.starts_with("walk level "))
        return walk_level(content_layouts(), number("walk level "));
    if (name.starts_with("erratic map ")) return erratic_map(number("erratic map "), 900);
    throw std::invalid_argument("no session " + name);
}

std::vector<SessionRecord> record_sessions() {
    std::vector<SessionRecord> out;
    for (const auto& name : session_names()) out.push_back(record_session(name));
    return out;
}

std::string format_record(const SessionRecord& r) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s: frames %d state %016" PRIx64 " planes %016" PRIx64 " snapshots %016" PRIx64,
                  r.name.c_str(), r.frames, r.state, r.planes, r.snapshots);
    return line;
}

}  // namespace drov::test
