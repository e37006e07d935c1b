// The validating loader: gates, value tests, the limits against bad input, the
// adjustments after a load, round trips, older versions and replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "entities.h"
#include "frame_step.h"
#include "laser.h"
#include "level_flow.h"
#include "level_rules.h"
#include "snapshot.h"
#include "sound.h"
#include "support/snapshot_bytes.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

using test::Bytes;
using test::Layout;
namespace at = test::player_at;
namespace ca = test::campaign_at;
namespace lim = snapshot_limits;

// A level-1 save as `start_level(1, 1, 0, false, 1)` leaves it, with its checkpoint.
struct Saved {
    // The sealed save itself; edits work on copies of it, so one Saved can serve as the base for a
    // whole table of cases.
    Bytes bytes;
    // Offsets of the blocks inside bytes. They hold only while the length stays the same, so an
    // edit that inserts or erases bytes makes no further use of them.
    Layout layout;
    // Number of entity records in the save. layout_of needs it because the blocks after the
    // entities start at an offset that depends on it.
    std::size_t entities = 0;
    // Leaves in the level's map, taken from the live World. It gives the first player leaf index
    // that must be refused.
    std::int32_t leaf_count = 0;
};

// Starts the level in a throwaway World and keeps only what the tests need from it. begin_level
// also stores a checkpoint, so the save holds a second snapshot nested in it. The start is checked
// with EXPECT because a gtest ASSERT can only be used in a function that returns void.
Saved level1_save() {
    auto w = test::make_world();
    EXPECT_TRUE(begin_level(*w, 1, 1, 0, false, 1));
    Saved s;
    s.bytes = write_snapshot(*w);
    s.entities = w->entity_count;
    s.layout = test::layout_of(s.bytes, s.entities);
    s.leaf_count = w->map.leaf_count;
    return s;
}

// Loads into a fresh World with the given access; on a refusal, checks that nothing
// changed.
bool loads(const Bytes& bytes, bool access = false) {
    // A new World for each call keeps the cases independent: nothing an accepted load leaves
    // behind can affect the next one.
    auto w = test::make_world();
    w->baby_access = w->bonus_access = w->laser_access = access ? 1 : 0;
    // Captured after the access flags are set, so that setting them does not count as a change
    // made by the load.
    const WorldState before = test::capture(*w);
    const bool ok = apply_snapshot(*w, bytes);
    if (!ok) {
        EXPECT_TRUE(test::unchanged(before, *w)) << "a refused load changed the World";
    }
    return ok;
}

// One row of a table: a label for the failure message, a change to a copy of the base save, and
// whether the loader must take the result.
struct EditCase {
    std::string what;
    std::function<void(Bytes&, const Layout&)> edit;
    bool accepted;
};

// Applies each edit to its own copy of the base and loads it without Baby Mode, bonus or laser
// access. The reseal after the edit matters: with a stale checksum every row would be refused at
// the checksum gate, so the refusals would prove nothing about the value tests and the accepted
// rows would fail.
void run_cases(const Saved& base, const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
        Bytes b = base.bytes;
        c.edit(b, base.layout);
        test::reseal(b);
        EXPECT_EQ(loads(b), c.accepted) << c.what;
    }
}

// Builds an edit that writes one integer at an offset counted from the player block. The inner
// lambda captures by value because it runs long after this function's parameters are gone.
std::function<void(Bytes&, const Layout&)> player_i32(std::size_t offset, std::int32_t v) {
    return [=](Bytes& b, const Layout& l) { test::put_i32(b, l.player + offset, v); };
}
std::function<void(Bytes&, const Layout&)> player_f64(std::size_t offset, double v) {
    return [=](Bytes& b, const Layout& l) { test::put_f64(b, l.player + offset, v); };
}
// Offsets count from the laser block. As the rows use them: energy at 0, recharge delay at 4, tick
// at 8, the lock flag at byte 12 and the ready counter at 15, which ends the block at 19 bytes.
std::function<void(Bytes&, const Layout&)> laser_i32(std::size_t offset, std::int32_t v) {
    return [=](Bytes& b, const Layout& l) { test::put_i32(b, l.laser + offset, v); };
}
// Takes an offset from the start of the save and ignores the layout. The campaign fields come
// before the nested checkpoint, so its length does not move them, while the player block's place
// has to be looked up.
std::function<void(Bytes&, const Layout&)> campaign_f32(std::size_t offset, float v) {
    return [=](Bytes& b, const Layout&) { test::put_f32(b, offset, v); };
}
std::function<void(Bytes&, const Layout&)> byte_at(std::size_t offset, std::uint8_t v) {
    return [=](Bytes& b, const Layout&) { b[offset] = v; };
}

// The next representable value, which makes the tightest possible test just outside a limit.
// Floating-point numbers are symmetric about zero, so -above(1000.0) is likewise the first value
// below -1000.
double above(double v) { return std::nextafter(v, std::numeric_limits<double>::infinity()); }
float above(float v) { return std::nextafter(v, std::numeric_limits<float>::infinity()); }

TEST(SnapshotLoad, SizeAndChecksumGates) {
    const Saved base = level1_save();
    // Sizes around both ends of the size gate. The 8-byte case has room for a version and a
    // trailer only, and the 65,537-byte case is one past the upper limit.
    for (std::size_t size : {0u, 7u, 8u, 65537u}) {
        Bytes b(size, 0);
        // The trailer takes four bytes, so the two shortest buffers are left alone. Sealing the
        // others makes sure that a wrong checksum is not what refuses them.
        if (size >= 8) test::reseal(b);
        EXPECT_FALSE(loads(b)) << size;
    }
    Bytes big = base.bytes;
    // Pads with zeros in front of the trailer up to exactly 65,536 bytes. The base has 14,038
    // bytes, so 51,498 are added. The contents before the padding stay valid, which leaves the
    // surplus length as the reason for the refusal.
    big.insert(big.end() - 4, 65536 - big.size(), 0);
    test::reseal(big);
    EXPECT_FALSE(loads(big)) << "65,536 bytes pass the gate and fail the length test";

    const Layout& l = base.layout;
    // One byte from many parts of the save: the version, the campaign fields, player, entities,
    // emitters, particles, message and laser, then the first and last byte of the trailer, where
    // the stored checksum itself is damaged.
    for (std::size_t at_byte : {std::size_t{0}, std::size_t{4}, std::size_t{77}, l.player + 10,
                                l.entities, l.emitters + 5, l.particles + 100, l.message + 255,
                                l.laser + 3, l.trailer, base.bytes.size() - 1}) {
        Bytes b = base.bytes;
        // Flips the lowest bit and does not reseal. Many of these changes would give a value the
        // loader accepts, so only the checksum can be relied on to catch all of them.
        b[at_byte] ^= 0x01;
        EXPECT_FALSE(loads(b)) << "byte " << at_byte;
    }
}

// Each value test at its limit, both sides, and every parser refusal seen through the
// loader. The base is a valid save; each row changes one thing and reseals.
TEST(SnapshotLoad, ValueTestsAtTheirLimits) {
    const Saved base = level1_save();
    // Start of the upgrade flags, one byte each. The rows set flag 2 for weapon 1 and flag 11 for
    // weapon 5, the laser.
    const std::size_t up = ca::upgrades;
    // clang-format off
    std::vector<EditCase> cases = {
        {"as saved", [](Bytes&, const Layout&) {}, true},
        {"player leaf -1", player_i32(at::leaf, -1), true},
        {"player leaf -2", player_i32(at::leaf, -2), false},
        {"player leaf = leaf count", player_i32(at::leaf, base.leaf_count), false},
        {"max health 200", byte_at(ca::max_health, 200), true},
        {"max health 99", byte_at(ca::max_health, 99), false},
        {"max health 201", byte_at(ca::max_health, 201), false},
        {"health 200 of 200",
         [](Bytes& b, const Layout& l) {
             // Three bytes have to move together. Health and shown health are each limited by the
             // maximum, so 200 passes only once the maximum is raised from 100 to 200.
             b[ca::max_health] = 200;
             b[l.player + at::health] = 200;
             b[l.player + at::health_display] = 200;
         },
         true},
        {"health 101 of 100", [](Bytes& b, const Layout& l) { b[l.player + at::health] = 101; }, false},
        {"shown health 101 of 100", [](Bytes& b, const Layout& l) { b[l.player + at::health_display] = 101; },
         false},
        {"weapon 1 without its upgrade", [](Bytes& b, const Layout&) { test::put_i32(b, ca::weapon, 1); }, false},
        {"weapon 1 with its upgrade",
         [=](Bytes& b, const Layout&) {
             test::put_i32(b, ca::weapon, 1);
             b[up + 2] = 1;
         },
         true},
        {"weapon 4 with every weapon unlocked",
         [](Bytes& b, const Layout&) {
             // This flag stands in for the upgrade of a weapon, so no upgrade byte has to be set
             // for weapon 4.
             test::put_i32(b, ca::weapon, 4);
             b[ca::unlock_all] = 1;
         },
         true},
        {"weapon 5 with the laser upgrade",
         [=](Bytes& b, const Layout&) {
             // Accepted although run_cases loads without laser access. Missing access does not
             // refuse such a save; it changes the weapon after the load, as
             // AccessDecidesCampaignAndLaser checks.
             test::put_i32(b, ca::weapon, 5);
             b[up + 11] = 1;
         },
         true},
        {"weapon 5 without the laser", [](Bytes& b, const Layout&) { test::put_i32(b, ca::weapon, 5); }, false},
        {"weapon 6", [](Bytes& b, const Layout&) { test::put_i32(b, ca::weapon, 6); }, false},
        {"weapon -1", [](Bytes& b, const Layout&) { test::put_i32(b, ca::weapon, -1); }, false},
        {"death 500 ms", player_i32(at::death_ms, kDeathRestoreMs), true},
        {"death 501 ms", player_i32(at::death_ms, kDeathRestoreMs + 1), false},
        {"death -1 ms", player_i32(at::death_ms, -1), false},
        {"20 emitters", [](Bytes& b, const Layout& l) { b[l.emitters] = 20; }, true},
        {"21 emitters", [](Bytes& b, const Layout& l) { b[l.emitters] = 21; }, false},
        {"score -1", player_i32(at::score, -1), false},
        {"shown score -1", player_i32(at::score_display, -1), false},
        {"laser energy 0", laser_i32(0, 0), true},
        {"laser energy 6001", laser_i32(0, kLaserFullEnergy + 1), false},
        {"laser energy -1", laser_i32(0, -1), false},
        {"recharge delay 400", laser_i32(4, kLaserRechargeWaitMs), true},
        {"recharge delay 401", laser_i32(4, kLaserRechargeWaitMs + 1), false},
        {"recharge delay -1", laser_i32(4, -1), false},
        {"laser tick 19", laser_i32(8, kLaserTickMs - 1), true},
        {"laser tick 20", laser_i32(8, kLaserTickMs), false},
        {"laser tick -1", laser_i32(8, -1), false},
        {"locked while recharging from 5999",
         [](Bytes& b, const Layout& l) {
             // 5999 is one below a full store. The lock may be set only while the store is
             // refilling, which takes both less than full energy and no recharge delay left; here
             // the delay is still 0 from the base save.
             test::put_i32(b, l.laser, 5999);
             b[l.laser + 12] = 1;
         },
         true},
        {"locked with a full store", [](Bytes& b, const Layout& l) { b[l.laser + 12] = 1; }, false},
        {"locked while waiting",
         [](Bytes& b, const Layout& l) {
             // Energy 100 would allow the lock, so the remaining delay of 1 ms is what makes this
             // combination invalid. Each of the three values is within its own range, and only the
             // test across them refuses the save.
             test::put_i32(b, l.laser, 100);
             test::put_i32(b, l.laser + 4, 1);
             b[l.laser + 12] = 1;
         },
         false},
        {"x at 100,000", player_f64(at::position, 100000.0), true},
        {"z at -100,000", player_f64(at::position + 16, -100000.0), true},
        {"x past 100,000", player_f64(at::position, above(100000.0)), false},
        {"y past -100,000", player_f64(at::position + 8, -above(100000.0)), false},
        {"z past 100,000", player_f64(at::position + 16, 100000.5), false},
        {"pitch 1.11", player_f64(at::pitch, 1.11), true},
        {"pitch -1.11", player_f64(at::pitch, -1.11), true},
        {"pitch 1.12", player_f64(at::pitch, 1.12), false},
        {"pitch just past 1.11", player_f64(at::pitch, above(1.11)), false},
        {"unused emitter of kind 25", [](Bytes& b, const Layout& l) { b[l.emitter(29) + 16] = 25; }, true},
        {"unused emitter of kind 26", [](Bytes& b, const Layout& l) { b[l.emitter(29) + 16] = 26; }, false},
        {"pool 0 ring 69", [](Bytes& b, const Layout& l) { b[l.pool(0)] = 69; }, true},
        {"pool 1 ring 70", [](Bytes& b, const Layout& l) { b[l.pool(1)] = 70; }, false},
        {"particle of emitter 29", [](Bytes& b, const Layout& l) { b[l.particle(0, 0)] = 29; }, true},
        {"particle of emitter 30", [](Bytes& b, const Layout& l) { b[l.particle(1, 69)] = 30; }, false},

        // Limits against bad input, beyond the format's own.
        {"forward speed 1000", player_f64(at::forward_speed, 1000.0), true},
        {"forward speed -1000", player_f64(at::forward_speed, -1000.0), true},
        {"forward speed past 1000", player_f64(at::forward_speed, above(1000.0)), false},
        {"vertical speed past -1000", player_f64(at::vertical_speed, -above(1000.0)), false},
        {"strafe speed 1e12", player_f64(at::side_speed, 1e12), false},
        {"direction 1.001",
         [](Bytes& b, const Layout& l) { test::put_f32(b, l.player + at::direction, -1.001f); }, true},
        {"direction past 1.001",
         [](Bytes& b, const Layout& l) { test::put_f32(b, l.player + at::direction + 8, above(1.001f)); },
         false},
        {"score 10^9", player_i32(at::score, lim::kMaxScore), true},
        {"score past 10^9", player_i32(at::score, lim::kMaxScore + 1), false},
        {"shown score past 10^9", player_i32(at::score_display, 2147483647), false},
        {"combo 154", [](Bytes& b, const Layout& l) { b[l.player + at::combo] = 154; }, true},
        {"combo 155", [](Bytes& b, const Layout& l) { b[l.player + at::combo] = 155; }, false},
        {"combo 255", [](Bytes& b, const Layout& l) { b[l.player + at::combo] = 255; }, false},
        {"laser ready counter 2^30", laser_i32(15, lim::kMaxLaserReadySerial), true},
        {"laser ready counter past 2^30", laser_i32(15, lim::kMaxLaserReadySerial + 1), false},
        {"laser ready counter 2^31 - 1", laser_i32(15, 2147483647), false},
        {"laser ready counter -1", laser_i32(15, -1), false},
        {"muzzle drift x 1000", campaign_f32(ca::drift, lim::kMaxMuzzleDrift), true},
        {"muzzle drift y -1000", campaign_f32(ca::drift + 4, -lim::kMaxMuzzleDrift), true},
        {"muzzle drift z past 1000", campaign_f32(ca::drift + 8, above(lim::kMaxMuzzleDrift)), false},
        {"muzzle drift x past -1000", campaign_f32(ca::drift, -above(lim::kMaxMuzzleDrift)), false},
        {"muzzle drift y 3e38", campaign_f32(ca::drift + 4, 3e38f), false},
        {"stage exit reached on the level's only stage", byte_at(ca::stage_pending, 1), false},
        {"emitter age 2^31 - 1",
         [](Bytes& b, const Layout& l) { test::put_u32(b, l.emitter(0) + 12, 2147483647u); }, true},
        {"emitter age 2^31", [](Bytes& b, const Layout& l) { test::put_u32(b, l.emitter(0) + 12, 2147483648u); },
         false},
        {"unused emitter near wrapping",
         [](Bytes& b, const Layout& l) { test::put_u32(b, l.emitter(25) + 12, 0xFFFFFFF0u); }, false},

        // The parser's refusals, seen through the loader.
        {"version 6", [](Bytes& b, const Layout&) { test::put_u32(b, 0, 6); }, false},
        {"version 1", [](Bytes& b, const Layout&) { test::put_u32(b, 0, 1); }, false},
        {"level 8", [](Bytes& b, const Layout&) { test::put_i32(b, ca::level, 8); }, false},
        {"Baby Mode without access", [](Bytes& b, const Layout&) { test::put_i32(b, ca::difficulty, 3); }, false},
        {"level 9 without access", [](Bytes& b, const Layout&) { test::put_i32(b, ca::level, 9); }, false},
        {"checkpoint of 32,769", [](Bytes& b, const Layout&) { test::put_u32(b, ca::checkpoint_length, 32769); },
         false},
        {"bool byte 2", byte_at(ca::checkpoint_loaded, 2), false},
        {"laser flag 2", [](Bytes& b, const Layout& l) { b[l.laser + 13] = 2; }, false},
        {"NaN in an unused emitter",
         [](Bytes& b, const Layout& l) { test::put_u32(b, l.emitter(29), 0x7FC00000u); }, false},
        {"infinity in a dead particle",
         [](Bytes& b, const Layout& l) { test::put_u32(b, l.particle(0, 69) + 15, 0xFF800000u); }, false},
        {"NaN recoil", player_f64(at::recoil, std::numeric_limits<double>::quiet_NaN()), false},
        {"unterminated message", [](Bytes& b, const Layout& l) { b[l.message + 255] = '!'; }, false},
        {"a surplus byte before the trailer", [](Bytes& b, const Layout&) { b.insert(b.end() - 4, 1, 0); },
         false},
        {"the laser block cut short", [](Bytes& b, const Layout& l) { b.erase(b.begin() + l.laser + 18); }, false},
        {"cut in the nested checkpoint", [](Bytes& b, const Layout&) { b.resize(5000); }, false},
        {"cut in the entities", [](Bytes& b, const Layout& l) { b.resize(l.entities + 5); }, false},
    };
    // clang-format on
    if (base.leaf_count > 0) {
        // Added only for a map with leaves. With a leaf count of 0 the last index would be -1,
        // which the table already covers as a separate case.
        cases.push_back(
            {"player leaf = leaf count - 1", player_i32(at::leaf, base.leaf_count - 1), true});
    }
    run_cases(base, cases);
}

// Fixes the exact length of saves, so that any change to the format shows up here. The numbers fit
// together: level 9 has 154 entities against 38, and 14,211 - 7,019 = 7,192 = 116 x 62, so an
// entity record takes 62 bytes.
TEST(SnapshotLoad, GoldenSizes) {
    auto w = test::make_world();
    // A World in which no level has been begun has no checkpoint, so this is the length of one
    // snapshot by itself, with 38 entities.
    const Bytes fresh = write_snapshot(*w);
    EXPECT_EQ(fresh.size(), 7019u);
    EXPECT_EQ(test::get_u32(fresh, 0), 5u);
    EXPECT_EQ(test::get_u32(fresh, ca::checkpoint_length), 0u);

    ASSERT_TRUE(begin_level(*w, 1, 1, 0, false, 1));
    const Bytes started = write_snapshot(*w);
    // Twice 7,019: the outer snapshot plus a checkpoint that is itself a complete snapshot with an
    // empty checkpoint. The nesting therefore goes one level deep and does not grow with each
    // level start.
    EXPECT_EQ(started.size(), 14038u);
    EXPECT_EQ(test::get_u32(started, ca::checkpoint_length), 7019u);
    // The checkpoint is stored byte for byte as the World holds it, directly after its length,
    // with no second encoding.
    EXPECT_EQ(Bytes(started.begin() + ca::checkpoint, started.begin() + ca::checkpoint + 7019),
              w->checkpoint);

    w->bonus_access = 1;
    // Both difficulties must give the same length, and each start must replace the checkpoint of
    // the one before. If checkpoints piled up, the second pass would be longer than 2 x 14,211 =
    // 28,422 bytes.
    for (std::int32_t difficulty : {1, 2}) {
        ASSERT_TRUE(begin_level(*w, 9, difficulty, 0, false, 1));
        EXPECT_EQ(w->entity_count, 154);
        EXPECT_EQ(w->checkpoint.size(), 14211u) << difficulty;
        EXPECT_EQ(write_snapshot(*w).size(), 28422u) << difficulty;
    }
    ASSERT_TRUE(begin_level(*w, 5, 1, 0, false, 1));
    // Clearing the checkpoint measures the snapshot alone. 7,019 - 4,911 = 2,108 = 34 x 62, which
    // leaves 4 entity records for this level.
    w->checkpoint.clear();
    EXPECT_EQ(write_snapshot(*w).size(), 4911u);

    // Version 3 is 96 bytes shorter than version 5, and 19 of those are the laser block. Version 2
    // loses 38 more, one byte for each of the 38 entities: the haptic remainder.
    const Bytes v3 = test::to_version3(fresh, 38);
    EXPECT_EQ(v3.size(), 6923u);
    EXPECT_EQ(test::to_version2(fresh, 38).size(), 6885u);
}

// The entity tests at their limits, on entities of level 1: one whose type has an
// alert program and one whose type has none.
TEST(SnapshotLoad, EntityValueTestsAtTheirLimits) {
    // A live World started with the same arguments as the base save. It supplies the limits that
    // depend on entity types and waypoints, which works only because both starts put the same
    // entities in the same slots.
    auto w = test::make_world();
    ASSERT_TRUE(begin_level(*w, 1, 1, 0, false, 1));
    const Saved base = level1_save();
    const int alert = static_cast<int>(EntityState::alert);
    // The entity count serves as "not found yet" in both indices, since no slot has that number.
    // The loop keeps the first match of each kind.
    std::size_t alerting = base.entities;
    std::size_t calm = base.entities;
    for (std::size_t i = 0; i < base.entities; ++i) {
        // A program with no steps means that the type has no program for that state.
        const bool has_alert = w->entity_types[w->entities[i].type].programs[alert].step_count != 0;
        if (has_alert && alerting == base.entities) alerting = i;
        if (!has_alert && calm == base.entities) calm = i;
    }
    // Stops the test if the level lacks either kind of entity; otherwise the lookups below would
    // use an index past the last entity.
    ASSERT_LT(alerting, base.entities);
    ASSERT_LT(calm, base.entities);

    const Entity& e = w->entities[alerting];
    const EntityType& type = w->entity_types[e.type];
    // Program 0 sets the step limit for the rows that change only the step byte, so those rows
    // count on the entity being saved in state 0.
    const std::uint8_t idle_steps = type.programs[0].step_count;
    const std::uint8_t waypoints = e.waypoint_count;
    // Extremes of the waypoints, from which the rows derive the box that moves and positions must
    // stay in. Only the sides the rows test are gathered: the high one for x and y, the low one
    // for z.
    std::int32_t high_x = e.waypoint_x[0];
    std::int32_t low_z = e.waypoint_z[0];
    std::int32_t high_y = e.waypoint_y[0];
    // Runs over all waypoint slots and not just the first waypoint_count, so slots the entity does
    // not use widen the box as well.
    for (int k = 1; k < kWaypoints; ++k) {
        high_x = std::max(high_x, e.waypoint_x[k]);
        low_z = std::min(low_z, e.waypoint_z[k]);
        high_y = std::max(high_y, e.waypoint_y[k]);
    }
    const std::int32_t margin = lim::kEntityBoxMargin;

    namespace en = test::entity_at;
    using Edit = std::function<void(Bytes&, std::size_t)>;
    // Like EditCase, but tied to one entity: the edit receives the start of that slot's record, so
    // its offsets count from the record and the same helper works for any slot.
    struct Row {
        std::string what;
        std::size_t slot;
        Edit edit;
        bool accepted;
    };
    auto u8 = [](std::size_t offset, std::uint8_t v) -> Edit {
        return [=](Bytes& b, std::size_t r) { b[r + offset] = v; };
    };
    auto u16 = [](std::size_t offset, std::uint16_t v) -> Edit {
        return [=](Bytes& b, std::size_t r) { test::put_u16(b, r + offset, v); };
    };
    auto i32 = [](std::size_t offset, std::int32_t v) -> Edit {
        return [=](Bytes& b, std::size_t r) { test::put_i32(b, r + offset, v); };
    };
    auto f32 = [](std::size_t offset, float v) -> Edit {
        return [=](Bytes& b, std::size_t r) { test::put_f32(b, r + offset, v); };
    };
    // Runs two edits on the same record, for values that are tested together. The row with
    // duration 0 also sets elapsed to 0; otherwise elapsed could exceed the duration and the save
    // might be refused for that instead.
    auto both = [](Edit a, Edit b) -> Edit {
        return [=](Bytes& bytes, std::size_t r) {
            a(bytes, r);
            b(bytes, r);
        };
    };
    const std::size_t s = alerting;
    // Limit for the elapsed time of this entity. Elapsed may equal the duration, and one
    // millisecond more is refused.
    const std::uint16_t duration = e.duration_ms;
    // clang-format off
    const std::vector<Row> rows = {
        {"state 10", s, u8(en::state, 10), false},
        {"state 2, which the type has no program for", s, u8(en::state, 2), false},
        {"state 6", s, u8(en::state, 6), false},
        {"last idle step", s, u8(en::step, static_cast<std::uint8_t>(idle_steps - 1)), true},
        {"step past the idle program", s, u8(en::step, idle_steps), false},
        {"last waypoint", s, u8(en::waypoint, static_cast<std::uint8_t>(waypoints - 1)), true},
        {"waypoint = waypoint count", s, u8(en::waypoint, waypoints), false},
        {"previous waypoint = waypoint count", s, u8(en::prev_waypoint, waypoints), false},
        {"last frame", s, u8(en::frame, static_cast<std::uint8_t>(type.frame_count - 1)), true},
        {"frame = frame count", s, u8(en::frame, static_cast<std::uint8_t>(type.frame_count)), false},
        {"no remembered waypoint", s, u8(en::remembered, 100), true},
        {"remembered last waypoint", s, u8(en::remembered, static_cast<std::uint8_t>(waypoints - 1)), true},
        {"remembered = waypoint count", s, u8(en::remembered, waypoints), false},
        {"duration 0", s, both(u16(en::duration, 0), u16(en::elapsed, 0)), false},
        {"elapsed = duration", s, u16(en::elapsed, duration), true},
        {"elapsed past duration", s, u16(en::elapsed, static_cast<std::uint16_t>(duration + 1)), false},
        {"health 10,000", s, i32(en::health, 10000), true},
        {"health 10,001", s, i32(en::health, 10001), false},
        {"haptic remainder 4", s, u8(en::haptic, 4), true},
        {"haptic remainder 5", s, u8(en::haptic, 5), false},

        // Limits against bad input.
        {"yaw 2^26", s, f32(en::yaw, lim::kMaxEntityYaw), true},
        {"yaw -2^26", s, f32(en::yaw, -lim::kMaxEntityYaw), true},
        {"yaw past 2^26", s, f32(en::yaw, above(lim::kMaxEntityYaw)), false},
        {"yaw 3e38", s, f32(en::yaw, 3e38f), false},
        {"turn of -pi", s, f32(en::turn_delta, -lim::kMaxTurnDelta), true},
        {"turn of pi", s, f32(en::turn_delta, lim::kMaxTurnDelta), true},
        {"turn past pi", s, f32(en::turn_delta, above(lim::kMaxTurnDelta)), false},
        {"turn past -pi", s, f32(en::turn_delta, -above(lim::kMaxTurnDelta)), false},
        {"turn of a full turn", s, f32(en::turn_delta, 6.2831855f), false},
        {"yaw 2^26 with a turn of pi", s,
         both(f32(en::yaw, lim::kMaxEntityYaw), f32(en::turn_delta, lim::kMaxTurnDelta)), true},
        {"turn of 20,000", s, f32(en::turn_delta, 20000.0f), false},
        {"move start at the box's edge", s, i32(en::from_x, high_x + margin), true},
        {"move start past the box", s, i32(en::from_x, high_x + margin + 1), false},
        {"move end at the box's edge", s, i32(en::to_z, low_z - margin), true},
        {"move end past the box", s, i32(en::to_z, low_z - margin - 1), false},
        {"move end at 2^31 - 1", s, i32(en::to_x, 2147483647), false},
        {"position at the box's edge", s, f32(en::position + 4, static_cast<float>(high_y + margin)), true},
        {"position past the box", s, f32(en::position + 4, static_cast<float>(high_y + margin) + 0.5f), false},
        {"position 3e9", s, f32(en::position, 3e9f), false},
        {"alert timer on a type with an alert program", s, u16(en::alert, 10000), true},
        {"alert timer on a type without one", calm, u16(en::alert, 1), false},
        {"no alert timer on a type without one", calm, u16(en::alert, 0), true},
    };
    // clang-format on
    for (const Row& row : rows) {
        Bytes b = base.bytes;
        // The slot is turned into a record offset here, from the layout of the unedited base. That
        // stays right because no row changes the length of the save.
        row.edit(b, base.layout.entity(row.slot));
        test::reseal(b);
        EXPECT_EQ(loads(b), row.accepted) << row.what;
    }
}

// A loaded heading stays loadable: with every turn within the limit, no step can take
// a heading within the limit past it.
TEST(SnapshotLoad, YawLimitHoldsAfterAnyTurn) {
    // The largest float under the limit. Just below 2^26 floats are 4 apart, so this is
    // 67,108,860.
    const float below = std::nextafter(lim::kMaxEntityYaw, 0.0f);
    // Checks the rounding that makes the two limits work together. Above 2^26 floats are 8 apart,
    // so 2^26 + 3.14 is less than halfway to the next one and rounds back to 2^26. From 67,108,860
    // the sum 67,108,863.14 rounds to 67,108,864, which is the limit and not past it. A full turn
    // of 6.28 would be more than halfway and end 8 higher, so raising the turn limit could break
    // this.
    for (float start : {lim::kMaxEntityYaw, below}) {
        for (float turn : {lim::kMaxTurnDelta, -lim::kMaxTurnDelta}) {
            // The volatile variables keep the compiler from working out the sum in advance, so the
            // addition is really done at run time.
            volatile float yaw = start;
            volatile float delta = turn;
            EXPECT_LE(std::fabs(yaw + delta), lim::kMaxEntityYaw) << start << " + " << turn;
            // Repeats the check at the negative end. With both signs of the turn, this covers
            // steps towards zero as well as away from it.
            yaw = -start;
            EXPECT_LE(std::fabs(yaw + delta), lim::kMaxEntityYaw) << -start << " + " << turn;
        }
    }
}

// Play waits for the next stage only where one follows; on a level's final stage the
// wait could never end.
TEST(SnapshotLoad, StageExitOnlyBeforeAFurtherStage) {
    struct Case {
        std::int32_t level;
        std::int32_t stage;
        bool accepted;
    };
    // The last accepted stage shows where each level ends: level 3 has two stages, levels 6 and 9
    // have three, and level 5 has one. Each multi-stage level is tried on its last stage and on
    // the one before.
    for (const Case c : {Case{3, 1, true}, Case{3, 2, false}, Case{6, 2, true}, Case{6, 3, false},
                         Case{5, 1, false}, Case{9, 2, true}, Case{9, 3, false}}) {
        auto source = test::make_world();
        source->bonus_access = 1;
        ASSERT_TRUE(begin_level(*source, c.level, 1, 0, false, c.stage));
        // Set on the live World after begin_level, so write_snapshot seals a consistent save and
        // no reseal is needed. The checkpoint was taken earlier and does not carry the flag.
        source->stage_pending = 1;
        EXPECT_EQ(loads(write_snapshot(*source), true), c.accepted) << c.level << "/" << c.stage;
        // The counterpart to the case above: the same World with only the flag cleared must load,
        // which shows that the flag and nothing else caused a refusal.
        source->stage_pending = 0;
        EXPECT_TRUE(loads(write_snapshot(*source), true))
            << c.level << "/" << c.stage << ", not pending";
    }
}

TEST(SnapshotLoad, AccessDecidesCampaignAndLaser) {
    auto source = test::make_world();
    source->baby_access = source->bonus_access = source->laser_access = 1;
    // Difficulty 3 is Baby Mode, and 0x800 is bit 11 of the upgrade mask, the laser, which makes
    // the level start with weapon 5. One save thus tests both kinds of access.
    ASSERT_TRUE(begin_level(*source, 1, 3, 0x800, false, 1));
    EXPECT_EQ(source->weapon, 5);
    const Bytes baby_laser = write_snapshot(*source);
    // Reuses the World for a save that needs bonus access only; the bytes of the first save were
    // copied out before this.
    ASSERT_TRUE(begin_level(*source, 9, 1, 0, false, 2));
    const Bytes bonus = write_snapshot(*source);

    EXPECT_FALSE(loads(baby_laser, false));
    EXPECT_FALSE(loads(bonus, false));
    EXPECT_TRUE(loads(bonus, true));

    auto w = test::make_world();
    // Only Baby Mode is allowed here. Missing campaign access refuses a save, while missing laser
    // access lets it load and takes the laser out of the player's hands.
    w->baby_access = 1;
    ASSERT_TRUE(apply_snapshot(*w, baby_laser));
    EXPECT_EQ(w->weapon, 0) << "the laser falls back to weapon 0 without laser access";
    // The same bytes again with laser access. Weapon 5 comes back from the save, so the fallback
    // of the first load altered the World and not the save.
    w->laser_access = 1;
    ASSERT_TRUE(apply_snapshot(*w, baby_laser));
    EXPECT_EQ(w->weapon, 5);
    EXPECT_EQ(w->difficulty, 3);
}

TEST(SnapshotLoad, AdjustmentsAfterALoad) {
    auto source = test::make_world();
    // An empty store that is not locked can be saved, but the loader does not keep it that way: it
    // sets the lock itself.
    source->laser_energy = 0;
    source->laser_locked = 0;
    // Fifty equal bytes are not a snapshot, yet the load has to succeed and keep them. The
    // checkpoint is carried along as plain bytes and is not examined as a snapshot at this point.
    source->checkpoint.assign(50, 0x42);
    source->message = "+200 Bonus!";
    const Bytes bytes = write_snapshot(*source);

    auto w = test::make_world();
    // From here on the target gets leftovers that differ from a fresh World, so the checks can
    // tell what a load resets (input and weapon sounds) from what it leaves alone (other sounds,
    // the invincible flag and the haptic setting).
    w->input.forward = 1.0f;
    w->input.fire = w->input.held = w->input.jump = w->input.released = 1;
    w->sounds[12].looping = 1;
    for (Weapon& weapon : w->weapons) queue_sound(*weapon.sound, true, 100.0f);
    w->invincible = 1;
    w->haptic_simplification = 1;
    ASSERT_TRUE(apply_snapshot(*w, bytes));

    EXPECT_EQ(w->laser_locked, 1) << "an empty store loads locked";
    EXPECT_EQ(w->input, AdvanceInput{});
    EXPECT_EQ(w->checkpoint, source->checkpoint);
    EXPECT_EQ(w->message, "+200 Bonus!");
    EXPECT_EQ(w->invincible, 1);
    EXPECT_EQ(w->haptic_simplification, 1);
    EXPECT_EQ(w->sounds[12].looping, 1) << "sounds other than the weapons' are not touched";
    const std::vector<SoundEvent> queued = drain_sound_queue(*w);
    // Exactly one stop for each of the six weapons, in weapon order, with no trace of the loops
    // requested before the load. It is an ASSERT because the loop below indexes the list.
    ASSERT_EQ(queued.size(), 6u);
    for (int k = 0; k < kWeaponCount; ++k) {
        // File names count from 1 and weapons from 0, so weapon 0 stops "zbran1.wav".
        EXPECT_EQ(queued[k].name, "zbran" + std::to_string(k + 1) + ".wav");
        EXPECT_EQ(queued[k].stop, 1);
        EXPECT_EQ(w->weapons[k].sound->looping, 0);
    }
    for (std::size_t i = 0; i < w->entity_count; ++i) {
        const Entity& e = w->entities[i];
        // An entity's program has to agree with its loaded state, so it is compared with the entry
        // for that state in the table of its type.
        EXPECT_EQ(e.program, w->entity_types[e.type].programs[e.state]) << i;
    }
}

// save, load, save: the same bytes, for Worlds in several situations.
TEST(SnapshotLoad, RoundTrips) {
    struct Case {
        const char* what;
        std::function<void(World&)> make;
    };
    // Plays frames of 16 ms, walking forward and turning, with a shot on every tenth frame
    // starting at frame 0. This moves entities, particles and timers away from their starting
    // values before the save.
    auto play = [](World& w, int frames) {
        for (int i = 0; i < frames; ++i) {
            AdvanceInput in;
            in.forward = 1.0f;
            in.fire = i % 10 == 0 ? 1 : 0;
            advance_world(w, 16, in, 0.02f, 0.0f);
        }
    };
    const Case cases[] = {
        {"fresh", [](World&) {}},
        {"level start", [](World& w) { begin_level(w, 1, 1, 0, false, 1); }},
        {"level in play",
         [&](World& w) {
             // 0x03C sets upgrade bits 2 to 5, and 100 frames make 1.6 seconds of play.
             begin_level(w, 4, 2, 0x03C, false, 2);
             play(w, 100);
         }},
        {"dead player",
         [&](World& w) {
             begin_level(w, 2, 0, 0, false, 1);
             play(w, 20);
             // Set after the last frame so that the World is saved exactly like this. 480 ms lies
             // within the 500 ms the loader accepts.
             w.health = 0;
             w.death_ms = 480;
         }},
        {"completed level",
         [&](World& w) {
             begin_level(w, 5, 1, 0xFFF, false, 1);
             play(w, 20);
             w.completed = 1;
             w.result[0] = 520;
             w.score = w.score_display = 2100;
         }},
        {"pending stage",
         [&](World& w) {
             // Stage 2 of level 6 is followed by a third stage. On the last stage the loader would
             // refuse the pending flag and the case would fail.
             begin_level(w, 6, 1, 0, false, 2);
             play(w, 20);
             w.stage_pending = 1;
         }},
    };
    for (const Case& c : cases) {
        auto source = test::make_world();
        c.make(*source);
        const Bytes first = write_snapshot(*source);
        auto target = test::make_world();
        ASSERT_TRUE(apply_snapshot(*target, first)) << c.what;
        // Comparing the second save with the first covers every saved field at once. It also means
        // that the adjustments made after a load must not change anything in these situations.
        EXPECT_EQ(write_snapshot(*target), first) << c.what;
        EXPECT_EQ(target->sound_queue.size(), 6u) << c.what;
        // Loads over a World that is already in play. Anything the loader forgot to overwrite or
        // reset could go unnoticed in a fresh target but may show here.
        ASSERT_TRUE(apply_snapshot(*source, first)) << c.what << ", into itself";
        EXPECT_EQ(write_snapshot(*source), first) << c.what << ", into itself";
    }
}

// A game continued from a save plays exactly as the saved one went on.
TEST(SnapshotLoad, ReplayFromASaveMatches) {
    // The input depends on the frame number alone, so both runs get the same input without a
    // recording. Frame 60, the first after the save, gives forward 1, side -0.5, fire and held
    // set, and no jump.
    auto input_at = [](int frame) {
        AdvanceInput in;
        in.forward = frame % 30 < 20 ? 1.0f : -1.0f;
        in.side = frame % 16 < 8 ? 0.5f : -0.5f;
        in.fire = frame % 12 == 0 ? 1 : 0;
        in.held = frame % 12 < 6 ? 1 : 0;
        in.released = frame % 12 == 6 ? 1 : 0;
        in.jump = frame % 40 == 5 ? 1 : 0;
        return in;
    };
    // Runs frames from up to but not including to, so 0 to 60 and then 60 to 180 neither skip nor
    // repeat one. The step varies from 16 to 20 ms and the turn from -0.03 to 0.03, both derived
    // from the frame number.
    auto run = [&](World& w, int from, int to) {
        for (int f = from; f < to; ++f) {
            advance_world(w, 16 + f % 5, input_at(f), 0.01f * static_cast<float>(f % 7 - 3), 0.0f);
            // Emptied after each frame, as nothing here plays the sounds. It also discards the
            // stops that loading queues in the resumed World.
            w.sound_queue.clear();
        }
    };
    auto original = test::make_world();
    original->laser_access = 1;
    // 0x83C is the laser bit 0x800 together with upgrade bits 2 to 5.
    ASSERT_TRUE(begin_level(*original, 3, 1, 0x83C, false, 1));
    run(*original, 0, 60);
    const Bytes at_k = write_snapshot(*original);
    run(*original, 60, 180);

    auto resumed = test::make_world();
    // Has to be set before the load. Without laser access a saved laser would be replaced by
    // weapon 0, and the two runs would drift apart.
    resumed->laser_access = 1;
    ASSERT_TRUE(apply_snapshot(*resumed, at_k));
    run(*resumed, 60, 180);
    // Equality after 120 more frames, random numbers included, shows that a save holds everything
    // that influences play. State that was missing from it would make the runs diverge.
    EXPECT_EQ(write_snapshot(*resumed), write_snapshot(*original));
}

// Versions 2 to 4, built from a version-5 save.
TEST(SnapshotLoad, OlderVersions) {
    auto source = test::make_world();
    source->laser_access = 1;
    ASSERT_TRUE(begin_level(*source, 1, 1, 0x800, false, 1));
    // Values unlike the defaults, so the checks can tell a field read from the old save from one
    // that the loader filled in.
    source->laser_energy = 1234;
    source->laser_recharge_delay = 300;
    source->laser_ready_serial = 4;
    source->score = 777;
    source->position[0] += 10.0;
    source->rng_state = 99;
    for (std::size_t i = 0; i < source->entity_count; ++i) source->entities[i].haptic_remainder = 3;
    // The start with 0x800 selects the laser. An older save does not keep the laser upgrade, and
    // weapon 5 is not valid without it, so another weapon is chosen before saving.
    source->weapon = 0;
    const Bytes v5 = write_snapshot(*source);
    const std::size_t n = source->entity_count;

    auto v4_world = test::make_world();
    v4_world->laser_access = 1;
    const Bytes v4 = test::to_version4(v5, n);
    // The 19 bytes are the laser block, the only part that version 4 lacks in size.
    EXPECT_EQ(v4.size(), v5.size() - 19);
    ASSERT_TRUE(apply_snapshot(*v4_world, v4));
    // Without a laser block the load gives a full, unlocked store with no delay, not the 1234 and
    // 300 set above. Laser access is on, so these values and the cleared laser upgrade come from
    // the version and not from missing access.
    EXPECT_EQ(v4_world->laser_energy, kLaserFullEnergy);
    EXPECT_EQ(v4_world->laser_recharge_delay, 0);
    EXPECT_EQ(v4_world->laser_ready_serial, 0);
    EXPECT_EQ(v4_world->laser_locked, 0);
    EXPECT_EQ(v4_world->upgrades[static_cast<int>(UpgradeBit::laser)], 0);
    EXPECT_EQ(v4_world->score, 777);
    EXPECT_EQ(v4_world->checkpoint, source->checkpoint);

    for (std::uint32_t version : {3u, 2u}) {
        const Bytes old = version == 3 ? test::to_version3(v5, n) : test::to_version2(v5, n);
        // Records take 62 bytes in version 3 and 61 in version 2, and 38 entities give the base
        // lengths. The formula also works for n above 38, because unsigned arithmetic wraps: for n
        // = 40 in version 3 it yields 6,923 + 124 = 7,047.
        EXPECT_EQ(old.size(), version == 3 ? 6923u - 62u * (38 - n) : 6885u - 61u * (38 - n));
        auto w = test::make_world();
        w->laser_access = 1;
        // Set on the target because these two versions do not supply the values concerned; the
        // checks below show how the World being loaded into decides them.
        w->invincible = 1;
        w->particle_kinds[9].drift[1] = 0.25f;
        ASSERT_TRUE(apply_snapshot(*w, old)) << version;
        EXPECT_EQ(w->level, 1);
        EXPECT_EQ(w->stage, 1);
        EXPECT_EQ(w->difficulty, 1);
        // Versions 2 and 3 have no checkpoint to restore, unlike version 4, which kept the
        // source's above.
        EXPECT_TRUE(w->checkpoint.empty()) << version;
        EXPECT_EQ(w->max_health, 100);
        EXPECT_EQ(w->weapon, 0);
        EXPECT_EQ(w->cheated, 1) << "cheated copies the invincible flag";
        EXPECT_EQ(w->particle_kinds[9].drift[1], 0.25f) << "kind 9's drift stays as it was";
        // The source had the laser upgrade, so the zeros show that these versions load with no
        // upgrades at all.
        for (int k = 0; k < kUpgradeCount; ++k) EXPECT_EQ(w->upgrades[k], 0);
        EXPECT_EQ(w->score, 777);
        EXPECT_EQ(w->rng_state, 99u);
        EXPECT_EQ(w->position[0], source->position[0]);
        EXPECT_EQ(w->laser_energy, kLaserFullEnergy);
        // Version 2 records lack the haptic remainder, so it starts at 0; version 3 has it and
        // returns the 3 set in the source.
        for (std::size_t i = 0; i < w->entity_count; ++i)
            EXPECT_EQ(w->entities[i].haptic_remainder, version == 2 ? 0 : 3)
                << version << " slot " << i;
    }
}

}  // namespace
}  // namespace drov
