#include "level_flow.h"

#include "world.h"

namespace drov {

bool has_upgrade(const World& w, UpgradeBit bit) {
    return w.upgrades[static_cast<int>(bit)] != 0;
}

std::int32_t stage_count(std::int32_t level) {
    switch (level) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 2;
        case 4: return 3;
        case 5: return 1;
        case 6: return 3;
        case 7: return 2;
        case 9: return 3;
        default: return 0;
    }
}

bool is_valid_stage(std::int32_t level, std::int32_t stage) {
    return stage >= 1 && stage <= stage_count(level);
}

// Level start, restart, stage change, checkpoints and the stage exit are not built
// yet: these do nothing.
bool begin_level(World&, std::int32_t, std::int32_t, std::int32_t, bool, std::int32_t) {
    return false;
}
void restart_stage(World&, std::uint32_t) {}
void take_checkpoint(World&) {}
bool reload_checkpoint(World&) { return false; }
bool enter_next_stage(World&) { return false; }
void check_exit(World&) {}
std::int32_t count_kills(const World&) { return 0; }
void show_message(World& w, std::string_view text) {
    w.message.assign(text);
    w.message_ms = 0;
}

}  // namespace drov
