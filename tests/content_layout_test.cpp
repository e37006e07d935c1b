// The reader of the generator's layout description: a sound text and every way a
// text can fail to be one.
#include "support/content_layout.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace drov {
namespace {

// Kept apart from kMap so that the cases below can leave it out or put a wrong one in its place.
const std::string kHeading = "# drov content layout 2\n";
// The number after route, restart, rooms or path says how many lines follow, one point or one room
// each. A room's name is whatever stands after its two flags, spaces included, so "1 0 arrival"
// reads as copied, not host, named "arrival".
const std::string kMap =
    "map 22 2 2\n"
    "route 2\n"
    "10 -20 30\n"
    "40 -20 60\n"
    "restart 1\n"
    "5 -20 7\n"
    "rooms 2\n"
    "0 0 64 64 -20 300 1 0 arrival\n"
    "-64 -64 0 0 -40 280 0 1 south middle\n"
    "path 1 south middle\n"
    "-32 -40 -32\n"
    "end\n";

TEST(ContentLayout, ReadsEveryPartOfAMap) {
    // The second map has a header and an end but no sections. It shows that sections may be left
    // out and that map 22's route does not carry over into map 31.
    const auto maps = test::parse_content_layout(kHeading + kMap + "map 31 3 1\nend\n");
    ASSERT_EQ(maps.size(), 2u);
    const test::MapLayout& m = maps[0];
    EXPECT_EQ(m.id, 22);
    EXPECT_EQ(m.level, 2);
    EXPECT_EQ(m.stage, 2);
    ASSERT_EQ(m.route.size(), 2u);
    EXPECT_EQ(m.route[1].x, 40);
    EXPECT_EQ(m.route[1].z, 60);
    ASSERT_EQ(m.restart.size(), 1u);
    EXPECT_EQ(m.restart[0].z, 7);
    ASSERT_EQ(m.rooms.size(), 2u);
    EXPECT_TRUE(m.rooms[0].copied);
    EXPECT_FALSE(m.rooms[0].host);
    EXPECT_EQ(m.rooms[1].name, "south middle");
    EXPECT_EQ(m.rooms[1].ceil, 280);
    ASSERT_EQ(m.paths.size(), 1u);
    EXPECT_EQ(m.paths[0].room, "south middle");
    EXPECT_EQ(m.paths[0].points[0].y, -40);
    EXPECT_EQ(maps[1].id, 31);
    EXPECT_TRUE(maps[1].route.empty());
}

// The texts hold little beyond the fault they are named for, so that a throw can be put down to
// it. The nameless room, for example, has all eight numbers and lacks just the name.
TEST(ContentLayout, RefusesATextThatIsNotOne) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no heading", kMap},
        {"another version", "# drov content layout 1\n" + kMap},
        {"a version with more after it", "# drov content layout 2 b\n" + kMap},
        {"an unknown word", kHeading + "map 22 2 2\nroute 0\nroof 3\nend\n"},
        {"a number glued to a word", kHeading + "map 22 2 2\nroute 1\n1 2 3x\nend\n"},
        {"a word before the first map", kHeading + "route 0\n" + kMap},
        {"a route shorter than its count", kHeading + "map 22 2 2\nroute 3\n1 2 3\n4 5 6\nend\n"},
        {"a negative count", kHeading + "map 22 2 2\nroute -1\nend\n"},
        {"a restart shorter than its count", kHeading + "map 22 2 2\nrestart 2\n1 2 3\nend\n"},
        {"a room without a name", kHeading + "map 22 2 2\nrooms 1\n0 0 1 1 0 9 0 1\nend\n"},
        {"a room cut short", kHeading + "map 22 2 2\nrooms 1\n0 0 1 1"},
        {"a path without its room", kHeading + "map 22 2 2\npath 0\nend\n"},
        {"a map without an id", kHeading + "map\n"},
        {"a map without its end", kHeading + "map 22 2 2\nroute 0\n"},
        {"a map inside a map", kHeading + "map 22 2 2\n" + kMap},
    };
    for (const auto& c : cases) {
        // Another exception type fails the case too. EXPECT lets the loop go on, and the streamed
        // name tells which text was accepted.
        EXPECT_THROW(test::parse_content_layout(c.text), std::runtime_error) << c.name;
    }
}

}  // namespace
}  // namespace drov
