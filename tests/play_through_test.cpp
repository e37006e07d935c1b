// Every stage of every level played to its exit through the public frame step, by a
// scripted player that follows the generator's routes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_flow.h"
#include "support/content_layout.h"
#include "support/route_walker.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

int stage_enemies(const World& w, bool dead_only) {
    int n = 0;
    for (int i = 0; i < w.entity_count; ++i) {
        const Entity& e = w.entities[i];
        if (w.entity_types[e.type].enemy == 0 || !in_current_stage(w, e)) continue;
        n += !dead_only || e.health == 0;
    }
    return n;
}

// Play requests of the sounds that entities' shots at the player make.
int shot_sounds(const World& w) {
    std::vector<std::string> names;
    for (const EffectEvent& e : w.effect_events) {
        if (e.shot_strength == 0) continue;
        for (int i = 0; i < e.sound_count; ++i) {
            names.push_back("ef" + std::to_string(e.sounds[i]) + ".wav");
        }
    }
    int n = 0;
    for (const SoundEvent& q : w.sound_queue) {
        if (q.stop != 0) continue;
        for (const auto& name : names) n += q.name == name;
    }
    return n;
}

// The player carries weapon 4 and double damage, the way a player far into the game
// would, and cannot die: the test is about the ways through the maps.
constexpr std::int32_t kUpgrades = (1 << static_cast<int>(UpgradeBit::weapon_4)) |
                                   (1 << static_cast<int>(UpgradeBit::double_damage));

class PlayThrough : public testing::TestWithParam<int> {};

// The shots of a player who shoots every enemy in sight along the way, and the
// stage's own rule: half of a final stage's enemies dead, and on level 7 the boss.
// The entities fight back all the way (they see, chase and shoot at the player, who
// cannot die); the kills are the weapons' own.
TEST_P(PlayThrough, EveryStageOfTheLevelReachesItsExit) {
    const auto layouts = test::content_layouts();
    const int level = GetParam();
    auto w = test::make_world();
    w->bonus_access = 1;
    ASSERT_TRUE(
        begin_level(*w, level, static_cast<std::int32_t>(Difficulty::normal), kUpgrades, false, 1));
    w->invincible = 1;
    const std::uint32_t limit_ms = w->time_limit_s * 1000u;
    int shots_at_player = 0;
    int enemies = 0;
    for (int stage = 1; stage <= stage_count(level); ++stage) {
        const int id = level * 10 + stage;
        SCOPED_TRACE("map " + std::to_string(id));
        const bool final_stage = stage == stage_count(level);
        test::WalkerOptions options;
        options.hunt = true;
        test::RouteWalker walker(*w, test::layout_for_map(layouts, id).route, options);
        w->sound_queue.clear();
        const test::WalkerReport r = walker.run(static_cast<int>(limit_ms / 16));
        ASSERT_TRUE(r.stuck.empty()) << r.stuck;
        shots_at_player += shot_sounds(*w);
        enemies += stage_enemies(*w, false);
        EXPECT_EQ(w->health, w->max_health);
        if (final_stage) {
            EXPECT_EQ(w->completed, 1) << "kills " << stage_enemies(*w, true) << " of "
                                       << stage_enemies(*w, false) << ", message " << w->message;
            EXPECT_GE(2 * stage_enemies(*w, true), stage_enemies(*w, false));
            EXPECT_EQ(r.shots > 0, stage_enemies(*w, false) > 0);
        } else {
            ASSERT_EQ(w->stage_pending, 1);
            ASSERT_TRUE(enter_next_stage(*w));
        }
        EXPECT_LT(w->time_ms, limit_ms);
    }
    // Level 5 holds no enemy at all.
    EXPECT_EQ(shots_at_player > 0, enemies > 0) << enemies << " enemies";
}

INSTANTIATE_TEST_SUITE_P(Levels, PlayThrough, testing::Values(1, 2, 3, 4, 5, 6, 7, 9));

// A restart on a later stage, or a start there, puts the player at the map's start
// point, inside the box that keeps players out of the start room: from there too the
// stage plays to its exit.
class RestartOnMap : public testing::TestWithParam<int> {};

TEST_P(RestartOnMap, FromTheStartPointTheStageReachesItsExit) {
    const auto layouts = test::content_layouts();
    const int id = GetParam();
    const test::MapLayout& lay = test::layout_for_map(layouts, id);
    ASSERT_FALSE(lay.restart.empty());
    auto w = test::make_world();
    w->bonus_access = 1;
    ASSERT_TRUE(begin_level(*w, id / 10, static_cast<std::int32_t>(Difficulty::normal), kUpgrades,
                            false, id % 10));
    w->invincible = 1;
    EXPECT_EQ(lay.restart.front().x, w->map.start_point[0]);
    EXPECT_EQ(lay.restart.front().z, w->map.start_point[2]);
    test::WalkerOptions options;
    options.hunt = true;
    test::RouteWalker walker(*w, lay.restart, options);
    const test::WalkerReport r = walker.run(static_cast<int>(w->time_limit_s * 1000u / 16));
    ASSERT_TRUE(r.stuck.empty()) << r.stuck;
    EXPECT_TRUE(w->stage_pending == 1 || w->completed == 1)
        << "kills " << stage_enemies(*w, true) << " of " << stage_enemies(*w, false) << ", message "
        << w->message;
}

INSTANTIATE_TEST_SUITE_P(LaterStages, RestartOnMap,
                         testing::Values(22, 32, 42, 43, 62, 63, 72, 92, 93));

}  // namespace
}  // namespace drov
