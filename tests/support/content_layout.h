#pragma once
// The layouts of the built-in maps as the content generator describes them (rooms,
// the route of each stage, a walk from the stage's entry to every room that holds
// entities), and a floor query on the loaded map's BSP.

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
    // On a later stage: from the start point, where a restart puts the player, to the
    // route and along it to the exit.
    std::vector<LayoutPoint> restart;
    std::vector<LayoutRoom> rooms;
    std::vector<LayoutPath> paths;
};

// The layouts of the built-in maps, read from the generator's description.
std::vector<MapLayout> content_layouts();

// The layout of map `id` among `all`; raises std::logic_error when there is none.
const MapLayout& layout_for_map(const std::vector<MapLayout>& all, int id);

// Reads a layout description (format in tools/contentgen/layout_format.h). Raises
// std::runtime_error for a text of another version, an unknown word, or a value that
// is missing.
std::vector<MapLayout> parse_content_layout(std::string_view text);

// The lowest open y of the column below (x, from_y, z), or a value below `from_y - reach`
// when there is none within reach; from_y must be open.
double floor_below(const StageMap& map, double x, double from_y, double z, int reach);

}  // namespace drov::test
