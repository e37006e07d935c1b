#include "support/content_layout.h"

#include <sstream>

namespace drov::test {

std::vector<MapLayout> content_layouts() {
    const std::span<const std::uint8_t> bytes = content_layout();
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::vector<MapLayout> out;
    std::string word;
    auto points = [&](std::vector<LayoutPoint>& v, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            LayoutPoint p{};
            in >> p.x >> p.y >> p.z;
            v.push_back(p);
        }
    };
    while (in >> word) {
        if (word == "#") {
            std::getline(in, word);
        } else if (word == "map") {
            out.emplace_back();
            in >> out.back().id >> out.back().level >> out.back().stage;
        } else if (word == "route") {
            std::size_t n = 0;
            in >> n;
            points(out.back().route, n);
        } else if (word == "restart") {
            std::size_t n = 0;
            in >> n;
            points(out.back().restart, n);
        } else if (word == "rooms") {
            std::size_t n = 0;
            in >> n;
            for (std::size_t k = 0; k < n; ++k) {
                LayoutRoom r{};
                int copied = 0, host = 0;
                in >> r.x0 >> r.z0 >> r.x1 >> r.z1 >> r.floor >> r.ceil >> copied >> host;
                std::getline(in, r.name);
                r.name.erase(0, r.name.find_first_not_of(' '));
                r.copied = copied != 0;
                r.host = host != 0;
                out.back().rooms.push_back(r);
            }
        } else if (word == "path") {
            std::size_t n = 0;
            LayoutPath p;
            in >> n;
            std::getline(in, p.room);
            p.room.erase(0, p.room.find_first_not_of(' '));
            points(p.points, n);
            out.back().paths.push_back(p);
        }
    }
    return out;
}

namespace {

bool open_at(const StageMap& map, double x, double y, double z) {
    return locate_leaf(map, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)) >=
           0;
}

}  // namespace

double floor_below(const StageMap& map, double x, double from_y, double z, int reach) {
    double y = from_y;
    for (int k = 0; k < reach; ++k) {
        if (!open_at(map, x, y - 1, z)) return y;
        y -= 1;
    }
    return from_y - reach - 1;
}

}  // namespace drov::test
