#pragma once
// The plain-text description of the map layouts that the content generator writes for
// the tests (tests/support/content_layout.cpp reads it). Lines, numbers separated by
// spaces:
//
//   # drov content layout <version>
//   map <id> <level> <stage>
//   route <n>                    then n lines: x y z
//   restart <n>                  then n lines: x y z; on later stages only: from the
//                                start point to the route and along it
//   rooms <n>                    then n lines: x0 z0 x1 z1 floor ceil copied host <name>
//   path <n> <room name>         then n lines: x y z; one such block per host room
//   end                          closes the map
//
// y of a point is the floor height under it; copied and host are 0 or 1; a name runs
// to the end of its line. A reader refuses a text of another version.

namespace drov::layout_format {

inline constexpr int kVersion = 2;
inline constexpr const char* kHeading = "# drov content layout";
inline constexpr const char* kMap = "map";
inline constexpr const char* kRoute = "route";
inline constexpr const char* kRestart = "restart";
inline constexpr const char* kRooms = "rooms";
inline constexpr const char* kPath = "path";
inline constexpr const char* kEnd = "end";

}  // namespace drov::layout_format
