// The byte format: writer layout, parser round trip and the parser's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "effects.h"
#include "level_flow.h"
#include "level_rules.h"
#include "snapshot.h"
#include "support/snapshot_bytes.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

using test::Bytes;
using test::get_f32;
using test::get_f64;
using test::get_u16;
using test::get_u32;

// Returns the text of the parser's refusal, or an empty string when the bytes are accepted. It
// calls parse_snapshot directly, without the size and checksum gates of apply_snapshot, so edited
// bytes need no new checksum. A refusal may come after part of the world has been written, so a
// caller that looks at the world afterwards should not count on its old state.
std::string parse_error(const Bytes& bytes, World& world) {
    SnapshotReader reader{bytes};
    try {
        parse_snapshot(reader, world);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Parses into a fresh world, which holds neither baby nor bonus access; a save that needs either
// is refused here. Use the other overload to grant access first or to look at the result.
std::string parse_error(const Bytes& bytes) {
    auto world = test::make_world();
    return parse_error(bytes, *world);
}

TEST(SnapshotFormat, Fnv1aKnownVectors) {
    const std::uint8_t a = 'a';
    const std::string foobar = "foobar";
    // With length 0 the pointer must not be read, and the result is the starting value of the
    // hash.
    EXPECT_EQ(fnv1a32(nullptr, 0), 0x811C9DC5u);
    EXPECT_EQ(fnv1a32(&a, 1), 0xE40C292Cu);
    EXPECT_EQ(fnv1a32(reinterpret_cast<const std::uint8_t*>(foobar.data()), foobar.size()),
              0xBF9CF968u);
}

// Every block at its offset, field by field, little-endian.
TEST(SnapshotFormat, WriterLayout) {
    // The values below are chosen to be recognisable in the bytes: negative numbers for signed
    // fields, values too large for 16 bits where 32 are stored, and the last slot of each array,
    // so that a wrong record size or slot count shifts what is read back.
    auto w = test::make_world();
    w->max_health = 150;
    w->weapon = 3;
    w->upgrades[4] = 1;
    w->cheated = 1;
    w->stage_pending = 1;
    w->result[5] = -7;
    // Four different bytes, so any wrong byte order changes the number read back.
    w->shots_fired = 0xA1B2C3D4u;
    w->particle_kinds[9].drift[0] = 4.0f;
    w->particle_kinds[9].drift[2] = -2.5f;
    w->checkpoint.assign(10, 0xEE);
    w->map.player_leaf = 321;
    w->rng_state = 0x01020304u;
    w->combo = 9;
    w->score = 123456;
    w->completed = 1;
    w->death_ms = -3;
    w->position[1] = 95.25;
    w->pitch = -0.5;
    w->side_speed = 0.125;
    w->direction[2] = 0.75f;
    w->move_direction[0] = -1.0f;
    // The entity count sets how many records are written. It is not stored as such, which is why
    // layout_of has to be told it.
    w->entity_count = 2;
    Entity& e = w->entities[1];
    e.step = 7;
    e.to_z = -40000;
    e.position[0] = 12.5f;
    e.duration_ms = 0xBEEF;
    e.haptic_remainder = 3;
    e.yaw = 1.5f;
    e.remembered_waypoint = 100;
    e.alert_ms = 9999;
    e.health = 70000;
    // The count is 4, yet slot 29 is filled below: all 30 emitter slots are written whatever the
    // count says.
    w->emitter_count = 4;
    w->emitters[29].age_ms = kDeadAgeMs;
    w->emitters[29].kind = 25;
    w->emitters[29].reserved = 1;
    w->emitters[29].velocity[2] = 0.5f;
    w->particle_ring[1] = 69;
    w->particles[1][69].emitter = 29;
    w->particles[1][69].age_ms = kDeadAgeMs;
    w->particles[1][69].end_alpha = 200;
    w->particles[1][69].velocity[2] = -3.0f;
    w->message = "Combo!!";
    w->laser_energy = 5997;
    w->laser_recharge_delay = 400;
    w->laser_tick = 19;
    w->laser_trigger = 1;
    w->laser_ready_serial = -1;

    const Bytes b = write_snapshot(*w);
    const test::Layout l = test::layout_of(b, 2);
    // 4663 fixed bytes, two entities of 62 and a checkpoint of 10 make 4797. The next line follows
    // from the same sum: 81 bytes come before the checkpoint data, so the player block starts at
    // 81 + 10 = 91.
    ASSERT_EQ(b.size(), 4663u + 2 * 62 + 10);
    EXPECT_EQ(l.player, 91u);
    EXPECT_EQ(l.trailer, b.size() - 4);

    // The format version comes first, then level, stage and difficulty, each in four bytes.
    EXPECT_EQ(get_u32(b, 0), 5u);
    EXPECT_EQ(get_u32(b, 4), 1u);
    EXPECT_EQ(get_u32(b, 8), 1u);
    EXPECT_EQ(get_u32(b, 12), 1u);
    EXPECT_EQ(b[16], 150);
    EXPECT_EQ(get_u32(b, 17), 3u);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(b[21 + k], k == 4 ? 1 : 0) << k;
    // Four flags in a row, of which the second and the fourth were set; the zeros between them
    // show that none has moved to a neighbour's place.
    EXPECT_EQ(b[33], 0);
    EXPECT_EQ(b[34], 1);
    EXPECT_EQ(b[35], 0);
    EXPECT_EQ(b[36], 1);
    // The six results start at byte 37 with four bytes each, so the last one lies at 37 + 5 * 4 =
    // 57 and the shot counter follows at 61.
    EXPECT_EQ(static_cast<std::int32_t>(get_u32(b, 37 + 20)), -7);
    EXPECT_EQ(get_u32(b, 61), 0xA1B2C3D4u);
    EXPECT_EQ(get_f32(b, 65), 4.0f);
    EXPECT_EQ(get_f32(b, 73), -2.5f);
    EXPECT_EQ(get_u32(b, 77), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(b[81 + i], 0xEE);

    const std::size_t p = l.player;
    EXPECT_EQ(get_u32(b, p + 0), 321u);
    // Lowest byte of the generator state 0x01020304; its highest byte lies three further on.
    EXPECT_EQ(b[p + 4], 0x04);
    EXPECT_EQ(b[p + 7], 0x01);
    // 100 comes from the set-up of the world, not from a value given above.
    EXPECT_EQ(b[p + 8], 100);
    EXPECT_EQ(b[p + 10], 9);
    EXPECT_EQ(get_u32(b, p + 11), 123456u);
    EXPECT_EQ(get_u32(b, p + 35), kNoRecentKillMs);     // kill_ms
    EXPECT_EQ(get_u32(b, p + 39), kNoRecentMessageMs);  // message_ms
    EXPECT_EQ(b[p + 43], 1);
    EXPECT_EQ(static_cast<std::int32_t>(get_u32(b, p + 44)), -3);
    EXPECT_EQ(get_f64(b, p + 56), 95.25);
    EXPECT_EQ(get_f64(b, p + 116), -0.5);
    EXPECT_EQ(get_f64(b, p + 140), 0.125);
    EXPECT_EQ(get_f32(b, p + 164), 0.75f);
    EXPECT_EQ(get_f32(b, p + 168), -1.0f);

    const std::size_t r = l.entity(1);
    // Entity records start 180 bytes into the player block and are 62 bytes long, so the second
    // one begins one record later.
    EXPECT_EQ(r, p + 180 + 62);
    EXPECT_EQ(b[r + 0], 7);
    EXPECT_EQ(static_cast<std::int32_t>(get_u32(b, r + 22)), -40000);
    EXPECT_EQ(get_f32(b, r + 26), 12.5f);
    EXPECT_EQ(get_u16(b, r + 38), 0xBEEF);
    EXPECT_EQ(b[r + 42], 3);
    EXPECT_EQ(get_f32(b, r + 43), 1.5f);
    EXPECT_EQ(b[r + 55], 100);
    EXPECT_EQ(get_u16(b, r + 56), 9999);
    EXPECT_EQ(get_u32(b, r + 58), 70000u);

    EXPECT_EQ(b[l.emitters], 4);
    const std::size_t m = l.emitter(29);
    // An emitter record is 30 bytes, and the last one must end exactly where the particle block
    // begins.
    EXPECT_EQ(m + 30, l.particles);
    EXPECT_EQ(get_u32(b, m + 12), kDeadAgeMs);
    EXPECT_EQ(b[m + 16], 25);
    EXPECT_EQ(b[m + 17], 1);
    EXPECT_EQ(get_f32(b, m + 26), 0.5f);

    EXPECT_EQ(b[l.pool(1)], 69);
    const std::size_t q = l.particle(1, 69);
    // A particle record is 23 bytes; slot 69 of pool 1 is the last of all, so the message has to
    // follow directly.
    EXPECT_EQ(q + 23, l.message);
    EXPECT_EQ(b[q + 0], 29);
    // The same dead age takes two bytes here but four in an emitter, so the constant has to fit in
    // 16 bits.
    EXPECT_EQ(get_u16(b, q + 1), kDeadAgeMs);
    EXPECT_EQ(b[q + 10], 200);
    EXPECT_EQ(get_f32(b, q + 19), -3.0f);

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[l.message]), 7), "Combo!!");
    // The rest of the 256-byte message field is zero filled, so equal states give equal bytes and
    // no stray memory gets into a save.
    for (std::size_t i = 7; i < 256; ++i) EXPECT_EQ(b[l.message + i], 0) << i;

    EXPECT_EQ(get_u32(b, l.laser + 0), 5997u);
    EXPECT_EQ(get_u32(b, l.laser + 4), 400u);
    EXPECT_EQ(get_u32(b, l.laser + 8), 19u);
    EXPECT_EQ(b[l.laser + 12], 0);
    EXPECT_EQ(b[l.laser + 14], 1);
    EXPECT_EQ(get_u32(b, l.laser + 15), 0xFFFFFFFFu);
    // The checksum covers every byte before the trailer and not the trailer itself.
    EXPECT_EQ(get_u32(b, l.trailer), fnv1a32(b.data(), l.trailer));
    // The buffer has no spare room: the writer must arrive at the exact size, where ordinary
    // growth would usually leave some over.
    EXPECT_EQ(b.capacity(), b.size());
}

TEST(SnapshotFormat, WriterRefusesBrokenInvariants) {
    // Each row breaks one rule and leaves the rest valid, so the text names the rule that was hit.
    // A checkpoint of 32769 bytes is one over the limit.
    struct Case {
        std::int32_t level, stage, difficulty;
        std::size_t checkpoint;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {8, 1, 1, 0, "invalid campaign selection"},
        {1, 2, 1, 0, "invalid campaign selection"},
        {1, 1, 4, 0, "invalid campaign selection"},
        {1, 1, -1, 0, "invalid campaign selection"},
        {1, 1, 1, 32769, "invalid checkpoint length"},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto w = test::make_world();
        w->level = c.level;
        w->stage = c.stage;
        w->difficulty = c.difficulty;
        w->checkpoint.assign(c.checkpoint, 0);
        try {
            write_snapshot(*w);
            // Reached only when the writer did not throw.
            ADD_FAILURE() << "no error for level " << c.level << " checkpoint " << c.checkpoint;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    auto w = test::make_world();
    w->checkpoint.assign(32768, 0);
    // The limit itself is allowed: 32768 bytes are written in full on top of the fixed part and
    // the entities.
    EXPECT_EQ(write_snapshot(*w).size(), 4663u + 62u * w->entity_count + 32768u);
}

// Every stored field changed from its set-up value; the parse into a second World set
// up the same way must reproduce the whole state.
void fill_stored_fields(World& w) {
    w.max_health = 190;
    w.weapon = 2;
    // Every third flag, starting with the first, so that a shift by one place would show.
    for (int k = 0; k < kUpgradeCount; k += 3) w.upgrades[k] = 1;
    w.checkpoint_loaded = 1;
    w.cheated = 1;
    w.unlock_all = 1;
    w.stage_pending = 1;
    // Gives -2, 998, 1998 and so on up to 4998: all different, one of them negative.
    for (int i = 0; i < 6; ++i) w.result[i] = 1000 * i - 2;
    w.shots_fired = 77;
    w.particle_kinds[9].drift[0] = 0.3f;
    // Negative zero and the smallest subnormal below have to survive bit for bit. Negative zero
    // compares equal to zero, so it takes a comparison of bytes to notice its loss.
    w.particle_kinds[9].drift[1] = -0.0f;
    w.particle_kinds[9].drift[2] = std::numeric_limits<float>::denorm_min();
    // These bytes are no snapshot. The parser copies a checkpoint as it stands and does not look
    // inside, so they must come through unharmed.
    w.checkpoint.assign(300, 0x5A);
    w.map.player_leaf = 5;
    w.rng_state = 0xDEADBEEFu;
    w.health = 180;
    w.health_display = 170;
    w.combo = 3;
    w.score = 4321;
    w.score_display = 4000;
    w.shot_ms = 30100;
    w.time_ms = 65000;
    w.prev_time_ms = 64983;
    w.damage_ms = 12;
    w.kill_ms = 1499;
    w.message_ms = 3499;
    w.completed = 1;
    w.death_ms = 250;
    w.position[0] = -123.5;
    w.position[1] = 4000.0625;
    w.position[2] = 99999.0;
    w.reserved_time = 0.0;
    w.move_ms = 17;
    w.prev_position[0] = -120.0;
    w.prev_position[1] = 4001.0;
    w.prev_position[2] = 99990.0;
    w.yaw = -3.0;
    w.pitch = 1.1;
    w.forward_speed = -1.2;
    w.vertical_speed = -1.5;
    w.side_speed = 0.35;
    w.recoil = 0.0275;
    w.direction[0] = 0.6f;
    w.direction[1] = 0.0f;
    w.direction[2] = 0.8f;
    w.move_direction[2] = 1.0f;
    for (std::size_t i = 0; i < w.entity_count; ++i) {
        Entity& e = w.entities[i];
        e.step = 1;
        e.waypoint = 0;
        // Added to and not set, so entities that start at different places stay different and
        // swapped records would be noticed.
        e.to_x += 3;
        e.position[1] += 0.5f;
        e.duration_ms = 500;
        e.elapsed_ms = 499;
        e.haptic_remainder = 4;
        e.yaw = 2.0f + static_cast<float>(i);
        e.turn_delta = -1.0f;
        e.at_waypoint = 7;
        e.alert_ms = 10000;
        e.health = 9000;
    }
    w.emitter_count = 20;
    for (int i = 0; i < kEmitterSlots; ++i) {
        w.emitters[i].position[0] = static_cast<float>(i);
        w.emitters[i].age_ms = 1000u * static_cast<std::uint32_t>(i);
        // Keeps the kind within 0 to 25: slots 26 to 29 start again at 0 to 3.
        w.emitters[i].kind = static_cast<std::uint8_t>(i % 26);
        w.emitters[i].velocity[1] = i % 2 == 0 ? 1.0f : 0.0f;
    }
    w.particle_ring[0] = 12;
    w.particle_ring[1] = 69;
    for (int pool = 0; pool < kParticlePools; ++pool) {
        for (int s = 0; s < kParticlesPerPool; ++s) {
            Particle& p = w.particles[pool][s];
            // Keeps the index within the 30 emitter slots: particle 69 refers to emitter 9.
            p.emitter = static_cast<std::uint8_t>(s % 30);
            p.age_ms = static_cast<std::uint16_t>(s * 10);
            p.start_rgb[1] = static_cast<std::uint8_t>(s);
            p.end_alpha = 255;
            // Differs by pool, -0.5 in the first and -1.0 in the second, so mixed-up pools cannot
            // pass.
            p.velocity[0] = -0.5f * static_cast<float>(pool + 1);
        }
    }
    w.message = "Kill at least 50% of enemies!";
    w.laser_energy = 0;
    w.laser_recharge_delay = 0;
    w.laser_tick = 7;
    w.laser_locked = 1;
    w.laser_trigger_lock = 1;
    w.laser_trigger = 1;
    w.laser_ready_serial = 12;
}

TEST(SnapshotFormat, ParseReproducesEveryStoredField) {
    auto source = test::make_world();
    fill_stored_fields(*source);
    const Bytes bytes = write_snapshot(*source);

    // Needs the same set-up as the source, since the bytes carry only the stored fields and the
    // comparison below covers the whole state.
    auto target = test::make_world();
    SnapshotReader reader{bytes};
    parse_snapshot(reader, *target);
    // Parsing stops before the four checksum bytes; it neither reads nor checks them.
    EXPECT_EQ(reader.position, bytes.size() - 4);
    EXPECT_TRUE(test::same_state(*source, *target));
    // Writing the result again also catches differences that a comparison of values lets through,
    // such as the sign of a zero.
    EXPECT_EQ(write_snapshot(*target), bytes);
}

TEST(SnapshotFormat, MessageIsCutAndEndsAtTheFirstZero) {
    auto w = test::make_world();
    w->message.assign(300, 'x');
    Bytes b = write_snapshot(*w);
    const test::Layout l = test::layout_of(b, w->entity_count);
    // Of the 300 characters 255 fit, at places 0 to 254; the last byte of the field is kept for
    // the closing zero.
    EXPECT_EQ(b[l.message + 254], 'x');
    EXPECT_EQ(b[l.message + 255], 0);

    auto target = test::make_world();
    ASSERT_EQ(parse_error(b, *target), "");
    EXPECT_EQ(target->message, std::string(255, 'x'));

    // The checksum is now out of date, which does not matter to parse_error.
    b[l.message + 3] = 0;  // what follows the first zero is ignored
    ASSERT_EQ(parse_error(b, *target), "");
    EXPECT_EQ(target->message, "xxx");
}

TEST(SnapshotFormat, NestedCheckpointOfTheLargestLength) {
    auto w = test::make_world();
    // Exactly the largest length the parser accepts; one more byte is refused, as the table of
    // errors below shows.
    w->checkpoint.assign(32768, 0x11);
    const Bytes b = write_snapshot(*w);
    auto target = test::make_world();
    ASSERT_EQ(parse_error(b, *target), "");
    EXPECT_EQ(target->checkpoint, w->checkpoint);
}

TEST(SnapshotFormat, VersionMismatchReadsNothingElse) {
    auto w = test::make_world();
    // Versions on both sides of the current 5, with both ends of the number range.
    for (std::uint32_t version : {0u, 1u, 6u, 0xFFFFFFFFu}) {
        Bytes b = write_snapshot(*w);
        test::put_u32(b, 0, version);
        auto target = test::make_world();
        const WorldState before = test::capture(*target);
        EXPECT_EQ(parse_error(b, *target), "snapshot version mismatch") << version;
        // The version is checked before the first write to the world, so this refusal leaves the
        // target wholly as it was.
        EXPECT_TRUE(test::unchanged(before, *target)) << version;
    }
}

// One table of the parser's refusals, each made by editing a valid version-5 save.
TEST(SnapshotFormat, ParserErrors) {
    auto w = test::make_world();
    // All rows start from this one save. Its level and difficulty need no special access, so each
    // refusal comes from the edit.
    const Bytes valid = write_snapshot(*w);
    const std::size_t n = w->entity_count;
    const test::Layout l = test::layout_of(valid, n);
    const float inf = std::numeric_limits<float>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Each row names its edit, makes it on a copy of the save and gives the exact text expected,
    // empty for bytes that must be accepted. The rows also pin the order of the checks. A
    // checkpoint length of 32769 fails on the limit, while 32768 passes it and then runs out of
    // bytes. The last rows show that a missing trailer or surplus bytes before it are no concern
    // of the parser.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"level 8", [](Bytes& b) { test::put_i32(b, 4, 8); }, "invalid campaign selection"},
        {"level 0", [](Bytes& b) { test::put_i32(b, 4, 0); }, "invalid campaign selection"},
        {"stage 2 of level 1", [](Bytes& b) { test::put_i32(b, 8, 2); }, "invalid campaign selection"},
        {"stage 4 of level 9",
         [](Bytes& b) {
             // Level 9 with its stage left at 1 would get as far as the bonus access check. With
             // stage 4 the selection is refused first, so the order of the two checks shows.
             test::put_i32(b, 4, 9);
             test::put_i32(b, 8, 4);
         },
         "invalid campaign selection"},
        {"difficulty 4", [](Bytes& b) { test::put_i32(b, 12, 4); }, "invalid campaign selection"},
        {"difficulty -1", [](Bytes& b) { test::put_i32(b, 12, -1); }, "invalid campaign selection"},
        {"baby mode", [](Bytes& b) { test::put_i32(b, 12, 3); }, "Baby Mode access required"},
        {"level 9", [](Bytes& b) { test::put_i32(b, 4, 9); }, "bonus access required"},
        {"checkpoint 32769", [](Bytes& b) { test::put_u32(b, 77, 32769); }, "invalid checkpoint length"},
        {"checkpoint past the end", [](Bytes& b) { test::put_u32(b, 77, 32768); }, "truncated snapshot"},
        {"upgrade flag 2", [](Bytes& b) { b[21 + 11] = 2; }, "invalid boolean"},
        {"stage_pending 255", [](Bytes& b) { b[36] = 255; }, "invalid boolean"},
        {"completed 2", [&](Bytes& b) { b[l.player + 43] = 2; }, "invalid boolean"},
        {"laser trigger 2", [&](Bytes& b) { b[l.laser + 14] = 2; }, "invalid boolean"},
        {"NaN drift", [](Bytes& b) { test::put_u32(b, 65, 0x7FC00001u); }, "non-finite snapshot"},
        {"NaN position", [&](Bytes& b) { test::put_f64(b, l.player + 48, nan); }, "non-finite snapshot"},
        {"infinite reserved time", [&](Bytes& b) { test::put_f64(b, l.player + 72, -1.0 / 0.0); },
         "non-finite snapshot"},
        {"infinity in an unused emitter", [&](Bytes& b) { test::put_f32(b, l.emitter(29) + 18, inf); },
         "non-finite snapshot"},
        {"NaN in a dead particle", [&](Bytes& b) { test::put_u32(b, l.particle(1, 69) + 11, 0xFFFFFFFFu); },
         "non-finite snapshot"},
        {"unterminated message", [&](Bytes& b) { b[l.message + 255] = 'x'; }, "unterminated snapshot message"},
        {"cut inside the version", [](Bytes& b) { b.resize(3); }, "truncated snapshot"},
        {"cut inside the campaign", [](Bytes& b) { b.resize(50); }, "truncated snapshot"},
        {"cut inside the player", [&](Bytes& b) { b.resize(l.player + 100); }, "truncated snapshot"},
        {"cut inside the effects", [&](Bytes& b) { b.resize(l.particles + 7); }, "truncated snapshot"},
        {"cut inside the message", [&](Bytes& b) { b.resize(l.message + 255); }, "truncated snapshot"},
        {"cut inside the laser block", [&](Bytes& b) { b.resize(l.laser + 18); }, "truncated snapshot"},
        {"no trailer", [&](Bytes& b) { b.resize(l.trailer); }, ""},
        {"surplus bytes", [](Bytes& b) { b.insert(b.end() - 4, 5, 0); }, ""},
        {"negative zero and a subnormal",
         [&](Bytes& b) {
             // Only NaN and the infinities are refused. Negative zero here, and below the bit
             // pattern 1, the smallest subnormal float, are finite and must pass.
             test::put_f64(b, l.player + 124, -0.0);
             test::put_u32(b, l.emitter(3) + 18, 1);
         },
         ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A fresh copy for each row, so that edits do not add up.
        Bytes b = valid;
        c.edit(b);
        EXPECT_EQ(parse_error(b), c.text) << c.what;
    }

    auto baby = test::make_world();
    baby->baby_access = 1;
    Bytes b = valid;
    test::put_i32(b, 12, 3);
    // Checks only that the access refusal is gone once access is granted; the outcome of the rest
    // of the parse is left open.
    EXPECT_NE(parse_error(b, *baby), "Baby Mode access required");
}

}  // namespace
}  // namespace drov
