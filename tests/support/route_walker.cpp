/*
 * Plays a World through advance_world as a simple player, one frame per call. Each frame either
 * turns to a visible enemy and shoots, or turns to the next route point and walks. The target and
 * the route index carry over between frames, and the index only moves forward. A count of frames
 * without way made first triggers jumps and then fills the stuck text, which ends run().
 */
#include "support/route_walker.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "collision.h"
#include "frame_step.h"

namespace drov::test {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kReached = 24.0;  // a route point counts as reached this near
// At 1000 units this is an aiming error of about 3 units.
constexpr double kAimed = 0.003;   // radians: close enough to pull the trigger
constexpr int kStillLimit = 90;    // frames without way made before a jump
constexpr int kStuckLimit = 400;   // ... and before giving up
constexpr double kWayMade = 24.0;
constexpr int kLookEvery = 8;

// Gives the shortest signed turn, within half a circle either way: from -3.0 to 3.0 it is 6.0 -
// 6.283 = -0.283, not 6.0.
double turn_to(double want, double have) { return std::remainder(want - have, kTwoPi); }

// Entities with health above 9000 are passed over, so the walker does not stop to shoot at them.
bool alive_enemy_here(const World& w, int i) {
    const Entity& e = w.entities[i];
    return e.health >= 1 && e.health <= 9000 && in_current_stage(w, e) &&
           w.entity_types[e.type].enemy != 0;
}

void centre_of(const World& w, int i, double c[3]) {
    const Entity& e = w.entities[i];
    c[0] = e.position[0];
    c[1] = e.position[1] + w.entity_types[e.type].height[0] / 2.0;
    c[2] = e.position[2];
}

}  // namespace

// The route needs at least two points, because walking starts toward index 1.
RouteWalker::RouteWalker(World& world, std::vector<LayoutPoint> route, WalkerOptions options)
    : w_(world), route_(std::move(route)), options_(options) {
    // Without this start value the first way made would be measured from the map's origin.
    last_xz_[0] = w_.position[0];
    last_xz_[1] = w_.position[2];
}

bool RouteWalker::sees(int i) const {
    double c[3];
    centre_of(w_, i, c);
    const double* p = w_.position;
    const double dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
    // Comparing squares needs no root, and distant enemies are dropped before the costlier segment
    // query.
    if (dx * dx + dy * dy + dz * dz > options_.hunt_range * options_.hunt_range) return false;
    // The query is the script's own: the world's scratch planes are put back.
    World& w = w_;
    float hit[4], cross[4];
    for (int k = 0; k < 4; ++k) {
        hit[k] = w.map.hit_plane[k];
        cross[k] = w.map.cross_plane[k];
    }
    const float a[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]),
                        static_cast<float>(p[2])};
    const float b[3] = {static_cast<float>(c[0]), static_cast<float>(c[1]),
                        static_cast<float>(c[2])};
    // The enemy is named as the entity to skip, so that its own body does not count as blocking
    // the view.
    const bool clear = segment_clear(w, a, b, i, false);
    for (int k = 0; k < 4; ++k) {
        w.map.hit_plane[k] = hit[k];
        w.map.cross_plane[k] = cross[k];
    }
    return clear;
}

// Picks the nearest by horizontal distance; on a tie the lower index wins, and -1 means that none
// is in view.
int RouteWalker::pick_target() const {
    int best = -1;
    double best_d2 = 1e300;
    for (int i = 0; i < w_.entity_count; ++i) {
        if (!alive_enemy_here(w_, i) || !sees(i)) continue;
        double c[3];
        centre_of(w_, i, c);
        const double dx = c[0] - w_.position[0], dz = c[2] - w_.position[2];
        const double d2 = dx * dx + dz * dz;
        if (d2 < best_d2) {
            best_d2 = d2;
            best = i;
        }
    }
    return best;
}

bool RouteWalker::frame() {
    AdvanceInput in;
    float yaw_delta = 0.0f;
    float pitch_delta = 0.0f;
    bool walking = true;

    if (options_.hunt) {
        // A look around every few frames is enough to notice what comes into view.
        if (target_ >= 0 && (!alive_enemy_here(w_, target_) || !sees(target_))) target_ = -1;
        // A lost target is dropped at once, but the search waits for a multiple of 8: lost at
        // frame 17, it is replaced at 24 at the earliest, and the walk goes on meanwhile.
        if (target_ < 0 && report_.frames % kLookEvery == 0) target_ = pick_target();
    } else {
        target_ = -1;
    }

    if (target_ >= 0) {
        double c[3];
        centre_of(w_, target_, c);
        const double dx = c[0] - w_.position[0];
        const double dy = c[1] - w_.position[1];
        const double dz = c[2] - w_.position[2];
        // Yaw 0 faces along +z and grows toward +x, hence the order of the arguments.
        const double yaw = turn_to(std::atan2(dx, dz), w_.yaw);
        const double pitch = std::atan2(dy, std::hypot(dx, dz)) - w_.pitch;
        // The view of this frame's shots is the one the last frame left.
        if (std::fabs(yaw) < kAimed && std::fabs(pitch) < kAimed) in.fire = 1;
        yaw_delta = static_cast<float>(yaw);
        pitch_delta = static_cast<float>(pitch);
        walking = false;
    } else {
        const double px = w_.position[0], pz = w_.position[2];
        double dx = route_[next_].x - px, dz = route_[next_].z - pz;
        // Several close points can be passed in one frame, but the index stops at the last one and
        // never leaves the route.
        while (std::hypot(dx, dz) < kReached && next_ + 1 < route_.size()) {
            ++next_;
            dx = route_[next_].x - px;
            dz = route_[next_].z - pz;
        }
        yaw_delta = static_cast<float>(turn_to(std::atan2(dx, dz), w_.yaw));
        pitch_delta = static_cast<float>(-w_.pitch);
        const bool last = next_ + 1 == route_.size();
        // The last point is approached to within 8 units, closer than the 24 that pass the others.
        in.forward = last && std::hypot(dx, dz) < 8.0 ? 0.0f : 1.0f;
        // Jumps come at 120, 150 and so on up to 390 still frames, ten tries before the walk
        // counts as stuck.
        if (still_frames_ > kStillLimit && still_frames_ % 30 == 0) {
            in.jump = 1;
            ++report_.jumps;
        }
    }

    // Counts what the World fired, not how often the trigger was pulled.
    const std::uint32_t shots = w_.shots_fired;
    advance_world(w_, options_.frame_ms, in, yaw_delta, pitch_delta);
    report_.shots += static_cast<int>(w_.shots_fired - shots);
    ++report_.frames;

    // Measured from where way was last made, not from the last frame, so shuffling to and fro
    // against a wall still counts as standing still.
    const double moved = std::hypot(w_.position[0] - last_xz_[0], w_.position[2] - last_xz_[1]);
    // Standing to shoot clears the count, so a long fight is not taken for being stuck.
    if (!walking || moved > kWayMade) {
        still_frames_ = 0;
        last_xz_[0] = w_.position[0];
        last_xz_[1] = w_.position[2];
    } else if (in.forward != 0.0f) {
        ++still_frames_;
    }
    // Only the first such place is kept.
    if (still_frames_ > kStuckLimit && report_.stuck.empty()) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "no way made at (%.1f, %.1f, %.1f) toward point %zu (%d, %d)", w_.position[0],
                      w_.position[1], w_.position[2], next_, route_[next_].x, route_[next_].z);
        report_.stuck = buf;
    }
    return !walking || !(next_ + 1 == route_.size() && in.forward == 0.0f);
}

// The result of frame() is ignored: at the route's end the player stands and waits for the stage
// to end or the frames to run out. The report adds up over repeated calls.
WalkerReport RouteWalker::run(int max_frames) {
    for (int k = 0; k < max_frames; ++k) {
        if (w_.stage_pending != 0 || w_.completed != 0 || !report_.stuck.empty()) break;
        frame();
    }
    return report_;
}

}  // namespace drov::test
