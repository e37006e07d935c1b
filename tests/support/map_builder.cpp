/*
 * Turns trees of planes into StageMaps. The shapes are composed from split, open and solid, with
 * cell and box as shorthands; build_map then has emit walk the tree, writing nodes and leaves, and
 * fills in the points and derived data. Since emit numbers leaves in the order it meets them,
 * front before back, the order of the splits in a map function decides which leaf number each part
 * gets.
 */
#include "support/map_builder.h"

#include <stdexcept>

namespace drov::test {

// The offset is chosen so that the plane equation gives the distance into the open side:
// above_y(24) has offset -24, so y = 30 gives 6 and y = 10 gives -14.
Plane above_y(float y) { return {0.0f, 1.0f, 0.0f, -y}; }
Plane below_y(float y) { return {0.0f, -1.0f, 0.0f, y}; }
Plane above_x(float x) { return {1.0f, 0.0f, 0.0f, -x}; }
Plane below_x(float x) { return {-1.0f, 0.0f, 0.0f, x}; }
Plane above_z(float z) { return {0.0f, 0.0f, 1.0f, -z}; }
Plane below_z(float z) { return {0.0f, 0.0f, -1.0f, z}; }

Tree Tree::open(BspLeaf light) {
    Tree t;
    t.kind = Kind::leaf;
    t.light = light;
    return t;
}

Tree Tree::solid() { return Tree{}; }

Tree Tree::split(Plane plane, Tree front, Tree back) {
    // The node format can only say leaf in front and solid behind: emit marks a leaf through
    // front_is_leaf and solid through a back of -1, with nothing for the opposite cases.
    if (front.kind == Kind::solid) throw std::logic_error("a front child cannot be solid");
    if (back.kind == Kind::leaf) throw std::logic_error("a back child cannot be a leaf");
    Tree t;
    t.kind = Kind::split;
    t.plane = plane;
    t.front = std::make_shared<const Tree>(std::move(front));
    t.back = std::make_shared<const Tree>(std::move(back));
    return t;
}

Tree Tree::cell(const std::vector<Plane>& planes, BspLeaf light) {
    Tree t = open(light);
    // Wraps from the last plane outwards, so the first plane given ends up as the root. With no
    // planes the result is a bare leaf, which build_map rejects.
    for (auto it = planes.rbegin(); it != planes.rend(); ++it) t = split(*it, t, solid());
    return t;
}

Tree Tree::box(float x0, float y0, float z0, float x1, float y1, float z1, BspLeaf light) {
    return cell({above_y(y0), below_y(y1), above_x(x0), below_x(x1), above_z(z0), below_z(z1)},
                light);
}

namespace {

std::int32_t emit(const Tree& t, StageMap& map) {
    const auto index = static_cast<std::int32_t>(map.nodes.size());
    // The slot is reserved before the children so that the parent comes first, and filled only
    // after them: the recursion appends to nodes, which may move the vector's storage, so no
    // reference into it is held.
    map.nodes.emplace_back();
    BspNode node;
    node.normal[0] = t.plane.nx;
    node.normal[1] = t.plane.ny;
    node.normal[2] = t.plane.nz;
    node.offset = t.plane.offset;
    if (t.front->kind == Tree::Kind::leaf) {
        node.front_is_leaf = 1;
        node.front = static_cast<std::int32_t>(map.leaves.size());
        map.leaves.push_back(t.front->light);
    } else {
        node.front = emit(*t.front, map);
    }
    node.back = t.back->kind == Tree::Kind::solid ? -1 : emit(*t.back, map);
    map.nodes[static_cast<std::size_t>(index)] = node;
    return index;
}

}  // namespace

StageMap build_map(const Tree& root, std::int32_t start_x, std::int32_t start_y,
                   std::int32_t start_z) {
    if (root.kind != Tree::Kind::split) throw std::logic_error("a map needs a root node");
    StageMap map;
    emit(root, map);
    map.leaf_count = static_cast<std::int32_t>(map.leaves.size());
    map.visibility.assign(static_cast<std::size_t>(visibility_byte_count(map.leaf_count)), 0);
    map.start_point[0] = map.exit_point[0] = start_x;
    map.start_point[1] = map.exit_point[1] = start_y;
    map.start_point[2] = map.exit_point[2] = start_z;
    derive_node_data(map);
    return map;
}

StageMap room_map() { return build_map(Tree::box(-1000, 0, -1000, 1000, 500, 1000)); }

StageMap wall_map() {
    const Tree left = Tree::cell(
        {above_y(0), below_y(500), above_x(-1000), above_z(-1000), below_z(1000)}, {10, 20, 30});
    const Tree right = Tree::cell(
        {above_y(0), below_y(500), below_x(1000), above_z(-1000), below_z(1000)}, {40, 50, 60});
    // x = 0 lies 16 behind the first plane and 16 behind the second, so it ends in solid; x = -500
    // is in front of the first and goes on into the left cell.
    return build_map(
        Tree::split(below_x(-16), left, Tree::split(above_x(16), right, Tree::solid())), -500, 10,
        0);
}

StageMap step_map() {
    const Tree high =
        Tree::cell({above_y(24), below_y(500), below_x(1000), above_z(-1000), below_z(1000)});
    const Tree low =
        Tree::cell({above_y(0), below_y(500), above_x(-1000), above_z(-1000), below_z(1000)});
    // The riser needs no plane of its own: a point at x = 5, y = 10 goes to the high side, where
    // it lies 14 below the floor and so in solid.
    return build_map(Tree::split(above_x(0), high, low), -500, 10, 0);
}

StageMap slab_map() {
    const auto part = [](std::vector<Plane> planes) {
        std::vector<Plane> all = {above_y(0),    below_y(500),   above_x(-1000),
                                  below_x(1000), above_z(-1000), below_z(1000)};
        all.insert(all.end(), planes.begin(), planes.end());
        return Tree::cell(all);
    };
    // Beside the slab, within 100 < y < 108: four sides, then the slab itself.
    const Tree beside =
        Tree::split(below_x(-200), part({}),
                    Tree::split(above_x(200), part({}),
                                Tree::split(below_z(-200), part({}),
                                            Tree::split(above_z(200), part({}), Tree::solid()))));
    return build_map(
        Tree::split(above_y(108), part({}), Tree::split(below_y(100), part({}), beside)), -500, 10,
        -500);
}

namespace {

// Cells [cx0, cx1) x [cz0, cz1) of the pillar hall, split in halves down to one cell.
Tree pillar_cells(int cx0, int cx1, int cz0, int cz1) {
    constexpr float cell = 256.0f;
    const auto open_part = [](std::vector<Plane> planes) {
        planes.insert(planes.begin(), {above_y(0), below_y(400)});
        return Tree::cell(planes);
    };
    if (cx1 - cx0 > 1 || cz1 - cz0 > 1) {
        // Halves the longer side, x on a tie. An odd span splits unevenly: 0 to 3 becomes 0 to 1
        // and 1 to 3.
        if (cx1 - cx0 >= cz1 - cz0) {
            const int mid = (cx0 + cx1) / 2;
            return Tree::split(below_x(static_cast<float>(mid) * cell),
                               pillar_cells(cx0, mid, cz0, cz1), pillar_cells(mid, cx1, cz0, cz1));
        }
        const int mid = (cz0 + cz1) / 2;
        return Tree::split(below_z(static_cast<float>(mid) * cell),
                           pillar_cells(cx0, cx1, cz0, mid), pillar_cells(cx0, cx1, mid, cz1));
    }
    // For cell 0 the centre is 128, so the pillar fills 96 to 160. The four splits around it give
    // every cell four leaves.
    const float x = static_cast<float>(cx0) * cell + cell / 2;
    const float z = static_cast<float>(cz0) * cell + cell / 2;
    return Tree::split(
        below_x(x - 32), open_part({}),
        Tree::split(above_x(x + 32), open_part({}),
                    Tree::split(below_z(z - 32), open_part({}),
                                Tree::split(above_z(z + 32), open_part({}), Tree::solid()))));
}

}  // namespace

StageMap pillar_map(int n) {
    const float size = 256.0f * static_cast<float>(n);
    Tree inside = pillar_cells(0, n, 0, n);
    const Plane walls[] = {above_x(0), below_x(size), above_z(0), below_z(size)};
    for (int k = 3; k >= 0; --k) inside = Tree::split(walls[k], inside, Tree::solid());
    // The start at 40 lies in cell 0, short of its pillar, which begins at 96.
    return build_map(inside, 40, 10, 40);
}

}  // namespace drov::test
