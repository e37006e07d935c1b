/*
 * Turns the text that describes the built-in maps into MapLayout values, and measures floors on a
 * loaded map. The text is a heading with a version followed by maps, each running from a map word
 * to an end word. parse_content_layout picks the section by its first word and leaves the values
 * to LayoutReader, which consumes the stream strictly in order, so the sequence of reads is the
 * format. Bad input ends in an exception, never in a partial list.
 */
#include "support/content_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

#include "layout_format.h"

namespace drov::test {

namespace {

namespace lf = layout_format;

[[noreturn]] void refuse(const std::string& why) {
    throw std::runtime_error("content layout: " + why);
}

// Reads the layout text word by word; every read that finds no value refuses.
class LayoutReader {
public:
    // The stream holds its own copy, so the text need not outlive the constructor call.
    explicit LayoutReader(std::string_view text) : in_(std::string(text)) {}

    void heading() {
        std::string line;
        const std::string want = std::string(lf::kHeading) + ' ';
        // Searching from position 0 only makes this a test of the prefix.
        if (!std::getline(in_, line) || line.rfind(want, 0) != 0) refuse("no heading");
        const std::string version = line.substr(want.size());
        if (version != std::to_string(lf::kVersion))
            refuse("version " + version + ", this reader knows " + std::to_string(lf::kVersion));
    }

    // False means the text has ended, which is what stops the parsing loop.
    bool word(std::string& w) { return static_cast<bool>(in_ >> w); }

    int number(const char* what) {
        int v = 0;
        // Line breaks count as blanks here, so a list of numbers may run over several lines.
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
        // For a line of nothing but spaces the search gives npos, the whole string is erased, and
        // the check below refuses it. Spaces inside a name are kept.
        n.erase(0, n.find_first_not_of(' '));
        if (n.empty()) refuse(std::string("no ") + what);
        return n;
    }

    // Appends and does not clear, so a second route in the same map would extend the first.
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
    // out.back() may be used only while this is true. The branch for words outside a map therefore
    // comes before the sections, and it also refuses an end without a map.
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
        } else if (word == lf::kRestart) {
            in.points(out.back().restart, in.count("restart length"));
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
            // The name takes the rest of its line, so the count must be read before it and the
            // points start on the next line.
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

// The result refers into `all`, so that vector must outlive it; do not pass a temporary and keep
// the reference.
const MapLayout& layout_for_map(const std::vector<MapLayout>& all, int id) {
    for (const auto& l : all)
        if (l.id == id) return l;
    throw std::logic_error("no layout for map " + std::to_string(id));
}

// Parses anew on every call, so a caller with many lookups should keep the vector.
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

}  // namespace

// Goes down in whole steps from from_y and stops at the first closed point. From 10 with the
// lowest open y at 7, it finds 9, 8 and 7 open and 6 closed, and returns 7, which takes a reach of
// at least 4.
double floor_below(const StageMap& map, double x, double from_y, double z, int reach) {
    double y = from_y;
    for (int k = 0; k < reach; ++k) {
        if (!open_at(map, x, y - 1, z)) return y;
        y -= 1;
    }
    // Lower than any floor the loop can return, the lowest of those being from_y - reach + 1, so
    // callers can tell the two apart.
    return from_y - reach - 1;
}

}  // namespace drov::test
