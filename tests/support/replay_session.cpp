/*
 * Plays a level by a fixed script of input and takes a snapshot at set moments, so that a run
 * which reloads at each of them can be compared with one which does not. The stage loop drives a
 * RouteWalker along each route, adds a laser burst on the first stage and a death on the first and
 * last, then heads for the exit. The steps share one World, which a mark may replace with a
 * freshly loaded one, so whatever refers to the World must be bound anew after that. A failure
 * text ends the script at the stage loop's next check.
 */
#include "support/replay_session.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "entities.h"
#include "level_rules.h"
#include "player_damage.h"
#include "session.h"
#include "support/content_layout.h"
#include "support/route_walker.h"
#include "weapons.h"
#include "world.h"

namespace drov::test {

namespace {

// Weapons 1 to 4, the laser, armour and double damage.
constexpr std::int32_t kUpgrades =
    (1 << static_cast<int>(UpgradeBit::weapon_1)) | (1 << static_cast<int>(UpgradeBit::weapon_2)) |
    (1 << static_cast<int>(UpgradeBit::weapon_3)) | (1 << static_cast<int>(UpgradeBit::weapon_4)) |
    (1 << static_cast<int>(UpgradeBit::armour)) |
    (1 << static_cast<int>(UpgradeBit::double_damage)) | (1 << static_cast<int>(UpgradeBit::laser));

// The walker taps the trigger: a hitscan weapon, not the laser, which fires only while
// the trigger is held.
constexpr std::int32_t kHuntingWeapon = 4;
constexpr std::int32_t kFrameMs = 16;
// At 16 ms a frame the walking mark falls 1.44 s into the walk, and another 0.48 s is walked after
// it, unless the stage ends sooner.
constexpr int kFramesBeforeMark = 90;
constexpr int kFramesAfterMark = 30;
constexpr int kBurstFrames = 60;
constexpr int kBurstMarkFrame = 25;
// Turns that are exact in binary, so that the scripted input is the same everywhere.
constexpr double kTurnQuantum = 1.0 / 4096.0;
// About 0.01 a frame, so the 60 frames of the burst add up to 2460/4096, about 0.6.
constexpr double kBurstTurn = 41.0 / 4096.0;

class Script {
public:
    // Invincibility keeps the hunted enemies from ending the script early; only die_and_restore
    // lifts it, for the scripted death.
    Script(int level, int difficulty, bool reload)
        : level_(level), difficulty_(difficulty), reload_(reload), w_(create_world()) {
        session::set_bonus_access(*w_, true);
        session::set_baby_access(*w_, true);
        session::set_laser_access(*w_, true);
        session::set_test_invincible(*w_, true);
    }

    ReplayRun play();

private:
    // Tested before each walking or burst frame, so that neither goes on into a stage that is
    // already over.
    bool ended() const { return w_->stage_pending != 0 || w_->completed != 0; }
    void mark(ReplayPoint point);
    void frame(const FrameCommand& c);
    void walk(int frames);
    void laser_burst();
    void die_and_restore(const std::vector<LayoutPoint>& route);
    bool walk_to_exit();
    WalkerOptions walker_options() const;

    int level_;
    int difficulty_;
    bool reload_;
    std::unique_ptr<World> w_;
    std::optional<RouteWalker> walker_;
    ReplayRun run_;
};

WalkerOptions Script::walker_options() const {
    WalkerOptions o;
    o.frame_ms = kFrameMs;
    o.hunt = true;
    o.turn_quantum = kTurnQuantum;
    return o;
}

// The snapshot and the observed fields are read before any reload, so the mark describes the World
// that reached this moment and not its loaded copy.
void Script::mark(ReplayPoint point) {
    ReplayMark m{point, run_.frames, session::save_state(*w_)};
    m.laser_active = w_->laser_active != 0;
    m.health = w_->health;
    m.respawn_ms = w_->respawn_ms;
    if (reload_ && run_.failure.empty()) {
        // Loading into a new World, rather than over the old one, means that state the save leaves
        // out cannot survive by accident; it shows as a difference between the two runs.
        auto fresh = create_world();
        session::set_bonus_access(*fresh, w_->bonus_access != 0);
        session::set_baby_access(*fresh, w_->baby_access != 0);
        session::set_laser_access(*fresh, w_->laser_access != 0);
        fresh->invincible = w_->invincible;
        fresh->haptic_simplification = w_->haptic_simplification;
        // If the load is refused, play stays in the old World and the mark is still recorded; the
        // failure text then prevents further reloads.
        if (session::load_state(*fresh, m.save)) {
            w_ = std::move(fresh);
            if (walker_) walker_->rebind(*w_);
        } else {
            run_.failure = std::string("the save at ") + replay_point_name(point) + " was refused";
        }
    }
    run_.marks.push_back(std::move(m));
}

void Script::frame(const FrameCommand& c) {
    session::advance(*w_, c);
    w_->sound_queue.clear();  // drained every frame, as the engine does
    ++run_.frames;
}

void Script::walk(int frames) {
    for (int k = 0; k < frames && !ended(); ++k) {
        walker_->frame();
        w_->sound_queue.clear();
        ++run_.frames;
    }
}

// The trigger is pressed on the first frame and only held after it. Both kinds of run get the same
// input, including the second press after the mark.
void Script::laser_burst() {
    session::select_weapon(*w_, kLaserWeapon);
    FrameCommand c;
    c.milliseconds = kFrameMs;
    c.fire = true;
    c.held = true;
    c.yaw = kBurstTurn;
    for (int k = 0; k < kBurstFrames && !ended(); ++k) {
        frame(c);
        c.fire = false;
        // Counting from 0, this is after the 26th of the 60 frames, which leaves 34 to show
        // whether the beam goes on alike.
        if (k == kBurstMarkFrame) {
            mark(ReplayPoint::laser_burst);
            // The trigger is pressed anew after the mark, as by a player who has just
            // loaded a game: whether the beam was on is display state that a save does
            // not keep (a load switches it off), so with the trigger only held the
            // loaded game would count the beam's restart as one more shot.
            c.fire = true;
        }
    }
    // This frame runs even if the stage ended during the burst, so the trigger is let go before
    // the weapon changes.
    FrameCommand release;
    release.milliseconds = kFrameMs;
    release.released = true;
    frame(release);
    session::select_weapon(*w_, kHuntingWeapon);
}

// Leaves a new walker that starts the route over, since the restore moves the player away from
// where the old one had got to.
void Script::die_and_restore(const std::vector<LayoutPoint>& route) {
    session::set_test_invincible(*w_, false);
    hurt_player(*w_, 255);
    FrameCommand still;
    still.milliseconds = kFrameMs;
    bool marked_dead = false;
    // At most 100 frames, or 1.6 s, are allowed for the restore. If the hit did not start a
    // respawn, the loop is skipped and the missing dead mark is reported as a failure.
    for (int k = 0; k < 100 && w_->respawn_ms != 0; ++k) {
        frame(still);
        if (!marked_dead && w_->health == 0 && w_->death_ms >= 250) {
            mark(ReplayPoint::dead);
            marked_dead = true;
        }
    }
    if (w_->respawn_ms != 0 || !marked_dead) {
        run_.failure = "the player was not restored";
        return;
    }
    mark(ReplayPoint::restored);
    session::set_test_invincible(*w_, true);
    session::select_weapon(*w_, kHuntingWeapon);
    walker_.emplace(*w_, route, walker_options());
}

bool Script::walk_to_exit() {
    // The stage's own time limit in frames bounds the walk: 100 s would give 100 * 1000 / 16 =
    // 6250 frames.
    const int limit = static_cast<int>(w_->time_limit_s) * 1000 / kFrameMs;
    for (int k = 0; k < limit && !ended(); ++k) {
        walk(1);
        if (!walker_->report().stuck.empty()) {
            run_.failure = walker_->report().stuck;
            return false;
        }
    }
    if (!ended()) {
        run_.failure = "stage " + std::to_string(w_->stage) +
                       ": the exit was not reached; at point " +
                       std::to_string(walker_->next_point()) + " of the route, message \"" +
                       w_->message + "\"";
        // Lists the living enemies of the stage to help explain a closed exit. Those with health
        // above 9000 appear here too, although the walker does not hunt them.
        for (int i = 0; i < w_->entity_count; ++i) {
            const Entity& e = w_->entities[i];
            if (w_->entity_types[e.type].enemy != 0 && in_current_stage(*w_, e) && e.health > 0)
                run_.failure += ", entity " + std::to_string(i) + " of type " +
                                std::to_string(e.type) + " at health " + std::to_string(e.health);
        }
    }
    return ended();
}

ReplayRun Script::play() {
    const auto layouts = content_layouts();
    if (!session::start_level(*w_, level_, difficulty_, kUpgrades, false, 1)) {
        run_.failure = "the level did not start";
        return run_;
    }
    mark(ReplayPoint::level_start);
    const int stages = stage_count(level_);
    for (int stage = 1; stage <= stages && run_.failure.empty(); ++stage) {
        // Map numbers join level and stage: level 2, stage 3 is map 23.
        const auto& route = layout_for_map(layouts, level_ * 10 + stage).route;
        walker_.emplace(*w_, route, walker_options());
        session::select_weapon(*w_, kHuntingWeapon);
        walk(kFramesBeforeMark);
        if (!ended()) mark(ReplayPoint::walking);
        walk(kFramesAfterMark);
        if (stage == 1 && !ended()) laser_burst();
        // A level with a single stage meets both conditions but still dies only once.
        if ((stage == 1 || stage == stages) && !ended()) die_and_restore(route);
        if (!run_.failure.empty() || !walk_to_exit()) break;
        // A completed level has no stage to change to, so this must be tested before next_stage is
        // called.
        if (w_->completed != 0) {
            mark(ReplayPoint::level_end);
            break;
        }
        mark(ReplayPoint::stage_exit);
        if (!session::next_stage(*w_)) {
            run_.failure = "next_stage was refused at the exit";
            break;
        }
        mark(ReplayPoint::next_stage);
    }
    // Also taken after a failure inside the loop; only a level that did not start leaves it empty.
    run_.ending = session::save_state(*w_);
    return run_;
}

}  // namespace

// Without a default case, a compiler that checks enum switches can report a new point that has no
// name here.
const char* replay_point_name(ReplayPoint point) {
    switch (point) {
        case ReplayPoint::level_start: return "level start";
        case ReplayPoint::walking: return "walking";
        case ReplayPoint::laser_burst: return "laser burst";
        case ReplayPoint::dead: return "dead";
        case ReplayPoint::restored: return "restored";
        case ReplayPoint::stage_exit: return "stage exit";
        case ReplayPoint::next_stage: return "next stage";
        case ReplayPoint::level_end: return "level end";
    }
    return "?";
}

ReplayRun run_replay_session(int level, int difficulty, bool reload) {
    Script script(level, difficulty, reload);
    return script.play();
}

}  // namespace drov::test
