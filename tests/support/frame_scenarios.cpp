/*
 * Builds Worlds that are ready to play and advances them one frame at a time with fixed input.
 * make_frame_scenario turns a name into one of the scenario classes, whose constructors do the
 * setup. Those of the level 9 walk and busy scenarios also play 200 frames, so that warm-up falls
 * in construction and not in the frames a caller measures. After that the caller only calls frame,
 * which reuses the input the constructor stored.
 */
#include "support/frame_scenarios.h"

#include <string>

#include "frame_step.h"
#include "level_flow.h"
#include "level_rules.h"
#include "weapons.h"

namespace drov::test {

namespace {

class Level9Walk : public FrameScenario {
public:
    explicit Level9Walk(int stage) {
        world_ = create_world();
        world_->bonus_access = 1;
        world_->invincible = 1;
        begin_level(*world_, 9, 1, 0, false, stage);
        world_->map.exit_point[0] = 900000;  // no exit on the way
        input_.forward = 1.0f;
        // Each frame turns by 0.01, so these add up to a yaw change of 2.0 before the caller's
        // first frame.
        for (int i = 0; i < 200; ++i) frame();
    }
    void frame() override {
        advance_world(*world_, 16, input_, 0.01f, 0.0f);
        world_->sound_queue.clear();  // drained every frame, as the engine does
    }

private:
    AdvanceInput input_;
};

class Level9Firing : public FrameScenario {
public:
    Level9Firing() {
        world_ = create_world();
        world_->bonus_access = 1;
        begin_level(*world_, 9, 1, 0, false, 1);
        world_->invincible = 1;
        for (int k = 0; k < 3; ++k) start_[k] = world_->position[k];
        input_.forward = 1.0f;
        input_.fire = 1;
        // From map 91's start toward its first hall.
        advance_world(*world_, 16, AdvanceInput{}, 0.757f, 0.0f);
        world_->sound_queue.clear();
    }
    void frame() override {
        // Counts to 125 frames of 16 ms, 2000 ms, then puts the player back before that frame is
        // played. Only the position is restored; the facing set in the constructor needs no reset
        // because these frames turn by 0.
        if (++frame_ == 125) {
            frame_ = 0;
            for (int k = 0; k < 3; ++k) world_->position[k] = start_[k];
        }
        advance_world(*world_, 16, input_, 0.0f, 0.0f);
        world_->sound_queue.clear();
    }

private:
    AdvanceInput input_;
    double start_[3] = {};
    int frame_ = 0;
};

// Everything at once: walking and turning through a stage of level 9 while holding
// the trigger of the automatic weapon 1 (a shot every 50 ms), after 200 such frames.
class Level9Busy : public FrameScenario {
public:
    explicit Level9Busy(int stage) {
        world_ = create_world();
        world_->bonus_access = 1;
        begin_level(*world_, 9, 1, 1 << static_cast<int>(UpgradeBit::weapon_1), false, stage);
        world_->invincible = 1;
        world_->map.exit_point[0] = 900000;  // no exit on the way
        switch_weapon(*world_, 1);
        input_.forward = 1.0f;
        input_.fire = 1;
        // The trigger is pressed for one frame through fire, then kept down through held alone in
        // the warm-up and all later frames.
        advance_world(*world_, 16, input_, 0.01f, 0.0f);
        input_.fire = 0;
        input_.held = 1;
        for (int i = 0; i < 200; ++i) frame();
    }
    void frame() override {
        advance_world(*world_, 16, input_, 0.01f, 0.0f);
        world_->sound_queue.clear();
    }

private:
    AdvanceInput input_;
};

class Level1Walk : public FrameScenario {
public:
    // No begin_level here: the World is played just as create_world leaves it, and without warm-up
    // frames.
    Level1Walk() {
        world_ = create_world();
        input_.forward = 1.0f;
    }
    void frame() override {
        advance_world(*world_, 16, input_, 0.001f, 0.0f);
        world_->sound_queue.clear();
    }

private:
    AdvanceInput input_;
};

}  // namespace

std::unique_ptr<FrameScenario> make_frame_scenario(std::string_view name) {
    if (name == "level9-1") return std::make_unique<Level9Walk>(1);
    if (name == "level9-2") return std::make_unique<Level9Walk>(2);
    if (name == "level9-3") return std::make_unique<Level9Walk>(3);
    if (name == "level9-firing") return std::make_unique<Level9Firing>();
    if (name == "level9-busy-1") return std::make_unique<Level9Busy>(1);
    if (name == "level9-busy-2") return std::make_unique<Level9Busy>(2);
    if (name == "level9-busy-3") return std::make_unique<Level9Busy>(3);
    if (name == "level1") return std::make_unique<Level1Walk>();
    return nullptr;
}

}  // namespace drov::test
