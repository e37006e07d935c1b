/*
 * Turns the actions of entity programs into shots and effects, and applies damage to entities and
 * to the player. perform_entity_action fires an event's instant shot before it plays the event,
 * and a hit passes through scale_player_damage and then hurt_player. A blast reaches entities
 * through damage_entity and the player through those same two helpers. damage_entity starts the
 * hit or death program, whose first action comes back to perform_entity_action, so calls can nest.
 * Health 0 keeps the dead out of this: they neither shoot nor take damage.
 */
#include <climits>
#include <cmath>
#include <cstdint>

#include "angles.h"
#include "collision.h"
#include "effects.h"
#include "entities.h"
#include "float_conversion.h"
#include "level_flow.h"
#include "level_rules.h"
#include "player_damage.h"
#include "random.h"
#include "scoring.h"
#include "sound.h"
#include "world.h"

namespace drov {

namespace {

// Points for damaging an enemy: amount^1.2 / 20, and 20 from 150 up.
std::int32_t damage_points(std::int32_t amount) {
    // The cap meets the curve without a jump: 149 gives 20.27, cut to 20. Below it, 50 gives 5,
    // and 12 or less gives nothing.
    if (amount > 149) return 20;
    return trunc_i32(std::pow(static_cast<float>(amount), 1.2f) / 20.0f);
}

// Base chance and far adjustment of an entity's shot at the player.
struct ShotChance {
    // Both are in percent; far is negative and is added once the distance passes 2500.
    std::int32_t base;
    std::int32_t far;
};

ShotChance shot_chance(std::int32_t difficulty) {
    switch (difficulty) {
        case static_cast<std::int32_t>(Difficulty::normal): return {30, -10};
        case static_cast<std::int32_t>(Difficulty::hard): return {35, -15};
        default: return {25, -10};  // easy and Baby Mode
    }
}

constexpr std::int32_t kMaxShotDistance = 9999;
// The player takes a tenth of what an entity at the same distance takes.
constexpr double kSplashPlayerShare = 0.1;

// The instant shot of an action whose event carries a shot strength.
void shoot_at_player(World& w, const Entity& e, std::uint8_t entity, std::uint16_t strength) {
    const EntityType& type = w.entity_types[e.type];
    const float ex = e.position[0];
    const float ey = e.position[1];
    const float ez = e.position[2];
    const float half = type.half_width[0];
    const float h = type.height[0];

    const double dx = w.position[0] - static_cast<double>(ex);
    const double dy = w.position[1] - static_cast<double>(ey);
    const double dz = w.position[2] - static_cast<double>(ez);
    const float length = std::sqrt(static_cast<float>(dx * dx + dy * dy + dz * dz));
    // Compared before truncating, so that no distance overflows the integer.
    if (!(length < static_cast<float>(kMaxShotDistance + 1)) || e.health == 0) return;
    const auto distance = static_cast<std::int32_t>(length);

    const float px = static_cast<float>(w.position[0]);
    const float py = static_cast<float>(w.position[1]);
    const float pz = static_cast<float>(w.position[2]);
    float aim = std::fabs(heading_to(ex, ez, px, pz) - e.yaw);
    aim = std::fabs(subtract_turns(aim, kPi, TurnBound::past));

    const ShotChance k = shot_chance(w.difficulty);
    std::int32_t chance;
    const bool close = distance <= 999;
    // Up close the bonus counts once for certain and once more at random. On normal at distance
    // 400, m is 40, so a draw of 16384 gives 30 + 40 + 20 = 90.
    if (close) {
        const std::int32_t m = (1000 - distance) / 15;
        const std::uint32_t r = random_draw(w);
        chance = k.base + m + trunc_i32(static_cast<double>(r) * m / 32767.0);
    } else if (distance <= 2500) {
        chance = k.base;
    } else if (distance <= 3500) {
        chance = k.base + k.far;
    } else {
        chance = k.base + k.far - 7;
    }

    // The aim error is in radians, and past 0.02 both penalties apply. With an error of 0.5, a
    // chance of 60 drops to 37 and then to 12.
    if (aim > 0.01f) {
        chance = trunc_i32(static_cast<float>(chance) - (25.0f * aim + 10.0f));
        if (aim > 0.02f) chance = trunc_i32(static_cast<float>(chance) - (30.0f * aim + 10.0f));
    }

    // How much of the entity the player can see: the box's corners, then its middle.
    const float points[9][3] = {
        {ex - half, ey + 10.0f, ez - half},
        {ex + half, ey + 10.0f, ez - half},
        {ex - half, ey + 10.0f, ez + half},
        {ex + half, ey + 10.0f, ez + half},
        {ex - half, ey + h, ez - half},
        {ex + half, ey + h, ez - half},
        {ex - half, ey + h, ez + half},
        {ex + half, ey + h, ez + half},
        {ex, ey + h / 2.0f, ez},
    };
    const float eye[3] = {px, py, pz};
    for (int i = 0; i < 9; ++i) {
        // Each hidden corner costs 3 and a hidden middle 15, so an entity out of sight at all nine
        // points loses 39.
        if (!segment_clear(w, eye, points[i], entity, false)) chance -= i < 8 ? 3 : 15;
    }

    double odds = chance;
    if (w.difficulty == static_cast<std::int32_t>(Difficulty::baby_mode)) {
        // Only Baby Mode clamps the chance, so that its 70 percent is taken from a real
        // percentage: 90 becomes 63, and even 110 leaves no more than 70.
        odds = (chance < 0 ? 0 : (chance > 100 ? 100 : chance)) * 0.7;
    }
    // The roll is drawn for an invincible player too, but the damage draws below are not. The
    // comparison is strict, so a chance of 0 or less cannot hit.
    const std::uint32_t roll = random_draw(w);
    if (!(odds > trunc_i32(static_cast<double>(roll) * 100.0 / 32767.0)) || w.invincible != 0) {
        return;
    }

    std::int32_t y = trunc_i32(static_cast<double>(random_draw(w)) * 4.0 / 32767.0) + 3;
    // The base of 3 to 7 grows at short range. At distance 400 it gains a fixed 3 and a random
    // part of up to 6. Strength is a percentage of the result, so strength 250 with y at 5 deals
    // 12.
    if (close) {
        const std::uint32_t r2 = random_draw(w);
        y += (1000 - distance) / 200 +
             trunc_i32(static_cast<double>(r2) * ((1000 - distance) / 100) / 32767.0);
    }
    const std::int32_t damage = trunc_i32(static_cast<double>(strength) / 100.0 * y);
    hurt_player(w, scale_player_damage(w, damage, 1.5));
}

}  // namespace

// Scales by difficulty first and by armour second, cutting to a whole number after each. A damage
// of 10 becomes 7 in Baby Mode, 10 on easy, 12 on normal and 15 on hard; armour with a divisor of
// 1.5 then turns the 15 into 10.
std::int32_t scale_player_damage(const World& w, std::int32_t damage, double armour_divisor) {
    switch (w.difficulty) {
        case static_cast<std::int32_t>(Difficulty::baby_mode): damage = damage * 3 / 4; break;
        case static_cast<std::int32_t>(Difficulty::normal): damage = trunc_i32(damage * 1.2); break;
        case static_cast<std::int32_t>(Difficulty::hard): damage = trunc_i32(damage * 1.55); break;
        default: break;
    }
    if (has_upgrade(w, UpgradeBit::armour)) damage = trunc_i32(damage / armour_divisor);
    return damage;
}

void hurt_player(World& w, std::int32_t damage) {
    if (damage < 0) damage = 0;  // no road heals the player through damage
    // Damage equal to the health is lethal. The strict test also keeps the subtraction above zero,
    // so it fits the unsigned health.
    if (damage < static_cast<std::int32_t>(w.health)) {
        w.health = static_cast<std::uint8_t>(w.health - damage);
        if (sounds_on(w)) {
            std::int32_t pick = trunc_i32(static_cast<double>(random_draw(w)) * 3.0 / 32767.0);
            // A draw of 32767 scales to exactly 3, one past the last of the three hurt sounds.
            if (pick > 2) pick = 2;
            queue_sound(*w.sound_bank[sound_hurt1 + pick], false, 100.0f);
        }
    } else {
        w.health = 0;
        if (sounds_on(w)) queue_sound(*w.sound_bank[sound_death], false, 100.0f);
    }
    // Set on every call, even for zero damage or a lethal hit.
    w.damage_ms = 1;
}

void perform_entity_action(World& w, std::uint8_t entity, std::uint8_t action, std::int32_t x,
                           std::int32_t y, std::int32_t z, std::uint16_t param) {
    // Actions count from 1 because 0 means none, so action 18 plays event 17. The upper bound
    // keeps the index inside the event table.
    if (action == 0 || w.sim_active == 0 || action > kEffectEventSlots) return;
    const Entity& e = w.entities[entity];
    const std::int32_t event = action - 1;
    const EffectEvent& ev = w.effect_events[event];
    const EntityType& type = w.entity_types[e.type];
    const float half = type.half_width[0];
    const float h = type.height[0];
    // param is the distance from the top of the box down to the origin of the effect. At height
    // 180, a param of 40 puts it 140 above the floor, while 0 stands for half the height and puts
    // it at 90.
    if (param == 0) param = static_cast<std::uint16_t>(trunc_i32(h * 0.5f));

    if (ev.shot_strength != 0 && w.health != 0) shoot_at_player(w, e, entity, ev.shot_strength);

    const float ex = e.position[0];
    const float ey = e.position[1];
    const float ez = e.position[2];
    const float origin_y = ey + h - static_cast<float>(param);
    if (event == kProjectileEvent) {
        // Toward the player's eye, aimed from the middle of the box.
        const auto dx = static_cast<float>(w.position[0] - static_cast<double>(ex));
        const auto dy = static_cast<float>(w.position[1] - static_cast<double>(ey + h / 2.0f));
        const auto dz = static_cast<float>(w.position[2] - static_cast<double>(ez));
        const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
        float u[3] = {0.0f, 0.0f, 0.0f};
        // With the eye exactly at the middle there is no direction; the zero vector avoids a
        // division by zero.
        if (l > 0.0f) {
            u[0] = dx / l;
            u[1] = dy / l;
            u[2] = dz / l;
        }
        // The launch point lies 50 units along the aim, but at the height param chose. The path
        // therefore runs parallel to the line from the middle to the eye: at height 180 and param
        // 40 it lies 50 units above it.
        spawn_event(w, ex + 50.0f * u[0], origin_y + 50.0f * u[1], ez + 50.0f * u[2], event, u[0],
                    u[1], u[2]);
        return;
    }
    const ParticleKind& first =
        w.particle_kinds[ev.particle_kinds[0] < kParticleKindSlots ? ev.particle_kinds[0] : 0];
    // Only the event's first particle kind decides the place. All-zero coordinates mean that no
    // point was struck, and the event then plays at the edge of the box in the direction of the
    // yaw.
    if (first.at_point != 0 && (x != 0 || y != 0 || z != 0)) {
        spawn_event(w, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), event,
                    0.0f, 0.0f, 0.0f);
        return;
    }
    float c = 0.0f;
    float s = 0.0f;
    table_direction(w, e.yaw, c, s);
    spawn_event(w, ex + c * half, origin_y, ez + s * half, event, 0.0f, 0.0f, 0.0f);
}

void damage_entity(World& w, std::uint8_t entity, std::int32_t amount, std::int32_t x,
                   std::int32_t y, std::int32_t z) {
    Entity& e = w.entities[entity];
    if (e.type == kUndamageableType) return;
    if (e.health < 1 || e.health > kMaxDamageableHealth) return;
    // Nothing in the game deals negative damage; healing an entity is not a thing.
    if (amount < 0) return;
    const EntityType& type = w.entity_types[e.type];
    // The middle replaces the all-zero point before it is passed on, since perform_entity_action
    // would read zeros as no point at all.
    if (x == 0 && y == 0 && z == 0) {
        x = trunc_i32(e.position[0]);
        y = trunc_i32(e.position[1] + type.height[0] * 0.5f);
        z = trunc_i32(e.position[2]);
    }
    const bool enemy = type.enemy != 0;
    if (enemy) add_score(w, damage_points(amount));

    // Points count the whole amount, not just the health that was left: 50 against an enemy with
    // 30 health scores 5, plus 10 for the kill.
    if (static_cast<std::uint32_t>(amount) >= e.health) {
        // Health has to be 0 before the switch. The death program's first action may cause a
        // blast, which must not strike this entity again, and shoot_at_player refuses a dead
        // shooter.
        e.health = 0;
        switch_entity_program(w, entity, EntityState::death, x, y, z);
        setup_entity_step(w, entity);
        if (enemy) add_score(w, 10);
        return;
    }
    e.health -= static_cast<std::uint32_t>(amount);
    if (switch_entity_program(w, entity, EntityState::hit, x, y, z)) setup_entity_step(w, entity);
}

void apply_splash_damage(World& w, float x, float y, float z, std::int32_t amount,
                         std::int32_t radius) {
    // Neither difficulty nor armour counts on this path. Invincibility stops damage but not
    // healing, and healing does not revive a dead player. With health 80 of 100, an amount of -30
    // gives 110, held to 100.
    if (radius == 0) {
        // The player alone: damage, or healing up to the maximum (the health pick-up).
        if (amount > 0 && w.invincible != 0) return;
        if (w.health == 0) return;
        const std::int64_t health = w.health;
        if (amount > health) {
            w.health = 0;
        } else {
            const std::int64_t left = health - amount;
            w.health = static_cast<std::uint8_t>(left < w.max_health ? left : w.max_health);
        }
        if (w.health == 0 && sounds_on(w)) queue_sound(*w.sound_bank[sound_death], false, 100.0f);
        return;
    }
    if (radius < 0 || w.sim_active == 0) return;

    // 64-bit: a radius above 46340 would overflow the square in 32 bits.
    const std::int64_t radius2 = static_cast<std::int64_t>(radius) * radius;
    const auto r2 = static_cast<float>(radius2);
    std::int32_t dealt = 0;
    const int count = w.entity_count < kEntitySlots ? w.entity_count : kEntitySlots;
    for (int i = 0; i < count; ++i) {
        Entity& e = w.entities[i];
        // Tested afresh for each slot, because an earlier entity's death may have set off a blast
        // that killed this one.
        if (e.health == 0 || !in_current_stage(w, e)) continue;
        const float dx = x - e.position[0];
        const float dy = y - e.position[1];
        const float dz = z - e.position[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (!(r2 > d2)) continue;
        // Damage falls with the square of the distance from the middle of the box's floor: 80 at
        // distance 100 in a radius of 200 leaves 60.
        const float a = (r2 - d2) * static_cast<float>(amount) / r2;
        // Counted before damage_entity changes the health, and at most the health that is left, so
        // overkill does not help towards the bonus.
        if (w.entity_types[e.type].enemy != 0) {
            if (a >= static_cast<float>(e.health)) {
                dealt = static_cast<std::int32_t>(static_cast<std::uint32_t>(dealt) + e.health);
            } else {
                dealt = trunc_i32(static_cast<float>(dealt) + a);
            }
        }
        damage_entity(w, static_cast<std::uint8_t>(i), trunc_i32(a), 0, 0, 0);
    }
    if (dealt > 200) {
        show_message(w, "Extra damage bonus!!");
        add_score(w, 200);
    }

    const double px = static_cast<double>(x) - w.position[0];
    const double py = static_cast<double>(y) - w.position[1];
    const double pz = static_cast<double>(z) - w.position[2];
    const auto d2 = static_cast<float>(px * px + py * py + pz * pz);
    if (!(r2 > d2) || w.invincible != 0) return;
    const float near = r2 - d2;
    // The same falloff on a tenth of the amount: where an entity would take 60 of 80, the player
    // takes 6 before difficulty and armour.
    const std::int32_t m = trunc_i32(static_cast<double>(near) * (amount * kSplashPlayerShare) /
                                     static_cast<double>(radius2));
    hurt_player(w, scale_player_damage(w, m, 1.4));
}

}  // namespace drov
