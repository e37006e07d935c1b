/*
 * Plans the rows of each level so that its lists A, B and C meet the figures in the content
 * tables, and fails when they cannot. plan_populations starts from the fixed rows, fills the lists
 * in turn by comparing what each holds with what it wants, and then deals out waypoint counts over
 * all levels together. order_lists turns the membership flags into ordered lists of row indices,
 * and check_populations compares those with the figures, so the three must run in that order.
 */
#include "population.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "content/builtin_populations.h"
#include "content/builtin_types.h"
#include "layout.h"
#include "random.h"

namespace gen {

namespace {

// Stage categories: single stages 1..3, then stages 1 and 2, then stages 2 and 3.
enum Cat { s1 = 0, s2 = 1, s3 = 2, s12 = 3, s23 = 4 };
constexpr int kCats = drov::kStageCategories;
static_assert(s23 + 1 == kCats);

using ListTarget = drov::PopulationListFigures;
using LevelTarget = drov::LevelPopulationFigures;

// Categories count from 0 and stages from 1; a stage2 of 0 means a single stage. Stage 2 alone
// gives s2, stages 2 and 3 give s23.
int cat_for(int stage, int stage2) {
    if (stage2 == 0) return stage - 1;
    return stage == 1 ? s12 : s23;
}
int cat_of(const Row& r) { return cat_for(r.stage, r.stage2); }
void set_cat(Row& r, int c) {
    r.stage2 = 0;
    if (c <= s3) r.stage = c + 1;
    if (c == s12) {
        r.stage = 1;
        r.stage2 = 2;
    }
    if (c == s23) {
        r.stage = 2;
        r.stage2 = 3;
    }
}
// Packs type and flag into one map key: type 3 with flag 1 is 7, which plan_populations unpacks
// with cls / 2 and cls % 2. This works only for flags 0 and 1.
int class_of(const Row& r) { return r.type * 2 + r.flag; }

Row make_row(int type, int cat, int flag, bool a, bool b, bool c) {
    Row r;
    r.type = type;
    set_cat(r, cat);
    r.flag = flag;
    r.in[0] = a;
    r.in[1] = b;
    r.in[2] = c;
    return r;
}

void set_waypoints(Row& r, const std::vector<std::array<int, 3>>& pts) {
    r.wp_count = static_cast<int>(pts.size());
    int k = 0;
    for (const auto& p : pts) r.wp[static_cast<std::size_t>(k++)] = p;
    // Keeps the row from being dropped from a list and from being given another place by
    // place_populations.
    r.pinned = true;
}

// Rows whose type, stage or waypoints the game's tables fix.
struct Fixed {
    std::vector<Row> rows;
    std::map<int, std::array<int, kLists>> pin_index;  // row -> index in A, B, C
};

// Pinned rows come first, with their list positions; the rows after them still get their waypoints
// later. plan_populations puts these rows at the front of its own, so the indices in pin_index
// hold there too.
Fixed fixed_rows(int level) {
    Fixed f;
    auto add = [&](const Row& r) {
        f.rows.push_back(r);
        return static_cast<int>(f.rows.size()) - 1;
    };
    for (const drov::PinnedRow& pinned : drov::pinned_rows()) {
        if (pinned.level != level) continue;
        Row r = make_row(pinned.type, cat_for(pinned.stage, pinned.stage2), pinned.flag, true, true,
                         true);
        set_waypoints(r, pinned.waypoints);
        f.pin_index[add(r)] = {pinned.index[0], pinned.index[1], pinned.index[2]};
    }
    // Rows the tables fix by type and stage only.
    switch (level) {
        case 1: add(make_row(16, s1, 0, true, true, true)); break;
        case 2: add(make_row(16, s2, 0, true, true, true)); break;
        case 3:
            add(make_row(3, s12, 0, true, true, true));
            add(make_row(3, s12, 0, false, false, true));
            add(make_row(21, s12, 0, true, true, true));
            add(make_row(21, s12, 0, true, true, true));
            add(make_row(16, s1, 0, true, true, true));
            break;
        case 4:
            add(make_row(4, s12, 0, true, true, true));
            add(make_row(10, s12, 0, true, true, true));
            add(make_row(0, s23, 0, true, true, true));
            add(make_row(0, s23, 0, true, true, true));
            add(make_row(0, s23, 0, false, false, true));
            add(make_row(16, s2, 0, true, true, true));
            break;
        case 6:
            for (int t : {0, 3, 3, 10, 8, 8}) add(make_row(t, s12, 0, true, true, true));
            add(make_row(16, s3, 0, true, true, true));
            break;
        case 7: add(make_row(16, s1, 0, true, true, true)); break;
        default: break;
    }
    return f;
}

// Stage labels for n rows with the given counts, spread evenly.
std::vector<int> interleave(const int counts[3]) {
    const int n = counts[0] + counts[1] + counts[2];
    std::vector<int> out;
    int given[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        int best = -1;
        std::int64_t best_def = 0;
        for (int s = 0; s < 3; ++s) {
            if (given[s] >= counts[s]) continue;
            // How far a stage lags behind its even share, scaled by n to stay in whole numbers;
            // ties go to the lower stage. Counts of 2, 1, 1 give the labels 0, 1, 2, 0.
            const std::int64_t def = static_cast<std::int64_t>(counts[s]) * (i + 1) -
                                     static_cast<std::int64_t>(given[s]) * n;
            if (best < 0 || def > best_def) {
                best = s;
                best_def = def;
            }
        }
        out.push_back(best);
        ++given[best];
    }
    return out;
}

struct ClassCounts {
    std::map<int, int> cls;  // class -> rows
    int cats[3] = {0, 0, 0};
};

ClassCounts wanted(const LevelTarget& t, int list) {
    ClassCounts c;
    const ListTarget& lt = t.lists[list];
    for (auto [type, n] : lt.types) c.cls[type * 2] += n;
    if (lt.flags > 0) {
        // Flagged rows are part of their type's total, so they move from one class to the other:
        // 10 rows with 3 flags become 7 and 3.
        c.cls[t.flag_type * 2] -= lt.flags;
        c.cls[t.flag_type * 2 + 1] += lt.flags;
    }
    // Only single stages are balanced. Rows over two stages come from fixed_rows alone, and
    // check_populations compares their counts.
    for (int s = 0; s < 3; ++s) c.cats[s] = lt.stages[s];
    return c;
}

void fail_level(int level, const std::string& what) {
    fail("population level " + std::to_string(level) + ": " + what);
}

}  // namespace

std::vector<LevelPopulation> plan_populations() {
    std::vector<LevelPopulation> out;
    for (const LevelTarget& t : drov::population_figures()) {
        LevelPopulation lp;
        lp.level = t.level;
        lp.time_limit_s = t.time_limit_s;
        Fixed fx = fixed_rows(t.level);
        lp.rows = fx.rows;
        for (int x = 0; x < kLists; ++x) {
            ClassCounts want = wanted(t, x);
            // What the list holds already: fixed rows, and for B and C the rows of
            // the easier list.
            for (std::size_t i = 0; i < lp.rows.size(); ++i) {
                Row& r = lp.rows[i];
                // Fixed rows keep the membership they were made with; planned rows start with that
                // of the list before and may then be dropped.
                if (x > 0 && i >= fx.rows.size()) r.in[x] = r.in[x - 1];
                if (!r.in[x]) continue;
                want.cls[class_of(r)] -= 1;
                const int c = cat_of(r);
                if (c <= s3) want.cats[c] -= 1;
            }
            // List C of level 9 repeats list B, so nothing is balanced for it; order_lists copies
            // the order as well.
            if (x == 2 && t.level == 9) {
                for (Row& r : lp.rows) r.in[2] = r.in[1];
                continue;
            }
            int drops = 0;
            auto drop = [&](Row& r) {
                r.in[x] = false;
                // The drop leaves the class and the stage one short, so a new row made further
                // down fills the gap and the list keeps its size.
                want.cls[class_of(r)] += 1;
                want.cats[cat_of(r)] += 1;
                ++drops;
            };
            // The row's index is taken from its address, so r must be an element of lp.rows and
            // not a copy. The single-stage test also keeps drop within the three entries of
            // want.cats.
            auto droppable = [&](const Row& r) {
                return x > 0 && r.in[x] && !r.pinned && cat_of(r) <= s3 &&
                       static_cast<std::size_t>(&r - lp.rows.data()) >= fx.rows.size();
            };
            // Classes the harder list holds fewer of than the easier one.
            for (auto& [cls, n] : want.cls) {
                while (n < 0) {
                    Row* pick = nullptr;
                    // Among the rows of the class, prefers one whose stage has the lowest
                    // remaining count, the stage that is most overfilled.
                    for (Row& r : lp.rows)
                        if (droppable(r) && class_of(r) == cls &&
                            (!pick || want.cats[cat_of(r)] < want.cats[cat_of(*pick)]))
                            pick = &r;
                    if (!pick)
                        fail_level(t.level, "cannot drop a row of class " + std::to_string(cls));
                    drop(*pick);
                }
            }
            for (int s = 0; s < 3; ++s) {
                // A stage can be overfull even when the classes fit. Dropping a row raises its
                // class count, so a new row of that class is made with a label from a stage that
                // still has room.
                while (want.cats[s] < 0) {
                    Row* pick = nullptr;
                    for (Row& r : lp.rows)
                        if (droppable(r) && cat_of(r) == s) {
                            pick = &r;
                            break;
                        }
                    if (!pick) fail_level(t.level, "cannot drop a row of a stage");
                    drop(*pick);
                }
            }
            // On the levels whose harder lists leave rows out, leave out at least one.
            const bool leaves_out =
                t.level == 1 || t.level == 3 || t.level == 4 || t.level == 6 || t.level == 7;
            if (x > 0 && leaves_out && drops == 0) {
                // Searches from the end, so the newest eligible row goes and a new one is made in
                // its stead. If none is eligible, nothing is left out.
                for (auto it = lp.rows.rbegin(); it != lp.rows.rend(); ++it)
                    if (droppable(*it) && it->type != 16 && it->type != drov::kBossType) {
                        drop(*it);
                        break;
                    }
            }
            if (x > 0 && drops > 3) fail_level(t.level, "more than three rows left out");
            if (x > 0 && drops > 0 && !leaves_out) fail_level(t.level, "lists must nest");
            // New rows of this list, sorted by class, stages spread evenly.
            int total = 0;
            for (auto& [cls, n] : want.cls) {
                if (n < 0) fail_level(t.level, "class count below zero");
                total += n;
            }
            // Each new row takes one label, so with unequal totals the labels would run out or be
            // left over.
            if (total != want.cats[0] + want.cats[1] + want.cats[2])
                fail_level(t.level, "type and stage totals differ for list " + std::to_string(x));
            const std::vector<int> labels = interleave(want.cats);
            std::size_t li = 0;
            for (auto& [cls, n] : want.cls) {
                for (int k = 0; k < n; ++k) {
                    // The row joins list x only; harder lists take it over when their turn comes.
                    // The push may move lp.rows, so pointers into it must not be kept across this
                    // loop.
                    lp.rows.push_back(
                        make_row(cls / 2, labels[li++], cls % 2, x == 0, x == 1, x == 2));
                }
            }
        }
        for (auto& [row, idx] : fx.pin_index)
            for (int x = 0; x < kLists; ++x)
                lp.rows[static_cast<std::size_t>(row)].pin[x] = idx[static_cast<std::size_t>(x)];
        out.push_back(lp);
    }

    // Waypoint counts: one for props and pick-ups, two for doors and lifts, then the
    // others drawn so that the counts over all rows of all lists come out right.
    std::map<int, int> need = drov::waypoint_count_figures();
    // Holds pointers into the rows of out, so neither out nor its rows may grow until the counts
    // are set.
    std::vector<Row*> free_rows;
    for (LevelPopulation& lp : out) {
        for (Row& r : lp.rows) {
            if (r.pinned && r.wp_count > 0) {
                need[r.wp_count] -= r.multiplicity();
                continue;
            }
            if (r.type == 8 || r.type == 10 || r.type == 20) {
                r.wp_count = 1;
                need[1] -= r.multiplicity();
            } else if (is_vertical_mover(r.type)) {
                r.wp_count = 2;
                need[2] -= r.multiplicity();
            } else {
                free_rows.push_back(&r);
            }
        }
    }
    if (need[1] != 0)
        fail("population: one-waypoint rows do not match (" + std::to_string(need[1]) + ")");
    // Longest patrols first, to the walking types; rows in all lists first.
    std::stable_sort(free_rows.begin(), free_rows.end(), [](const Row* a, const Row* b) {
        if (walks(a->type) != walks(b->type)) return walks(a->type);
        return a->multiplicity() > b->multiplicity();
    });
    std::vector<bool> used(free_rows.size(), false);
    for (int k : {8, 7, 6, 5, 4, 3}) {
        int left = need[k];
        // Rows of high multiplicity go first and smaller ones make up the remainder: a need of 7
        // can take two rows of 3 and one of 1. A remainder that the unused rows cannot make ends
        // in the failure below.
        for (int m = 3; m >= 1 && left > 0; --m) {
            for (std::size_t i = 0; i < free_rows.size() && left > 0; ++i) {
                if (used[i] || free_rows[i]->multiplicity() != m || m > left) continue;
                // Keep enough rows of each multiplicity for the exact remainder.
                free_rows[i]->wp_count = k;
                used[i] = true;
                left -= m;
            }
        }
        if (left != 0)
            fail("population: cannot make " + std::to_string(need[k]) + " rows of " +
                 std::to_string(k) + " waypoints");
        need[k] = 0;
    }
    int twos = 0;
    for (std::size_t i = 0; i < free_rows.size(); ++i) {
        if (used[i]) continue;
        free_rows[i]->wp_count = 2;
        twos += free_rows[i]->multiplicity();
    }
    if (twos != need[2]) fail("population: two-waypoint rows do not match");
    return out;
}

void order_lists(std::vector<LevelPopulation>& levels) {
    for (LevelPopulation& lp : levels) {
        for (int x = 0; x < kLists; ++x) {
            std::vector<int> members;
            for (std::size_t i = 0; i < lp.rows.size(); ++i)
                if (lp.rows[i].in[x]) members.push_back(static_cast<int>(i));
            const std::size_t n = members.size();
            std::vector<int> slots(n, -1);
            std::vector<int> rest;
            for (int i : members) {
                const Row& r = lp.rows[static_cast<std::size_t>(i)];
                if (r.pin[x] >= 0) {
                    const int at = r.pin[x];
                    if (at < 0 || static_cast<std::size_t>(at) >= n ||
                        slots[static_cast<std::size_t>(at)] >= 0)
                        fail("population: bad pinned index");
                    slots[static_cast<std::size_t>(at)] = i;
                } else {
                    rest.push_back(i);
                }
            }
            // Fisher-Yates with the game's own generator, seeded per list.
            std::uint32_t state = static_cast<std::uint32_t>(lp.level * 10 + x + 1);
            for (std::size_t k = rest.size(); k > 1; --k) {
                state = drov::next_random_state(state);
                const std::size_t j = drov::random_value(state) % k;
                std::swap(rest[k - 1], rest[j]);
            }
            std::size_t ri = 0;
            // Each member either holds a slot or is in rest, so there are as many empty slots as
            // entries in rest and ri cannot run past the end.
            for (std::size_t k = 0; k < n; ++k)
                if (slots[k] < 0) slots[k] = rest[ri++];
            lp.lists[x] = slots;
        }
        if (lp.level == 9) lp.lists[2] = lp.lists[1];
        // Level 5 uses one order for all its lists. Only the index lists are replaced; the in
        // flags of the rows stay as they were.
        if (lp.level == 5) lp.lists[1] = lp.lists[2] = lp.lists[0];
    }
}

void check_populations(const std::vector<LevelPopulation>& levels) {
    std::map<int, int> hist;
    // Levels and figures are paired by index, so levels must keep the order in which
    // plan_populations built it.
    for (std::size_t li = 0; li < levels.size(); ++li) {
        const LevelPopulation& lp = levels[li];
        const LevelTarget& t = drov::population_figures()[li];
        for (int x = 0; x < kLists; ++x) {
            const ListTarget& lt = t.lists[x];
            const std::vector<int>& list = lp.lists[x];
            if (static_cast<int>(list.size()) != lt.size) fail_level(t.level, "list size");
            int cats[kCats] = {0, 0, 0, 0, 0};
            int flags = 0;
            std::map<int, int> types;
            for (int i : list) {
                const Row& r = lp.rows[static_cast<std::size_t>(i)];
                ++cats[cat_of(r)];
                flags += r.flag;
                ++types[r.type];
                ++hist[r.wp_count];
            }
            for (int c = 0; c < kCats; ++c)
                if (cats[c] != lt.stages[c])
                    fail_level(t.level, "stage split of list " + std::to_string(x));
            if (flags != lt.flags) fail_level(t.level, "flags of list " + std::to_string(x));
            std::map<int, int> want;
            for (auto [ty, n] : lt.types) want[ty] = n;
            // Whole maps are compared, so a type that the figures lack fails too. A figure of 0
            // would also fail, since types holds no zero entries.
            if (types != want) fail_level(t.level, "types of list " + std::to_string(x));
        }
    }
    // A row counts once for each list that holds it, over all levels, so this can be tested only
    // after the loop.
    if (hist != drov::waypoint_count_figures()) fail("population: waypoint histogram");
}

}  // namespace gen
