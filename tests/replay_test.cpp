// Replay determinism: every level at every difficulty, played by the same script once
// straight through and once saved and loaded into a fresh World at each marked moment,
// ends in the same snapshot, and passes the same states on the way.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "fuzz/world_compare.h"
#include "level_rules.h"
#include "snapshot.h"
#include "support/replay_session.h"
#include "world.h"

namespace drov {
namespace {

// The first field in which the states held by two snapshots differ.
std::string state_difference(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b) {
    auto wa = create_world();
    auto wb = create_world();
    for (World* w : {wa.get(), wb.get()}) {
        w->baby_access = 1;
        w->bonus_access = 1;
        w->laser_access = 1;
    }
    if (!apply_snapshot(*wa, a) || !apply_snapshot(*wb, b)) return "(a snapshot did not load)";
    const std::string field = fuzz::first_difference(*wa, *wb);
    return field.empty() ? "(the bytes differ, the loaded states do not)" : field;
}

using Case = std::tuple<int, int>;  // level, difficulty

class Replay : public testing::TestWithParam<Case> {};

TEST_P(Replay, ReloadingAtEveryMarkEndsInTheSameState) {
    const auto [level, difficulty] = GetParam();
    const test::ReplayRun straight = test::run_replay_session(level, difficulty, false);
    ASSERT_EQ(straight.failure, "");
    const test::ReplayRun reloaded = test::run_replay_session(level, difficulty, true);
    ASSERT_EQ(reloaded.failure, "");

    // The script reached every kind of moment it is meant to test.
    std::set<test::ReplayPoint> seen;
    for (const auto& m : straight.marks) seen.insert(m.point);
    using P = test::ReplayPoint;
    for (P p : {P::level_start, P::walking, P::laser_burst, P::dead, P::restored, P::level_end})
        EXPECT_TRUE(seen.count(p) != 0) << "never at " << test::replay_point_name(p);
    if (stage_count(level) > 1) {
        EXPECT_TRUE(seen.count(P::stage_exit) != 0);
        EXPECT_TRUE(seen.count(P::next_stage) != 0);
    }

    for (const auto& m : straight.marks) {
        if (m.point == P::laser_burst) {
            EXPECT_TRUE(m.laser_active);
        }
        if (m.point == P::dead) {
            EXPECT_EQ(m.health, 0);
        }
        if (m.point == P::restored) {
            EXPECT_GT(m.health, 0);
            EXPECT_EQ(m.respawn_ms, 0);
        }
    }

    ASSERT_EQ(straight.marks.size(), reloaded.marks.size());
    EXPECT_EQ(straight.frames, reloaded.frames);
    for (std::size_t i = 0; i < straight.marks.size(); ++i) {
        const auto& s = straight.marks[i];
        const auto& r = reloaded.marks[i];
        ASSERT_EQ(s.point, r.point) << "mark " << i;
        ASSERT_EQ(s.frame, r.frame) << "mark " << i;
        ASSERT_TRUE(s.save == r.save)
            << "the runs part before mark " << i << " (" << test::replay_point_name(s.point)
            << ", frame " << s.frame << "): " << state_difference(s.save, r.save);
    }
    EXPECT_TRUE(straight.ending == reloaded.ending)
        << "the runs end apart: " << state_difference(straight.ending, reloaded.ending);
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    return "Level" + std::to_string(std::get<0>(info.param)) + "Difficulty" +
           std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Levels, Replay,
                         testing::Combine(testing::Values(1, 2, 3, 4, 5, 6, 7, 9),
                                          testing::Values(0, 1, 2, 3)),
                         case_name);

}  // namespace
}  // namespace drov
