#include <climits>
#include <cmath>
#include <cstdint>

#include "entities.h"
#include "world.h"

namespace drov {

namespace {

// Float to 32-bit integer, truncating toward zero; out of range gives the integer
// indefinite value, as the processor's own conversion does.
std::int32_t trunc_i32(float v) {
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// The score is signed 32-bit and wraps, as the field's width does.
void add_score(World& w, std::int32_t points) {
    w.score = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.score) +
                                        static_cast<std::uint32_t>(points));
}

// Points for damaging an enemy: amount^1.2 / 20, and 20 from 150 up.
std::int32_t damage_points(std::int32_t amount) {
    if (amount > 149) return 20;
    return trunc_i32(std::pow(static_cast<float>(amount), 1.2f) / 20.0f);
}

}  // namespace

void perform_entity_action(World&, std::uint8_t, std::uint8_t, std::int32_t, std::int32_t,
                           std::int32_t, std::uint16_t) {}

void damage_entity(World& w, std::uint8_t entity, std::int32_t amount, std::int32_t x,
                   std::int32_t y, std::int32_t z) {
    Entity& e = w.entities[entity];
    if (e.type == kUndamageableType) return;
    if (e.health < 1 || e.health > kMaxDamageableHealth) return;
    // Nothing in the game deals negative damage; healing an entity is not a thing.
    if (amount < 0) return;
    const EntityType& type = w.entity_types[e.type];
    if (x == 0 && y == 0 && z == 0) {
        x = trunc_i32(e.position[0]);
        y = trunc_i32(e.position[1] + type.height[0] * 0.5f);
        z = trunc_i32(e.position[2]);
    }
    const bool enemy = type.enemy != 0;
    if (enemy) add_score(w, damage_points(amount));

    if (static_cast<std::uint32_t>(amount) >= e.health) {
        e.health = 0;
        switch_entity_program(w, entity, EntityState::death, x, y, z);
        setup_entity_step(w, entity);
        if (enemy) add_score(w, 10);
        return;
    }
    e.health -= static_cast<std::uint32_t>(amount);
    if (switch_entity_program(w, entity, EntityState::hit, x, y, z)) setup_entity_step(w, entity);
}

void apply_splash_damage(World&, float, float, float, std::int32_t, std::int32_t) {}

}  // namespace drov
