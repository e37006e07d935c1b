/*
 * Adds points to the score and tracks the combo chain, using combo as its length and kill_ms as
 * the time since the last kill.
 */
#include "scoring.h"

#include "level_flow.h"
#include "world.h"

namespace drov {

void add_score(World& w, std::int32_t points) {
    // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1 gives
    // -2147483648.
    w.score = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.score) +
                                        static_cast<std::uint32_t>(points));
}

void award_headshot(World& w) {
    show_message(w, "Headshot!!");
    add_score(w, 20);
}

void count_combo_kill(World& w) {
    // A gap of exactly 1499 ms still counts. Five quick kills after a pause earn 0, 10, 20, 30 and
    // 50 points.
    if (w.kill_ms > kComboWindowMs) {
        w.combo = 0;
    } else {
        // The counter stops at its top; every chain that long is a mega combo anyway.
        if (w.combo < 255) ++w.combo;
        switch (w.combo) {
            case 1:
                show_message(w, "Combo!!");
                add_score(w, 10);
                break;
            case 2:
                show_message(w, "Double Combo!!");
                add_score(w, 20);
                break;
            case 3:
                show_message(w, "Triple Combo!!");
                add_score(w, 30);
                break;
            default:
                show_message(w, "Mega Combo!!");
                add_score(w, 50);
                break;
        }
    }
    w.kill_ms = 0;
}

}  // namespace drov
