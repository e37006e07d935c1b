/*
 * Answers which upgrades are owned and which stages exist, with the stage table as the single
 * source for stage checks.
 */
#include "level_rules.h"

#include "world.h"

namespace drov {

bool has_upgrade(const World& w, UpgradeBit bit) { return w.upgrades[static_cast<int>(bit)] != 0; }

std::int32_t stage_count(std::int32_t level) {
    switch (level) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 2;
        case 4: return 3;
        case 5: return 1;
        case 6: return 3;
        case 7: return 2;
        case kBonusLevel: return 3;
        default: return 0;
    }
}

// Stages count from 1; an unknown level has 0 stages, so nothing passes.
bool is_valid_stage(std::int32_t level, std::int32_t stage) {
    return stage >= 1 && stage <= stage_count(level);
}

}  // namespace drov
