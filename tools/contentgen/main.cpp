// drov_contentgen <content.bin> <layout.txt>: writes the built-in maps and level
// populations (the data block the runtime library embeds) and a description of the
// map layouts and the stage routes, which the tests read.
#include <bit>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "blob.h"
#include "bsp_build.h"
#include "layout.h"
#include "layout_format.h"
#include "map_check.h"
#include "maps.h"
#include "placement.h"
#include "population.h"
#include "visibility.h"

namespace {

// Success needs both a full fwrite and a clean fclose, because buffered bytes may reach the disk
// only at the close and a full disk can show up there. fclose stands first in the && so that the
// file is closed even after a short write. Binary mode keeps the newlines of the layout text as
// they are on every platform.
bool write_file(const char* path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The rows of map 11 that the game's tables give: the first nodes, the lights of
// leaves 0 to 2 and the first visibility bytes. The layout is made so that they come
// out of the build; this only checks it.
void check_map11(const drov::StageMap& m) {
    using gen::fail;
    for (const drov::SampleNode& s : drov::kMap11Nodes) {
        const drov::BspNode& n = m.nodes[static_cast<std::size_t>(s.index)];
        // The comparison is exact, with no tolerance, so moving a room edge or a cut in map 11
        // that shifts one of these split lines by a single unit stops the run here.
        if (n.front_is_leaf != 0 || n.front != s.front || n.back != s.back ||
            n.normal[0] != s.normal[0] || n.normal[1] != s.normal[1] ||
            n.normal[2] != s.normal[2] || n.offset != s.offset)
            fail("map 11: node " + std::to_string(s.index) + " is not the table's");
    }
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            if (m.leaves[i].light[k] != drov::kMap11Lights[i][k])
                fail("map 11: the light of leaf " + std::to_string(i) + " is not the table's");
    for (std::size_t i = 0; i < std::size(drov::kMap11Visibility); ++i)
        if (m.visibility[i] != drov::kMap11Visibility[i])
            fail("map 11: visibility byte " + std::to_string(i) + " is not the table's");
}

std::string layout_text(const std::vector<gen::MapDesign>& designs) {
    namespace lf = drov::layout_format;
    // Each line is formatted here before it is appended. snprintf cuts a longer line short instead
    // of overflowing, which would also drop its newline, so a zone name must leave room for the
    // numbers in front of it and the line end.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %d\n", lf::kHeading, lf::kVersion);
    std::string s = buf;
    for (const gen::MapDesign& d : designs) {
        const gen::MapPlan& p = *d.plan;
        std::snprintf(buf, sizeof buf, "%s %d %d %d\n", lf::kMap, d.entry.id, d.entry.level,
                      d.entry.stage);
        s += buf;
        std::snprintf(buf, sizeof buf, "%s %zu\n", lf::kRoute, p.route().size());
        s += buf;
        for (const gen::RoutePoint& r : p.route()) {
            std::snprintf(buf, sizeof buf, "%d %d %d\n", r.x, r.y, r.z);
            s += buf;
        }
        if (!p.restart_route().empty()) {
            std::snprintf(buf, sizeof buf, "%s %zu\n", lf::kRestart, p.restart_route().size());
            s += buf;
            for (const gen::RoutePoint& r : p.restart_route()) {
                std::snprintf(buf, sizeof buf, "%d %d %d\n", r.x, r.y, r.z);
                s += buf;
            }
        }
        // The count is written before the lines it announces, so this test must match the one that
        // skips corridors in the next loop. Copied areas count as rooms; the bool adds 0 or 1.
        int rooms = 0;
        for (const gen::Zone& z : p.zones()) rooms += z.kind != gen::ZoneKind::corridor;
        std::snprintf(buf, sizeof buf, "%s %d\n", lf::kRooms, rooms);
        s += buf;
        for (const gen::Zone& z : p.zones()) {
            if (z.kind == gen::ZoneKind::corridor) continue;
            std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %s\n", z.x0, z.z0, z.x1, z.z1,
                          z.floor, z.ceil, z.kind == gen::ZoneKind::copied ? 1 : 0, z.host ? 1 : 0,
                          z.name.c_str());
            s += buf;
        }
        for (const gen::Zone& z : p.zones()) {
            if (!z.host) continue;
            const std::vector<gen::RoutePoint> path = p.path_to(z.id);
            // An empty path means that no corridors lead to the host room. The exception reaches
            // the handler in main before any output file is opened, so a cut-off room never gets
            // into the layout text.
            if (path.empty())
                throw std::runtime_error("map " + std::to_string(d.entry.id) + ": " + z.name +
                                         " cannot be reached");
            std::snprintf(buf, sizeof buf, "%s %zu %s\n", lf::kPath, path.size(), z.name.c_str());
            s += buf;
            for (const gen::RoutePoint& r : path) {
                std::snprintf(buf, sizeof buf, "%d %d %d\n", r.x, r.y, r.z);
                s += buf;
            }
        }
        s += lf::kEnd;
        s += "\n";
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace gen;
    // Two ways to run: with both paths the files are written, and with no arguments the whole
    // build and its checks run, statistics are printed and nothing is written. A single argument
    // or more than two gives exit code 2; a failure later on gives 1.
    if (argc != 3 && argc != 1) {
        std::fprintf(stderr, "usage: drov_contentgen <content.bin> <layout.txt>\n");
        return 2;
    }
    const bool verbose = argc == 1;
    try {
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<MapDesign> designs = design_maps();
        std::vector<MapOutput> maps;
        for (MapDesign& d : designs) {
            BuiltMap built = build_bsp(*d.plan, d.spec);
            MapOutput out;
            out.id = d.entry.id;
            drov::StageMap& sm = out.map;
            sm.nodes = built.nodes;
            sm.leaves = compute_lights(*d.plan, built);
            sm.leaf_count = static_cast<int>(built.leaves.size());
            sm.large_map = d.entry.large ? 1 : 0;
            for (int k = 0; k < 3; ++k) {
                sm.start_point[k] = d.entry.start[k];
                sm.exit_point[k] = d.entry.exit[k];
            }
            // Large maps get no visibility data: the vector stays empty, and the size check below
            // then passes only if the map's table entry asks for 0 bytes.
            if (!d.entry.large) sm.visibility = compute_visibility(built);
            if (d.entry.id == 11) check_map11(sm);
            if (static_cast<int>(sm.visibility.size()) != d.entry.visibility_bytes)
                fail("map " + std::to_string(d.entry.id) + ": visibility byte count");
            const drov::MapCheckResult r = drov::check_map(sm);
            if (!r.ok()) fail("map " + std::to_string(d.entry.id) + ": " + r.violations.front());
            // The != between the two tests demands that they agree: kDeepestMap must reach exactly
            // kDeepestPath, and no other map may equal it. For another map that goes deeper both
            // tests are false and so agree, which is why the second condition is needed.
            if ((d.entry.id == drov::kDeepestMap) != (r.deepest_path == drov::kDeepestPath) ||
                r.deepest_path > drov::kDeepestPath)
                fail("map " + std::to_string(d.entry.id) + ": deepest path " +
                     std::to_string(r.deepest_path));
            if (verbose) {
                long bits = 0;
                for (std::uint8_t v : sm.visibility) bits += std::popcount(v);
                std::printf(
                    "map %d: %d natural cells, %d subdivisions, %d padding nodes, deepest path "
                    "%d, %ld visibility bits\n",
                    d.entry.id, built.natural_cells, built.subdivisions, built.padding,
                    r.deepest_path, bits);
            }
            sm.hit_plane[0] = 0;
            // sm refers to out.map, so it must not be used after this move.
            maps.push_back(std::move(out));
        }
        // These steps work on the same list in turn, and placement comes last because it also
        // needs the finished map plans. designs must therefore outlive the loop above; layout_text
        // reads it again below.
        std::vector<LevelPopulation> pops = plan_populations();
        order_lists(pops);
        check_populations(pops);
        place_populations(pops, designs);
        const std::vector<std::uint8_t> blob = write_blob(maps, pops);
        const std::string layout = layout_text(designs);
        if (verbose) {
            std::printf(
                "data block %zu bytes, %.2f s\n", blob.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            return 0;
        }
        // Opening a file for writing empties it, so this waits until both outputs are complete in
        // memory: an exception during the build leaves earlier files untouched. If the first write
        // fails, the second is not tried.
        if (!write_file(argv[1], blob.data(), blob.size()) ||
            !write_file(argv[2], layout.data(), layout.size())) {
            std::fprintf(stderr, "drov_contentgen: cannot write the output files\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "drov_contentgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
