#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "effects.h"
#include "entities.h"
#include "level_rules.h"
#include "random.h"
#include "support/entity_scene.h"
#include "support/map_builder.h"
#include "world.h"

namespace drov {
namespace {

using test::Scene;

// Action n plays effect event n - 1.
constexpr std::uint8_t kSilentShot = 25;  // event 24: shot strength 120, nothing else
constexpr std::uint8_t kProjectile = 18;  // event 17
constexpr std::uint8_t kWound = 4;        // event 3: its first kind goes to the struck point

std::uint32_t draws_between(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t n = 0; n < 100; ++n) {
        if (from == to) return n;
        from = next_random_state(from);
    }
    return 1000;
}

// An enemy of type 0 at the origin facing +x, the player's eye at the given point.
struct ShotScene : Scene {
    std::uint8_t enemy = 0;

    ShotScene(Difficulty difficulty, double px, double py, double pz) {
        world->difficulty = static_cast<std::int32_t>(difficulty);
        enemy = add(0, {{0, 0, 0}});
        restart();
        place_player(px, py, pz);
    }

    void shoot(std::uint32_t seed) {
        world->rng_state = seed;
        world->health = 100;
        world->damage_ms = 0;
        perform_entity_action(*world, enemy, kSilentShot, 0, 0, 0, 0);
    }
};

TEST(EntityShot, CloseAndFacingOnHardAlwaysHits) {
    ShotScene s(Difficulty::hard, 0, 20, 0);
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        s.shoot(seed * 7919u);
        EXPECT_LT(s.world->health, 100) << seed;
        EXPECT_EQ(s.world->damage_ms, 1u);
    }
}

TEST(EntityShot, FacingAwayNeverHits) {
    ShotScene s(Difficulty::hard, -300, 100, 0);
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        s.shoot(seed * 7919u);
        EXPECT_EQ(s.world->health, 100) << seed;
        EXPECT_EQ(s.world->damage_ms, 0u);
    }
}

TEST(EntityShot, BabyModeHitsAtMostSevenInTen) {
    ShotScene s(Difficulty::baby_mode, 0, 20, 0);
    s.world->baby_access = 1;
    int hits = 0;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        s.shoot(seed * 7919u);
        if (s.world->health < 100) ++hits;
    }
    EXPECT_GT(hits, 100);
    EXPECT_LT(hits, 170);
}

TEST(EntityShot, DrawsInTheirOrder) {
    // Close: the chance draw and the roll; on a hit the damage draws (one more when
    // close) and the pick of the hurt sound.
    ShotScene close(Difficulty::hard, 0, 20, 0);
    close.shoot(77);
    EXPECT_EQ(draws_between(77, close.world->rng_state), 5u);

    // Invincible: the roll is drawn, the damage is not.
    close.world->invincible = 1;
    close.shoot(77);
    EXPECT_EQ(draws_between(77, close.world->rng_state), 2u);
    EXPECT_EQ(close.world->health, 100);

    // Far: no chance draw; a miss stops after the roll.
    ShotScene far(Difficulty::hard, 3000, 100, 0);
    far.shoot(77);
    EXPECT_EQ(far.world->health < 100 ? 3u : 1u, draws_between(77, far.world->rng_state));

    // Beyond 9999 units, and from a dead entity, no shot at all.
    ShotScene beyond(Difficulty::hard, 10000, 100, 0);
    beyond.shoot(77);
    EXPECT_EQ(beyond.world->rng_state, 77u);
    close.world->invincible = 0;
    close.entity(close.enemy).health = 0;
    close.shoot(77);
    EXPECT_EQ(close.world->rng_state, 77u);
}

TEST(EntityShot, ADamagingHitAtFullStrengthKills) {
    ShotScene s(Difficulty::hard, 0, 20, 0);
    s.world->sound_queue.clear();
    s.world->rng_state = 5;
    s.world->health = 1;
    perform_entity_action(*s.world, s.enemy, kSilentShot, 0, 0, 0, 0);
    EXPECT_EQ(s.world->health, 0);
    ASSERT_EQ(s.world->sound_queue.size(), 1u);
    EXPECT_EQ(s.world->sound_queue[0].name, "smrt.wav");
}

// The first seed from which the draws satisfy `want`, given the values of the first
// `count` draws (0..32767 each).
template <class Want>
std::uint32_t seed_where(int count, Want want) {
    for (std::uint32_t seed = 1;; ++seed) {
        std::vector<std::uint32_t> draws;
        std::uint32_t state = seed;
        for (int i = 0; i < count; ++i) {
            state = next_random_state(state);
            draws.push_back(random_value(state));
        }
        if (want(draws)) return seed;
    }
}

// The hit roll of a draw: 0 to 100.
std::uint32_t roll_of(std::uint32_t draw) { return draw * 100 / 32767; }

// An enemy of type 0 floating at (0, 100, 0) in a hall wide enough for every band of
// the shot, the player's eye `distance` units along +x at the same height, and
// optionally a low wall half way between them, as high as `wall` (0: none).
struct LongShotScene : Scene {
    std::uint8_t enemy = 0;

    LongShotScene(Difficulty difficulty, std::int32_t distance, float yaw, float wall)
        : Scene(test::build_map(test::Tree::box(-11000, 0, -11000, 11000, 500, 11000))) {
        world->difficulty = static_cast<std::int32_t>(difficulty);
        world->baby_access = 1;
        enemy = add(0, {{0, 100, 0}});
        if (wall > 0.0f) {
            EntityType t = test::plain_type(EntityKind::fixture, 5, wall);
            t.own_depth = 1;
            t.half_depth[0] = 300;
            world->entity_types[test::kSpareType] = t;
            add(test::kSpareType, {{distance / 2, 0, 0}});
        }
        restart();
        entity(enemy).yaw = yaw;
        place_player(distance, 100, 0);
    }

    // Whether a silent shot from the given seed takes health off the player.
    bool hits(std::uint32_t seed) {
        world->rng_state = seed;
        world->health = 100;
        perform_entity_action(*world, enemy, kSilentShot, 0, 0, 0, 0);
        return world->health < 100;
    }
};

TEST(EntityShot, ChanceByDifficultyDistanceAimAndSight) {
    struct Case {
        const char* name;
        Difficulty difficulty;
        std::int32_t distance;
        float yaw;
        float wall;
        std::uint32_t best;  // the highest roll that still hits
    };
    const Case cases[] = {
        {"mid range, easy", Difficulty::easy, 1500, 0, 0, 24},
        {"mid range, normal", Difficulty::normal, 1500, 0, 0, 29},
        {"mid range, hard", Difficulty::hard, 1500, 0, 0, 34},
        {"2500 is mid range", Difficulty::hard, 2500, 0, 0, 34},
        {"2501 is far", Difficulty::hard, 2501, 0, 0, 19},
        {"3500 is far", Difficulty::normal, 3500, 0, 0, 19},
        {"3501 is farther", Difficulty::normal, 3501, 0, 0, 12},
        {"9999 still shoots", Difficulty::hard, 9999, 0, 0, 12},
        {"farther, easy", Difficulty::easy, 4000, 0, 0, 7},
        {"close, less than 15 units in", Difficulty::normal, 999, 0, 0, 29},
        {"close, 15 units in", Difficulty::normal, 985, 0, 0, 30},
        {"aimed 0.015 off", Difficulty::normal, 1500, 0.015f, 0, 18},
        {"aimed 0.025 off: both penalties", Difficulty::normal, 1500, 0.025f, 0, 7},
        {"aimed 0.1 off", Difficulty::normal, 1500, -0.1f, 0, 3},
        {"a whole turn and 0.015 off", Difficulty::normal, 1500, 6.2981853f, 0, 18},
        {"point blank on hard, a radian off", Difficulty::hard, 0, 1.0f, 0, 25},
        {"the four lower corners hidden", Difficulty::normal, 1500, 0, 115, 17},
        {"the lower corners and the middle hidden", Difficulty::normal, 1500, 0, 145, 2},
        {"Baby Mode", Difficulty::baby_mode, 1500, 0, 0, 17},
        {"Baby Mode, close", Difficulty::baby_mode, 985, 0, 0, 18},
    };
    for (const auto& c : cases) {
        LongShotScene s(c.difficulty, c.distance, c.yaw, c.wall);
        // A close shot draws its chance first (low here: it adds nothing), then the roll.
        const int roll = c.distance <= 999 ? 1 : 0;
        for (const std::uint32_t r : {c.best, c.best + 1}) {
            const std::uint32_t seed = seed_where(roll + 1, [&](const auto& d) {
                return roll_of(d[roll]) == r && (roll == 0 || d[0] < 496);
            });
            EXPECT_EQ(s.hits(seed), r == c.best) << c.name << ", roll " << r;
        }
    }

    // In Baby Mode a chance above 100 counts as 100: at most 70 in 100 hit.
    LongShotScene s(Difficulty::baby_mode, 0, 0, 0);
    for (const std::uint32_t r : {69u, 70u}) {
        const std::uint32_t seed =
            seed_where(2, [&](const auto& d) { return d[0] > 10000 && roll_of(d[1]) == r; });
        EXPECT_EQ(s.hits(seed), r == 69) << r;
    }
}

TEST(EntityShot, DamageByDrawsDifficultyAndArmour) {
    struct Case {
        const char* name;
        Difficulty difficulty;
        bool armour;
        std::int32_t distance;
        std::uint32_t low, high;  // range of the first damage draw: Y = 3 + draw * 4 / 32767
        std::uint32_t close_low;  // least second damage draw of a close shot
        int damage;
        const char* sound;
    };
    // Event 24's strength is 120: trunc(1.2 * Y) before the difficulty.
    const Case cases[] = {
        {"Y 3, normal", Difficulty::normal, false, 1500, 0, 8191, 0, 3, "zasah1.wav"},
        {"Y 6, normal", Difficulty::normal, false, 1500, 24576, 32767, 0, 8, "zasah3.wav"},
        {"Y 6, hard", Difficulty::hard, false, 1500, 24576, 32767, 0, 10, "zasah2.wav"},
        {"Y 6, easy with armour", Difficulty::easy, true, 1500, 24576, 32767, 0, 4, "zasah1.wav"},
        {"Y 4, Baby Mode", Difficulty::baby_mode, false, 1500, 8192, 16383, 0, 3, "zasah2.wav"},
        // 500 units away: 2 more, and up to 4 by the second draw.
        {"close, Y 6 + 2 + 4, normal", Difficulty::normal, false, 500, 24576, 32767, 26214, 16,
         "zasah3.wav"},
    };
    for (const auto& c : cases) {
        LongShotScene s(c.difficulty, c.distance, 0, 0);
        s.world->upgrades[static_cast<int>(UpgradeBit::armour)] = c.armour ? 1 : 0;
        const bool close = c.distance <= 999;
        const int roll = close ? 1 : 0;
        const std::uint32_t pick = std::string(c.sound) == "zasah1.wav"   ? 0
                                   : std::string(c.sound) == "zasah2.wav" ? 1
                                                                          : 2;
        const std::uint32_t seed = seed_where(roll + (close ? 4 : 3), [&](const auto& d) {
            const std::uint32_t y = d[roll + 1];
            const std::uint32_t p = d[close ? roll + 3 : roll + 2];
            return roll_of(d[roll]) == 0 && y >= c.low && y <= c.high &&
                   (!close || d[roll + 2] >= c.close_low) && p * 3 / 32767 == pick;
        });
        s.world->sound_queue.clear();
        ASSERT_TRUE(s.hits(seed)) << c.name;
        EXPECT_EQ(100 - s.world->health, c.damage) << c.name;
        ASSERT_EQ(s.world->sound_queue.size(), 1u) << c.name;
        EXPECT_EQ(s.world->sound_queue[0].name, c.sound) << c.name;
    }
}

TEST(EntityAction, TheProjectileFliesFromTheBoxTowardThePlayersEye) {
    Scene s;
    const std::uint8_t enemy = s.add(0, {{0, 0, 0}});  // 120 high
    s.restart();
    s.place_player(500, 100, 0);
    perform_entity_action(*s.world, enemy, kProjectile, 0, 0, 0, 0);
    ASSERT_EQ(s.world->emitter_count, 1);
    const Emitter& e = s.world->emitters[0];
    EXPECT_EQ(e.kind, 14);
    // Aimed from the middle of the box (y 60): toward (500, 40, 0).
    const float l = std::sqrt(500.0f * 500.0f + 40.0f * 40.0f);
    EXPECT_EQ(e.velocity[0], 500.0f / l);
    EXPECT_EQ(e.velocity[1], 40.0f / l);
    EXPECT_EQ(e.velocity[2], 0.0f);
    // From half the box's height below its top, 50 units out.
    EXPECT_EQ(e.position[0], 50.0f * (500.0f / l));
    EXPECT_EQ(e.position[1], 120.0f - 60.0f + 50.0f * (40.0f / l));

    // It flies a unit a millisecond and strikes the player.
    for (int i = 0; i < 30 && s.world->health == 100; ++i) update_effects(*s.world, 17);
    EXPECT_LT(s.world->health, 100);
}

TEST(EntityAction, AProjectileAimedFromThePlayersOwnEyeDoesNotFly) {
    // The player's eye exactly at the middle of the box: no direction to fly in.
    Scene s;
    const std::uint8_t enemy = s.add(0, {{0, 0, 0}});
    s.restart();
    s.place_player(0, 60, 0);
    perform_entity_action(*s.world, enemy, kProjectile, 0, 0, 0, 0);
    ASSERT_EQ(s.world->emitter_count, 1);
    for (const float v : s.world->emitters[0].velocity) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(s.world->emitters[0].position[1], 60.0f);
}

TEST(EntityAction, WoundEffectsGoWhereTheDamageStruck) {
    Scene s;
    const std::uint8_t enemy = s.add(0, {{100, 0, 200}});
    s.restart();
    perform_entity_action(*s.world, enemy, kWound, 10, 20, 30, 0);
    ASSERT_GE(s.world->emitter_count, 1);
    EXPECT_EQ(s.world->emitters[0].position[0], 10.0f);
    EXPECT_EQ(s.world->emitters[0].position[1], 20.0f);
    EXPECT_EQ(s.world->emitters[0].position[2], 30.0f);

    // Without a point: the front of the box, half its height below its top.
    s.world->emitter_count = 0;
    perform_entity_action(*s.world, enemy, kWound, 0, 0, 0, 0);
    const float half = s.world->entity_types[0].half_width[0];
    EXPECT_EQ(s.world->emitters[0].position[0], 100.0f + half);
    EXPECT_EQ(s.world->emitters[0].position[1], 60.0f);
    EXPECT_EQ(s.world->emitters[0].position[2], 200.0f);

    // A hitscan's damage without a point strikes the middle of the box.
    s.world->emitter_count = 0;
    damage_entity(*s.world, enemy, 10, 0, 0, 0);
    EXPECT_EQ(s.world->emitters[0].position[0], 100.0f);
    EXPECT_EQ(s.world->emitters[0].position[1], 60.0f);
    EXPECT_EQ(s.world->emitters[0].position[2], 200.0f);
}

TEST(Splash, ABigHitOnEnemiesShowsTheBonus) {
    struct Case {
        int enemies;
        bool bonus;
        std::int32_t score;
    };
    // Each enemy of health 100 counts 100: two make 200, which is not above it.
    const Case cases[] = {{2, false, 2 * 30}, {3, true, 3 * 30 + 200}};
    for (const auto& c : cases) {
        Scene s;
        for (int i = 0; i < c.enemies; ++i) s.add(0, {{i * 10, 0, 0}});
        s.add(11, {{0, 0, 20}});  // not an enemy: counts nothing
        s.restart();
        s.place_player(900, 100, 900);
        apply_splash_damage(*s.world, 0, 0, 0, 1000, 500);
        EXPECT_EQ(s.world->message == "Extra damage bonus!!", c.bonus) << c.enemies;
        EXPECT_EQ(s.world->score, c.score) << c.enemies;
        for (int i = 0; i <= c.enemies; ++i) EXPECT_EQ(s.world->entities[i].health, 0u);
    }
}

TEST(Splash, ThePlayerTakesATenthScaledByDifficultyAndArmour) {
    struct Case {
        Difficulty difficulty;
        bool armour;
        int health;
    };
    // 300 units from the middle of a 1000-point splash of radius 500: 64 before scaling.
    const Case cases[] = {{Difficulty::easy, false, 100 - 64},
                          {Difficulty::normal, false, 100 - 76},
                          {Difficulty::hard, false, 100 - 99},
                          {Difficulty::baby_mode, false, 100 - 48},
                          {Difficulty::normal, true, 100 - 54}};
    for (const auto& c : cases) {
        Scene s;
        s.world->difficulty = static_cast<std::int32_t>(c.difficulty);
        s.world->upgrades[static_cast<int>(UpgradeBit::armour)] = c.armour ? 1 : 0;
        s.place_player(300, 0, 0);
        apply_splash_damage(*s.world, 0, 0, 0, 1000, 500);
        EXPECT_EQ(s.world->health, c.health) << static_cast<int>(c.difficulty) << c.armour;
        EXPECT_EQ(s.world->damage_ms, 1u);
    }
}

TEST(Splash, RadiusZeroHealsUpToTheMaximumAndHurtsWithoutASound) {
    Scene s;
    World& w = *s.world;
    w.health = 70;
    spawn_event(w, 9999, 0, 9999, 14, 0, 0, 0);  // the health pick-up: -40, anywhere
    EXPECT_EQ(w.health, 100);
    spawn_event(w, 0, 0, 0, 14, 0, 0, 0);
    EXPECT_EQ(w.health, 100);
    w.sound_queue.clear();
    apply_splash_damage(w, 0, 0, 0, 30, 0);
    EXPECT_EQ(w.health, 70);
    EXPECT_TRUE(w.sound_queue.empty());
    EXPECT_EQ(w.damage_ms, 0u);
    apply_splash_damage(w, 0, 0, 0, 71, 0);
    EXPECT_EQ(w.health, 0);
    ASSERT_EQ(w.sound_queue.size(), 1u);
    EXPECT_EQ(w.sound_queue[0].name, "smrt.wav");
    // Invincible takes no damage but still heals.
    w.health = 50;
    w.invincible = 1;
    apply_splash_damage(w, 0, 0, 0, 30, 0);
    EXPECT_EQ(w.health, 50);
    apply_splash_damage(w, 0, 0, 0, -30, 0);
    EXPECT_EQ(w.health, 80);
}

TEST(Splash, AWideRadiusSquaresWithoutOverflow) {
    // 50000 squared does not fit 32 bits.
    Scene s;
    const std::uint8_t far = s.add(0, {{30000, 0, 0}});
    s.restart();
    s.entity(far).health = 9000;
    s.place_player(-900, 100, -900);
    s.world->invincible = 1;
    apply_splash_damage(*s.world, 0, 0, 0, 1000, 50000);
    // (2.5e9 - 9e8) / 2.5e9 of 1000.
    EXPECT_EQ(s.entity(far).health, 9000u - 640u);
}

TEST(Splash, ExplosionsChainThroughDeathPrograms) {
    // Type 8 is a breakable prop whose death plays a 1000-point splash of radius 500.
    Scene s;
    const std::uint8_t a = s.add(8, {{0, 0, 0}});
    const std::uint8_t b = s.add(8, {{400, 0, 0}});
    const std::uint8_t c = s.add(8, {{800, 0, 0}});
    const std::uint8_t far = s.add(8, {{2000, 0, 0}});
    s.restart();
    s.place_player(-900, 100, -900);
    damage_entity(*s.world, a, 5, 0, 0, 0);
    EXPECT_EQ(s.entity(a).health, 0u);
    EXPECT_EQ(s.entity(b).health, 0u);
    EXPECT_EQ(s.entity(c).health, 0u);
    EXPECT_EQ(s.entity(far).health, 1u);
    // Each explosion starts its emitters before its splash sets off the next one.
    ASSERT_EQ(s.world->emitter_count, 9);
    const std::uint8_t kinds[] = {18, 1, 0};  // event 13's
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s.world->emitters[i].kind, kinds[i % 3]) << i;
        EXPECT_NEAR(s.world->emitters[i].position[0], 400.0f * static_cast<float>(i / 3), 30.0f)
            << i;
    }
}

}  // namespace
}  // namespace drov
