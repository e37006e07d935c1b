// DrovSession through the host, on both call paths: conversions of every read-out,
// the defaults, the argument rules and the control methods' edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "collision.h"
#include "extension/host_fixture.h"
#include "level_flow.h"
#include "render_readout.h"
#include "session.h"
#include "snapshot.h"
#include "state_readout.h"
#include "support/test_world.h"
#include "world.h"

namespace drov::test {
namespace {

// Keeps a second World, the twin, beside a session in several tests and puts it through the same
// moves by calling the game functions directly. What the host returns is then compared with the
// twin's own read-outs, turned into host Values by converted and the expected_ helpers. The
// comparisons are exact, so session and twin need the same calls in the same order. Worlds that
// play does not easily reach are built by hand and carried into a session as a saved game. Session
// tests pass path() along and so run on both call paths, while VariantCall holds the checks of
// argument counts and conversions.
template <class T>
Value converted(const T& v) {
    // The branches match T exactly: a 32-bit integer would not take the int64_t branch, nor a
    // float the double one. A new value type in the state read-out therefore needs its own branch
    // here.
    if constexpr (std::is_same_v<T, std::int64_t>) return I(v);
    if constexpr (std::is_same_v<T, double>) return F(v);
    if constexpr (std::is_same_v<T, bool>) return B(v);
    if constexpr (std::is_same_v<T, EngineVector>) return V3(v.x, v.y, v.z);
    if constexpr (std::is_same_v<T, EngineColor>) return Value::of_color(v.r, v.g, v.b, v.a);
    if constexpr (std::is_same_v<T, std::string_view>) return Value::of_string(std::string(v));
    if constexpr (std::is_same_v<T, WeaponFlags>) {
        // The flags keep their index order, so item 3 of the array is the flag of weapon 3.
        Value a;
        a.type = Value::Type::array;
        for (bool f : v) a.items.push_back(B(f));
        return a;
    }
    if constexpr (std::is_same_v<T, LevelResult>) {
        Value d;
        d.type = Value::Type::dictionary;
        // Key and number are paired by index, so kResultKeys and LevelResult::values must list the
        // results in the same order.
        for (std::size_t i = 0; i < kResultKeys.size(); ++i) {
            d.entries.emplace_back(Value::of_string(std::string(kResultKeys[i])), I(v.values[i]));
        }
        return d;
    }
}

// What state() must give for a World, entry by entry.
Value expected_state(const World& w) {
    Value d;
    d.type = Value::Type::dictionary;
    // Entries are appended in the order visit_state hands them over. That order matters, because
    // expect_state_shape checks the dictionary entry by entry against a list.
    visit_state(read_state(w), [&](std::string_view key, const auto& v) {
        d.entries.emplace_back(Value::of_string(std::string(key)), converted(v));
    });
    return d;
}

std::vector<float> expected_poses(const World& w) {
    // The vector gets its full size before the write, as write_entity_poses fills a buffer it is
    // given and the vector does not grow by itself.
    std::vector<float> out(entity_pose_float_count(w));
    write_entity_poses(w, out);
    return out;
}

std::vector<float> expected_particles(const World& w) {
    // Sized by the particles that are live, not by the pool: the three live ones in the particle
    // test make 30 floats, and a world with none makes an empty vector.
    std::vector<float> out(kParticleFloats * live_particle_count(w));
    write_particles(w, out);
    return out;
}

Value bytes(const std::vector<std::uint8_t>& b) { return Value::of_bytes(b); }

FrameCommand command(std::int64_t ms, double forward) {
    FrameCommand c;
    // Narrowed to 32 bits. Fields not set here keep the defaults of FrameCommand until the caller
    // changes them, as play does for side, jump, yaw and pitch.
    c.milliseconds = static_cast<std::int32_t>(ms);
    c.forward = forward;
    return c;
}

// A few seconds of walking on level 2 with the simplified mode on.
void play(HostTest& t, gdhost::ObjectId s, CallPath path, World& twin);

// The keys of state() with their types, in the order they must come out. Adding, removing or
// moving an entry in the read-out means the same change here, since both the count and the
// position of entries are checked.
const std::vector<std::pair<std::string, Value::Type>> kStateKinds = {
    {"level", Value::Type::integer},
    {"stage", Value::Type::integer},
    {"difficulty", Value::Type::integer},
    {"weapon", Value::Type::integer},
    {"automatic", Value::Type::boolean},
    {"laser_available", Value::Type::boolean},
    {"baby_available", Value::Type::boolean},
    {"laser_energy", Value::Type::real},
    {"laser_locked", Value::Type::boolean},
    {"laser_charging", Value::Type::boolean},
    {"laser_active", Value::Type::boolean},
    {"laser_hit", Value::Type::boolean},
    {"laser_hit_entity", Value::Type::integer},
    {"laser_end", Value::Type::vector3},
    {"laser_ready_serial", Value::Type::integer},
    {"laser_empty_serial", Value::Type::integer},
    {"stage_pending", Value::Type::boolean},
    {"cheated", Value::Type::boolean},
    {"unlock_all", Value::Type::boolean},
    {"invincible", Value::Type::boolean},
    {"time_limit_ms", Value::Type::integer},
    {"shots_fired", Value::Type::integer},
    {"shot_ms", Value::Type::integer},
    {"weapons", Value::Type::array},
    {"result", Value::Type::dictionary},
    {"boss_health", Value::Type::integer},
    {"position", Value::Type::vector3},
    {"player_light", Value::Type::color},
    {"direction", Value::Type::vector3},
    {"yaw", Value::Type::real},
    {"haptic_simplification", Value::Type::boolean},
    {"health", Value::Type::integer},
    {"health_display", Value::Type::integer},
    {"score", Value::Type::integer},
    {"kills", Value::Type::integer},
    {"time_ms", Value::Type::integer},
    {"message", Value::Type::string},
    {"completed", Value::Type::boolean},
    {"death_ms", Value::Type::integer},
    {"respawn_ms", Value::Type::integer},
    {"damage_ms", Value::Type::integer},
};

// Checks keys, types and sizes but no values; those are compared with expected_state. The ASSERT
// lines stop the helper before it indexes past the end of a short list, but they end only this
// function, so the calling test still runs on.
void expect_state_shape(const Value& s) {
    ASSERT_EQ(s.type, Value::Type::dictionary);
    ASSERT_EQ(s.entries.size(), kStateKinds.size());
    for (std::size_t i = 0; i < kStateKinds.size(); ++i) {
        EXPECT_EQ(s.entries[i].first, Value::of_string(kStateKinds[i].first));
        EXPECT_EQ(s.entries[i].second.type, kStateKinds[i].second) << kStateKinds[i].first;
    }
    // The table above only says that weapons is an array and result a dictionary, so their
    // contents are checked here: six booleans, and six integers under the names of kResultKeys in
    // order.
    const Value& weapons = s.at("weapons");
    ASSERT_EQ(weapons.items.size(), 6u);
    for (const Value& w : weapons.items) EXPECT_EQ(w.type, Value::Type::boolean);
    const Value& result = s.at("result");
    ASSERT_EQ(result.entries.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(result.entries[i].first, Value::of_string(std::string(kResultKeys[i])));
        EXPECT_EQ(result.entries[i].second.type, Value::Type::integer);
    }
}

// Expects a session and a twin that are in the same condition on entry, since it applies the same
// changes to both but does not compare them. It returns void because ASSERT_TRUE needs that, and a
// failed start leaves the twin unplayed.
void play(HostTest& t, gdhost::ObjectId s, CallPath path, World& twin) {
    EXPECT_EQ(t.engine->call(s, "start_level", {I(2), I(2), I(0), B(false), I(1)}, path).result,
              B(true));
    ASSERT_TRUE(session::start_level(twin, 2, 2, 0, false, 1));
    t.engine->call(s, "set_haptic_simplification", {B(true)}, path);
    session::set_haptic_simplification(twin, true);
    // 40 frames of 16 ms make 640 ms of game time, the time_ms the state test expects afterwards.
    // The jump is pressed in the sixth frame only (i == 5), so one frame differs from its
    // neighbours.
    for (int i = 0; i < 40; ++i) {
        t.engine->call(
            s, "advance",
            {I(16), F(0.75), F(-0.25), B(false), B(i == 5), F(0.01), F(-0.002), B(false), B(false)},
            path);
        // These fields repeat the numbers of the host call above. Change one side and the other
        // must follow, or the two worlds drift apart.
        FrameCommand c = command(16, 0.75);
        c.side = -0.25;
        c.jump = i == 5;
        c.yaw = 0.01;
        c.pitch = -0.002;
        session::advance(twin, c);
    }
}

class Session : public BothPaths {
protected:
    // The host has to be started before a test asks for a session. GoogleTest builds a new fixture
    // for each test, so this runs again for every test and path.
    void SetUp() override { start(); }
};

TEST_P(Session, StateHasItsEntriesFreshAndAfterPlay) {
    const gdhost::ObjectId s = session();
    auto twin = make_world();
    // Taken before any start_level: a new session must already read like a World straight from
    // make_world.
    const Value fresh = call(s, "state", {}, path());
    expect_state_shape(fresh);
    EXPECT_EQ(fresh, expected_state(*twin));

    play(*this, s, path(), *twin);
    const Value played = call(s, "state", {}, path());
    expect_state_shape(played);
    EXPECT_EQ(played, expected_state(*twin));
    // The read-out adds 120 seconds to the world's limit and gives milliseconds, so a time_limit_s
    // of 300 would read (300 + 120) * 1000 = 420000. The sum is done in 64 bits before it is
    // multiplied.
    EXPECT_EQ(played.at("time_limit_ms"),
              I((static_cast<std::int64_t>(twin->time_limit_s) + 120) * 1000));
    EXPECT_EQ(played.at("time_ms"), I(640));
}

// One session leaves the trailing arguments out and the other spells them out. Comparing the two
// saved games at the end covers more than the entries of state() would.
TEST_P(Session, DefaultsBehaveAsTheExplicitValues) {
    const gdhost::ObjectId by_default = session();
    const gdhost::ObjectId explicit_values = session();
    EXPECT_EQ(call(by_default, "start_level", {I(4), I(1), I(0), B(false)}, path()), B(true));
    EXPECT_EQ(call(explicit_values, "start_level", {I(4), I(1), I(0), B(false), I(1)}, path()),
              B(true));
    EXPECT_EQ(call(by_default, "state", {}, path()).at("stage"), I(1));
    // The two calls differ only in the last argument of frame. Ten frames give a wrong default
    // time to show up in the saved game.
    for (int i = 0; i < 10; ++i) {
        call(by_default, "advance", frame(16, 1.0, false), path());
        call(explicit_values, "advance", frame(16, 1.0, true), path());
    }
    EXPECT_EQ(call(by_default, "save_state", {}, path()),
              call(explicit_values, "save_state", {}, path()));
}

// 2^32 + 2 has 2 in its low 32 bits, so it starts level 2, and 2^32 + 3 selects weapon 3. Range
// checks see the narrowed number: -1 stays -1 and is refused, as is 6, one past the last of the
// six weapons.
TEST_P(Session, IntArgumentsAreTakenAsTheirLow32Bits) {
    const gdhost::ObjectId s = session();
    const std::int64_t two_to_32 = std::int64_t{1} << 32;
    EXPECT_EQ(call(s, "start_level", {I(two_to_32 + 2), I(two_to_32 + 1), I(0), B(false)}, path()),
              B(true));
    const Value st = call(s, "state", {}, path());
    EXPECT_EQ(st.at("level"), I(2));
    EXPECT_EQ(st.at("difficulty"), I(1));
    // The unlock comes first so that the answers below depend on the weapon number and not on
    // which weapons the player has.
    call(s, "set_test_unlock", {B(true)}, path());
    EXPECT_EQ(call(s, "select_weapon", {I(two_to_32 + 3)}, path()), B(true));
    EXPECT_EQ(call(s, "state", {}, path()).at("weapon"), I(3));
    EXPECT_EQ(call(s, "select_weapon", {I(-1)}, path()), B(false));
    EXPECT_EQ(call(s, "select_weapon", {I(6)}, path()), B(false));
}

TEST_P(Session, PosesAndParticlesAsTheReadOutsWriteThem) {
    const gdhost::ObjectId s = session();
    auto twin = make_world();
    ASSERT_TRUE(session::start_level(*twin, 3, 1, 0, false, 1));
    EXPECT_EQ(call(s, "start_level", {I(3), I(1), I(0), B(false)}, path()), B(true));
    const Value poses = call(s, "entity_poses", {}, path());
    ASSERT_EQ(poses.type, Value::Type::float32s);
    // The literal 12 pins the layout of a pose as callers see it, apart from the helper, which
    // takes its size from the game code.
    EXPECT_EQ(poses.float32s.size(), 12u * twin->entity_count);
    EXPECT_EQ(poses.float32s, expected_poses(*twin));

    const Value none = call(s, "particles", {}, path());
    EXPECT_EQ(none.type, Value::Type::float32s);
    EXPECT_TRUE(none.float32s.empty());

    // Live particles reach the session through a saved game (the kinds are content).
    const std::uint16_t life = twin->particle_kinds[2].life_ms;
    // With at least 3 ms of life the ages worked out below are three different numbers, all under
    // the lifetime: a life of 3 gives 0, 1 and 2.
    ASSERT_GE(life, 3);
    twin->emitter_count = 1;
    twin->emitters[7].kind = 2;
    twin->emitters[7].position[0] = 100.0f;
    twin->emitters[7].position[1] = 50.0f;
    twin->emitters[7].position[2] = -30.0f;
    for (int i = 0; i < 3; ++i) {
        // The index i % 2 spreads the three over both particle arrays: slot 10 of the first, slot
        // 11 of the second, slot 12 of the first. A read-out that visited one array only, or
        // stopped at a gap, would come up short.
        Particle& p = twin->particles[i % 2][10 + i];
        p.emitter = 7;
        p.age_ms = static_cast<std::uint16_t>(life * i / 3);
        p.start_rgb[0] = 200;
        p.end_alpha = 255;
        p.velocity[1] = 1.5f;
    }
    const std::vector<std::uint8_t> saved = write_snapshot(*twin);
    EXPECT_EQ(call(s, "load_state", {bytes(saved)}, path()), B(true));
    // The expected floats come from a world restored from the same bytes, not from the twin that
    // was edited, so both sides have been through the snapshot.
    auto loaded = make_world();
    ASSERT_TRUE(apply_snapshot(*loaded, saved));
    const Value particles = call(s, "particles", {}, path());
    // Three live particles of ten floats each.
    EXPECT_EQ(particles.float32s.size(), 30u);
    EXPECT_EQ(particles.float32s, expected_particles(*loaded));
}

// Starting a level queues six stop requests, zbran1.wav to zbran6.wav in that order, each at
// volume 0.0. The second drain must come back empty, which shows that reading the queue also
// clears it.
TEST_P(Session, DrainSoundsHandsEachRequestOutOnce) {
    const gdhost::ObjectId s = session();
    EXPECT_EQ(call(s, "start_level", {I(1), I(1), I(0), B(false)}, path()), B(true));
    const Value sounds = call(s, "drain_sounds", {}, path());
    ASSERT_EQ(sounds.type, Value::Type::array);
    ASSERT_EQ(sounds.items.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const Value& r = sounds.items[static_cast<std::size_t>(i)];
        ASSERT_EQ(r.entries.size(), 3u);
        EXPECT_EQ(r.entries[0].first, Value::of_string("name"));
        EXPECT_EQ(r.entries[1].first, Value::of_string("volume"));
        EXPECT_EQ(r.entries[2].first, Value::of_string("stop"));
        EXPECT_EQ(r.entries[0].second, Value::of_string("zbran" + std::to_string(i + 1) + ".wav"));
        EXPECT_EQ(r.entries[1].second, F(0.0));
        EXPECT_EQ(r.entries[2].second, B(true));
    }
    EXPECT_TRUE(call(s, "drain_sounds", {}, path()).items.empty());
}

TEST_P(Session, LoadStateRefusesWhatNoSnapshotCanBe) {
    const gdhost::ObjectId s = session();
    call(s, "start_level", {I(2), I(1), I(0), B(false)}, path());
    call(s, "advance", frame(100), path());
    const Value saved = call(s, "save_state", {}, path());
    ASSERT_FALSE(saved.bytes.empty());
    // Each buffer starts with as much of the real save as fits and has zeros in whatever room is
    // left, so a genuine beginning is not enough to be accepted. Size 0 covers the empty array.
    for (std::size_t size : {std::size_t{0}, std::size_t{65536}, std::size_t{65537}}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> b(size, 0);
        std::copy(
            saved.bytes.begin(),
            saved.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, saved.bytes.size())),
            b.begin());
        EXPECT_EQ(call(s, "load_state", {bytes(b)}, path()), B(false));
        // A refused load must leave the world as it was, down to the same saved bytes.
        EXPECT_EQ(call(s, "save_state", {}, path()), saved);
    }
    // Moves the world away from the save first. Otherwise the comparison after the load would pass
    // even if the load did nothing.
    call(s, "advance", frame(100), path());
    EXPECT_EQ(call(s, "load_state", {saved}, path()), B(true));
    EXPECT_EQ(call(s, "save_state", {}, path()), saved);
}

TEST_P(Session, InvincibilityRevivesADeadPlayer) {
    auto dead = make_world();
    // The death is set up by hand: no health, a displayed value still at 40, and 250 ms already
    // counted since death. Each of these must be reset, not just the health.
    dead->health = 0;
    dead->health_display = 40;
    dead->death_ms = 250;
    const gdhost::ObjectId s = session();
    ASSERT_EQ(call(s, "load_state", {bytes(write_snapshot(*dead))}, path()), B(true));
    call(s, "set_test_invincible", {B(true)}, path());
    const Value st = call(s, "state", {}, path());
    EXPECT_EQ(st.at("health"), I(100));
    EXPECT_EQ(st.at("health_display"), I(100));
    EXPECT_EQ(st.at("death_ms"), I(0));
    EXPECT_EQ(st.at("respawn_ms"), I(-1));
    EXPECT_EQ(st.at("cheated"), B(true));
    EXPECT_EQ(st.at("invincible"), B(true));
    // One 16 ms frame must add exactly 16 to time_ms, so the revived player is back in a running
    // game.
    call(s, "advance", frame(16), path());
    EXPECT_EQ(call(s, "state", {}, path()).at("time_ms"), I(st.at("time_ms").integer + 16));
}

// The second unlock is compared through the saved game as well as state(), so a change that
// state() does not report would be noticed too.
TEST_P(Session, UnlockTwiceIsUnlockOnce) {
    const gdhost::ObjectId s = session();
    call(s, "set_test_unlock", {B(true)}, path());
    const Value once = call(s, "save_state", {}, path());
    const Value state_once = call(s, "state", {}, path());
    call(s, "set_test_unlock", {B(true)}, path());
    EXPECT_EQ(call(s, "save_state", {}, path()), once);
    EXPECT_EQ(call(s, "state", {}, path()), state_once);
    // Weapon 3 is chosen while unlocked so that taking the unlock away has something to undo: the
    // session must fall back to weapon 0.
    EXPECT_EQ(call(s, "select_weapon", {I(3)}, path()), B(true));
    call(s, "set_test_unlock", {B(false)}, path());
    EXPECT_EQ(call(s, "state", {}, path()).at("weapon"), I(0));
}

TEST_P(Session, TheStagesExitThroughInspectExit) {
    const gdhost::ObjectId s = session();
    EXPECT_EQ(call(s, "start_level", {I(2), I(1), I(0), B(false)}, path()), B(true));
    // No exit has been reached yet, so next_stage is refused. Below, inspect_exit and one frame
    // set stage_pending, and then the same call succeeds.
    EXPECT_EQ(call(s, "next_stage", {}, path()), B(false));
    call(s, "inspect_exit", {}, path());
    call(s, "advance", frame(16), path());
    EXPECT_EQ(call(s, "state", {}, path()).at("stage_pending"), B(true));
    EXPECT_EQ(call(s, "next_stage", {}, path()), B(true));
    Value st = call(s, "state", {}, path());
    EXPECT_EQ(st.at("stage"), I(2));
    call(s, "advance", frame(100, 1.0), path());
    // The 100 ms walk gives restart something to clear. Time and score go back to 0, but the stage
    // stays 2: restart begins the current stage again, not the level.
    call(s, "restart", {}, path());
    st = call(s, "state", {}, path());
    EXPECT_EQ(st.at("stage"), I(2));
    EXPECT_EQ(st.at("time_ms"), I(0));
    EXPECT_EQ(st.at("score"), I(0));
}

TEST_P(Session, QueriesRefuseNonFiniteInputAndSolid) {
    const gdhost::ObjectId s = session();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Value here = call(s, "state", {}, path()).at("position");
    // A line from a point to itself is visible, which shows that the player's position is a usable
    // end point. The refusals that follow are then due to the other point.
    EXPECT_EQ(call(s, "line_visible", {here, here}, path()), B(true));
    EXPECT_EQ(call(s, "line_visible", {V3(nan, 0, 0), here}, path()), B(false));
    EXPECT_EQ(call(s, "line_visible", {here, V3(0, inf, 0)}, path()), B(false));
    EXPECT_EQ(call(s, "line_visible", {here, V3(0, -1000, 0)}, path()), B(false));

    // Inspection needs bonus access and every weapon unlocked.
    EXPECT_EQ(call(s, "inspect_place", {here, F(0.5), F(0.0)}, path()), B(false));
    call(s, "set_bonus_access", {B(true)}, path());
    EXPECT_EQ(call(s, "inspect_place", {here, F(0.5), F(0.0)}, path()), B(false));
    call(s, "set_test_unlock", {B(true)}, path());
    EXPECT_EQ(call(s, "inspect_place", {here, F(std::nan("")), F(0.0)}, path()), B(false));
    EXPECT_EQ(
        call(s, "inspect_place", {V3(here.vec[0], -1000, here.vec[2]), F(0.5), F(0.0)}, path()),
        B(false));
    // A yaw of 7.5 is more than a full turn (about 6.28) and must be read back as 7.5, not
    // wrapped.
    EXPECT_EQ(call(s, "inspect_place", {here, F(7.5), F(2.0)}, path()), B(true));
    const Value st = call(s, "state", {}, path());
    EXPECT_EQ(st.at("yaw"), F(7.5));
    EXPECT_EQ(st.at("position"), here);

    // The bonus level's rules: its first stage starts in the open.
    EXPECT_EQ(call(s, "start_level", {I(9), I(1), I(0), B(true)}, path()), B(true));
    // The position is read again because the level has changed. The bonus access and the unlock
    // set earlier still hold after start_level, or the last inspect_place would be refused.
    const Value start9 = call(s, "state", {}, path()).at("position");
    EXPECT_EQ(call(s, "inspect_place", {start9, F(0.0), F(0.0)}, path()), B(true));
}

TEST_P(Session, LeavesAndFlares) {
    const gdhost::ObjectId s = session();
    auto twin = make_world();
    const Value leaves = call(s, "visible_leaves", {}, path());
    ASSERT_EQ(leaves.type, Value::Type::int32s);
    // One number per leaf of the map, 1 or 0, by whether the leaf pairs with the one the player is
    // in. The twin is never moved, so its player_leaf fits the new session's.
    std::vector<std::int32_t> expected(static_cast<std::size_t>(twin->map.leaf_count));
    for (std::int32_t i = 0; i < twin->map.leaf_count; ++i) {
        expected[static_cast<std::size_t>(i)] =
            leaf_pair_visible(twin->map, twin->map.player_leaf, i) ? 1 : 0;
    }
    EXPECT_EQ(leaves.int32s, expected);

    const float p[3] = {static_cast<float>(twin->position[0]),
                        static_cast<float>(twin->position[1]),
                        static_cast<float>(twin->position[2])};
    // Three positions give three bytes in the same order: 10 units to the side is seen (1), far
    // below the map is not (0), and a NaN coordinate counts as unseen (0) without failing the
    // call.
    const Value flares = call(
        s, "flare_visibility",
        {Value::of_vector3s(
            {{p[0] + 10.0f, p[1], p[2]}, {p[0], -100000.0f, p[2]}, {std::nanf(""), 0.0f, 0.0f}})},
        path());
    ASSERT_EQ(flares.type, Value::Type::bytes);
    EXPECT_EQ(flares.bytes, (std::vector<std::uint8_t>{1, 0, 0}));
    EXPECT_TRUE(call(s, "flare_visibility", {Value::of_vector3s({})}, path()).bytes.empty());

    // A player in solid sees no flares at all: not even a byte per position.
    auto buried = make_world();
    // Position and leaf are set together because the snapshot is written from these fields
    // directly; no movement code runs here to find the leaf. The value -1 stands for being in no
    // leaf.
    buried->position[1] = -50000.0;
    buried->map.player_leaf = -1;
    ASSERT_EQ(call(s, "load_state", {bytes(write_snapshot(*buried))}, path()), B(true));
    const Value none =
        call(s, "flare_visibility", {Value::of_vector3s({{p[0], p[1], p[2]}})}, path());
    EXPECT_EQ(none.type, Value::Type::bytes);
    EXPECT_TRUE(none.bytes.empty());
    // ...and every leaf counts as visible.
    for (std::int32_t v : call(s, "visible_leaves", {}, path()).int32s) EXPECT_EQ(v, 1);
}

// An array the engine cannot grow ends the call as an allocation failure does: an
// error report and the refusal value, and nothing written through a missing block.
TEST_P(Session, AnArrayTheEngineCannotGrowEndsTheCall) {
    const gdhost::ObjectId s = session();
    call(s, "advance", frame(16), path());
    // Four elements are fewer than any of the three results below needs, so each call fails while
    // building its array.
    engine->limit_packed_arrays(4);
    for (const auto& [method, empty] : {std::pair{"entity_poses", Value::Type::float32s},
                                        std::pair{"visible_leaves", Value::Type::int32s},
                                        std::pair{"save_state", Value::Type::bytes}}) {
        SCOPED_TRACE(method);
        // Cleared on each round, so that the count of exactly one error belongs to the method at
        // hand.
        engine->clear_printed_errors();
        const Value r = call(s, method, {}, path());
        // The refusal value is an empty array of the method's own return type, not a null Value.
        Value nothing;
        nothing.type = empty;
        EXPECT_EQ(r, nothing);
        ASSERT_EQ(engine->printed_errors().size(), 1u);
        EXPECT_EQ(engine->printed_errors()[0].description,
                  std::string("DrovSession.") + method + " failed: std::bad_alloc");
    }
    engine->clear_printed_errors();
    // The limit belongs to the engine and would spoil the calls below if it stayed. They show that
    // the session still works after the failures.
    engine->limit_packed_arrays(SIZE_MAX);
    EXPECT_FALSE(call(s, "save_state", {}, path()).bytes.empty());
    EXPECT_EQ(call(s, "entity_poses", {}, path()).float32s.size(),
              kPoseFloats * static_cast<std::size_t>(make_world()->entity_count));
}

TEST_P(Session, TwoSessionsHaveTheirOwnWorlds) {
    const gdhost::ObjectId a = session();
    const gdhost::ObjectId b = session();
    // Level 5 is started and advanced in one session only; the other must still report level 1,
    // where a new session begins.
    call(a, "start_level", {I(5), I(1), I(0), B(false)}, path());
    call(a, "advance", frame(50, 1.0), path());
    EXPECT_EQ(call(b, "state", {}, path()).at("level"), I(1));
    EXPECT_EQ(call(a, "state", {}, path()).at("level"), I(5));
#if !defined(_WIN32)
    // Nothing to claim on this system: every claim succeeds.
    EXPECT_EQ(call(a, "claim_windows_instance", {}, path()), B(true));
    EXPECT_EQ(call(b, "claim_windows_instance", {}, path()), B(true));
#endif
}

// Every TEST_P above runs twice, once through call and once through ptrcall, and path_name
// supplies the suffix that tells the two apart in the results.
INSTANTIATE_TEST_SUITE_P(Paths, Session, ::testing::Values(CallPath::call, CallPath::ptrcall),
                         path_name);

// The variant path checks what arrives; the pointer path has it checked by the caller.
class VariantCall : public HostTest {
protected:
    void SetUp() override { start(); }
};

// The method takes nine arguments, and the error reports 9 both for six and for ten. Seven are
// enough, as the conversion call further down shows, so six is just one too few.
TEST_F(VariantCall, ArgumentCountsAndTypes) {
    const gdhost::ObjectId s = session();
    std::vector<Value> six = frame(16);
    six.resize(6);
    gdhost::CallOutcome r = try_call(s, "advance", six);
    EXPECT_EQ(r.error.error, gdx::call_too_few_arguments);
    EXPECT_EQ(r.error.expected, 9);
    std::vector<Value> ten = frame(16);
    ten.push_back(B(false));
    r = try_call(s, "advance", ten);
    EXPECT_EQ(r.error.error, gdx::call_too_many_arguments);
    EXPECT_EQ(r.error.expected, 9);
    std::vector<Value> text = frame(16);
    // Only the first argument is wrong, so the error must name index 0 and the integer type
    // expected there.
    text[0] = Value::of_string("16");
    r = try_call(s, "advance", text);
    EXPECT_EQ(r.error.error, gdx::call_invalid_argument);
    EXPECT_EQ(r.error.argument, 0);
    EXPECT_EQ(r.error.expected, gdx::type_int);
    r = try_call(s, "line_visible", {F(1.0), V3(0, 0, 0)});
    EXPECT_EQ(r.error.error, gdx::call_invalid_argument);
    EXPECT_EQ(r.error.expected, gdx::type_vector3);
    r = try_call(s, "load_state", {Value{}});
    EXPECT_EQ(r.error.error, gdx::call_invalid_argument);
    // Refused calls changed nothing.
    EXPECT_EQ(call(s, "state", {}).at("time_ms"), I(0));

    // Numbers convert among themselves: ints for floats, floats for ints, bools for ints.
    EXPECT_TRUE(try_call(s, "advance", {F(16.9), I(1), I(0), I(0), B(false), I(0), I(0)}).ok());
    EXPECT_EQ(call(s, "state", {}).at("time_ms"), I(16));
    EXPECT_EQ(call(s, "select_weapon", {B(false)}), B(true));
}

// What the engine's own bound methods take for these types on the variant path: the
// engine converts a Vector3i to a Vector3 and an Array to a packed array.
TEST_F(VariantCall, TheEnginesConversionsOfVectorsAndArrays) {
    const gdhost::ObjectId s = session();
    const Value here = call(s, "state", {}).at("position");
    const auto whole = [](float f) { return static_cast<std::int32_t>(std::lround(f)); };
    // Rounding may move the point to a place with another answer. That is why the loop compares
    // the Vector3i call with a Vector3 call at the same rounded point and does not expect a fixed
    // true or false.
    const Value near_i =
        Value::of_vector3i(whole(here.vec[0]), whole(here.vec[1]), whole(here.vec[2]));
    const Value near_f = V3(static_cast<float>(near_i.ivec[0]), static_cast<float>(near_i.ivec[1]),
                            static_cast<float>(near_i.ivec[2]));
    const Value deep_i = Value::of_vector3i(0, -1000, 0);
    for (const auto& [a, b, af, bf] :
         {std::tuple{near_i, here, near_f, here}, std::tuple{here, deep_i, here, V3(0, -1000, 0)},
          std::tuple{near_i, near_i, near_f, near_f}}) {
        EXPECT_EQ(call(s, "line_visible", {a, b}), call(s, "line_visible", {af, bf}));
    }

    // state() gives the position on another scale than flare_visibility takes: x and y are
    // multiplied by 100 and z by -100. A state position of (1.5, 2, 3) becomes (150, 200, -300),
    // and the 10 added to x puts the flare beside the player.
    const std::vector<std::array<float, 3>> points = {
        {here.vec[0] * 100.0f + 10.0f, here.vec[1] * 100.0f, here.vec[2] * -100.0f},
        {0.0f, -100000.0f, 0.0f}};
    const Value packed = Value::of_vector3s(points);
    // The same two points as a plain Array, one as a Vector3 and one as a Vector3i, so a single
    // list needs both kinds of element converted.
    Value listed = Value::of_array(
        {V3(points[0][0], points[0][1], points[0][2]), Value::of_vector3i(0, -100000, 0)});
    const Value seen = call(s, "flare_visibility", {packed});
    EXPECT_EQ(seen.bytes, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(call(s, "flare_visibility", {listed}), seen);

    call(s, "start_level", {I(2), I(1), I(0), B(false)});
    const Value saved = call(s, "save_state", {});
    call(s, "restart_checkpoint", {});
    // The saved game goes back in as an Array with one integer per byte. Saving again must give
    // the same bytes, so no element may be lost or altered on the way.
    Value saved_list = Value::of_array({});
    for (std::uint8_t b : saved.bytes) saved_list.items.push_back(I(b));
    EXPECT_EQ(call(s, "load_state", {saved_list}), B(true));
    EXPECT_EQ(call(s, "save_state", {}), saved);

    // What the engine does not convert is refused.
    for (const auto& [method, args, argument, expected] :
         {std::tuple{"line_visible", std::vector<Value>{listed, here}, 0, gdx::type_vector3},
          std::tuple{"flare_visibility", std::vector<Value>{here}, 0,
                     gdx::type_packed_vector3_array},
          std::tuple{"load_state", std::vector<Value>{packed}, 0, gdx::type_packed_byte_array},
          std::tuple{"select_weapon", std::vector<Value>{near_i}, 0, gdx::type_int}}) {
        SCOPED_TRACE(method);
        const gdhost::CallOutcome r = try_call(s, method, args);
        EXPECT_EQ(r.error.error, gdx::call_invalid_argument);
        EXPECT_EQ(r.error.argument, argument);
        EXPECT_EQ(r.error.expected, expected);
    }
}

}  // namespace
}  // namespace drov::test
