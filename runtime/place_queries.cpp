/*
 * Answers line-of-sight and visibility questions against the stage's map and moves the player to a
 * requested place. Engine points are scaled by 100 with z negated before they reach the BSP, while
 * flare positions are already in world units. The two line-of-sight queries hold a
 * SavedTracePlanes while tracing, so the map's hit_plane and cross_plane come out unchanged.
 * inspect_place stores the player's leaf in the map, and write_visible_leaves reads it from there.
 */
#include "place_queries.h"

#include <algorithm>
#include <cmath>

#include "collision.h"
#include "level_rules.h"
#include "world.h"

namespace drov {

namespace {

constexpr double kPitchLimit = 1.1;
constexpr double kProbeX[3] = {-15.0, 0.0, 15.0};
constexpr double kProbeZ[3] = {-15.0, 0.0, 15.0};
// With x and z this makes 45 points. The lowest row stops 0.1 above the feet, so a floor exactly
// at foot height does not count as solid.
constexpr double kProbeY[5] = {-89.9, -60.0, -30.0, 0.0, 15.0};

bool finite(const EngineVector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The trace and clearance tests leave their planes in the map; the queries put back
// what they found.
class SavedTracePlanes {
public:
    explicit SavedTracePlanes(StageMap& map) : map_(map) {
        std::copy(std::begin(map.hit_plane), std::end(map.hit_plane), hit_);
        std::copy(std::begin(map.cross_plane), std::end(map.cross_plane), cross_);
    }
    ~SavedTracePlanes() {
        std::copy(std::begin(hit_), std::end(hit_), map_.hit_plane);
        std::copy(std::begin(cross_), std::end(cross_), map_.cross_plane);
    }
    SavedTracePlanes(const SavedTracePlanes&) = delete;
    SavedTracePlanes& operator=(const SavedTracePlanes&) = delete;

private:
    StageMap& map_;
    float hit_[4];
    float cross_[4];
};

std::int32_t leaf_at(const World& w, const double p[3]) {
    return locate_leaf(w.map, static_cast<float>(p[0]), static_cast<float>(p[1]),
                       static_cast<float>(p[2]));
}

}  // namespace

bool line_visible(World& w, const EngineVector& from, const EngineVector& to) {
    if (!finite(from) || !finite(to)) return false;
    // Engine (1, 2, 3) becomes world (100, 200, -300).
    const float a[3] = {from.x * 100.0f, from.y * 100.0f, -(from.z * 100.0f)};
    const float b[3] = {to.x * 100.0f, to.y * 100.0f, -(to.z * 100.0f)};
    if (locate_leaf(w.map, a[0], a[1], a[2]) < 0 || locate_leaf(w.map, b[0], b[1], b[2]) < 0)
        return false;
    // Must be a named local: its destructor restores the planes after the trace has produced the
    // return value.
    const SavedTracePlanes saved(w.map);
    return trace_segment(w.map, a, b);
}

bool inspect_place(World& w, const EngineVector& position, double yaw, double pitch) {
    if (w.bonus_access == 0 || w.unlock_all == 0) return false;
    if (!finite(position) || !std::isfinite(yaw) || !std::isfinite(pitch)) return false;
    const double p[3] = {static_cast<double>(position.x) * 100.0,
                         static_cast<double>(position.y) * 100.0,
                         -(static_cast<double>(position.z) * 100.0)};
    // The lattice covers the player's box: the position is the eye, 90 above the feet.
    for (double dx : kProbeX) {
        for (double dz : kProbeZ) {
            for (double dy : kProbeY) {
                const double probe[3] = {p[0] + dx, p[1] + dy, p[2] + dz};
                if (leaf_at(w, probe) < 0) return false;
            }
        }
    }
    // The lattice points are at least 15 units apart, so thin solid can pass between them; the
    // bonus level adds the box test.
    if (w.level == kBonusLevel && !box_is_free(w, p)) return false;

    // Both positions move, so a probe traced from prev_position to position does not sweep from
    // the old place.
    for (int i = 0; i < 3; ++i) {
        w.position[i] = p[i];
        w.prev_position[i] = p[i];
    }
    w.forward_speed = 0.0;
    w.vertical_speed = 0.0;
    w.side_speed = 0.0;
    w.recoil = 0.0;
    w.move_ms = 0;
    w.reserved_time = 0.0;
    w.yaw = yaw;
    // The direction below uses the clamped pitch: a request of 2.0 becomes 1.1, whose cosine,
    // about 0.45, keeps a horizontal part.
    w.pitch = std::clamp(pitch, -kPitchLimit, kPitchLimit);
    const double cp = std::cos(w.pitch);
    w.direction[0] = static_cast<float>(cp * std::sin(yaw));
    w.direction[1] = static_cast<float>(std::sin(w.pitch));
    w.direction[2] = static_cast<float>(cp * std::cos(yaw));
    // Cannot be solid here, since the lattice included the zero offset.
    w.map.player_leaf = leaf_at(w, p);
    w.stage_pending = 0;
    w.completed = 0;
    return true;
}

std::size_t visible_leaf_count(const World& w) {
    return static_cast<std::size_t>(std::max(w.map.leaf_count, 0));
}

// Needs room in out for visible_leaf_count entries.
void write_visible_leaves(const World& w, std::span<std::int32_t> out) {
    const std::int32_t n = std::max(w.map.leaf_count, 0);
    for (std::int32_t i = 0; i < n; ++i) {
        out[static_cast<std::size_t>(i)] = leaf_pair_visible(w.map, w.map.player_leaf, i) ? 1 : 0;
    }
}

bool write_flare_visibility(World& w, std::span<const EngineVector> positions,
                            std::span<std::uint8_t> out) {
    const SavedTracePlanes saved(w.map);
    const float eye[3] = {static_cast<float>(w.position[0]), static_cast<float>(w.position[1]),
                          static_cast<float>(w.position[2])};
    // Located from the position, not read from player_leaf; an eye in solid returns before out is
    // touched.
    const std::int32_t player_leaf = locate_leaf(w.map, eye[0], eye[1], eye[2]);
    if (player_leaf < 0) return false;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const EngineVector& v = positions[i];
        std::uint8_t seen = 0;
        if (finite(v)) {
            const float at[3] = {v.x, v.y, v.z};
            const std::int32_t leaf = locate_leaf(w.map, at[0], at[1], at[2]);
            // The leaf-pair lookup comes first and spares the trace for flares in hidden leaves.
            if (leaf >= 0 && leaf_pair_visible(w.map, player_leaf, leaf) &&
                segment_clear(w, at, eye, -1, false)) {
                seen = 1;
            }
        }
        out[i] = seen;
    }
    return true;
}

}  // namespace drov
