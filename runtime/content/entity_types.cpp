// The built-in entity types: boxes, flags, animations and behaviour programs.
//
// Most programs are written with the step helpers below; types 0 and 15 are written
// out row by row. Where a type's program leaves a value open (a hold time, the
// animation of a step, the sound of a walk), the value follows the ordinary enemy,
// type 0: the idle program closes with a 500 ms hold, the alert program's second
// and third steps are 500 and 300 ms, the hit program closes by facing the player
// for 50 ms, an action names no origin (0: half the box's height) unless one is given.

#include <initializer_list>

#include "content/builtin_types.h"
#include "content/content_tables.h"
#include "entities.h"
#include "world.h"

namespace drov {

namespace {

// Builds the 22 entity types from a shared table of boxes and flags plus hand-written animations
// and programs. fill_entity_types resets each type and copies its table row, then calls one fill
// function per type. Those describe programs as short lists of Step values made by small helpers,
// and set_program and set_animation spread the lists over the parallel columns the World stores. A
// program refers to animations by their index within the same type and to effect events by id + 1,
// so changing either numbering means changing the programs too. A state given no program keeps the
// default, empty one.
constexpr std::uint8_t kHoldFrame = 100;
constexpr std::uint8_t kStay = static_cast<std::uint8_t>(WaypointCode::stay);
constexpr std::uint8_t kRemembered = static_cast<std::uint8_t>(WaypointCode::remembered);
constexpr std::int32_t kFacePlayer = static_cast<std::int32_t>(TurnCode::face_player);
constexpr std::int32_t kFaceNearer = static_cast<std::int32_t>(TurnCode::face_nearer);
constexpr std::int32_t kFaceNext = static_cast<std::int32_t>(TurnCode::face_next);
constexpr std::int32_t kFaceFarther = static_cast<std::int32_t>(TurnCode::face_farther);

// Program actions name effect events by id + 1.
constexpr std::uint8_t event(int id) { return static_cast<std::uint8_t>(id + 1); }
// The same number that event(17) gives, so the two cannot be told apart in the action column. No
// program here passes 17 to event().
constexpr std::uint8_t kProjectile = 18;
constexpr std::uint8_t kFootstep = event(1);

// One program step before it is split into columns. The defaults describe a step that keeps its
// frame, stays in place and does nothing. The field order matters, because the helpers and the
// written-out rows initialise by position.
struct Step {
    std::uint8_t anim = kHoldFrame;
    std::uint8_t waypoint = kStay;
    // Either a relative angle in degrees, such as 180 or -25, or one of the TurnCode values, which
    // let the heading depend on the player or a waypoint.
    std::int32_t turn = 0;
    // Left 0 by walking steps, whose time follows from the distance and speed_factor instead.
    std::uint16_t duration_ms = 0;
    // Idle walks leave this 0, while the alert walks give values from 50 to 250.
    std::uint16_t max_move = 0;
    // Milliseconds per unit, so a smaller number is faster: 300 units take 1800 ms at 6 and 600 ms
    // at 2.
    std::uint8_t speed_factor = 0;
    // 0 means no action, which is why event ids are stored one higher: event 0 becomes 1.
    std::uint8_t action = 0;
    // The height at which the action starts, measured down from the top of the box, with 0
    // standing for half the height. Type 12 is 200 high and gives 150 for its explosion, which
    // puts it 50 above the floor.
    std::uint16_t action_param = 0;

    // Returns a changed copy, as the two methods below do, so one named step can serve several
    // places in a program. Both action fields are replaced: leaving out param sets it back to 0,
    // and calling this on a walk drops its footstep.
    constexpr Step act(std::uint8_t a, std::uint16_t param = 0) const {
        Step s = *this;
        s.action = a;
        s.action_param = param;
        return s;
    }
    constexpr Step turning(std::int32_t t) const {
        Step s = *this;
        s.turn = t;
        return s;
    }
    constexpr Step animated(std::uint8_t a) const {
        Step s = *this;
        s.anim = a;
        return s;
    }
};

// Hold the current frame, optionally turning.
constexpr Step hold(std::uint16_t ms, std::int32_t turn = 0) {
    return Step{kHoldFrame, kStay, turn, ms, 0, 0, 0, 0};
}
constexpr Step face_player(std::uint16_t ms) { return hold(ms, kFacePlayer); }
constexpr Step face_next(std::uint16_t ms) { return hold(ms, kFaceNext); }
constexpr Step face_nearer(std::uint16_t ms) { return hold(ms, kFaceNearer); }
constexpr Step face_farther(std::uint16_t ms) { return hold(ms, kFaceFarther); }

// Play an animation on the spot for a fixed time.
constexpr Step play(std::uint8_t anim, std::uint16_t ms) {
    // The time is independent of the animation's cycle_ms. Type 13, for example, plays a 100 ms
    // animation for 130 ms.
    return Step{anim, kStay, 0, ms, 0, 0, 0, 0};
}

// Walk to the remembered waypoint with the walk cycle, `speed` ms per unit.
constexpr Step walk(std::uint8_t speed, std::uint16_t max_move = 0,
                    std::uint8_t action = kFootstep) {
    // The step names no waypoint of its own. In the programs here a turn towards the next, nearer
    // or farther waypoint comes before each walk, with at most a hold between them; keep the two
    // together when editing.
    return Step{0, kRemembered, 0, 0, max_move, speed, action, 0};
}

// A door, lift or moving wall going to waypoint `to` over `ms`.
constexpr Step slide(std::uint8_t to, std::uint16_t ms) {
    // Every mover uses event 0 here, which has a sound and no particles. The one animation of a
    // mover is its still frame.
    return Step{0, to, 0, ms, 0, 0, event(0), 0};
}

// Replaces the whole program of one state. The columns are parallel, so index s must mean the same
// step in all eight. Nothing checks the length: a list must fit the columns, and the longest one
// here, the sight program of type 1, has 19 steps.
void set_program(EntityType& t, EntityState state, std::initializer_list<Step> steps) {
    BehaviourProgram& p = t.programs[static_cast<int>(state)];
    p = BehaviourProgram{};
    int s = 0;
    for (const Step& step : steps) {
        p.anim[s] = step.anim;
        p.waypoint[s] = step.waypoint;
        p.turn[s] = step.turn;
        p.duration_ms[s] = step.duration_ms;
        p.max_move[s] = step.max_move;
        p.speed_factor[s] = step.speed_factor;
        p.action[s] = step.action;
        p.action_param[s] = step.action_param;
        ++s;
    }
    // Steps past this count hold default values and are not part of the program.
    p.step_count = static_cast<std::uint8_t>(s);
}

// Type 18 carries a program at index 2, which no state enters.
void set_program_at(EntityType& t, int index, std::initializer_list<Step> steps) {
    // set_program turns the state straight back into the index, so the cast picks the slot without
    // needing a named state for it.
    set_program(t, static_cast<EntityState>(index), steps);
}

// One frame of an animation and its share of the cycle in percent. The frame must be below the
// type's frame_count: type 0 has 7 frames and uses 0 to 6.
struct Key {
    std::uint8_t frame;
    std::uint16_t share;
};

// Replaces one animation. Shares are meant to add up to 100, so in a 750 ms cycle a share of 25
// lasts 187.5 ms. Many animations open with a share of 1 on the frame where the one before them
// ends, which lets them follow each other without a jump: in type 0, animation 1 ends on frame 3
// and animation 2 begins there. As with programs, the length is not checked; the longest lists
// have 8 keys.
void set_animation(EntityType& t, int index, std::uint16_t cycle_ms,
                   std::initializer_list<Key> keys) {
    Animation& a = t.animations[index];
    a = Animation{};
    int k = 0;
    for (const Key& key : keys) {
        a.frames[k] = key.frame;
        a.shares[k] = key.share;
        ++k;
    }
    a.frame_count = static_cast<std::uint8_t>(k);
    a.cycle_ms = cycle_ms;
}

void set_box_and_flags(EntityType& t, const BuiltInType& r) {
    t.kind = r.kind;
    t.enemy = r.enemy;
    t.headshots = r.headshots;
    t.lit = r.lit;
    // The depth is copied even when this is 0, but then half_width counts on z as well. Type 3 has
    // a half_depth of about 17.2 and still uses its half_width of about 45.4 on both axes.
    t.own_depth = r.own_depth;
    t.base_health = r.base_health;
    t.frame_count = r.frame_count;
    // Only entry 0 is read: the box is the same for every frame.
    t.half_width[0] = r.half_width;
    t.height[0] = r.height;
    t.half_depth[0] = r.half_depth;
}

// Doors, lifts and moving walls: waypoint 0 is closed, waypoint 1 open.
void fill_mover(EntityType& t, std::uint16_t travel_ms, std::uint16_t cycle_ms = 200) {
    // A mover has a single frame, so both keys show frame 0.
    set_animation(t, 0, cycle_ms, {{0, 1}, {0, 99}});
    set_program(t, EntityState::idle, {hold(500)});
    set_program(t, EntityState::near, {slide(1, travel_ms)});
    // Both directions take the same time. Each slide names its target outright, so the two
    // programs do not depend on a remembered waypoint.
    set_program(t, EntityState::away, {slide(0, travel_ms)});
}

// The idle program of a walking type.
void set_walking_idle(EntityType& t, std::uint16_t face_ms, std::uint8_t speed,
                      std::uint8_t walk_action = kFootstep) {
    // Turn to the next waypoint, pause, walk there and rest. Each run handles one leg of the
    // route. Passing 0 as walk_action makes the walk silent.
    set_program(t, EntityState::idle,
                {face_next(face_ms), hold(100), walk(speed, 0, walk_action), hold(500)});
}

// The alert program of a walking type.
void set_walking_alert(EntityType& t, std::uint16_t face_ms, std::uint8_t speed,
                       std::uint16_t max_move, std::uint8_t walk_action = kFootstep) {
    // Face the player for a moment, then turn back to the route and walk a limited stretch of it.
    // The limit is what sets this walk apart from the idle one.
    set_program(t, EntityState::alert,
                {face_player(face_ms), hold(500), face_next(300),
                 walk(speed, max_move, walk_action), hold(100)});
}

void set_hit(EntityType& t, std::uint8_t anim, std::uint16_t ms, int wound_event) {
    // The closing turn leaves the entity facing the player when the program ends. Types 11, 14 and
    // 16 flee when hit and so write their own program.
    set_program(t, EntityState::hit, {play(anim, ms).act(event(wound_event)), face_player(50)});
}

void set_death(EntityType& t, std::uint8_t anim, std::uint16_t ms, int death_event) {
    // The hold keeps the last frame of the death animation, so the body stays as it fell for
    // another 2000 ms.
    set_program(t, EntityState::death, {play(anim, ms).act(event(death_event)), hold(2000)});
}

// The walk cycle shared by types 0, 1 and 11.
void set_walk_cycle(EntityType& t, std::uint16_t cycle_ms) {
    // Frame 0 stands between the two stride frames, 1 and 2.
    set_animation(t, 0, cycle_ms, {{1, 25}, {0, 25}, {2, 25}, {0, 25}});
}

// Rows of a program written out in full, in the order of the program's columns:
// anim, waypoint, turn, duration, max_move, speed_factor, action, action_param.
using Row = Step;

// clang-format off
void fill_type_0(EntityType& t) {
    set_walk_cycle(t, 750);
    set_animation(t, 1, 80, {{0, 1}, {3, 99}});
    set_animation(t, 2, 130, {{3, 1}, {4, 49}, {3, 50}});
    set_animation(t, 3, 100, {{3, 1}, {0, 99}});
    set_animation(t, 4, 60, {{0, 1}, {5, 49}, {0, 50}});
    set_animation(t, 5, 500, {{0, 1}, {5, 19}, {6, 80}});

    set_program(t, EntityState::idle, {
        Row{100, 100, 1002, 300, 0, 0, 0, 0},
        Row{100, 100, 0, 100, 0, 0, 0, 0},
        Row{0, 102, 0, 0, 0, 5, 2, 0},
        Row{100, 100, 0, 500, 0, 0, 0, 0},
    });
    // A burst of four shots, a new turn to the player, two more shots, then a short move. Action
    // 17 is event 16, and its 40 puts the origin 80 above the floor for a box 120 high. Without
    // the walk the steps add up to 1730 ms.
    set_program(t, EntityState::sight, {
        Row{100, 100, 1000, 80, 0, 0, 0, 0},
        Row{1, 100, 0, 80, 0, 0, 0, 0},
        Row{2, 100, 0, 130, 0, 0, 17, 40},
        Row{2, 100, 0, 130, 0, 0, 17, 40},
        Row{2, 100, 0, 130, 0, 0, 17, 40},
        Row{2, 100, 0, 130, 0, 0, 17, 40},
        Row{100, 100, 0, 200, 0, 0, 0, 0},
        Row{100, 100, 1000, 80, 0, 0, 0, 0},
        Row{2, 100, 0, 130, 0, 0, 17, 40},
        Row{2, 100, 0, 130, 0, 0, 17, 40},
        Row{100, 100, 0, 200, 0, 0, 0, 0},
        Row{3, 100, 0, 130, 0, 0, 0, 0},
        Row{100, 100, 1001, 100, 0, 0, 0, 0},
        Row{0, 102, 0, 0, 50, 4, 2, 0},
        Row{100, 100, 1000, 80, 0, 0, 0, 0},
    });
    set_program(t, EntityState::hit, {
        Row{4, 100, 0, 60, 0, 0, 4, 0},
        Row{100, 100, 1000, 50, 0, 0, 0, 0},
    });
    set_program(t, EntityState::death, {
        Row{5, 100, 0, 500, 0, 0, 6, 0},
        Row{100, 100, 0, 2000, 0, 0, 0, 0},
    });
    set_program(t, EntityState::alert, {
        Row{100, 100, 1000, 300, 0, 0, 0, 0},
        Row{100, 100, 0, 500, 0, 0, 0, 0},
        Row{100, 100, 1002, 300, 0, 0, 0, 0},
        Row{0, 102, 0, 0, 150, 4, 2, 0},
        Row{100, 100, 0, 100, 0, 0, 0, 0},
    });
}

// Animations 1 to 4 form a chain: 1 raises from frame 0 to 3, 2 fires from 3 to 4, 4 goes back to
// 3 and 3 returns to rest. A new step in the sight program has to start on the frame the previous
// one ends on.
void fill_type_1(EntityType& t) {
    set_walk_cycle(t, 750);
    set_animation(t, 1, 80, {{0, 1}, {3, 99}});
    set_animation(t, 2, 50, {{3, 1}, {4, 99}});
    set_animation(t, 3, 100, {{4, 1}, {0, 99}});
    set_animation(t, 4, 130, {{4, 1}, {3, 99}});
    set_animation(t, 5, 70, {{0, 1}, {5, 49}, {0, 50}});
    set_animation(t, 6, 500, {{0, 1}, {6, 50}, {7, 49}});

    const Step aim = play(1, 80);
    const Step shot = play(2, 50).act(event(2), 30);
    set_walking_idle(t, 300, 6);
    // The second shot needs no aim, because animation 4 has just ended on frame 3. The third does,
    // since animation 3 and the walk have brought the figure back to its rest and walk frames.
    set_program(t, EntityState::sight, {
        face_player(80), aim, shot, play(4, 130),
        face_player(80), shot, play(3, 100),
        face_nearer(100), walk(3, 150), hold(50),
        face_player(100), hold(50), aim, shot, play(3, 100),
        hold(50), face_nearer(50), walk(3, 100), face_player(80),
    });
    set_hit(t, 5, 70, 3);
    set_death(t, 6, 500, 5);
    set_walking_alert(t, 300, 4, 150);
}

// This type never walks, so its idle program only turns and waits. The relative turns in its alert
// program, -25, 50 and -25, add up to 0: it ends the look-around on its starting heading before
// turning to the next waypoint.
void fill_type_3(EntityType& t) {
    set_animation(t, 0, 700, {{0, 1}, {1, 10}, {0, 89}});
    set_animation(t, 1, 200, {{0, 1}, {2, 50}, {0, 49}});
    set_animation(t, 2, 700, {{0, 1}, {2, 9}, {3, 40}, {4, 50}});

    set_program(t, EntityState::idle, {face_next(800), hold(500)});
    set_program(t, EntityState::sight,
                {face_player(250), play(0, 700).act(event(15), 40), face_player(200)});
    set_hit(t, 1, 200, 3);
    set_death(t, 2, 700, 5);
    // It looks around on the spot instead of walking.
    set_program(t, EntityState::alert, {
        face_player(200), hold(300), hold(250, -25), hold(200), hold(250, 50),
        hold(200), hold(250, -25), hold(300), face_next(400), hold(500),
    });
}

void fill_type_8(EntityType& t) {
    set_animation(t, 0, 100, {{0, 1}, {1, 99}});
    set_program(t, EntityState::idle, {hold(1000)});
    // Event 13 carries splash damage of 1000 over a radius of 500, so the death of this type can
    // hurt what stands near it. Its base health is 1.
    set_program(t, EntityState::death, {play(0, 150).turning(180).act(event(13))});
}

// Animation 5 shows frame 0 throughout. The alert program turns with it instead of a plain hold,
// which would keep whatever frame was showing when the alert began.
void fill_type_9(EntityType& t) {
    set_animation(t, 0, 800, {{1, 45}, {2, 10}, {0, 45}});
    set_animation(t, 1, 400, {{0, 1}, {3, 25}, {4, 25}, {5, 25}, {6, 24}});
    // The shares of this one sum to 99, as the model's data has them.
    set_animation(t, 2, 400, {{6, 1}, {7, 33}, {7, 33}, {0, 32}});
    set_animation(t, 3, 200, {{0, 1}, {8, 30}, {0, 69}});
    set_animation(t, 4, 500, {{0, 1}, {8, 25}, {9, 74}});
    set_animation(t, 5, 500, {{0, 1}, {0, 99}});

    set_walking_idle(t, 800, 8);
    // Event 22, a sound alone, accompanies the wind-up, and the projectile leaves 400 ms later
    // with the second animation. That one begins on frame 6, where the first ended.
    set_program(t, EntityState::sight, {
        face_player(100), play(1, 400).act(event(22)), play(2, 400).act(kProjectile), hold(200),
    });
    set_hit(t, 3, 200, 3);
    set_death(t, 4, 500, 5);
    set_program(t, EntityState::alert, {
        play(5, 300).turning(kFacePlayer), hold(1000), play(5, 400).turning(kFaceNext),
        walk(6, 50), hold(100),
    });
}

// The two users differ only in the event: 14 for type 10, with splash damage -40, and 33 for type
// 20, with a bonus of 200.
void fill_pickup(EntityType& t, int touch_event) {
    set_animation(t, 0, 200, {{0, 1}, {0, 99}});
    // Half a turn in each of two steps: one full turn per second.
    set_program(t, EntityState::idle, {hold(500, 180), hold(500, 180)});
    set_program(t, EntityState::touch, {hold(20).act(event(touch_event))});
}

void fill_type_11(EntityType& t) {
    set_walk_cycle(t, 750);
    set_animation(t, 1, 500, {{4, 25}, {3, 25}, {4, 25}, {5, 25}});
    set_animation(t, 2, 300, {{0, 1}, {6, 60}, {4, 39}});
    set_animation(t, 3, 500, {{0, 1}, {6, 14}, {7, 85}});

    // The walk with another animation and a third of the idle time per unit: 2 ms instead of 6.
    // The footstep action stays.
    const Step run = walk(2).animated(1);
    set_walking_idle(t, 300, 6);
    // It turns away and walks on.
    set_program(t, EntityState::sight, {
        face_player(80), hold(500), face_next(80), hold(100), walk(6), hold(200),
    });
    // It flees.
    set_program(t, EntityState::hit, {
        play(2, 300).act(event(3)),
        face_farther(100), run, face_farther(100), run, face_farther(100), run,
        hold(1000),
    });
    set_death(t, 3, 500, 5);
}

void fill_type_12(EntityType& t) {
    set_animation(t, 0, 900, {{1, 25}, {0, 25}, {2, 25}, {0, 25}});
    set_animation(t, 1, 150, {{0, 1}, {3, 99}});
    set_animation(t, 2, 50, {{3, 1}, {4, 99}});
    set_animation(t, 3, 130, {{4, 1}, {0, 99}});
    set_animation(t, 4, 70, {{4, 1}, {3, 99}});
    set_animation(t, 5, 100, {{0, 1}, {5, 25}, {0, 74}});
    set_animation(t, 6, 500, {{0, 1}, {6, 30}, {7, 30}, {7, 39}});

    // Goes from frame 4 back to 3, where the shot animation starts, so shot and recoil can be
    // repeated without aiming again.
    const Step recoil = play(4, 70);
    // Event 24 has the strength of event 23, 120, but no sound. The sight program fires one
    // sounding shot and four of these, so the sound of event 23 starts once for the five shots,
    // which take 600 ms with their recoils.
    const Step quiet_shot = play(2, 50).act(event(24));
    set_walking_idle(t, 800, 4);
    set_program(t, EntityState::sight, {
        face_player(100), play(1, 30),
        play(2, 50).act(event(23)), recoil,
        quiet_shot, recoil, quiet_shot, recoil, quiet_shot, recoil, quiet_shot, recoil,
        hold(250), play(3, 100), face_nearer(80), walk(3, 150), face_player(80),
    });
    set_hit(t, 5, 100, 26);
    // Two effects in order: event 27 with the fall, then after 500 ms the explosion of event 13,
    // which has splash damage.
    set_program(t, EntityState::death, {
        play(6, 500).act(event(27)), hold(70, 180).act(event(13), 150),
    });
    set_walking_alert(t, 300, 3, 100);
}

void fill_type_13(EntityType& t) {
    set_animation(t, 0, 400, {{1, 25}, {0, 25}, {2, 25}, {0, 25}});
    set_animation(t, 1, 50, {{0, 1}, {3, 99}});
    set_animation(t, 2, 100, {{3, 1}, {0, 99}});
    set_animation(t, 3, 50, {{0, 1}, {4, 40}, {4, 10}, {0, 49}});
    set_animation(t, 4, 500, {{0, 1}, {6, 30}, {7, 30}, {7, 39}});

    set_walking_idle(t, 300, 3);
    // The shot goes off with the raising animation rather than after it. Its 70 places the origin
    // 30 above the floor, the box being 100 high.
    set_program(t, EntityState::sight, {
        face_player(50), play(1, 50).act(event(25), 70), play(2, 130), hold(250),
    });
    set_hit(t, 3, 50, 26);
    // The explosion names no origin: half the box's height, 50 units above the
    // floor, where type 12's explosion also goes off.
    set_program(t, EntityState::death, {
        play(4, 500).act(event(27)), hold(120, 180).act(event(13)),
    });
    set_walking_alert(t, 200, 3, 150);
}

// It stands still when idle or alert and moves only to flee, so it needs waypoints to run to
// although it does not patrol.
void fill_type_14(EntityType& t) {
    set_animation(t, 0, 500, {{2, 25}, {1, 25}, {2, 25}, {3, 25}});
    set_animation(t, 1, 300, {{0, 1}, {4, 70}, {2, 29}});
    set_animation(t, 2, 500, {{0, 1}, {4, 19}, {5, 80}});

    set_program(t, EntityState::idle, {face_next(800), hold(500)});
    // It flees, calling out on the second leg.
    set_program(t, EntityState::sight, {
        face_player(80), hold(80),
        face_farther(100), walk(2), hold(100),
        face_farther(100), walk(2), hold(100).act(event(32)),
        face_farther(100), walk(2), hold(100),
    });
    // Three legs, like the sight program, each with a fresh choice of the farther waypoint; the
    // choice has to be repeated because the previous leg has changed its position.
    set_program(t, EntityState::hit, {
        play(1, 300).act(event(28)),
        face_farther(100), walk(2), hold(100),
        face_farther(100), walk(2), hold(100),
        face_farther(100), walk(2), hold(100),
    });
    set_death(t, 2, 500, 29);
    set_program(t, EntityState::alert, {face_player(200), hold(500)});
}

// Sets no hit program, so being hit has no steps of its own for this type.
void fill_type_15(EntityType& t) {
    set_animation(t, 0, 900, {{1, 12}, {2, 13}, {0, 12}, {3, 13}, {4, 12}, {3, 13}, {0, 12}, {2, 13}});
    set_animation(t, 1, 100, {{0, 1}, {5, 99}});
    set_animation(t, 2, 140, {{5, 1}, {6, 49}, {5, 50}});
    set_animation(t, 3, 70, {{5, 1}, {0, 99}});
    set_animation(t, 4, 100, {{0, 1}, {7, 60}, {0, 39}});
    set_animation(t, 5, 2000, {{0, 1}, {8, 49}, {9, 50}});

    set_program(t, EntityState::idle, {
        Row{100, 100, 1002, 400, 0, 0, 0, 0},
        Row{100, 100, 0, 100, 0, 0, 0, 0},
        Row{0, 102, 0, 0, 0, 2, 2, 0},
        Row{100, 100, 0, 500, 0, 0, 0, 0},
        Row{100, 100, 1000, 400, 0, 0, 0, 0},
        Row{100, 100, 0, 900, 0, 0, 0, 0},
    });
    // Eight shots of 140 ms, each turning to the player again, so the volley follows a moving
    // target for 1120 ms. The first uses action 31, event 30 with a sound; the other seven use 32,
    // event 31, silent and of the same strength, 160.
    set_program(t, EntityState::sight, {
        Row{100, 100, 1000, 50, 0, 0, 0, 0},
        Row{1, 100, 0, 100, 0, 0, 0, 0},
        Row{2, 100, 1000, 140, 0, 0, 31, 0},
        Row{2, 100, 1000, 140, 0, 0, 32, 0},
        Row{2, 100, 1000, 140, 0, 0, 32, 0},
        Row{2, 100, 1000, 140, 0, 0, 32, 0},
        Row{2, 100, 1000, 140, 0, 0, 32, 0},
        Row{2, 100, 1000, 140, 0, 0, 32, 0},
        Row{2, 100, 1000, 140, 0, 0, 32, 0},
        Row{2, 100, 1000, 140, 0, 0, 32, 0},
        Row{100, 100, 1001, 300, 0, 0, 0, 0},
        Row{0, 102, 0, 0, 0, 2, 0, 0},
    });
    // The second step is action 36, event 35: splash damage of 1000 over a radius of 1000. With a
    // box 400 high, 370 sets it off 30 above the floor.
    set_program(t, EntityState::death, {
        Row{5, 100, 0, 2000, 0, 0, 28, 0},
        Row{100, 100, 180, 50, 0, 0, 36, 370},
    });
    set_program(t, EntityState::alert, {
        Row{100, 100, 1000, 200, 0, 0, 0, 0},
        Row{100, 100, 0, 100, 0, 0, 0, 0},
        Row{100, 100, 1002, 100, 0, 0, 0, 0},
        Row{0, 102, 0, 0, 250, 2, 0, 0},
        Row{100, 100, 0, 100, 0, 0, 0, 0},
    });
}

// It has no sight or alert program: of the states filled here, only a hit makes it leave its
// route.
void fill_type_16(EntityType& t) {
    set_animation(t, 0, 500, {{1, 35}, {2, 35}, {1, 15}, {0, 15}});
    set_animation(t, 1, 300, {{0, 1}, {3, 30}, {4, 40}, {0, 29}});
    set_animation(t, 2, 1700, {{0, 1}, {5, 10}, {6, 10}, {6, 79}});

    // It walks without a sound, also when it runs off.
    const Step quiet_walk = walk(5, 0, 0);
    set_program(t, EntityState::idle, {face_next(500), hold(100), quiet_walk, hold(500)});
    set_program(t, EntityState::hit, {
        play(1, 300).act(event(3)),
        face_farther(400), quiet_walk, hold(100),
        face_farther(400), quiet_walk, hold(100),
        face_farther(400), quiet_walk, hold(100),
    });
    set_program(t, EntityState::death, {play(2, 1700).act(event(5)), hold(5000)});
}

void fill_type_17(EntityType& t) {
    set_animation(t, 0, 400, {{1, 25}, {0, 25}, {2, 25}, {0, 25}});
    set_animation(t, 1, 50, {{0, 1}, {3, 99}});
    set_animation(t, 2, 100, {{3, 1}, {0, 99}});
    set_animation(t, 3, 60, {{0, 1}, {4, 40}, {4, 59}});
    set_animation(t, 4, 300, {{4, 1}, {5, 33}, {6, 33}, {7, 33}});

    // Its steps sound different: event 19 in place of event 1, on every walk.
    set_walking_idle(t, 300, 3, event(19));
    // The origin value 22 lies 48 above the floor for this box of height 70.
    set_program(t, EntityState::sight, {
        face_player(40), play(1, 50).act(event(18), 22), play(2, 130), hold(200),
    });
    set_hit(t, 3, 60, 20);
    set_death(t, 4, 300, 21);
    set_walking_alert(t, 200, 2, 100, event(19));
}

void fill_type_18(EntityType& t) {
    set_animation(t, 0, 750, {{2, 12}, {1, 13}, {2, 12}, {0, 13}, {3, 12}, {4, 13}, {3, 12}, {0, 13}});
    set_animation(t, 1, 80, {{0, 1}, {5, 99}});
    set_animation(t, 2, 50, {{5, 1}, {6, 99}});
    set_animation(t, 3, 100, {{5, 1}, {0, 99}});
    set_animation(t, 4, 130, {{6, 1}, {5, 99}});
    set_animation(t, 5, 80, {{0, 1}, {7, 49}, {0, 50}});
    set_animation(t, 6, 700, {{0, 1}, {8, 40}, {9, 59}});

    set_walking_idle(t, 300, 5);
    // The call of event 22 comes with the first turn, 280 ms before the shot: 200 for the turn and
    // 80 for raising. Event 34 is a shot with a sound but no particles.
    set_program(t, EntityState::sight, {
        face_player(200).act(event(22)), play(1, 80), play(2, 50).act(event(34)), play(4, 130),
        hold(500),
    });
    set_program_at(t, 2, {hold(1000), face_next(500), hold(100)});
    set_hit(t, 5, 80, 3);
    set_death(t, 6, 700, 5);
    set_walking_alert(t, 100, 4, 150);
}
// clang-format on

}  // namespace

void fill_entity_types(World& world) {
    EntityType* types = world.entity_types;
    for (int i = 0; i < kBuiltInTypeCount; ++i) {
        // The reset has to come before the fill functions, which set just the programs and
        // animations a type has and leave the rest at their defaults.
        types[i] = EntityType{};
        set_box_and_flags(types[i], kBuiltInTypes[i]);
    }

    // Each index must agree with the row of kBuiltInTypes, since box and programs meet only here.
    // The seven types given to fill_mover are the ones is_vertical_mover names, so a new mover
    // needs a change in both places.
    fill_type_0(types[0]);
    fill_type_1(types[1]);
    fill_mover(types[2], 400);
    fill_type_3(types[3]);
    fill_mover(types[4], 250);
    fill_mover(types[5], 400);
    fill_mover(types[6], 400);
    fill_mover(types[7], 400);
    fill_type_8(types[8]);
    fill_type_9(types[9]);
    fill_pickup(types[10], 14);
    fill_type_11(types[11]);
    fill_type_12(types[12]);
    fill_type_13(types[13]);
    fill_type_14(types[14]);
    fill_type_15(types[15]);
    fill_type_16(types[16]);
    fill_type_17(types[17]);
    fill_type_18(types[18]);
    fill_mover(types[19], 300);
    fill_pickup(types[20], 33);
    fill_mover(types[21], 300, 300);
}

}  // namespace drov
