/*
 * Checks a map's node tree, leaf numbering, planes, visibility size and start and exit points, and
 * lists what breaks the rules as text. check_map runs the checks in turn on one input; they pass
 * their findings to a shared Report, which groups them by rule and limits how many lines each rule
 * may add. The lines reach the result when the report is finished, at the very end.
 */
#include "map_check.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace drov {

namespace {

// The values index Report's arrays and set the order of the output, so rule_count has to stay
// last.
enum Rule { pre_order, leaf_numbering, depth, planes, visibility_size, points_open, rule_count };

class Report {
public:
    explicit Report(MapCheckResult& result) : result_(result) {}

    void add(Rule rule, std::string text) {
        // Counts past the limit too, although the text is dropped, so that finish can tell how
        // many were left out.
        if (counts_[rule]++ < kMaxReportsPerRule) pending_[rule].push_back(std::move(text));
    }

    // Call once, after the last add: it moves the stored lines out. With three more violations
    // than the limit, the rule ends with a line saying 3 more were left out.
    void finish() {
        for (int r = 0; r < rule_count; ++r) {
            for (auto& line : pending_[r]) result_.violations.push_back(std::move(line));
            if (counts_[r] > kMaxReportsPerRule) {
                result_.violations.push_back(std::to_string(counts_[r] - kMaxReportsPerRule) +
                                             " more violations of the same rule left out");
            }
        }
    }

private:
    MapCheckResult& result_;
    std::vector<std::string> pending_[rule_count];
    long counts_[rule_count] = {};
};

std::string node_name(std::size_t i) { return "node " + std::to_string(i); }

// Checks each link by itself first, then the shape of the whole tree.
void check_links(const MapCheckInput& in, Report& report) {
    const std::size_t n = in.nodes.size();
    bool links_ok = true;
    for (std::size_t i = 0; i < n; ++i) {
        const BspNode& node = in.nodes[i];
        if (node.front_is_leaf == 0 &&
            static_cast<std::int64_t>(node.front) != static_cast<std::int64_t>(i) + 1) {
            report.add(pre_order, node_name(i) + ": front child is node " +
                                      std::to_string(node.front) + ", not the next node " +
                                      std::to_string(i + 1));
            links_ok = false;
        }
        // A negative front child becomes a huge unsigned number and is caught here too. So is a
        // last node whose front child is n, which passes the test above.
        if (node.front_is_leaf == 0 && static_cast<std::size_t>(node.front) >= n) {
            report.add(pre_order, node_name(i) + ": front child " + std::to_string(node.front) +
                                      " lies outside the node table");
            links_ok = false;
        }
        if (node.back != -1 && (node.back < 0 || static_cast<std::size_t>(node.back) <= i ||
                                static_cast<std::size_t>(node.back) >= n)) {
            report.add(pre_order, node_name(i) + ": back child " + std::to_string(node.back) +
                                      " is neither solid (-1) nor a later node of the table");
            links_ok = false;
        }
    }
    // The walk uses links as indices, so it may not start while one of them could point outside
    // the table.
    if (!links_ok || n == 0) return;

    // With every link pointing forward, walk the tree front first: a pre-order table is
    // met node by node in table order, each node exactly once.
    std::vector<std::int32_t> stack;
    stack.push_back(0);
    std::size_t expected = 0;
    while (!stack.empty()) {
        const auto i = static_cast<std::size_t>(stack.back());
        stack.pop_back();
        // Also finds a node with two parents. If node 0 has children 1 and 2 and node 1 also leads
        // to 2, the walk meets node 2 again where node 3 is expected. As expected grows with each
        // step, the walk cannot run on without end.
        if (i != expected) {
            report.add(pre_order, "the walk of the tree meets " + node_name(i) + " where " +
                                      node_name(expected) + " should come next");
            return;
        }
        ++expected;
        const BspNode& node = in.nodes[i];
        // Pushed before the front child, so that the front child is popped first.
        if (node.back != -1) stack.push_back(node.back);
        if (node.front_is_leaf == 0) stack.push_back(node.front);
    }
    // The walk ended early, so the nodes from here on are reached by no link.
    if (expected != n) {
        report.add(pre_order, "nodes " + std::to_string(expected) + " to " + std::to_string(n - 1) +
                                  " are not part of the tree");
    }
}

// Leaves must be numbered 0, 1, 2 and so on, in the order in which the nodes refer to them.
void check_leaf_numbering(const MapCheckInput& in, Report& report) {
    if (in.leaf_count < 0) {
        report.add(leaf_numbering, "leaf count " + std::to_string(in.leaf_count) + " is negative");
    }
    if (static_cast<std::int64_t>(in.leaves.size()) != in.leaf_count) {
        report.add(leaf_numbering, "leaf table holds " + std::to_string(in.leaves.size()) +
                                       " leaves, leaf count is " + std::to_string(in.leaf_count));
    }
    std::int64_t expected = 0;
    std::int64_t references = 0;
    for (std::size_t i = 0; i < in.nodes.size(); ++i) {
        const BspNode& node = in.nodes[i];
        if (node.front_is_leaf != 1) continue;
        ++references;
        if (node.front != expected) {
            report.add(leaf_numbering, node_name(i) + ": front leaf " + std::to_string(node.front) +
                                           ", expected leaf " + std::to_string(expected));
        }
        // Continues from the number found, so one gap is reported once: 0, 1, 3, 4 complains about
        // the 3 but not the 4.
        expected = static_cast<std::int64_t>(node.front) + 1;
    }
    if (references != in.leaf_count) {
        report.add(leaf_numbering, std::to_string(references) +
                                       " nodes have a leaf as front child, leaf count is " +
                                       std::to_string(in.leaf_count));
    }
}

// Most nodes on a path below each node. Children that do not point forward were
// reported as pre-order faults and count as ends here.
std::int32_t deepest_path(const MapCheckInput& in) {
    const std::size_t n = in.nodes.size();
    if (n == 0) return 0;
    std::vector<std::int32_t> below(n, 0);
    const auto child_depth = [&](std::size_t i, std::int32_t child) -> std::int32_t {
        if (child < 0 || static_cast<std::size_t>(child) <= i ||
            static_cast<std::size_t>(child) >= n) {
            return 0;
        }
        return below[static_cast<std::size_t>(child)];
    };
    // Runs from the last node to the first. Children have higher indices, so their depths are
    // ready when the parent needs them, and no recursion is needed however deep the tree is. A
    // node with two ends gets 1.
    for (std::size_t k = n; k-- > 0;) {
        const BspNode& node = in.nodes[k];
        const std::int32_t front = node.front_is_leaf == 0 ? child_depth(k, node.front) : 0;
        const std::int32_t back = node.back != -1 ? child_depth(k, node.back) : 0;
        below[k] = 1 + (front > back ? front : back);
    }
    return below[0];
}

void check_planes(const MapCheckInput& in, Report& report) {
    for (std::size_t i = 0; i < in.nodes.size(); ++i) {
        const BspNode& node = in.nodes[i];
        if (node.front_is_leaf != 0 && node.front_is_leaf != 1) {
            report.add(planes,
                       node_name(i) + ": front_is_leaf is " + std::to_string(node.front_is_leaf));
        }
        const double x = node.normal[0];
        const double y = node.normal[1];
        const double z = node.normal[2];
        const double length = std::sqrt(x * x + y * y + z * z);
        // The negated comparison also reports a NaN length, which a plain greater-than would let
        // through.
        if (!(std::fabs(length - 1.0) <= kUnitNormalTolerance)) {
            char text[96];
            std::snprintf(text, sizeof text, ": normal length %.9g is not 1 within %g", length,
                          kUnitNormalTolerance);
            report.add(planes, node_name(i) + text);
        }
        if (!std::isfinite(node.offset)) {
            report.add(planes, node_name(i) + ": plane offset is not finite");
        }
    }
}

void check_visibility_size(const MapCheckInput& in, Report& report) {
    // A large map must carry no visibility bytes at all.
    const std::int64_t expected = in.large_map ? 0 : visibility_byte_count(in.leaf_count);
    if (static_cast<std::int64_t>(in.visibility.size()) != expected) {
        report.add(visibility_size, "visibility holds " + std::to_string(in.visibility.size()) +
                                        " bytes, expected " + std::to_string(expected));
    }
}

void check_point(const MapCheckInput& in, const char* name, const std::int32_t p[3],
                 std::int32_t lift, Report& report) {
    // Added in 64 bits, so a coordinate near the 32-bit maximum does not overflow when raised.
    const std::int64_t y = static_cast<std::int64_t>(p[1]) + lift;
    const std::int32_t leaf = locate_leaf(in.nodes, static_cast<float>(p[0]), static_cast<float>(y),
                                          static_cast<float>(p[2]));
    // Two faults share this test: a negative leaf is solid, and a leaf at or past the count does
    // not exist in the table.
    if (leaf < 0 || leaf >= in.leaf_count) {
        std::string text = name;
        if (lift != 0) text += " raised by " + std::to_string(lift);
        text += " (" + std::to_string(p[0]) + ", " + std::to_string(y) + ", " +
                std::to_string(p[2]) + ") ";
        text += leaf < 0 ? "lies in solid"
                         : "lies in leaf " + std::to_string(leaf) + ", outside the leaf table";
        report.add(points_open, text);
    }
}

}  // namespace

// A failed check does not stop the later ones, so one call reports on each rule. The deepest path
// is returned even when it is within the limit.
MapCheckResult check_map(const MapCheckInput& in) {
    MapCheckResult result;
    Report report(result);
    if (in.nodes.empty()) report.add(pre_order, "the node table is empty");
    check_links(in, report);
    check_leaf_numbering(in, report);
    result.deepest_path = deepest_path(in);
    if (result.deepest_path > kMaxMapDepth) {
        report.add(depth, "a path passes " + std::to_string(result.deepest_path) +
                              " nodes, more than " + std::to_string(kMaxMapDepth));
    }
    check_planes(in, report);
    check_visibility_size(in, report);
    check_point(in, "start point", in.start_point, 0, report);
    // The space 90 units above the point must be open as well as the point itself; the exit is
    // held to the same rule.
    check_point(in, "start point", in.start_point, 90, report);
    check_point(in, "exit point", in.exit_point, 0, report);
    check_point(in, "exit point", in.exit_point, 90, report);
    // Until this call the result holds no violations, however many were added.
    report.finish();
    return result;
}

// Gathers the fields of a loaded map and hands them to the check above; a nonzero large_map counts
// as large.
MapCheckResult check_map(const StageMap& map) {
    MapCheckInput in;
    in.nodes = map.nodes;
    in.leaves = map.leaves;
    in.leaf_count = map.leaf_count;
    in.visibility = map.visibility;
    in.large_map = map.large_map != 0;
    for (int k = 0; k < 3; ++k) {
        in.start_point[k] = map.start_point[k];
        in.exit_point[k] = map.exit_point[k];
    }
    return check_map(in);
}

}  // namespace drov
