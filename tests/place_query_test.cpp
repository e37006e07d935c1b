// Line of sight, leaf visibility, flare visibility and the inspection move.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "collision.h"
#include "place_queries.h"
#include "support/map_builder.h"
#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

// The refusal tests put NaN and infinity into the coordinates and angles passed to the queries.
// Valid numbers elsewhere in each call leave the non-finite one as the only reason to refuse.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Gives all eight plane components a distinct nonzero value (0.5 to 3.5 and -2 to -5), so a trace
// that writes to either plane, even just to clear it, shows up in same_planes.
void mark_planes(StageMap& m) {
    for (int i = 0; i < 4; ++i) {
        m.hit_plane[i] = 0.5f + static_cast<float>(i);
        m.cross_plane[i] = -2.0f - static_cast<float>(i);
    }
}

// The comparison is exact on purpose: the planes must be left untouched or restored bit for bit,
// so no tolerance applies.
bool same_planes(const StageMap& a, const StageMap& b) {
    for (int i = 0; i < 4; ++i) {
        if (a.hit_plane[i] != b.hit_plane[i] || a.cross_plane[i] != b.cross_plane[i]) return false;
    }
    return true;
}

// A room with a thin wall for 5 < x < 10 from floor to ceiling.
StageMap thin_wall_map() {
    using test::Tree;
    const Tree high = Tree::cell({test::above_y(0), test::below_y(500), test::above_x(10)});
    const Tree low = Tree::cell({test::above_y(0), test::below_y(500), test::below_x(5)});
    // The first split sends x > 10 to one open leaf, the second sends x < 5 to the other, and what
    // remains between them is solid.
    return test::build_map(
        Tree::split(test::above_x(10), high, Tree::split(test::below_x(5), low, Tree::solid())));
}

// Sets both flags that inspect_place demands, so a refusal in a test that starts here comes from
// the arguments, the map or a flag the test clears again.
std::unique_ptr<World> inspecting_world(StageMap map) {
    auto w = test::make_world();
    w->map = std::move(map);
    w->bonus_access = 1;
    w->unlock_all = 1;
    return w;
}

TEST(LineVisible, RefusesNonFiniteInputAndEndsInSolid) {
    auto w = test::make_world();
    w->map = test::wall_map();
    const EngineVector open_a{-5.0f, 1.0f, 0.0f};
    const EngineVector open_b{-6.0f, 2.0f, 1.0f};
    EXPECT_TRUE(line_visible(*w, open_a, open_b));
    // Each point spoils a different component, and the loop tries it as both the start and the end
    // of the line.
    const EngineVector bad[] = {{kNaN, 1.0f, 0.0f}, {-5.0f, kInf, 0.0f}, {-5.0f, 1.0f, -kInf}};
    for (const auto& b : bad) {
        EXPECT_FALSE(line_visible(*w, b, open_b));
        EXPECT_FALSE(line_visible(*w, open_a, b));
    }
    const EngineVector in_wall{0.0f, 1.0f, 0.0f};
    EXPECT_FALSE(line_visible(*w, in_wall, open_a));
    EXPECT_FALSE(line_visible(*w, open_a, in_wall));
    // Engine y -1 is 100 units below the floor in world units, so this start lies in solid
    // although x is clear of the wall.
    const EngineVector under_floor{-5.0f, -1.0f, 0.0f};
    EXPECT_FALSE(line_visible(*w, under_floor, open_b));
}

TEST(LineVisible, TracesTheMapAndLeavesThePlanesAsTheyWere) {
    auto w = test::make_world();
    w->map = test::wall_map();
    mark_planes(w->map);
    const StageMap before = w->map;
    // Same side of the wall, then across it (engine z is negated: world z 3 is -0.03).
    EXPECT_TRUE(line_visible(*w, {-5.0f, 1.0f, 0.03f}, {-9.0f, 4.0f, -2.0f}));
    EXPECT_TRUE(same_planes(before, w->map));
    // From world x -500 to 500 the line must cross the wall. This is the case where the trace hits
    // something, and the planes still have to come back unchanged.
    EXPECT_FALSE(line_visible(*w, {-5.0f, 1.0f, 0.0f}, {5.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(same_planes(before, w->map));
    EXPECT_TRUE(before == w->map);
}

TEST(InspectPlace, NeedsBonusAccessAndAllWeaponsUnlocked) {
    // Variant 0 clears both flags, variant 1 keeps only bonus_access and variant 2 keeps only
    // unlock_all, so neither flag is enough alone.
    for (int variant = 0; variant < 3; ++variant) {
        auto w = inspecting_world(test::room_map());
        if (variant != 1) w->bonus_access = 0;
        if (variant != 2) w->unlock_all = 0;
        const WorldState before = test::capture(*w);
        EXPECT_FALSE(inspect_place(*w, {1.0f, 1.0f, 1.0f}, 0.0, 0.0)) << variant;
        EXPECT_TRUE(test::unchanged(before, *w)) << variant;
    }
}

TEST(InspectPlace, RefusesNonFiniteInputAndPlacesTouchingSolid) {
    auto w = inspecting_world(test::room_map());
    const WorldState before = test::capture(*w);
    EXPECT_FALSE(inspect_place(*w, {kNaN, 1.0f, 1.0f}, 0.0, 0.0));
    EXPECT_FALSE(
        inspect_place(*w, {1.0f, 1.0f, 1.0f}, std::numeric_limits<double>::infinity(), 0.0));
    EXPECT_FALSE(inspect_place(*w, {1.0f, 1.0f, 1.0f}, 0.0, std::nan("")));
    // The eye 80 above the floor: the lowest probes, 89.9 below it, lie in the floor.
    EXPECT_FALSE(inspect_place(*w, {1.0f, 0.8f, 1.0f}, 0.0, 0.0));
    // Near a side wall the corner probes, 15 out, lie in it.
    EXPECT_FALSE(inspect_place(*w, {9.9f, 1.0f, 1.0f}, 0.0, 0.0));
    // One snapshot covers every refusal above, so this check has to come before the accepted call,
    // which moves the player.
    EXPECT_TRUE(test::unchanged(before, *w));
    // At 91 above the floor the lowest probes, 89.9 down, end 1.1 clear of it.
    EXPECT_TRUE(inspect_place(*w, {1.0f, 0.91f, 1.0f}, 0.0, 0.0));
}

TEST(InspectPlace, MovesThePlayerAndClearsTheStageEnd) {
    auto w = inspecting_world(test::room_map());
    // Everything the move must reset starts at a value other than the expected one. Otherwise the
    // zeros checked below would prove nothing.
    w->stage_pending = 1;
    w->completed = 1;
    w->forward_speed = 0.5;
    w->vertical_speed = -1.0;
    w->side_speed = 0.25;
    w->recoil = 0.1;
    w->move_ms = 40;
    w->reserved_time = 3.0;
    w->cheated = 0;
    w->map.player_leaf = -1;
    ASSERT_TRUE(inspect_place(*w, {1.0f, 2.0f, 3.0f}, 7.5, 2.0));
    // The expected value widens the float before scaling, in double precision, because the
    // comparison is exact.
    EXPECT_EQ(w->position[0], static_cast<double>(1.0f) * 100.0);
    EXPECT_EQ(w->position[1], static_cast<double>(2.0f) * 100.0);
    EXPECT_EQ(w->position[2], -(static_cast<double>(3.0f) * 100.0));
    // The frame's start moves along with the player, so the jump does not count as a move made
    // during the frame.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w->prev_position[i], w->position[i]);
    EXPECT_EQ(w->forward_speed, 0.0);
    EXPECT_EQ(w->vertical_speed, 0.0);
    EXPECT_EQ(w->side_speed, 0.0);
    EXPECT_EQ(w->recoil, 0.0);
    EXPECT_EQ(w->move_ms, 0u);
    EXPECT_EQ(w->reserved_time, 0.0);
    EXPECT_EQ(w->yaw, 7.5);  // not wrapped
    // The requested pitch of 2.0 is held to 1.1, and the direction below is built from the held
    // pitch, not the requested one.
    EXPECT_EQ(w->pitch, 1.1);
    EXPECT_EQ(w->direction[0], static_cast<float>(std::cos(1.1) * std::sin(7.5)));
    EXPECT_EQ(w->direction[1], static_cast<float>(std::sin(1.1)));
    EXPECT_EQ(w->direction[2], static_cast<float>(std::cos(1.1) * std::cos(7.5)));
    EXPECT_EQ(w->map.player_leaf, 0);
    EXPECT_EQ(w->stage_pending, 0);
    EXPECT_EQ(w->completed, 0);
    EXPECT_EQ(w->cheated, 0);

    ASSERT_TRUE(inspect_place(*w, {1.0f, 2.0f, 3.0f}, 0.0, -3.0));
    EXPECT_EQ(w->pitch, -1.1);
}

TEST(InspectPlace, OnTheBonusLevelTheWholeBoxMustBeFree) {
    // The probes at x -15, 0 and +15 miss the wall at 5..10; the box does not.
    auto w = inspecting_world(thin_wall_map());
    const EngineVector place{0.0f, 1.0f, 0.0f};
    w->level = 9;
    // Taken after the level is set, so that the change of level is not counted as a change made by
    // the call.
    const WorldState before = test::capture(*w);
    EXPECT_FALSE(inspect_place(*w, place, 0.0, 0.0));
    EXPECT_TRUE(test::unchanged(before, *w));
    // The same place is accepted on another level, which shows that the refusal came from the
    // bonus level's extra box test.
    w->level = 2;
    EXPECT_TRUE(inspect_place(*w, place, 0.0, 0.0));
}

TEST(VisibleLeaves, OneEntryPerLeafFromTheStoredPlayerLeaf) {
    auto w = test::make_world();
    w->map = test::wall_map();  // two leaves, no visibility bit set
    // Filled with -1, which is neither result, so an entry left unwritten would show.
    std::vector<std::int32_t> out(visible_leaf_count(*w), -1);
    ASSERT_EQ(out.size(), 2u);
    w->map.player_leaf = 1;
    write_visible_leaves(*w, out);
    // With no bit set, the player's own leaf is still visible.
    EXPECT_EQ(out, (std::vector<std::int32_t>{0, 1}));
    w->map.visibility[0] = 1;
    write_visible_leaves(*w, out);
    EXPECT_EQ(out, (std::vector<std::int32_t>{1, 1}));
    // The bit is cleared again so that the stored leaf of -1 alone accounts for both leaves being
    // visible.
    w->map.visibility[0] = 0;
    w->map.player_leaf = -1;
    write_visible_leaves(*w, out);
    EXPECT_EQ(out, (std::vector<std::int32_t>{1, 1}));
    // Maps without visibility bits see everything.
    w->map.player_leaf = 0;
    w->map.visibility.clear();
    write_visible_leaves(*w, out);
    EXPECT_EQ(out, (std::vector<std::int32_t>{1, 1}));
}

TEST(FlareVisibility, NothingForAPlayerInSolid) {
    auto w = test::make_world();
    w->map = test::wall_map();
    w->position[0] = 0.0;  // inside the wall
    w->position[1] = 100.0;
    w->position[2] = 0.0;
    // Flares are given at the scale of the player's position, -500 here, where line_visible would
    // take -5.
    const EngineVector flares[] = {{-500.0f, 100.0f, 0.0f}};
    // The 7 is neither visible nor hidden, so it shows that a false return leaves the output
    // alone.
    std::uint8_t out[1] = {7};
    EXPECT_FALSE(write_flare_visibility(*w, flares, out));
    EXPECT_EQ(out[0], 7);
}

TEST(FlareVisibility, EachCheckInTurn) {
    auto w = test::make_world();
    w->map = test::wall_map();
    w->entity_count = 0;
    w->position[0] = -500.0;
    w->position[1] = 100.0;
    w->position[2] = 0.0;
    mark_planes(w->map);
    const StageMap before = w->map;
    const std::vector<EngineVector> flares = {
        {-600.0f, 200.0f, 50.0f},  // same leaf, clear
        {kNaN, 200.0f, 50.0f},     // not finite
        {0.0f, 200.0f, 0.0f},      // in the wall
        {500.0f, 200.0f, 0.0f},    // the other leaf, not visible from this one
    };
    std::vector<std::uint8_t> out(flares.size(), 9);
    ASSERT_TRUE(write_flare_visibility(*w, flares, out));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_TRUE(same_planes(before, w->map));

    // Visible by the bits, but the wall stands between.
    w->map.visibility[0] = 1;
    ASSERT_TRUE(write_flare_visibility(*w, flares, out));
    EXPECT_EQ(out[3], 0);
    EXPECT_TRUE(same_planes(before, w->map));

    // An empty list still returns true: the result tells whether the player's place allowed an
    // answer, not whether a flare was seen.
    std::vector<std::uint8_t> none;
    EXPECT_TRUE(write_flare_visibility(*w, {}, none));
}

}  // namespace
}  // namespace drov
