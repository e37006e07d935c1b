// The firing half of the player's sub-step: the view recoil after a shot, the press,
// held and release rules of the hitscan weapons with their sounds, muzzle flashes and
// knockback, and the landing and footstep sounds.
#include "effects.h"
#include "player_internal.h"
#include "random.h"
#include "sound.h"
#include "weapons.h"
#include "world.h"

namespace drov {

namespace {

// Event of every muzzle flash of held automatic fire.
constexpr std::int32_t kHeldMuzzleEvent = 10;

void muzzle_flash(World& w, std::int32_t event) {
    const float m[3] = {
        static_cast<float>(w.position[0]),
        static_cast<float>(w.position[1] - static_cast<double>(w.eye_height * 0.25f)),
        static_cast<float>(w.position[2])};
    spawn_event(w, m[0], m[1], m[2], event, 0.0f, 0.0f, 0.0f);
    const float* d = w.direction;
    set_particle_drift(w, kMuzzleFlashKind, 3.0f * d[0], 3.0f * d[1], 3.0f * d[2], m[0], m[1],
                       m[2]);
}

}  // namespace

// The kick rises with the square of the time for 90 ms, then falls linearly to zero at 800 ms.
// With a weapon recoil of 50 the peak is 0.5: 45 ms gives 0.125, 90 ms gives 0.5 and 445 ms gives
// 0.25.
void player_recoil(World& w) {
    const float peak = static_cast<float>(w.weapons[w.weapon].recoil) / 100.0f;
    const std::uint32_t s = w.shot_ms;
    float recoil = 0.0f;
    if (s <= 89) {
        const float f = static_cast<float>(s);
        recoil = (f * f / 8100.0f) * peak;
    } else if (s <= 799) {
        recoil = peak - (static_cast<float>(s - 90) / 710.0f) * peak;
    }
    w.recoil = static_cast<double>(recoil);
}

void player_fire(World& w) {
    Weapon& weapon = w.weapons[w.weapon];
    if (w.weapon != kLaserWeapon) {
        // shot_ms restarts at 1 with each shot, hence the subtraction. At 0 the unsigned result
        // wraps to the largest value, so a press fires at once.
        if (w.input.fire != 0 && w.shot_ms - 1u >= weapon.interval_ms) {
            if (sounds_on(w)) queue_sound(*weapon.sound, weapon.automatic != 0, 100.0f);
            if (weapon.muzzle_event >= 0) muzzle_flash(w, weapon.muzzle_event);
            fire_hitscan(w);
            ++w.shots_fired;
            w.shot_ms = 1;
            // A knockback of 5 takes 0.5 off the forward speed; held fire adds none.
            w.forward_speed += static_cast<double>(static_cast<float>(weapon.knockback) / -10.0f);
        }
        // A press that has just fired left shot_ms at 1, so with an interval above 1 ms this
        // branch does not shoot again in the same sub-step.
        if (weapon.automatic != 0 && w.input.held != 0 && w.shot_ms >= weapon.interval_ms) {
            if (sounds_on(w) && weapon.sound->looping == 0)
                queue_sound(*weapon.sound, true, 100.0f);
            if (weapon.muzzle_event >= 0) muzzle_flash(w, kHeldMuzzleEvent);
            fire_hitscan(w);
            ++w.shots_fired;
            w.shot_ms = 1;
        }
    }
    if (weapon.automatic != 0 && w.input.released != 0) stop_sound(*weapon.sound);
}

void player_landing_sound(World& w) {
    if (!sounds_on(w)) return;
    const double* p = w.position;
    const double* q = w.prev_position;
    if (p[1] - q[1] < -0.001 && ground_contact(w, p, 0.0) && !ground_contact(w, q, 0.0)) {
        queue_sound(*w.sound_bank[sound_fall], false, 100.0f);
    }
}

void player_footsteps(World& w) {
    // One step per crossed multiple of 400 ms: 790 to 805 goes from 1 to 2.
    if (w.time_ms / 400 == w.prev_time_ms / 400) return;
    if (w.input.forward == 0.0f && w.input.side == 0.0f) return;
    if (!ground_contact(w, w.position, 0.0)) return;
    int slot = sound_step1;
    // Drawn only once a step is due, so other sub-steps leave the random sequence alone here. r1
    // up to 10922 gives step1; the rest split after r2 = 16383 between step2 and step3, about a
    // third each.
    const std::uint32_t r1 = random_draw(w);
    if (static_cast<int>(r1 * 3 / 32767.0) != 0) {
        const std::uint32_t r2 = random_draw(w);
        slot = static_cast<int>(r2 * 2 / 32767.0) != 0 ? sound_step3 : sound_step2;
    }
    queue_sound(*w.sound_bank[slot], false, 100.0f);
}

}  // namespace drov
