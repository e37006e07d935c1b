// The state read-out: its entries, their order and kinds, and every conversion.
#include "state_readout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/map_builder.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

// Maps the C++ type of an entry to the name of its kind. The match is exact: a plain int or float
// would give "?" and so fail the comparison with the expected list, which guards against an entry
// quietly changing its type.
template <class T>
std::string kind_of() {
    if constexpr (std::is_same_v<T, std::int64_t>) return "int";
    if constexpr (std::is_same_v<T, double>) return "float";
    if constexpr (std::is_same_v<T, bool>) return "bool";
    if constexpr (std::is_same_v<T, EngineVector>) return "Vector3";
    if constexpr (std::is_same_v<T, EngineColor>) return "Color";
    if constexpr (std::is_same_v<T, std::string_view>) return "String";
    if constexpr (std::is_same_v<T, WeaponFlags>) return "Array";
    if constexpr (std::is_same_v<T, LevelResult>) return "Dictionary";
    return "?";
}

// Writes each visited entry as "key:kind", in the order visit_state hands them over. The value
// arrives as a const reference, so the type is decayed before kind_of compares it.
std::vector<std::string> entries(const StateValues& s) {
    std::vector<std::string> out;
    visit_state(s, [&](std::string_view key, const auto& value) {
        out.push_back(std::string(key) + ":" + kind_of<std::decay_t<decltype(value)>>());
    });
    return out;
}

// One list pins names, order and kinds together, so adding, moving or retyping an entry means
// changing this list, and kStateEntries when the number changes.
TEST(StateReadout, FortyOneEntriesInTheirOrder) {
    const std::vector<std::string> expected = {
        "level:int",
        "stage:int",
        "difficulty:int",
        "weapon:int",
        "automatic:bool",
        "laser_available:bool",
        "baby_available:bool",
        "laser_energy:float",
        "laser_locked:bool",
        "laser_charging:bool",
        "laser_active:bool",
        "laser_hit:bool",
        "laser_hit_entity:int",
        "laser_end:Vector3",
        "laser_ready_serial:int",
        "laser_empty_serial:int",
        "stage_pending:bool",
        "cheated:bool",
        "unlock_all:bool",
        "invincible:bool",
        "time_limit_ms:int",
        "shots_fired:int",
        "shot_ms:int",
        "weapons:Array",
        "result:Dictionary",
        "boss_health:int",
        "position:Vector3",
        "player_light:Color",
        "direction:Vector3",
        "yaw:float",
        "haptic_simplification:bool",
        "health:int",
        "health_display:int",
        "score:int",
        "kills:int",
        "time_ms:int",
        "message:String",
        "completed:bool",
        "death_ms:int",
        "respawn_ms:int",
        "damage_ms:int",
    };
    auto w = test::make_world();
    const std::vector<std::string> seen = entries(read_state(*w));
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kStateEntries));
    EXPECT_EQ(seen, expected);
    // The keys stand in the order of the world's result array: index 0 is the score before
    // bonuses, index 5 the no-loading bonus.
    EXPECT_EQ(std::vector<std::string_view>(kResultKeys.begin(), kResultKeys.end()),
              (std::vector<std::string_view>{"Score", "Level bonus", "Time bonus", "Life bonus",
                                             "Smash'em all bonus", "No loading bonus"}));
}

// A new world already reads as a playable start: full laser energy as 1.0 and the first weapon
// owned. The value -1 stands for no entity hit and for no respawn time, since 0 would be a valid
// slot or time.
TEST(StateReadout, FreshWorld) {
    auto w = test::make_world();
    const StateValues s = read_state(*w);
    EXPECT_EQ(s.level, 1);
    EXPECT_EQ(s.stage, 1);
    EXPECT_EQ(s.difficulty, 1);
    EXPECT_EQ(s.weapon, 0);
    EXPECT_EQ(s.laser_energy, 1.0);
    EXPECT_EQ(s.laser_hit_entity, -1);
    EXPECT_EQ(s.time_limit_ms, 1000 * static_cast<std::int64_t>(w->time_limit_s));
    EXPECT_EQ(s.health, 100);
    EXPECT_EQ(s.health_display, 100);
    EXPECT_EQ(s.respawn_ms, -1);
    EXPECT_TRUE(s.message.empty());
    EXPECT_EQ(s.weapons, (WeaponFlags{true, false, false, false, false, false}));
    EXPECT_EQ(s.result.values, (std::array<std::int64_t, 6>{}));
}

// Positions are scaled by 0.01 and their z is negated: (100, 50, 200) becomes (1, 0.5, -2). A
// direction keeps its length and only has z negated, and yaw passes through as it is.
TEST(StateReadout, EngineUnits) {
    auto w = test::make_world();
    w->position[0] = 100.0;
    w->position[1] = 50.0;
    w->position[2] = 200.0;
    w->direction[0] = 0.0f;
    w->direction[1] = 0.0f;
    w->direction[2] = 1.0f;
    w->yaw = 2.5;
    w->laser_end[0] = 12.5f;
    w->laser_end[1] = -7.0f;
    w->laser_end[2] = 0.3f;
    const StateValues s = read_state(*w);
    EXPECT_EQ(s.position, (EngineVector{1.0f, 0.5f, -2.0f}));
    EXPECT_EQ(s.direction, (EngineVector{0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(s.yaw, 2.5);
    // Products in 64 bits, rounded once.
    EXPECT_EQ(s.laser_end.x, static_cast<float>(static_cast<double>(12.5f) * 0.01));
    // Multiplying in float instead could differ in the last bit, and the comparison is exact.
    EXPECT_EQ(s.laser_end.z, static_cast<float>(static_cast<double>(0.3f) * -0.01));
}

// The unsigned 32-bit counters are read as signed values, so 0xFFFFFFFF comes out as -1 and
// 0x80000000 as -2147483648. Health is not: 200 and 255 stay positive.
TEST(StateReadout, IntegersAreSignExtendedOrZeroExtended) {
    auto w = test::make_world();
    w->shots_fired = 0xFFFFFFFFu;
    w->time_ms = 0x80000000u;
    w->shot_ms = 7;
    w->damage_ms = 0xFFFFFFFEu;
    w->health = 200;
    w->health_display = 255;
    w->death_ms = -5;
    w->laser_energy = 3000;
    const StateValues s = read_state(*w);
    EXPECT_EQ(s.shots_fired, -1);
    EXPECT_EQ(s.time_ms, -2147483648LL);
    EXPECT_EQ(s.shot_ms, 7);
    EXPECT_EQ(s.damage_ms, -2);
    EXPECT_EQ(s.health, 200);
    EXPECT_EQ(s.health_display, 255);
    EXPECT_EQ(s.death_ms, -5);
    // 3,000 is half of a full charge, so the scale ends at 6,000.
    EXPECT_EQ(s.laser_energy, 0.5);
}

// The mode adds a fixed 120 s and does not double the limit. At 120 s the two would look the same,
// so 65,535 s settles it: 65,535 + 120 = 65,655 s. The largest 16-bit number also shows that the
// sum does not wrap there.
TEST(StateReadout, TimeLimitWithTheSimplifiedMode) {
    auto w = test::make_world();
    w->time_limit_s = 120;
    EXPECT_EQ(read_state(*w).time_limit_ms, 120000);
    w->haptic_simplification = 1;
    EXPECT_EQ(read_state(*w).time_limit_ms, 240000);
    w->time_limit_s = 65535;
    EXPECT_EQ(read_state(*w).time_limit_ms, 65655000);
}

// The text is hidden by its age alone; the world still holds it at 3,500 ms.
TEST(StateReadout, MessageShownForItsFirst3500Ms) {
    auto w = test::make_world();
    w->message = "Kill Boss first!";
    w->message_ms = 3499;
    EXPECT_EQ(read_state(*w).message, "Kill Boss first!");
    w->message_ms = 3500;
    EXPECT_EQ(read_state(*w).message, "");
    w->message_ms = 0;
    // The length is given because a plain literal would already end at the zero byte. The read-out
    // is what has to cut the text there.
    w->message = std::string("Combo\0 rest", 11);
    EXPECT_EQ(read_state(*w).message, "Combo");
}

// The last slot of type 15 decides, even when it is dead: with 500 in slot 1 and 0 in slot 2 the
// answer is 0, not 500. The slot's stage plays no part, and without any such slot the answer is 0.
TEST(StateReadout, BossHealthOfTheLastBossSlot) {
    auto w = test::make_world();
    w->entity_count = 3;
    for (int i = 0; i < 3; ++i) w->entities[i] = Entity{};
    w->entities[0].type = 1;
    w->entities[0].health = 77;
    EXPECT_EQ(read_state(*w).boss_health, 0);
    w->entities[1].type = 15;
    w->entities[1].health = 500;
    w->entities[2].type = 15;
    w->entities[2].health = 0;  // dead, and in another stage
    w->entities[2].stage = 3;
    EXPECT_EQ(read_state(*w).boss_health, 0);
    w->entities[2].health = 1200;
    EXPECT_EQ(read_state(*w).boss_health, 1200);
    // Slots past the count are not looked at.
    w->entity_count = 2;
    EXPECT_EQ(read_state(*w).boss_health, 500);
}

// Each channel fits (80 + 2 × light) / 255, capped at 1: light 0 gives 80, 87 gives 254, and 88
// would give 256 and is capped. Outside the map's open space the colour is white, not black.
TEST(StateReadout, PlayerLight) {
    auto w = test::make_world();
    w->map = test::room_map();
    w->map.leaves[0].light[0] = 0;
    w->map.leaves[0].light[1] = 87;
    w->map.leaves[0].light[2] = 200;
    w->position[0] = 0.0;
    w->position[1] = 100.0;
    w->position[2] = 0.0;
    w->map.player_leaf = -1;  // located anew, not taken from here
    EXPECT_EQ(read_state(*w).player_light,
              (EngineColor{80.0f / 255.0f, 254.0f / 255.0f, 1.0f, 1.0f}));
    w->map.leaves[0].light[1] = 88;
    EXPECT_EQ(read_state(*w).player_light.g, 1.0f);
    w->position[1] = -10.0;  // below the floor
    EXPECT_EQ(read_state(*w).player_light, (EngineColor{1.0f, 1.0f, 1.0f, 1.0f}));
    // A leaf the map does not count is white too.
    w->position[1] = 100.0;
    w->map.leaf_count = 0;
    EXPECT_EQ(read_state(*w).player_light, (EngineColor{1.0f, 1.0f, 1.0f, 1.0f}));
}

// unlock_all opens the first five weapons but not the sixth, which needs laser_access as well.
TEST(StateReadout, WeaponsAndTheirFlags) {
    auto w = test::make_world();
    w->unlock_all = 1;
    EXPECT_EQ(read_state(*w).weapons, (WeaponFlags{true, true, true, true, true, false}));
    w->laser_access = 1;
    EXPECT_EQ(read_state(*w).weapons, (WeaponFlags{true, true, true, true, true, true}));
    w->weapon = 5;
    EXPECT_TRUE(read_state(*w).automatic);
    w->weapon = 0;
    EXPECT_FALSE(read_state(*w).automatic);
}

TEST(StateReadout, ResultAndScoreAsTheWorldHoldsThem) {
    auto w = test::make_world();
    // Gives 100 to 500, then 600 - 700 = -100, so a negative value has to come through unchanged.
    for (int i = 0; i < 6; ++i) w->result[i] = (i + 1) * 100 - (i == 5 ? 700 : 0);
    w->score = 900;
    w->score_display = 850;
    const StateValues s = read_state(*w);
    EXPECT_EQ(s.result.values, (std::array<std::int64_t, 6>{100, 200, 300, 400, 500, -100}));
    // The score entry shows the displayed score, not the 900 the world has counted.
    EXPECT_EQ(s.score, 850);
}

}  // namespace
}  // namespace drov
