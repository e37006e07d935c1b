#include "support/content_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "player.h"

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

std::string where(const char* what, double x, double y, double z) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s at (%.1f, %.1f, %.1f)", what, x, y, z);
    return buf;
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

WalkResult walk(const StageMap& map, const std::vector<LayoutPoint>& points, const Box3* keep_out) {
    WalkResult r;
    if (points.empty()) {
        r.ok = false;
        r.why = "no points";
        return r;
    }
    constexpr double w = kPlayerHalfWidth, height = kPlayerHeight, knee = kKneeHeight;
    const double offs[5][2] = {{0, 0}, {-w, -w}, {w, -w}, {-w, w}, {w, w}};
    double feet = points[0].y;
    auto settle = [&](double x, double z, double from_feet, double& out) -> bool {
        double best = -1e30;
        for (const auto& o : offs) {
            const double top = from_feet + knee + 1;
            if (!open_at(map, x + o[0], top, z + o[1])) {
                r.why = where("a wall or a step above the knee", x + o[0], top, z + o[1]);
                return false;
            }
            const double f = floor_below(map, x + o[0], top, z + o[1], 700);
            if (f < top - 700) {
                r.why = where("no floor", x + o[0], top, z + o[1]);
                return false;
            }
            best = std::max(best, f);
        }
        out = best;
        return true;
    };
    if (!settle(points[0].x, points[0].z, feet + 2, feet)) {
        r.ok = false;
        return r;
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double ax = points[i].x, az = points[i].z, bx = points[i + 1].x, bz = points[i + 1].z;
        const double len = std::hypot(bx - ax, bz - az);
        const int n = std::max(1, static_cast<int>(std::ceil(len / 4)));
        for (int k = 1; k <= n; ++k) {
            const double x = ax + (bx - ax) * k / n, z = az + (bz - az) * k / n;
            double f = 0;
            if (!settle(x, z, feet, f)) {
                r.ok = false;
                return r;
            }
            if (f - feet > knee) {
                r.ok = false;
                r.why = where("a rise the knee cannot take", x, f, z);
                return r;
            }
            feet = f;
            for (const auto& o : offs)
                for (double dy : {0.5, height / 2, height - 0.5})
                    if (!open_at(map, x + o[0], feet + dy, z + o[1])) {
                        r.ok = false;
                        r.why =
                            where("the player's box meets solid", x + o[0], feet + dy, z + o[1]);
                        return r;
                    }
            if (keep_out) {
                const double lo[3] = {x - w, feet, z - w}, hi[3] = {x + w, feet + height, z + w};
                bool inside = true;
                for (int a = 0; a < 3; ++a)
                    inside = inside && lo[a] < keep_out->hi[a] && keep_out->lo[a] < hi[a];
                if (inside) {
                    r.ok = false;
                    r.why = where("the walk enters the start-point box", x, feet, z);
                    return r;
                }
            }
            r.eye[0] = x;
            r.eye[1] = feet + kEyeHeight;
            r.eye[2] = z;
        }
    }
    return r;
}

}  // namespace drov::test
