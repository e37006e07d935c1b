#pragma once
// Turns a painted grid into a solid-leaf BSP in pre-order with exactly the node and
// leaf counts a map must have.
//
// The natural tree splits tile rectangles (solid always behind) until each region
// is one uniform cell, which becomes a floor node and a ceiling node whose front is
// the cell's leaf. The counts are then met by cutting cells into slices (one node per
// extra leaf) and by padding nodes whose plane lies far below every point of the map
// (one node, no leaf).

#include <cstdint>
#include <string>
#include <vector>

#include "collision.h"
#include "layout.h"

namespace gen {

struct BuildSpec {
    int nodes = 0;
    int leaves = 0;
    int exact_depth = 0;  // 0: at most max_depth
    int max_depth = 88;
    bool map11_top = false;  // the fixed top of map 11 with its four regions
    int region_nodes[4] =
        {};              // map 11: nodes of the regions z>=-32 middle, z<-32 middle, west, east
    int min_slice = 8;   // thinnest slice, world units
    int chain_cap = 24;  // longest chain of slices before a split
};

struct CellInfo {
    int x0, z0, x1, z1;  // world units
    Attr attr;
    int region = 0;
    int skeleton_depth = 0;  // nodes above the cell's floor node
    int slices = 1;
    int pads = 0;
    int slice_axis = 1;  // 1 x, 2 z
    int first_leaf = 0;  // set at emission
    int origin = 0;      // the cell of the natural tree it was cut from
    int parent = -1;     // skeleton node above it, -1 for the root
    int side = 0;        // 0: its parent's front, 1: its parent's back
    bool fixed = false;  // its zone fixes its leaves: no subdivision, no extra slices
};

struct LeafInfo {
    int cell;
    float lo[3], hi[3];  // the leaf's box (floor: the lowest floor under it)
    float floor[4];      // plane of its cell's floor node: normal, offset
};

struct BuiltMap {
    std::vector<drov::BspNode> nodes;
    std::vector<LeafInfo> leaves;
    std::vector<CellInfo> cells;
    std::vector<CellInfo> origins;  // the cells of the natural tree
    int deepest = 0;
    int natural_nodes = 0;
    int natural_cells = 0;
    int padding = 0;
    int subdivisions = 0;
};

BuiltMap build_bsp(const MapPlan& plan, const BuildSpec& spec);

}  // namespace gen
