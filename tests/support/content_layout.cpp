#include "support/content_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "layout_format.h"
#include "player.h"

namespace drov::test {

namespace {

namespace lf = layout_format;

[[noreturn]] void refuse(const std::string& why) {
    throw std::runtime_error("content layout: " + why);
}

// Reads the layout text word by word; every read that finds no value refuses.
class LayoutReader {
public:
    explicit LayoutReader(std::string_view text) : in_(std::string(text)) {}

    void heading() {
        std::string line;
        const std::string want = std::string(lf::kHeading) + ' ';
        if (!std::getline(in_, line) || line.rfind(want, 0) != 0) refuse("no heading");
        const std::string version = line.substr(want.size());
        if (version != std::to_string(lf::kVersion))
            refuse("version " + version + ", this reader knows " + std::to_string(lf::kVersion));
    }

    bool word(std::string& w) { return static_cast<bool>(in_ >> w); }

    int number(const char* what) {
        int v = 0;
        if (!(in_ >> v)) refuse(std::string("no ") + what);
        return v;
    }

    std::size_t count(const char* what) {
        const int n = number(what);
        if (n < 0) refuse(std::string("a negative ") + what);
        return static_cast<std::size_t>(n);
    }

    // The rest of the line, without the spaces before it.
    std::string name(const char* what) {
        std::string n;
        std::getline(in_, n);
        n.erase(0, n.find_first_not_of(' '));
        if (n.empty()) refuse(std::string("no ") + what);
        return n;
    }

    void points(std::vector<LayoutPoint>& v, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            LayoutPoint p{};
            p.x = number("point");
            p.y = number("point");
            p.z = number("point");
            v.push_back(p);
        }
    }

private:
    std::istringstream in_;
};

}  // namespace

std::vector<MapLayout> parse_content_layout(std::string_view text) {
    LayoutReader in(text);
    in.heading();
    std::vector<MapLayout> out;
    bool open = false;  // a map has begun and not yet ended
    std::string word;
    while (in.word(word)) {
        if (word == lf::kMap) {
            if (open) refuse("map " + std::to_string(out.back().id) + " has no end");
            out.emplace_back();
            out.back().id = in.number("map id");
            out.back().level = in.number("level");
            out.back().stage = in.number("stage");
            open = true;
        } else if (!open) {
            refuse("\"" + word + "\" outside a map");
        } else if (word == lf::kRoute) {
            in.points(out.back().route, in.count("route length"));
        } else if (word == lf::kRooms) {
            const std::size_t n = in.count("room count");
            for (std::size_t k = 0; k < n; ++k) {
                LayoutRoom r{};
                r.x0 = in.number("room");
                r.z0 = in.number("room");
                r.x1 = in.number("room");
                r.z1 = in.number("room");
                r.floor = in.number("room");
                r.ceil = in.number("room");
                r.copied = in.number("room") != 0;
                r.host = in.number("room") != 0;
                r.name = in.name("room name");
                out.back().rooms.push_back(r);
            }
        } else if (word == lf::kPath) {
            LayoutPath p;
            const std::size_t n = in.count("path length");
            p.room = in.name("path room");
            in.points(p.points, n);
            out.back().paths.push_back(p);
        } else if (word == lf::kEnd) {
            open = false;
        } else {
            refuse("unknown word \"" + word + "\"");
        }
    }
    if (open) refuse("map " + std::to_string(out.back().id) + " has no end");
    return out;
}

std::vector<MapLayout> content_layouts() {
    const std::span<const std::uint8_t> bytes = content_layout();
    return parse_content_layout(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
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
