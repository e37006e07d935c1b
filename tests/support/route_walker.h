#pragma once
// A scripted player for whole-stage tests and benchmarks: it turns toward the next
// point of a route and walks there through the public frame step, and, when asked to,
// stops to shoot the stage's enemies it can see, the way a player would.

#include <cstdint>
#include <string>
#include <vector>

#include "support/content_layout.h"
#include "world.h"

namespace drov::test {

struct WalkerOptions {
    std::int32_t frame_ms = 16;
    bool hunt = false;  // shoot visible living enemies of the current stage
    double hunt_range = 2500.0;
};

struct WalkerReport {
    int frames = 0;
    int shots = 0;
    int jumps = 0;
    std::string stuck;  // empty, or where the walk stopped making way
};

class RouteWalker {
public:
    RouteWalker(World& world, std::vector<LayoutPoint> route, WalkerOptions options = {});

    // One frame of input through advance_world. False once the route is exhausted
    // and the player stands at its last point.
    bool frame();

    // Frames until the stage ends (stage_pending or completed), the walk gets stuck,
    // or `max_frames` pass.
    WalkerReport run(int max_frames);

    std::size_t next_point() const { return next_; }
    const WalkerReport& report() const { return report_; }

private:
    int pick_target() const;
    bool sees(int entity) const;

    World& w_;
    std::vector<LayoutPoint> route_;
    WalkerOptions options_;
    std::size_t next_ = 1;
    int target_ = -1;
    bool aimed_ = false;
    int still_frames_ = 0;
    double last_xz_[2] = {};
    WalkerReport report_;
};

}  // namespace drov::test
