// Writes the seed corpora of the fuzz targets into <directory>/load and
// <directory>/play. The loader's seeds are valid snapshots of Worlds in several
// situations, the older versions of one of them, and near-valid ones with a value at or
// just past a limit of the loader, each behind a control byte (load_check.h). The play
// target's seeds are short sessions on every level (play_check.h).
//
//   fuzz_seeds <directory>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "frame_step.h"
#include "fuzz/load_check.h"
#include "fuzz/play_check.h"
#include "level_flow.h"
#include "level_rules.h"
#include "snapshot.h"
#include "support/snapshot_bytes.h"
#include "world.h"

namespace {

using drov::World;
using drov::test::Bytes;

void grant_all(World& w) {
    w.baby_access = 1;
    w.bonus_access = 1;
    w.laser_access = 1;
}

// A few seconds of walking, turning and firing.
void play(World& w, int frames) {
    for (int i = 0; i < frames; ++i) {
        drov::AdvanceInput in;
        in.forward = 1.0f;
        in.side = i % 40 < 20 ? 0.5f : -0.5f;
        in.fire = i % 15 == 0 ? 1 : 0;
        in.held = i % 15 < 10 ? 1 : 0;
        in.released = i % 15 == 10 ? 1 : 0;
        in.jump = i % 50 == 25 ? 1 : 0;
        drov::advance_world(w, 16, in, 0.03f, 0.0f);
        w.sound_queue.clear();
    }
}

// Without its checkpoint a save is half as long, and every mutation of it lands in
// bytes that the loader reads.
Bytes level_in_play(int level, int difficulty, int upgrades, int stage, int frames,
                    bool checkpoint = true) {
    auto w = drov::create_world();
    grant_all(*w);
    if (!drov::begin_level(*w, level, difficulty, upgrades, false, stage))
        std::fprintf(stderr, "level %d refused\n", level);
    play(*w, frames);
    if (!checkpoint) w->checkpoint.clear();
    return drov::write_snapshot(*w);
}

bool write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void put_raw(const std::string& dir, const std::string& name, const Bytes& bytes, int& failures) {
    if (!write_file(dir + "/" + name, bytes)) ++failures;
}

// Writes play inputs in the format of play_check.h.
class PlayScript {
public:
    using Command = drov::fuzz::PlayCommand;

    // level index 0..7 (1 to 7, 9), stage 1..3, difficulty 0..3; access and switches
    // as in the header byte.
    PlayScript(int level_index, int stage, int difficulty, int upgrades, int flags) {
        b_.push_back(
            static_cast<std::uint8_t>(level_index | ((stage - 1) << 3) | (difficulty << 5)));
        b_.push_back(static_cast<std::uint8_t>(upgrades));
        b_.push_back(static_cast<std::uint8_t>(upgrades >> 8));
        b_.push_back(static_cast<std::uint8_t>(flags));
    }
    PlayScript& frame(int ms, int forward, int side, int buttons, int yaw, int pitch) {
        return put({0, ms, forward, side, buttons, yaw, pitch});
    }
    PlayScript& repeat(int times) {
        for (; times > 64; times -= 64) put({code(Command::repeat), 63});
        return put({code(Command::repeat), times - 1});
    }
    // 8 * blocks frames (blocks 1 to 16) of walking with a turn; buttons: 0x40 held, 0x80 fire.
    PlayScript& walk(int blocks, int yaw, int side = 1, int buttons = 0) {
        return put({code(Command::walk) | (side << 4) | buttons, yaw, blocks - 1});
    }
    PlayScript& weapon(int index) { return put({code(Command::weapon), index}); }
    PlayScript& level(int sub) { return put({code(Command::level), sub}); }
    PlayScript& start(int b, int upgrades, int c) {
        return put({code(Command::level), 3, b, upgrades & 0xFF, upgrades >> 8, c});
    }
    PlayScript& setting(int which, bool on) {
        return put({code(Command::setting), which | (on ? 0x80 : 0)});
    }
    PlayScript& save(int slot) { return put({code(Command::save), slot}); }
    PlayScript& load(int slot) { return put({code(Command::load), slot}); }
    PlayScript& load_edited(int slot, int at, int x) {
        return put({code(Command::load_edited), slot, 0, at & 0xFF, at >> 8, x});
    }
    PlayScript& query(int sub) { return put({code(Command::query), sub, 5, 0, -5, 10, 0}); }
    PlayScript& die() { return put({code(Command::die)}); }
    const Bytes& bytes() const { return b_; }

private:
    static int code(Command c) { return static_cast<int>(c); }
    PlayScript& put(std::initializer_list<int> values) {
        for (int v : values) b_.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes b_;
};

void write_play_seeds(const std::string& dir, int& failures) {
    constexpr int kAll = 0x3F;       // every access, testing, invincible, haptic
    constexpr int kAccess = 0x07;    // every access, nothing else
    constexpr int kWeapons = 0x83C;  // weapons 1 to 4 and the laser
    enum Setting { baby, bonus, laser, invincible, unlock, haptic };
    for (int index = 0; index < 8; ++index) {
        const std::string level = std::to_string(index == 7 ? 9 : index + 1);
        // Walking and shooting about, a save, more play, a load of it.
        PlayScript walk(index, 1, 1, kWeapons, kAccess);
        walk.walk(12, 2, 1, 0x40)
            .weapon(4)
            .walk(8, -3, 0, 0x80)
            .save(0)
            .frame(33, 64, -32, 5, 4, 0)
            .repeat(40)
            .load(0)
            .frame(16, 64, 0, 4, 0, 0)
            .repeat(30)
            .query(0);
        put_raw(dir, "walk_level" + level, walk.bytes(), failures);

        // The laser held down until it runs empty, a save during the burst, a death and
        // the restore, the stage exit and the next stage.
        PlayScript laser(index, 1, index % 4, 0xFFF, kAccess);
        laser.weapon(5)
            .frame(16, 0, 0, 1, 0, 0)
            .frame(16, 0, 0, 4, 1, 0)
            .repeat(20)
            .save(1)
            .repeat(120)
            .frame(16, 0, 0, 8, 0, 0)
            .load(1)
            .repeat(10)
            .die()
            .frame(250, 0, 0, 0, 0, 0)
            .repeat(3)
            .walk(4, 0)
            .level(4)
            .frame(16, 0, 0, 0, 0, 0)
            .level(0)
            .walk(6, 1)
            .save(0)
            .load_edited(0, 300, 0x40)
            .load_edited(0, 5000, 0x01);
        put_raw(dir, "laser_level" + level, laser.bytes(), failures);
    }
    // The switches, refused starts and the place queries.
    PlayScript tests(7, 2, 2, 0, kAll);
    tests.setting(invincible, true)
        .setting(haptic, true)
        .walk(10, 3, 2, 0xC0)
        .query(1)
        .query(2)
        .start(0x8A, 0xFFFF, 0)
        .start(0x65, 0x0FFF, 6)
        .setting(bonus, false)
        .start(0x07, 0, 1)
        .setting(unlock, false)
        .setting(laser, false)
        .weapon(5)
        .level(1)
        .level(2)
        .level(5)
        .setting(baby, true)
        .start(0x40, 0x0FFF, 1)
        .walk(4, -2)
        .save(0)
        .setting(baby, false)
        .load(0)
        .frame(251, 127, -127, 15, 127, -127)
        .frame(252, 0, 0, 0, 0, 0)
        .frame(254, 0, 0, 1, 0, 0)
        .frame(255, 0, 0, 2, 0, 0);
    put_raw(dir, "switches", tests.bytes(), failures);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/load";
    int failures = 0;
    // Every access granted; the loading World's situation taken in turn.
    int seeds = 0;
    auto put = [&](const std::string& name, const Bytes& bytes) {
        const auto situation = static_cast<drov::fuzz::LiveSituation>(seeds++ % 4);
        const Bytes input = drov::fuzz::load_input(
            drov::fuzz::load_control(drov::fuzz::kLoadAllAccess, situation, true), bytes);
        if (!write_file(dir + "/" + name, input)) ++failures;
    };

    auto fresh = drov::create_world();
    put("fresh_v5", drov::write_snapshot(*fresh));

    const Bytes level1 = level_in_play(1, 1, 0, 1, 120);
    const std::size_t level1_entities = [] {
        auto w = drov::create_world();
        return static_cast<std::size_t>(w->entity_count);
    }();
    put("level1_play_v5", level1);
    put("level1_play_v4", drov::test::to_version4(level1, level1_entities));
    put("level1_play_v3", drov::test::to_version3(level1, level1_entities));
    put("level1_play_v2", drov::test::to_version2(level1, level1_entities));
    put("level2_upgrades_v5", level_in_play(2, 2, 0x83C, 2, 200));
    put("level4_stage3_easy_v5", level_in_play(4, 0, 0x0C3, 3, 60));
    put("level5_baby_v5", level_in_play(5, 3, 0x014, 1, 60));
    put("level7_stage2_v5", level_in_play(7, 1, 0xFFF, 2, 90));
    put("level9_stage1_v5", level_in_play(9, 1, 0x800, 1, 60));
    put("level9_stage3_hard_v5", level_in_play(9, 2, 0, 3, 30));
    put("level1_no_checkpoint_v5", level_in_play(1, 1, 0, 1, 120, false));
    put("level6_stage2_no_checkpoint_v5", level_in_play(6, 0, 0x83C, 2, 80, false));
    put("level9_stage2_no_checkpoint_v5", level_in_play(9, 1, 0x800, 2, 60, false));

    // Situations of their own: dead, completed, waiting for the next stage.
    auto situation = [&](const char* name, const std::function<void(World&)>& set) {
        auto w = drov::create_world();
        grant_all(*w);
        drov::begin_level(*w, 3, 1, 0x03C, false, 1);
        play(*w, 40);
        set(*w);
        put(name, drov::write_snapshot(*w));
    };
    situation("dead_v5", [](World& w) {
        w.health = 0;
        w.death_ms = 250;
    });
    situation("completed_v5", [](World& w) { w.completed = 1; });
    situation("stage_pending_v5", [](World& w) { w.stage_pending = 1; });
    situation("laser_v5", [](World& w) {
        w.weapon = drov::kLaserWeapon;
        w.upgrades[static_cast<int>(drov::UpgradeBit::laser)] = 1;
        w.laser_energy = 0;
        w.laser_locked = 1;
    });

    // Near-valid: one value of the level-1 save at a limit, and one just past it.
    const drov::test::Layout l = drov::test::layout_of(level1, level1_entities);
    auto edited = [&](const char* name, const std::function<void(Bytes&)>& edit) {
        Bytes b = level1;
        edit(b);
        drov::test::reseal(b);
        put(name, b);
    };
    namespace at = drov::test::player_at;
    edited("edge_death_500", [&](Bytes& b) {
        drov::test::put_i32(b, l.player + at::death_ms, drov::kDeathRestoreMs);
    });
    edited("past_death_501", [&](Bytes& b) {
        drov::test::put_i32(b, l.player + at::death_ms, drov::kDeathRestoreMs + 1);
    });
    edited("edge_pitch", [&](Bytes& b) { drov::test::put_f64(b, l.player + at::pitch, 1.11); });
    edited("past_speed",
           [&](Bytes& b) { drov::test::put_f64(b, l.player + at::forward_speed, 1000.5); });
    edited("edge_entity_yaw", [&](Bytes& b) {
        drov::test::put_f32(b, l.entity(0) + drov::test::entity_at::yaw, 67108864.0f);
    });
    edited("past_emitter_kind", [&](Bytes& b) { b[l.emitter(29) + 16] = 26; });
    edited("past_turn_delta", [&](Bytes& b) {
        drov::test::put_f32(b, l.entity(1) + drov::test::entity_at::turn_delta, 3.1415930f);
    });
    edited("edge_laser_ready_serial",
           [&](Bytes& b) { drov::test::put_i32(b, l.laser + 15, 1 << 30); });
    edited("past_laser_ready_serial",
           [&](Bytes& b) { drov::test::put_i32(b, l.laser + 15, (1 << 30) + 1); });
    const std::size_t drift = drov::test::campaign_at::drift;
    edited("edge_muzzle_drift", [&](Bytes& b) { drov::test::put_f32(b, drift, -1000.0f); });
    edited("past_muzzle_drift", [&](Bytes& b) { drov::test::put_f32(b, drift + 4, 1000.0001f); });
    edited("past_stage_pending_final",
           [&](Bytes& b) { b[drov::test::campaign_at::stage_pending] = 1; });
    edited("bad_bool", [&](Bytes& b) { b[drov::test::campaign_at::unlock_all] = 2; });
    edited("surplus_byte", [&](Bytes& b) { b.insert(b.end() - 4, 1, 0); });

    // The same save loaded with no access, and with its trailer as given while it does
    // not match.
    {
        Bytes b = level1;
        put_raw(dir, "level1_no_access",
                drov::fuzz::load_input(
                    drov::fuzz::load_control(0, drov::fuzz::LiveSituation::in_play, true), b),
                failures);
        b[100] ^= 1;
        put_raw(
            dir, "level1_stale_trailer",
            drov::fuzz::load_input(drov::fuzz::load_control(drov::fuzz::kLoadAllAccess,
                                                            drov::fuzz::LiveSituation::dead, true),
                                   b),
            failures);
    }

    write_play_seeds(std::string(argv[1]) + "/play", failures);

    if (failures != 0) std::fprintf(stderr, "%d seeds could not be written\n", failures);
    return failures == 0 ? 0 : 1;
}
