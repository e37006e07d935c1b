// Writes the seed corpus of the snapshot fuzz target: valid snapshots of Worlds in
// several situations, the older versions of one of them, and near-valid ones with a
// value at or just past a limit of the loader.
//
//   snapshot_seeds <directory>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frame_step.h"
#include "level_flow.h"
#include "level_rules.h"
#include "snapshot.h"
#include "support/snapshot_bytes.h"
#include "world.h"

namespace {

using drov::World;
using drov::test::Bytes;

// Access is granted before begin_level because the seeds include level 9 and difficulty 3, which
// depend on bonus and baby access.
void grant_all(World& w) {
    w.baby_access = 1;
    w.bonus_access = 1;
    w.laser_access = 1;
}

// A few seconds of walking, turning and firing.
void play(World& w, int frames) {
    // The trigger runs in cycles of 15 frames: fire on frame 0, held on 0 to 9, released on 10,
    // nothing on 11 to 14. The level-1 seed's 120 frames are eight such cycles, 1920 ms of play,
    // with jumps at frames 25 and 75.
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
    // Binary mode keeps the bytes free of newline translation. The directory must exist already:
    // if the open fails, the write does nothing and the result is false.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int failures = 0;
    // A failed write is counted and the remaining seeds are still written; the count decides the
    // exit code at the end.
    auto put = [&](const std::string& name, const Bytes& bytes) {
        if (!write_file(dir + "/" + name, bytes)) ++failures;
    };

    auto fresh = drov::create_world();
    put("fresh_v5", drov::write_snapshot(*fresh));

    const Bytes level1 = level_in_play(1, 1, 0, 1, 120);
    // The version converters and layout_of need the number of entities to find their offsets, so
    // it is read from a newly created World.
    const std::size_t level1_entities = [] {
        auto w = drov::create_world();
        return static_cast<std::size_t>(w->entity_count);
    }();
    put("level1_play_v5", level1);
    // The older versions are converted from the same bytes, so these four seeds describe one World
    // and differ in format alone.
    put("level1_play_v4", drov::test::to_version4(level1, level1_entities));
    put("level1_play_v3", drov::test::to_version3(level1, level1_entities));
    put("level1_play_v2", drov::test::to_version2(level1, level1_entities));
    // The arguments are level, difficulty, upgrade bits, stage and frames. 0x83C sets bits 2 to 5
    // and bit 11; 200 frames make 3200 ms of play.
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
        // Each situation gets a World of its own, and the callback writes fields directly after 40
        // frames of play, so a state is reached without having to be played out.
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
        // The level was started with 0x03C, which lacks the laser's bit 11, so the upgrade is set
        // here to go with the selected weapon.
        w.upgrades[static_cast<int>(drov::UpgradeBit::laser)] = 1;
        w.laser_energy = 0;
        w.laser_locked = 1;
    });

    // Near-valid: one value of the level-1 save at a limit, and one just past it.
    const drov::test::Layout l = drov::test::layout_of(level1, level1_entities);
    // Works on a copy, so edits do not add up from seed to seed. The checksum is rewritten after
    // the edit; otherwise the loader would stop at the checksum and not reach the edited value.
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
    // 3.1415930f is stored as about 3.14159298, the next float above the one nearest to pi (about
    // 3.14159274).
    edited("past_turn_delta", [&](Bytes& b) {
        drov::test::put_f32(b, l.entity(1) + drov::test::entity_at::turn_delta, 3.1415930f);
    });
    edited("edge_laser_ready_serial",
           [&](Bytes& b) { drov::test::put_i32(b, l.laser + 15, 1 << 30); });
    edited("past_laser_ready_serial",
           [&](Bytes& b) { drov::test::put_i32(b, l.laser + 15, (1 << 30) + 1); });
    const std::size_t drift = drov::test::campaign_at::drift;
    edited("edge_muzzle_drift", [&](Bytes& b) { drov::test::put_f32(b, drift, -1000.0f); });
    // Floats near 1000 are about 0.00006 apart, so this literal is stored as about 1000.00012 and
    // does not round back to the limit.
    edited("past_muzzle_drift", [&](Bytes& b) { drov::test::put_f32(b, drift + 4, 1000.0001f); });
    edited("past_stage_pending_final",
           [&](Bytes& b) { b[drov::test::campaign_at::stage_pending] = 1; });
    edited("bad_bool", [&](Bytes& b) { b[drov::test::campaign_at::unlock_all] = 2; });
    // The extra zero goes in front of the four trailer bytes, so the new checksum covers it and
    // only the length is off.
    edited("surplus_byte", [&](Bytes& b) { b.insert(b.end() - 4, 1, 0); });

    if (failures != 0) std::fprintf(stderr, "%d seeds could not be written\n", failures);
    return failures == 0 ? 0 : 1;
}
