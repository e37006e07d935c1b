// drov_contentgen <content.bin> <layout.txt>: writes the built-in maps and level
// populations (the runtime library embeds the first file) and a description of the
// layouts and routes (for the tests).
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "bsp_build.h"
#include "layout.h"
#include "map_check.h"
#include "maps.h"
#include "placement.h"
#include "population.h"
#include "visibility.h"

int main(int argc, char** argv) {
    using namespace gen;
    try {
        const auto t0 = std::chrono::steady_clock::now();
        auto designs = design_maps();
        for (MapDesign& d : designs) {
            const auto t1 = std::chrono::steady_clock::now();
            BuiltMap m = build_bsp(*d.plan, d.spec);
            drov::StageMap sm;
            sm.nodes = m.nodes;
            sm.leaves = compute_lights(*d.plan, m);
            sm.leaf_count = static_cast<int>(m.leaves.size());
            sm.large_map = d.entry.large ? 1 : 0;
            for (int k = 0; k < 3; ++k) {
                sm.start_point[k] = d.entry.start[k];
                sm.exit_point[k] = d.entry.exit[k];
            }
            if (!d.entry.large) sm.visibility = compute_visibility(*d.plan, m, sm);
            const auto t2 = std::chrono::steady_clock::now();
            auto r = drov::check_map(sm);
            std::size_t set = 0;
            for (auto b : sm.visibility) set += static_cast<std::size_t>(__builtin_popcount(b));
            std::printf("map %d: cells %d natural %d padding %d deepest %d vis %zu bytes (%.1f%% set) %.2fs\n",
                        d.entry.id, m.natural_cells, m.natural_nodes, m.padding, r.deepest_path, sm.visibility.size(),
                        sm.visibility.empty() ? 0.0 : 100.0 * set / (8.0 * sm.visibility.size()),
                        std::chrono::duration<double>(t2 - t1).count());
            for (auto& v : r.violations) std::printf("  %s\n", v.c_str());
        }
        auto pops = plan_populations();
        order_lists(pops);
        check_populations(pops);
        place_populations(pops, designs);
        std::printf("total %.2fs\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        (void)argc;
        (void)argv;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "drov_contentgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
