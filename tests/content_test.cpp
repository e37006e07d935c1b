/*
 * Pins down the built-in tables of entity types, effects and weapons as a new World holds them.
 * Some tests compare exact values, others check rules that hold across a table, such as indexes
 * staying in range and unused slots keeping their defaults. Programs refer to other tables by
 * number: a step's action is an effect event's index plus one, with 0 for none, and its animation
 * is an index into the type's own list. Each test builds its own World and only reads it, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/builtin_types.h"
#include "entities.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

// Lists the programs that have steps as state:count, so a type with one step in each of states 0,
// 7 and 8 gives "0:1 7:1 8:1". Empty programs are left out, which means a program added by mistake
// changes the text as well.
std::string program_list(const EntityType& t) {
    std::ostringstream out;
    // Empty until the first entry is written, so the text has no leading space to upset the
    // comparison.
    const char* separator = "";
    for (int s = 0; s < kTypePrograms; ++s) {
        if (t.programs[s].step_count == 0) continue;
        // The conversion to int makes a count held in a character-sized type print as a number.
        out << separator << s << ':' << int{t.programs[s].step_count};
        separator = " ";
    }
    return out.str();
}

TEST(Content, ProgramsAndStepCountsOfEveryType) {
    // clang-format off
    const char* expected[22] = {
        "0:4 1:15 3:2 4:2 5:5",  "0:4 1:19 3:2 4:2 5:5",  "0:1 7:1 8:1",
        "0:2 1:3 3:2 4:2 5:10",  "0:1 7:1 8:1",           "0:1 7:1 8:1",
        "0:1 7:1 8:1",           "0:1 7:1 8:1",           "0:1 4:1",
        "0:4 1:4 3:2 4:2 5:5",   "0:2 9:1",               "0:4 1:6 3:8 4:2",
        "0:4 1:17 3:2 4:2 5:5",  "0:4 1:4 3:2 4:2 5:5",   "0:2 1:11 3:10 4:2 5:2",
        "0:6 1:12 4:2 5:5",      "0:4 3:10 4:2",          "0:4 1:4 3:2 4:2 5:5",
        "0:4 1:5 2:3 3:2 4:2 5:5", "0:1 7:1 8:1",         "0:2 9:1",
        "0:1 7:1 8:1",
    };
    // clang-format on
    auto w = test::make_world();
    for (int t = 0; t < 22; ++t)
        EXPECT_EQ(program_list(w->entity_types[t]), expected[t]) << "type " << t;
    // Slots past the built-in types must equal a default EntityType, so stray data in them is
    // caught.
    for (int t = 22; t < kEntityTypeSlots; ++t) {
        EXPECT_EQ(w->entity_types[t], EntityType{}) << "type " << t;
    }
}

// What the entity code relies on in every built-in program.
TEST(Content, ProgramsAreWellFormed) {
    auto w = test::make_world();
    for (int t = 0; t < 22; ++t) {
        const EntityType& type = w->entity_types[t];
        for (int s = 0; s < kTypePrograms; ++s) {
            const BehaviourProgram& p = type.programs[s];
            if (p.step_count == 0) continue;
            SCOPED_TRACE(testing::Message() << "type " << t << " state " << s);
            // An assertion rather than an expectation, because the loop below would otherwise
            // index past the step arrays.
            ASSERT_LE(p.step_count, kProgramSteps);
            // The first step always has a fixed, non-zero duration.
            EXPECT_EQ(p.speed_factor[0], 0);
            EXPECT_NE(p.duration_ms[0], 0);
            for (int i = 0; i < p.step_count; ++i) {
                SCOPED_TRACE(testing::Message() << "step " << i);
                // 100 is the one value not used as an index here. Any other must name an animation
                // of this type, and the assertion stops the test before an out-of-range read.
                if (p.anim[i] != 100) {
                    ASSERT_LT(p.anim[i], kTypeAnimations);
                    const Animation& a = type.animations[p.anim[i]];
                    EXPECT_GE(a.frame_count, 2);
                    EXPECT_NE(a.cycle_ms, 0);
                }
                // A code is either a waypoint index, 0 or 1, or one of the special codes 100 to
                // 103.
                const int code = p.waypoint[i];
                EXPECT_TRUE(code <= 1 || (code >= 100 && code <= 103));
                const int turn = p.turn[i];
                EXPECT_TRUE(turn == -25 || turn == 0 || turn == 50 || turn == 180 || turn == 1000 ||
                            turn == 1001 || turn == 1002 || turn == 1004);
                // With actions one higher than event indexes, 36 stands for event 35, the last of
                // the 36 that EffectTablesAndCounts expects.
                EXPECT_LE(p.action[i], 36);
                // A walk's length sets its time; a fixed step has one.
                EXPECT_TRUE((p.speed_factor[i] != 0) == (p.duration_ms[i] == 0));
            }
        }
        // Goes through every animation slot, including those no program plays, since the loop
        // above reaches just the ones in use.
        for (int a = 0; a < kTypeAnimations; ++a) {
            const Animation& anim = type.animations[a];
            int shares = 0;
            for (int k = 0; k < anim.frame_count; ++k) {
                EXPECT_LT(anim.frames[k], type.frame_count) << "type " << t << " animation " << a;
                // The shares are percentages of the cycle, so over all frames they should add up
                // to 100.
                shares += anim.shares[k];
            }
            if (anim.frame_count == 0) continue;
            // Type 9's animation 2 is kept as the model has it, one short of the cycle.
            EXPECT_EQ(shares, t == 9 && a == 2 ? 99 : 100) << "type " << t << " animation " << a;
        }
    }
}

TEST(Content, BossFiresEightShotsFacingThePlayer) {
    auto w = test::make_world();
    const BehaviourProgram& sight = w->entity_types[15].programs[1];
    std::vector<int> shots;
    for (int i = 0; i < sight.step_count; ++i) {
        // Steps without an action fire nothing and may turn as they like, so they are passed over.
        if (sight.action[i] == 0) continue;
        // Back from action to event index: action 31 is event 30.
        shots.push_back(sight.action[i] - 1);
        EXPECT_EQ(sight.turn[i], 1000) << i;
    }
    EXPECT_EQ(shots, (std::vector<int>{30, 31, 31, 31, 31, 31, 31, 31}));
    EXPECT_EQ(w->effect_events[30].shot_strength, 160);
    // Event 31 makes up seven of the eight shots, and it has no sound of its own.
    EXPECT_EQ(w->effect_events[31].sound_count, 0);
    // No hit program: wounds do not interrupt it.
    EXPECT_EQ(w->entity_types[15].programs[3].step_count, 0);
}

TEST(Content, DoorsAndLiftsOpenAndClose) {
    // Maps each type to the time in milliseconds of one trip. These are the types listed above
    // with programs 0, 7 and 8 alone.
    const std::map<int, int> travel = {{2, 400}, {4, 250},  {5, 400}, {6, 400},
                                       {7, 400}, {19, 300}, {21, 300}};
    auto w = test::make_world();
    for (const auto& [type, ms] : travel) {
        const EntityType& t = w->entity_types[type];
        const BehaviourProgram& near = t.programs[7];
        const BehaviourProgram& away = t.programs[8];
        // Coming near sends the entity to waypoint 1 and going away returns it to waypoint 0, with
        // the same time and action both ways.
        EXPECT_EQ(near.waypoint[0], 1) << type;
        EXPECT_EQ(away.waypoint[0], 0) << type;
        EXPECT_EQ(near.duration_ms[0], ms) << type;
        EXPECT_EQ(away.duration_ms[0], ms) << type;
        EXPECT_EQ(near.action[0], 1) << type;
        EXPECT_EQ(away.action[0], 1) << type;
        EXPECT_EQ(t.programs[0].duration_ms[0], 500) << type;
        EXPECT_EQ(t.base_health, 10000) << type;
    }
}

// The content generator places entities by these lists: the doors, lifts and moving
// walls have programs for the player coming near and going away, and the walking
// types have a step that walks them at their speed to another waypoint.
TEST(Content, MoverAndWalkerListsMatchThePrograms) {
    auto w = test::make_world();
    for (int type = 0; type < kBuiltInTypeCount; ++type) {
        const EntityType& t = w->entity_types[type];
        // Both programs are required: a type with just one of them would not count as a mover.
        const bool near_and_away =
            t.programs[static_cast<int>(EntityState::near)].step_count != 0 &&
            t.programs[static_cast<int>(EntityState::away)].step_count != 0;
        // Equality checks both directions, so a type missing from the list fails just as a wrongly
        // listed one does.
        EXPECT_EQ(is_vertical_mover(type), near_and_away) << "type " << type;
        bool walking = false;
        // One suitable step in any program is enough. A step with a speed but the stay code does
        // not count, as it has no other waypoint to walk to.
        for (const BehaviourProgram& p : t.programs)
            for (int i = 0; i < p.step_count; ++i)
                walking =
                    walking || (p.speed_factor[i] != 0 &&
                                p.waypoint[i] != static_cast<std::uint8_t>(WaypointCode::stay));
        EXPECT_EQ(walks(type), walking) << "type " << type;
    }
}

TEST(Content, PickupsSpinAndGiveTheirEvent) {
    auto w = test::make_world();
    // Each pair is an entity type and the event it gives when taken.
    const std::pair<int, int> pickups[] = {{10, 14}, {20, 33}};
    for (const auto& [type, event] : pickups) {
        const EntityType& t = w->entity_types[type];
        EXPECT_EQ(t.kind, static_cast<std::uint8_t>(EntityKind::pickup));
        // The two steps together make one full turn, and the next line spreads it over one second.
        EXPECT_EQ(t.programs[0].turn[0] + t.programs[0].turn[1], 360) << type;
        EXPECT_EQ(t.programs[0].duration_ms[0] + t.programs[0].duration_ms[1], 1000) << type;
        // Event 14 is stored as action 15 and event 33 as action 34.
        EXPECT_EQ(t.programs[9].action[0], event + 1) << type;
        EXPECT_EQ(t.programs[9].duration_ms[0], 20) << type;
    }
    EXPECT_EQ(w->effect_events[14].splash_damage, -40);
    EXPECT_EQ(w->effect_events[14].splash_radius, 0);
    EXPECT_EQ(w->effect_events[33].bonus, 200);
}

TEST(Content, EffectTablesAndCounts) {
    auto w = test::make_world();
    EXPECT_EQ(w->particle_kind_count, 26);
    EXPECT_EQ(w->effect_event_count, 36);
    for (int k = 0; k < 26; ++k) EXPECT_NE(w->particle_kinds[k].rate, 0) << k;
    // The counts alone would not show leftovers in the remaining slots, so those are compared with
    // a default value.
    for (int k = 26; k < kParticleKindSlots; ++k)
        EXPECT_EQ(w->particle_kinds[k], ParticleKind{}) << k;
    for (int e = 36; e < kEffectEventSlots; ++e) EXPECT_EQ(w->effect_events[e], EffectEvent{}) << e;
    for (int e = 0; e < 36; ++e) {
        const EffectEvent& ev = w->effect_events[e];
        // Every event with a sound has exactly one, among effect sounds 1 to 22.
        EXPECT_LE(ev.sound_count, 1) << e;
        if (ev.sound_count == 1) {
            EXPECT_GE(ev.sounds[0], 1) << e;
            EXPECT_LE(ev.sounds[0], 22) << e;
        }
        // The entries in use come first and must name one of the 26 kinds. Kind 0 is valid too, so
        // the count, not a zero, tells where the list ends.
        for (int j = 0; j < ev.particle_kind_count; ++j) EXPECT_LT(ev.particle_kinds[j], 26) << e;
        for (int j = ev.particle_kind_count; j < 5; ++j) EXPECT_EQ(ev.particle_kinds[j], 0) << e;
    }
    // The endless kinds are exactly those of the per-map events.
    std::vector<int> endless;
    for (int k = 0; k < 26; ++k) {
        // A life of 31000 ms or more is what this test takes as endless. The loop runs upward, so
        // the expected list has to be in ascending order.
        if (w->particle_kinds[k].emitter_life_ms >= 31000) endless.push_back(k);
    }
    EXPECT_EQ(endless, (std::vector<int>{5, 6, 7, 8, 13}));
    EXPECT_EQ(w->particle_kinds[9].drift[0], 2.0f);
}

TEST(Content, WeaponValues) {
    struct Row {
        std::uint32_t interval;
        std::int32_t damage, range;
        int recoil, knockback, automatic, muzzle, impact;
    };
    // One row per weapon slot, with the columns in the order of Row. Event indexes start at 0, so
    // -1 in the last two columns names no event.
    const Row rows[6] = {
        {200, 100, 5000, 3, 2, 0, -1, 6},      {50, 100, 300, 0, 0, 1, 10, 11},
        {950, 500, 5000, 8, 7, 0, -1, 12},     {108, 75, 5000, 2, 8, 1, -1, 11},
        {950, 1000, 10000, 11, 18, 0, -1, 13}, {20, 10, 5000, 0, 0, 1, -1, -1},
    };
    auto w = test::make_world();
    for (int i = 0; i < 6; ++i) {
        const Weapon& wp = w->weapons[i];
        EXPECT_EQ(wp.interval_ms, rows[i].interval) << i;
        EXPECT_EQ(wp.damage, rows[i].damage) << i;
        EXPECT_EQ(wp.range, rows[i].range) << i;
        EXPECT_EQ(wp.recoil, rows[i].recoil) << i;
        EXPECT_EQ(wp.knockback, rows[i].knockback) << i;
        EXPECT_EQ(wp.automatic, rows[i].automatic) << i;
        EXPECT_EQ(wp.muzzle_event, rows[i].muzzle) << i;
        EXPECT_EQ(wp.impact_event, rows[i].impact) << i;
        // Compares addresses, not contents: weapon 2 must point at slot 42 of this same World's
        // sounds.
        EXPECT_EQ(wp.sound, &w->sounds[40 + i]) << i;
    }
}

}  // namespace
}  // namespace drov
