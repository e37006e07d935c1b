#include "angles.h"

#include <bit>
#include <cfloat>
#include <cmath>

#include "world.h"

namespace drov {

namespace {

float minus_turn(float x) { return static_cast<float>(static_cast<double>(x) - kTwoPi); }

bool beyond(float x, double limit, TurnBound bound) {
    const auto v = static_cast<double>(x);
    return bound == TurnBound::at_or_past ? v >= limit : v > limit;
}

// Unit-length ratios never pass 1 in magnitude while the squares stay normal; the
// clamp only matters for lengths in the subnormal range.
float unit_ratio(float d, float l) {
    const float r = d / l;
    return r > 1.0f ? 1.0f : (r < -1.0f ? -1.0f : r);
}

}  // namespace

float heading_to(float ax, float az, float bx, float bz) {
    if (ax == bx && az == bz) return 0.0f;
    const float dx = bx - ax;
    const float dz = bz - az;
    const float length2 = dx * dx + dz * dz;
    // Points so close that the squared distance underflows count as the same point:
    // a length of 0 (or a subnormal one) would give no direction but a NaN.
    if (!(length2 >= FLT_MIN)) return 0.0f;
    const float l = std::sqrt(length2);
    const float nx = unit_ratio(dx, l);
    const float nz = unit_ratio(dz, l);
    const float theta = acos32(nx);
    return asin32(nz) < 0.0f ? -theta : theta;
}

// Taking 2*pi off a float x of the binade [2^k, 2^(k+1)) in 64 bits and rounding back
// to 32 takes off the same amount each time, 2*pi rounded to the binade's spacing, as
// long as x - 2*pi stays in the binade: x is a multiple of the spacing, so where the
// result rounds to depends only on 2*pi, and 2*pi's bits hold no run of 28 equal bits,
// so no step lands on a rounding tie that x's last bit would decide. All such steps
// are taken at once; the few near the binade's bottom, which round at the finer
// spacing below, one at a time as the loop takes them.
float subtract_turns(float theta, double limit, TurnBound bound) {
    float x = theta;
    while (beyond(x, limit, bound)) {
        const float y = minus_turn(x);
        if (y == x) {
            // Above 2^27 a turn is less than half the spacing and the loop would
            // never end: take the exact remainder instead, then finish as usual.
            x = static_cast<float>(std::fmod(static_cast<double>(x), kTwoPi));
            continue;
        }
        // The bottom of x's binade.
        const auto low = static_cast<double>(
            std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & 0xFF800000u));
        // Every value down to low + 8 still has a whole turn of the binade below it.
        const double room = static_cast<double>(x) - low - 8.0;
        if (room < 0.0) {
            x = y;
            continue;
        }
        // room and d are whole multiples of the spacing, fewer than 2^23 of them, so
        // their quotient is never near enough an integer for its rounding to move
        // the floor.
        const double d = static_cast<double>(x) - static_cast<double>(y);
        const double steps = std::floor(room / d) + 1.0;
        x = static_cast<float>(static_cast<double>(x) - steps * d);
    }
    return x;
}

// Adding a turn to -x rounds as taking one off x does, to the same value negated.
float add_turns(float theta, double limit, TurnBound bound) {
    return -subtract_turns(-theta, -limit, bound);
}

void table_direction(const World& w, float heading, float& c, float& s) {
    float theta = std::isfinite(heading) ? heading : 0.0f;
    theta = add_turns(theta, 0.0, TurnBound::past);
    theta = subtract_turns(theta, kTwoPi, TurnBound::at_or_past);
    const auto i = static_cast<std::int32_t>(100.0f * theta);
    c = w.cos_table[i];
    s = w.sin_table[i];
}

}  // namespace drov
