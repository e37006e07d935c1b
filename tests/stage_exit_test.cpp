/*
 * Checks what happens when the player reaches a stage's exit: the level is completed, the next
 * stage is made pending, or the exit refuses with a message. Most tests take a world from at_exit,
 * fill its entity list through add and add_many, call check_exit once and read the flags, the
 * message or the six result values. Two of them also run advance_world, to see how the check
 * behaves across frames and that a completed level stands still. A world serves one case, since a
 * successful check changes it for good.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "content/builtin_types.h"
#include "frame_step.h"
#include "level_flow.h"
#include "sound.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

constexpr std::uint8_t kEnemy = 0;     // type 0: an ordinary enemy
constexpr std::uint8_t kNeutral = 16;  // not an enemy

// A World on the given level and stage with the player standing at the exit, no
// entities and a message older than 2,000 ms.
std::unique_ptr<World> at_exit(std::int32_t level, std::int32_t stage) {
    auto w = test::make_world();
    w->level = level;
    w->stage = stage;
    // Only the count is reset. Old entries stay in the array, which is why add clears a slot
    // before filling it.
    w->entity_count = 0;
    w->map.exit_point[0] = 1000;
    w->map.exit_point[1] = 50;
    w->map.exit_point[2] = -2000;
    w->position[0] = 1000.0;
    // 90 above the exit point: 90² is 8,100, well inside the radius, so the outcome hangs on the
    // other rules and not on the distance.
    w->position[1] = 140.0;
    w->position[2] = -2000.0;
    // With an old message age a refusal can put up its text at once.
    w->message_ms = kNoRecentMessageMs;
    w->sound_queue.clear();
    return w;
}

void add(World& w, std::uint8_t type, std::uint8_t stage, std::uint32_t health,
         std::uint8_t stage2 = 0) {
    Entity& e = w.entities[w.entity_count++];
    e = Entity{};
    e.type = type;
    e.stage = stage;
    e.stage2 = stage2;
    e.health = health;
    e.waypoint_count = 1;
}

void add_many(World& w, std::uint8_t type, std::uint8_t stage, int alive, int dead) {
    for (int i = 0; i < alive; ++i) add(w, type, stage, 100);
    for (int i = 0; i < dead; ++i) add(w, type, stage, 0);
}

// The squared distance must be below 75,000, and equal is not enough: 273² is 74,529 and reaches
// the exit, 274² is 75,076 and does not. All three axes count, and the sign of an offset makes no
// difference.
TEST(StageExit, Radius) {
    struct Case {
        double x, y, z;
        bool reached;
    };
    // Offsets from the exit point: 250² + 100² + 50² is exactly 75,000.
    // clang-format off
    const Case cases[] = {
        {250.0, 100.0, 50.0, false},
        {250.0, 100.0, 49.999, true},
        {-250.0, -100.0, -50.0, false},
        {0.0, 273.0, 0.0, true},
        {0.0, 274.0, 0.0, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Level 2 goes on after stage 1, so reaching the exit shows as stage_pending and not as a
        // completed level.
        auto w = at_exit(2, 1);
        w->position[0] = 1000.0 + c.x;
        w->position[1] = 50.0 + c.y;
        w->position[2] = -2000.0 + c.z;
        check_exit(*w);
        EXPECT_EQ(w->stage_pending, c.reached ? 1 : 0) << c.x << " " << c.y << " " << c.z;
    }
}

// Without the arranged change, level 1 stage 1 would be completed here, so each state has to hold
// check_exit back by itself. Comparing the captured state also catches side effects such as a new
// message or score.
TEST(StageExit, FrozenStatesAreNeverAffected) {
    const std::function<void(World&)> cases[] = {
        [](World& w) { w.health = 0; },
        [](World& w) { w.stage_pending = 1; },
        [](World& w) { w.completed = 1; },
    };
    for (const auto& arrange : cases) {
        auto w = at_exit(1, 1);
        arrange(*w);
        const WorldState before = test::capture(*w);
        check_exit(*w);
        EXPECT_TRUE(test::unchanged(before, *w));
    }
}

// In these rows the last stage is 1 on level 1, 2 on level 2 and 3 on levels 4 and 9. There the
// exit completes the level; before it, the exit only sets stage_pending. With no entities the kill
// rule is met everywhere.
TEST(StageExit, NonFinalStagesWaitForTheNextStage) {
    struct Case {
        std::int32_t level, stage;
        bool pending;
    };
    const Case cases[] = {
        {4, 1, true},  {4, 2, true}, {4, 3, false}, {2, 1, true}, {2, 2, false},
        {1, 1, false}, {9, 2, true}, {9, 3, false}, {7, 1, true},
    };
    for (const auto& c : cases) {
        auto w = at_exit(c.level, c.stage);
        check_exit(*w);
        EXPECT_EQ(w->stage_pending, c.pending ? 1 : 0) << c.level << "/" << c.stage;
        EXPECT_EQ(w->completed, c.pending ? 0 : 1) << c.level << "/" << c.stage;
    }
}

// Exactly half is enough: 1 dead of 2 passes, 2 of 5 does not, and a stage without enemies passes
// too.
TEST(StageExit, HalfOfTheStagesEnemiesMustBeDead) {
    struct Case {
        int alive, dead;
        bool completes;
    };
    const Case cases[] = {{3, 2, false}, {2, 3, true}, {1, 1, true}, {2, 1, false}, {0, 0, true}};
    for (const auto& c : cases) {
        auto w = at_exit(3, 2);
        add_many(*w, kEnemy, 2, c.alive, c.dead);
        // Other stages' enemies and non-enemies do not count toward the rule.
        add_many(*w, kEnemy, 1, 0, 4);
        // If the five live neutrals counted, 3 dead of 5 would become 3 of 10 and the second case
        // would be refused. If the four dead of stage 1 counted, 2 of 5 would become 6 of 9 and
        // the first case would pass.
        add_many(*w, kNeutral, 2, 5, 0);
        check_exit(*w);
        EXPECT_EQ(w->completed, c.completes ? 1 : 0) << c.alive << " alive, " << c.dead << " dead";
        if (!c.completes) {
            EXPECT_EQ(w->message, "Kill at least 50% of enemies!");
            EXPECT_EQ(w->message_ms, 0u);
        }
    }

    // A second-stage entry counts as the stage's own.
    auto w = at_exit(3, 2);
    // Alive, with stage 1 and second stage 2. Counted, it makes one dead of three and the exit
    // refuses; left out, one of two would be enough.
    add(*w, kEnemy, 1, 100, 2);
    add(*w, kEnemy, 2, 0);
    add(*w, kEnemy, 2, 100);
    check_exit(*w);
    EXPECT_EQ(w->completed, 0);
}

TEST(StageExit, RefusalMessageRepeatsOnceOlderThan2000Ms) {
    auto w = test::make_playing_world();
    w->level = 1;
    w->stage = 1;
    w->entity_count = 0;
    add_many(*w, kEnemy, 1, 1, 0);
    // The exit right where the player stands.
    for (int i = 0; i < 3; ++i) w->map.exit_point[i] = static_cast<std::int32_t>(w->position[i]);

    // The age is 0 after a frame of 250 ms, so the frame ages the message before it checks the
    // exit.
    advance_world(*w, 250, AdvanceInput{}, 0.0f, 0.0f);
    EXPECT_EQ(w->message, "Kill at least 50% of enemies!");
    EXPECT_EQ(w->message_ms, 0u);
    // Emptied so that a repeat can be told from the text left by the first refusal.
    w->message = "";
    // Eight more frames bring the age to 2,000 ms: not yet repeated.
    for (int i = 0; i < 8; ++i) advance_world(*w, 250, AdvanceInput{}, 0.0f, 0.0f);
    EXPECT_EQ(w->message_ms, 2000u);
    EXPECT_EQ(w->message, "");
    // The age reaches 2,001 ms, the first value past the limit, so the text returns and its age
    // starts again at 0.
    advance_world(*w, 1, AdvanceInput{}, 0.0f, 0.0f);
    EXPECT_EQ(w->message, "Kill at least 50% of enemies!");
    EXPECT_EQ(w->message_ms, 0u);
    EXPECT_EQ(w->completed, 0);
}

TEST(StageExit, BossRuleOnLevelSeven) {
    auto w = at_exit(7, 2);
    // One dead of two meets the half rule, so only the boss can hold the exit.
    add_many(*w, kEnemy, 2, 1, 1);
    add(*w, kBossType, 1, 5000);  // alive, though in the other stage
    check_exit(*w);
    EXPECT_EQ(w->completed, 0);
    EXPECT_EQ(w->message, "Kill Boss first!");

    // Too few dead comes first.
    auto x = at_exit(7, 2);
    // Both rules are broken in this world, so the message shows which one is tested first.
    add_many(*x, kEnemy, 2, 2, 1);
    add(*x, kBossType, 2, 5000);
    check_exit(*x);
    EXPECT_EQ(x->message, "Kill at least 50% of enemies!");

    // Slot 2 is the boss, added after the two ordinary enemies.
    w->entities[2].health = 0;
    w->message_ms = kNoRecentMessageMs;
    check_exit(*w);
    EXPECT_EQ(w->completed, 1);

    // Elsewhere a live boss does not hold the exit.
    auto y = at_exit(6, 3);
    // The half rule is met whether or not the boss counts as an enemy: one dead of two, or one of
    // one.
    add(*y, kBossType, 3, 5000);
    add_many(*y, kEnemy, 3, 0, 1);
    check_exit(*y);
    EXPECT_EQ(y->completed, 1);
}

// Half of the 60 s is left, which gives a time bonus of 100 + 1500 / 2 = 850, and 80 health gives
// 160. The live neutral does not cost the 500 for killing all enemies. The total is 3,744.
TEST(StageExit, LevelFiveResult) {
    auto w = at_exit(5, 1);
    w->time_limit_s = 60;
    w->time_ms = 30000;
    w->health = 80;
    w->score = 1234;
    w->score_display = 1000;
    add_many(*w, kEnemy, 1, 0, 3);
    add(*w, kNeutral, 1, 100);
    check_exit(*w);
    ASSERT_EQ(w->completed, 1);
    const std::int32_t expected[6] = {1234, 1000, 850, 160, 500, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w->result[i], expected[i]) << i;
    EXPECT_EQ(w->score, 1234 + 1000 + 850 + 160 + 500);
    // The displayed score does not stay behind: it goes from 1,000 straight to the new total.
    EXPECT_EQ(w->score_display, w->score);
    ASSERT_EQ(w->sound_queue.size(), 1u);
    EXPECT_EQ(w->sound_queue[0], (SoundEvent{"teleport.wav", 100.0f, 0}));

    // The completed level stands still.
    const std::uint32_t time = w->time_ms;
    advance_world(*w, 100, AdvanceInput{}, 0.0f, 0.0f);
    EXPECT_EQ(w->time_ms, time);
}

// The values fit 100 + 1500 × time left / limit, cut to a whole number: 1 ms before the limit
// still gives 100, and at the limit the bonus drops to 0. With haptic_simplification the limit
// here is 240 s, so 120 s played is half of it and gives 850 again.
TEST(StageExit, TimeBonus) {
    struct Case {
        std::uint32_t time_ms;
        bool haptic;
        std::int32_t bonus;
    };
    const Case cases[] = {
        {0, false, 1600},   {60000, false, 850}, {119999, false, 100}, {120000, false, 0},
        {500000, false, 0}, {120000, true, 850}, {239999, true, 100},  {240000, true, 0},
    };
    for (const auto& c : cases) {
        auto w = at_exit(1, 1);
        w->time_limit_s = 120;
        w->time_ms = c.time_ms;
        w->haptic_simplification = c.haptic ? 1 : 0;
        check_exit(*w);
        EXPECT_EQ(w->result[2], c.bonus) << c.time_ms << (c.haptic ? " haptic" : "");
    }
}

// The level bonus in these rows is 200 per level, except on level 9, where it is 1,000. The
// no-loading bonus fits 200 + 100 × level, so level 3 gives 500; a restored checkpoint takes it
// away.
TEST(StageExit, LevelLifeKillsAndNoLoadingBonuses) {
    struct Case {
        const char* name;
        std::int32_t level, stage;
        bool restored;
        std::function<void(World&)> entities;
        std::int32_t level_bonus, all_kills, no_loading;
    };
    // clang-format off
    const Case cases[] = {
        {"level 3 on stage 2 without a restore", 3, 2, false, [](World&) {}, 600, 0, 500},
        {"level 3 on stage 2 after a restore", 3, 2, true, [](World&) {}, 600, 0, 0},
        {"level 1 never gives the no-loading bonus", 1, 1, false, [](World&) {}, 200, 0, 0},
        {"level 9", 9, 3, false, [](World&) {}, 1000, 0, 1100},
        {"level 6", 6, 3, false, [](World&) {}, 1200, 0, 800},
        {"every enemy of every stage dead", 6, 3, false,
         [](World& w) {
             add_many(w, kEnemy, 1, 0, 2);
             add_many(w, kEnemy, 3, 0, 1);
             add(w, kNeutral, 3, 100);
         },
         1200, 500, 800},
        {"an enemy of an earlier stage alive", 6, 3, false,
         [](World& w) {
             add_many(w, kEnemy, 1, 1, 1);
             add_many(w, kEnemy, 3, 0, 1);
         },
         1200, 0, 800},
        {"only non-enemies", 2, 2, false, [](World& w) { add(w, kNeutral, 2, 100); }, 400, 500, 400},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto w = at_exit(c.level, c.stage);
        w->checkpoint_loaded = c.restored ? 1 : 0;
        w->health = 37;
        // An empty entity list earns no all-kills bonus, yet a list holding just a live neutral
        // earns 500. So there must be some entity, and no enemy of any stage may be alive.
        c.entities(*w);
        check_exit(*w);
        ASSERT_EQ(w->completed, 1) << c.name;
        EXPECT_EQ(w->result[1], c.level_bonus) << c.name;
        EXPECT_EQ(w->result[3], 74) << c.name;
        EXPECT_EQ(w->result[4], c.all_kills) << c.name;
        EXPECT_EQ(w->result[5], c.no_loading) << c.name;
    }
}

// Dead enemies count whatever their stage, the boss included: 3 + 1 = 4. The two live enemies, the
// dead neutrals and the prop do not.
TEST(StageExit, CountKills) {
    auto w = test::make_world();
    w->entity_count = 0;
    EXPECT_EQ(count_kills(*w), 0);
    add_many(*w, kEnemy, 1, 2, 3);
    add_many(*w, kBossType, 2, 0, 1);
    add_many(*w, kNeutral, 1, 0, 4);
    add(*w, 8, 1, 0);  // a broken prop
    EXPECT_EQ(count_kills(*w), 4);
}

}  // namespace
}  // namespace drov
