#pragma once
// Angle helpers shared by everything that turns or aims: headings, whole-turn
// reduction, and the world's sine and cosine tables.

#include <cmath>
#include <cstdint>

namespace drov {

struct World;

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

// Entries of the world's sine and cosine tables: one per hundredth of a radian.
inline constexpr int kTableSize = 630;

// The single-precision sine, cosine and arc functions: the double-precision function,
// rounded once to 32 bits. The Windows C runtime computes its single-precision versions
// this way; the Linux C library's own differ from that in the last bit for some
// arguments (12 of the 630 table entries, some headings), and the same game would play
// differently on the two.
inline float sin32(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
inline float cos32(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
inline float acos32(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
inline float asin32(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }

// Heading from (ax, az) to (bx, bz): radians from +x toward +z; 0 for the same point,
// and for points so close that their squared distance underflows.
float heading_to(float ax, float az, float bx, float bz);

// Facing of a heading as (cos, sin) read from the world's tables. A heading that is
// not finite counts as 0.
void table_direction(const World& world, float heading, float& c, float& s);

// Whole-turn reduction of an angle, the way the entity code brings angles into range:
// "while theta is beyond limit, theta = theta -/+ 2*pi", each sum and comparison in 64
// bits and theta kept as a 32-bit float after each step. The result is the loop's own,
// bit for bit, but found in a few dozen steps however large theta is. Where the loop
// would never end (|theta| above 2^27, where a turn no longer changes the float) the
// result is the exact remainder of theta by 2*pi carried on from there; infinity gives
// NaN and NaN stays NaN. `limit` lies within [-8, 8].
enum class TurnBound : std::uint8_t {
    past,        // while theta > limit (subtract) or theta < limit (add)
    at_or_past,  // while theta >= limit (subtract) or theta <= limit (add)
};
float subtract_turns(float theta, double limit, TurnBound bound);
float add_turns(float theta, double limit, TurnBound bound);

}  // namespace drov
