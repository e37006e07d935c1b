// Player movement and collision: one sub-step of gravity, walking with step-up,
// forward, jump and strafe speeds, collision against the map and the obstacles, and
// friction. The firing steps of the sub-step live in player_firing.cpp.
//
// Widths follow the record: positions and speeds are doubles, the sub-step time and
// every increment derived from it or from the input are floats, widened only where
// they meet a double, and every probe point goes to the BSP queries as floats.
#include "player.h"

#include <cmath>

#include "collision.h"
#include "player_internal.h"
#include "sound.h"
#include "world.h"

namespace drov {

namespace {

// Speeds are world units per millisecond. Gravity takes off 1/500 per millisecond, so a fall from
// rest reaches this limit after 750 ms.
constexpr double kFallLimit = -1.5;
constexpr double kRisingThreshold = 0.001;
constexpr double kJumpSpeed = 0.7;
// Equal to kGroundReach, so the next sub-step's rise takes the foot corners clear of the floor.
// Without it a 1 ms sub-step would leave them in reach and step_up_player would zero the jump
// speed.
constexpr double kJumpLift = 3.0;
constexpr double kSpeedZeroBand = 0.01;
constexpr double kPitchLimit = 1.1;
constexpr int kProbeTests = 11;  // 10 pushes

bool open_at(const World& w, double x, double y, double z) {
    return locate_leaf(w.map, static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(z)) != -1;
}

// Whether any of the five points at height y (the four corners of the box's outline
// and its middle) is solid; (ax, az) shifts all of them, added to each point as it
// stands.
bool any_foot_point_solid(const World& w, const double p[3], double y, double ax, double az) {
    const double h = w.player_half_width;
    const double x0 = p[0] - h + ax;
    const double x1 = p[0] + h + ax;
    const double z0 = p[2] - h + az;
    const double z1 = p[2] + h + az;
    return !open_at(w, x0, y, z0) || !open_at(w, x0, y, z1) || !open_at(w, x1, y, z0) ||
           !open_at(w, x1, y, z1) || !open_at(w, p[0] + ax, y, p[2] + az);
}

// The obstacles that one round of push-out probes can meet: those around the move
// of the sub-step, with room to spare for the pushes. Nothing changes the entities
// while the probes run.
void gather_probe_obstacles(const World& w, ObstacleBoxes& boxes) {
    constexpr double kRoom = 512.0;
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        const double a = w.position[k];
        const double b = w.prev_position[k];
        lo[k] = static_cast<float>((a < b ? a : b) - kRoom);
        hi[k] = static_cast<float>((a < b ? b : a) + kRoom);
    }
    gather_obstacles(w, lo, hi, boxes);
}

void gravity(World& w, float dt) {
    double* p = w.position;
    if (ground_contact(w, p, kGroundReach) && !(w.vertical_speed > kRisingThreshold)) {
        w.vertical_speed = 0.0;
        return;
    }
    const double fallen = w.vertical_speed - static_cast<double>(dt / 500.0f);
    w.vertical_speed = fallen > kFallLimit ? fallen : kFallLimit;
    p[1] += static_cast<double>(dt) * w.vertical_speed;

    const double h = w.player_half_width;
    const double e = w.eye_height;
    const double offsets[14][3] = {
        {-h, -e, -h}, {-h, -e, h}, {-h, h, -h}, {-h, h, h}, {h, -e, -h}, {h, -e, h}, {h, h, -h},
        {h, h, h},    {-h, 0, 0},  {h, 0, 0},   {0, -e, 0}, {0, h, 0},   {0, 0, -h}, {0, 0, h},
    };
    ObstacleBoxes boxes;
    gather_probe_obstacles(w, boxes);
    for (const auto& o : offsets) push_out_probe(w, o[0], o[1], o[2], true, boxes);
}

// The health test makes the death sound play once, since health is 0 from then on.
void kill_plane(World& w) {
    if (w.position[1] < kKillPlaneY && w.health != 0 && w.invincible == 0) {
        w.health = 0;
        if (sounds_on(w)) queue_sound(*w.sound_bank[sound_death], false, 100.0f);
    }
}

// Strafing acts along (d[2], -d[0]) at twice the stored side speed. Facing +z with side_speed
// 0.35, 10 ms move the player 7 units along +x.
void horizontal_move(World& w, float dt) {
    const float* d = w.direction;
    const float twice = dt + dt;
    const double dx = dt * w.forward_speed * d[0] + twice * w.side_speed * d[2];
    const double dz = dt * w.forward_speed * d[2] - twice * w.side_speed * d[0];
    // Pieces are at most 8 units long, so a move of 16 is made in 2 with a step-up test after
    // each. Zero movement still yields one piece, so step_up_player runs for a standing player
    // too.
    const double pieces = std::ceil(std::hypot(dx, dz) * 0.125);
    // A move too long to count (never met in play) is made in one piece.
    const int n = pieces >= 1.0 && pieces <= 1.0e6 ? static_cast<int>(pieces) : 1;
    for (int k = 0; k < n; ++k) {
        w.position[0] += dx / n;
        w.position[2] += dz / n;
        step_up_player(w);
    }
}

// Sets the speed for the next sub-step, as this one has already moved. Full input for 16 ms adds
// 0.32. Without the run upgrade the cap is the input itself, so half input stops at 0.5; with it
// the cap is 1.2 whatever the input.
void forward_speed(World& w, float dt, std::uint32_t ms) {
    const float f = w.input.forward;
    if (f != 0.0f) w.reserved_time = 0.0;
    const bool run = has_upgrade(w, UpgradeBit::run);
    constexpr double kRunCap = static_cast<double>(1.2f);
    if (f > 0.0f) {
        w.forward_speed += static_cast<double>(dt * f / 50.0f);
        const double cap = run ? kRunCap : static_cast<double>(f);
        if (w.forward_speed > cap) w.forward_speed = cap;
        w.move_ms += ms;
    } else if (f < 0.0f) {
        const float a = -f;
        w.forward_speed -= static_cast<double>(dt * a / 50.0f);
        const double floor = run ? -kRunCap : -static_cast<double>(a);
        if (w.forward_speed < floor) w.forward_speed = floor;
        w.move_ms += ms;
    }
}

// gravity has already zeroed a standing player's speed, so a near-zero speed is what permits the
// jump; even 1 ms of falling from rest gives about -0.002 and refuses it.
void jump(World& w) {
    if (w.input.jump == 0 || !(std::fabs(w.vertical_speed) < kRisingThreshold)) return;
    w.vertical_speed = kJumpSpeed;
    w.position[1] += kJumpLift;
    if (sounds_on(w)) queue_sound(*w.sound_bank[sound_jump], false, 100.0f);
}

void strafe_speed(World& w, float dt) {
    const float s = w.input.side;
    // NaN would otherwise fall into the positive branch and spoil side_speed.
    if (s == 0.0f || std::isnan(s)) return;
    const float a = std::fabs(s);
    const double bound = static_cast<double>(0.35f * a);
    const double step = static_cast<double>(dt * a / 100.0f);
    double v = w.side_speed;
    if (s < 0.0f) {
        if (std::fabs(v) < kSpeedZeroBand) v = -kSpeedZeroBand;
        v -= step;
    } else {
        // From rest the speed starts at the band's edge: 16 ms of full input give 0.01 + 0.16 =
        // 0.17, below the bound of 0.35.
        if (std::fabs(v) < kSpeedZeroBand) v = kSpeedZeroBand;
        v += step;
    }
    if (v < -bound) v = -bound;
    if (v > bound) v = bound;
    w.side_speed = v;
}

bool segment_open(World& w, const double a[3], const double b[3]) {
    const float fa[3] = {static_cast<float>(a[0]), static_cast<float>(a[1]),
                         static_cast<float>(a[2])};
    const float fb[3] = {static_cast<float>(b[0]), static_cast<float>(b[1]),
                         static_cast<float>(b[2])};
    return trace_segment(w.map, fa, fb);
}

bool box_corners_open(const World& w, const double p[3]) {
    const double h = w.player_half_width;
    const double e = w.eye_height;
    for (const double y : {p[1] - e, p[1] + h}) {
        if (!open_at(w, p[0] - h, y, p[2] - h) || !open_at(w, p[0] - h, y, p[2] + h) ||
            !open_at(w, p[0] + h, y, p[2] - h) || !open_at(w, p[0] + h, y, p[2] + h)) {
            return false;
        }
    }
    return true;
}

// The diagonals of the six faces of the head cube (the cube of corners p +- h). With
// `both`, each face's second diagonal too.
bool head_cube_clear(World& w, const double p[3], bool both) {
    const double h = w.player_half_width;
    for (int axis = 0; axis < 3; ++axis) {
        // For axis 1, the level faces, u is 0 and v is 2, so the diagonal runs in x and z.
        const int u = axis == 0 ? 1 : 0;  // the face's two free axes
        const int v = axis == 2 ? 1 : 2;
        for (const double side : {-h, h}) {
            double a[3], b[3];
            a[axis] = b[axis] = p[axis] + side;
            a[u] = p[u] - h;
            a[v] = p[v] - h;
            b[u] = p[u] + h;
            b[v] = p[v] + h;
            if (!segment_open(w, a, b)) return false;
            if (!both) continue;
            a[u] = p[u] + h;
            a[v] = p[v] - h;
            b[u] = p[u] - h;
            b[v] = p[v] + h;
            if (!segment_open(w, a, b)) return false;
        }
    }
    return true;
}

// Tests the map alone, not the obstacles. Between the two corner rows it adds rings of 8 points at
// 22.5, 45 and 67.5 below an eye 90 high, then both diagonals of each head face and the eye point.
bool full_clearance(World& w, const double p[3]) {
    if (!box_corners_open(w, p)) return false;
    const double h = w.player_half_width;
    const float e = w.eye_height;
    for (const float below : {e / 4.0f, e / 2.0f, 3.0f * e / 4.0f}) {
        const double y = p[1] - below;
        if (!open_at(w, p[0], y, p[2] - h) || !open_at(w, p[0], y, p[2] + h) ||
            !open_at(w, p[0] - h, y, p[2]) || !open_at(w, p[0] + h, y, p[2]) ||
            !open_at(w, p[0] - h, y, p[2] - h) || !open_at(w, p[0] - h, y, p[2] + h) ||
            !open_at(w, p[0] + h, y, p[2] - h) || !open_at(w, p[0] + h, y, p[2] + h)) {
            return false;
        }
    }
    return head_cube_clear(w, p, true) && open_at(w, p[0], p[1], p[2]);
}

bool reduced_clearance(World& w, const double p[3]) {
    return box_corners_open(w, p) && head_cube_clear(w, p, false) && open_at(w, p[0], p[1], p[2]);
}

// Slides the box out of solid with horizontal pushes, then checks the result. If full_clearance
// fails, x and z return to prev_position. The new height stays if reduced_clearance accepts it
// there, so a player blocked by a wall can go on falling; otherwise y returns too.
void resolve_collisions(World& w) {
    const double* q = w.prev_position;
    // With the start point in solid there is no open place to trace from or return to.
    if (!open_at(w, q[0], q[1], q[2])) return;

    const double h = w.player_half_width;
    const double e = w.eye_height;
    const double offsets[23][3] = {
        {0, 0, 0},    {-h, -e, -h},  {-h, -e, h},  {-h, h, -h},  {-h, h, h},  {-h, -30, -h},
        {-h, -30, h}, {-h, -60, -h}, {-h, -60, h}, {h, -e, -h},  {h, -e, h},  {h, h, -h},
        {h, h, h},    {h, -30, -h},  {h, -30, h},  {h, -60, -h}, {h, -60, h}, {-h, 0, 0},
        {h, 0, 0},    {0, -e, 0},    {0, h, 0},    {0, 0, -h},   {0, 0, h},
    };
    ObstacleBoxes boxes;
    gather_probe_obstacles(w, boxes);
    for (const auto& o : offsets) push_out_probe(w, o[0], o[1], o[2], false, boxes);

    double* p = w.position;
    if (full_clearance(w, p)) return;
    p[0] = q[0];
    p[2] = q[2];
    // step_up_player raises q[1] together with the player, so this return does not undo a climb.
    if (!reduced_clearance(w, p)) p[1] = q[1];
}

void clamp_pitch(World& w) {
    if (w.pitch < -kPitchLimit) w.pitch = -kPitchLimit;
    if (w.pitch > kPitchLimit) w.pitch = kPitchLimit;
}

// Moves the speed towards zero without crossing it: 0.05 less a step of 0.1 would be -0.05 and
// becomes 0.
void slow_down(double& speed, double step) {
    if (std::fabs(speed) <= kSpeedZeroBand) {
        speed = 0.0;
    } else if (speed > kSpeedZeroBand) {
        speed -= step;
        if (speed < kSpeedZeroBand) speed = 0.0;
    } else if (speed < -kSpeedZeroBand) {
        speed += step;
        if (speed > -kSpeedZeroBand) speed = 0.0;
    }
}

// Follows acceleration, so a walker capped at 1 enters the next 16 ms sub-step at about 0.893 (1 -
// 16/150).
void friction(World& w, float dt) {
    slow_down(w.forward_speed, static_cast<double>(dt / 150.0f));
    slow_down(w.side_speed, static_cast<double>(dt / 300.0f));
}

}  // namespace

// One solid point is enough, so a player with a single corner on a ledge is grounded. With the eye
// at 100 the feet are at 10 and the corners are tested at 7.
bool ground_contact(const World& w, const double p[3], double centre_depth) {
    const double h = w.player_half_width;
    const double feet = p[1] - static_cast<double>(w.eye_height);
    const double corners = feet - kGroundReach;
    return !open_at(w, p[0] - h, corners, p[2] - h) || !open_at(w, p[0] - h, corners, p[2] + h) ||
           !open_at(w, p[0] + h, corners, p[2] - h) || !open_at(w, p[0] + h, corners, p[2] + h) ||
           !open_at(w, p[0], feet - centre_depth, p[2]);
}

void push_out_probe(World& w, double ox, double oy, double oz, bool vertical) {
    ObstacleBoxes boxes;
    gather_probe_obstacles(w, boxes);
    push_out_probe(w, ox, oy, oz, vertical, boxes);
}

// Repeats trace and push until the point's path is clear. The segment's start stays at
// prev_position, while each push shifts w.position and so the whole box. If the last test still
// hits, the player stays where the tenth push led.
void push_out_probe(World& w, double ox, double oy, double oz, bool vertical,
                    const ObstacleBoxes& boxes) {
    double* p = w.position;
    const double* q = w.prev_position;
    const bool start_box = w.stage >= 2 && w.level != 9;
    for (int test = 1;; ++test) {
        const float a[3] = {static_cast<float>(q[0] + ox), static_cast<float>(q[1] + oy),
                            static_cast<float>(q[2] + oz)};
        const float b[3] = {static_cast<float>(p[0] + ox), static_cast<float>(p[1] + oy),
                            static_cast<float>(p[2] + oz)};
        if (segment_clear(w, a, b, -1, start_box, boxes) || test == kProbeTests) return;

        const float* plane = w.map.hit_plane;
        const double n[3] = {plane[0], plane[1], plane[2]};
        // Signed distance of the moved point from the blocking plane. Subtracting t times the
        // normal puts the point on the plane whichever way the normal faces; the extra 1 or 2
        // percent carries it past.
        const double t =
            ((n[0] * (p[0] + ox) + n[1] * (p[1] + oy)) + n[2] * (p[2] + oz)) + plane[3];
        if (vertical) {
            // A point 2 below a floor has t = -2 and rises 2.02, then 2 more because the surface
            // is nearly level.
            for (int k = 0; k < 3; ++k) p[k] -= 1.01 * t * n[k];
            if (std::fabs(n[1]) > 0.95) p[1] += 2.0;
        } else {
            // A level plane has no horizontal part, and its zero length below would be a divisor.
            if (plane[0] == 0.0f && plane[2] == 0.0f) return;
            const float len = std::sqrt(plane[0] * plane[0] + plane[2] * plane[2]);
            // On a slope one push falls short: with normal (0.6, 0.8, 0) and t = -2, x moves 2.04
            // but the distance gains only 1.22, so another round follows.
            p[0] -= 1.02 * t * static_cast<double>(plane[0] / len);
            p[2] -= 1.02 * t * static_cast<double>(plane[2] / len);
        }
        if (std::fabs(n[1]) < 0.8) w.move_ms = 0;
    }
}

// The direction is measured from prev_position, so it covers all pieces made so far, height
// included. A climb needs ground contact and open knee points both here and 15 units ahead. The
// feet then rise by 0.25 at a time, at most 30 units, just over the knee height of 29.
void step_up_player(World& w) {
    double* p = w.position;
    double* q = w.prev_position;
    const double v[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const double length2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (length2 > 0.0001) {
        const float length = std::sqrt(static_cast<float>(length2));
        for (int k = 0; k < 3; ++k) w.move_direction[k] = static_cast<float>(v[k] / length);
    } else {
        for (float& c : w.move_direction) c = 0.0f;
    }

    if (!ground_contact(w, p, 0.0)) return;
    const double knee = p[1] - static_cast<double>(w.eye_height) + kKneeHeight;
    if (any_foot_point_solid(w, p, knee, 0.0, 0.0)) return;
    const double ax = kStepLookAhead * w.move_direction[0];
    const double az = kStepLookAhead * w.move_direction[2];
    if (any_foot_point_solid(w, p, knee, ax, az)) return;

    for (int lifts = 0; lifts < kMaxLifts; ++lifts) {
        if (!any_foot_point_solid(w, p, p[1] - static_cast<double>(w.eye_height), 0.0, 0.0)) {
            break;
        }
        p[1] += kLiftStep;
        // Raising the start height too keeps the lift out of later probe segments and out of the
        // landing test.
        q[1] = p[1];
    }
    w.vertical_speed = 0.0;
}

// The order matters. gravity clears a standing player's speed before jump reads it, and
// horizontal_move uses the speeds left by the previous sub-step. Collisions are resolved after the
// moves and the jump's lift, so firing and sounds see the corrected position. friction comes last
// and also slows a shot's knockback.
void step_player(World& w, std::uint32_t ms) {
    float dt = static_cast<float>(ms);
    // Only the movement time shrinks: 10 ms count as 8, while move_ms still grows by 10.
    if (w.haptic_simplification != 0) dt = dt * 0.8f;
    const double entry[3] = {w.position[0], w.position[1], w.position[2]};

    gravity(w, dt);
    kill_plane(w);
    horizontal_move(w, dt);
    forward_speed(w, dt, ms);
    jump(w);
    strafe_speed(w, dt);
    resolve_collisions(w);
    if (w.level == 9) unstick_player(w, entry);
    clamp_pitch(w);
    player_recoil(w);
    player_fire(w);
    player_landing_sound(w);
    player_footsteps(w);
    friction(w, dt);
}

}  // namespace drov
