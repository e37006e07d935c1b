#pragma once
// The layouts of the built-in maps as the content generator describes them (rooms,
// the route of each stage, a walk from the stage's entry to every room that holds
// entities), and a walk check of such a polyline over the loaded map's BSP.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collision.h"

namespace drov {
std::span<const std::uint8_t> content_layout();
}

namespace drov::test {

struct LayoutPoint {
    int x, y, z;  // y: the floor under the point
};

struct LayoutRoom {
    int x0, z0, x1, z1, floor, ceil;
    bool copied;  // the arrival area copied from the previous stage's map
    bool host;    // entities may stand here
    std::string name;
};

struct LayoutPath {
    std::string room;
    std::vector<LayoutPoint> points;
};

struct MapLayout {
    int id = 0, level = 0, stage = 0;
    std::vector<LayoutPoint> route;
    std::vector<LayoutRoom> rooms;
    std::vector<LayoutPath> paths;
};

// The layouts of the built-in maps, read from the generator's description.
std::vector<MapLayout> content_layouts();

// Reads a layout description (format in tools/contentgen/layout_format.h). Raises
// std::runtime_error for a text of another version, an unknown word, or a value that
// is missing.
std::vector<MapLayout> parse_content_layout(std::string_view text);

// The start-point box that the player's probes meet on stages 2 and 3.
struct Box3 {
    double lo[3], hi[3];
};

struct WalkResult {
    bool ok = true;
    std::string why;
    double eye[3] = {};  // where the walk ended
};

// Walks the polyline in steps of 4 units: the player's feet rest on the highest floor
// under the five foot points, may rise by at most the knee height from one step to the
// next (any drop is fine), and the whole player box above the feet is open. With
// `keep_out`, the box never enters it.
WalkResult walk(const StageMap& map, const std::vector<LayoutPoint>& points, const Box3* keep_out);

// The lowest open y of the column below (x, from_y, z), or a value below `from_y - reach`
// when there is none within reach; from_y must be open.
double floor_below(const StageMap& map, double x, double from_y, double z, int reach);

}  // namespace drov::test
