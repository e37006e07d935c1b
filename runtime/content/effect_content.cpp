// The built-in particle kinds, effect events and hitscan weapon values.

#include <initializer_list>

#include "content/content_tables.h"
#include "world.h"

namespace drov {

namespace {

// Fills three tables of the World from constants: particle kinds, effect events that join those
// kinds with sounds and game values, and the values of five weapons. Rows are tied together by
// position: an event lists indices into the kind table, and behaviour programs, fixed map effects
// and weapons name events by number. A row can therefore be edited in place, but moving or
// removing one shifts the numbers others rely on. fill_effect_content runs the three fill
// functions; each writes its own table and reads none of the others, so their order is free.
struct KindRow {
    std::uint16_t rate;
    std::uint16_t life_ms;
    std::uint8_t start_rgb[3];
    std::uint8_t start_alpha;
    std::uint8_t start_jitter;
    std::uint8_t end_rgb[3];
    std::uint8_t end_alpha;
    std::uint8_t end_jitter;
    std::uint8_t start_size;
    // The row of kind 22 already uses 255, the largest value this type holds; a bigger size in a
    // braced row would not compile.
    std::uint8_t end_size;
    float drift[3];
    std::uint16_t spread;
    std::uint8_t gravity;
    std::uint16_t fade_ms;
    // The five kinds behind events 7, 8 and 9 (kinds 5, 6, 7, 8 and 13) all hold 31000 here. Those
    // are the events the fixed map effects start and expect to be endless, so shortening one of
    // these values would affect every map that uses it.
    std::uint16_t emitter_life_ms;
    std::uint8_t sprite;
    std::uint8_t pool;
    // No row sets both this and pool.
    std::uint8_t at_point;
};

// This sizes the table, bounds the copy loop and becomes the World's count. A row too many does
// not compile, but a count raised without a new row compiles and leaves an all-zero kind at the
// end. The same holds for the event count below.
constexpr int kBuiltInKinds = 26;
constexpr int kBuiltInEvents = 36;

// clang-format off
constexpr KindRow kKinds[kBuiltInKinds] = {
    {25, 3000, {80, 80, 120}, 220, 50, {0, 0, 0}, 0, 50, 120, 200, {0.0f, 0.8f, 0.0f}, 70, 0, 0, 200, 1, 0, 0},
    {20, 500, {255, 0, 0}, 100, 70, {200, 50, 50}, 50, 70, 30, 70, {0.0f, 1.0f, 0.0f}, 150, 2, 700, 1500, 7, 1, 0},
    {100, 200, {255, 250, 250}, 255, 150, {255, 250, 250}, 0, 150, 10, 25, {0.0f, 0.5f, 0.0f}, 200, 6, 0, 200, 5, 0, 1},
    {150, 500, {255, 255, 255}, 200, 50, {255, 255, 255}, 30, 50, 10, 40, {0.0f, 1.0f, 0.0f}, 150, 5, 0, 200, 5, 0, 1},
    {50, 3000, {130, 130, 80}, 110, 50, {0, 0, 0}, 0, 50, 5, 30, {0.0f, 0.05f, 0.0f}, 8, 0, 100, 200, 1, 0, 0},
    {20, 700, {255, 100, 0}, 180, 100, {255, 128, 0}, 30, 100, 35, 50, {0.0f, 1.0f, 0.0f}, 35, 0, 0, 31000, 3, 1, 0},
    {25, 500, {255, 100, 0}, 200, 100, {255, 128, 0}, 60, 100, 50, 100, {0.0f, 2.0f, 0.0f}, 100, 0, 0, 31000, 3, 1, 0},
    {10, 3000, {100, 100, 120}, 150, 50, {0, 0, 0}, 0, 50, 50, 200, {0.0f, 0.8f, 0.0f}, 70, 0, 0, 31000, 1, 0, 0},
    {25, 700, {30, 30, 200}, 150, 120, {30, 250, 30}, 0, 120, 35, 70, {0.0f, 0.0f, 0.0f}, 150, 0, 0, 31000, 3, 1, 0},
    {80, 200, {255, 100, 0}, 255, 100, {255, 128, 0}, 100, 100, 10, 40, {2.0f, 0.0f, 0.0f}, 55, 0, 0, 50, 3, 1, 0},
    {20, 1000, {130, 130, 80}, 220, 50, {0, 0, 0}, 70, 50, 15, 30, {0.0f, 0.05f, 0.0f}, 8, 0, 100, 100, 1, 0, 0},
    {20, 3000, {130, 130, 80}, 220, 50, {0, 0, 0}, 80, 50, 45, 100, {0.0f, 0.05f, 0.0f}, 20, 0, 100, 200, 1, 0, 0},
    {30, 600, {255, 100, 0}, 255, 200, {255, 128, 0}, 100, 150, 40, 120, {0.0f, 0.0f, 0.0f}, 150, 0, 1, 2000, 3, 1, 0},
    {10, 3000, {100, 100, 120}, 200, 50, {0, 0, 0}, 0, 50, 20, 80, {0.0f, 0.3f, 0.0f}, 20, 0, 0, 31000, 1, 0, 0},
    {10, 700, {200, 200, 100}, 255, 150, {230, 50, 50}, 50, 150, 25, 70, {0.0f, 0.0f, 0.0f}, 30, 0, 2000, 3000, 3, 1, 0},
    {25, 1000, {80, 80, 120}, 150, 40, {0, 0, 0}, 0, 40, 60, 120, {0.0f, 0.8f, 0.0f}, 70, 0, 0, 80, 1, 0, 0},
    {100, 300, {205, 200, 200}, 150, 70, {105, 100, 100}, 0, 100, 10, 25, {0.0f, 1.0f, 0.0f}, 300, 8, 0, 200, 10, 0, 1},
    {100, 250, {205, 200, 200}, 150, 70, {105, 100, 100}, 0, 100, 10, 25, {0.0f, 4.0f, 0.0f}, 150, 8, 0, 200, 11, 0, 1},
    {50, 300, {255, 255, 255}, 150, 100, {255, 100, 100}, 30, 100, 30, 40, {0.0f, 1.5f, 0.0f}, 200, 1, 500, 1300, 6, 1, 0},
    {150, 80, {255, 180, 100}, 255, 100, {255, 0, 0}, 50, 100, 3, 14, {0.0f, 0.0f, 0.0f}, 60, 0, 0, 50, 3, 1, 0},
    {50, 600, {255, 0, 0}, 100, 70, {200, 50, 50}, 50, 70, 150, 220, {0.0f, 15.0f, 0.0f}, 1000, 5, 700, 2500, 7, 1, 0},
    {100, 400, {255, 255, 255}, 150, 100, {255, 100, 100}, 30, 100, 120, 180, {0.0f, 10.0f, 0.0f}, 1450, 4, 500, 2500, 6, 1, 0},
    {50, 4000, {80, 80, 120}, 250, 50, {0, 0, 0}, 30, 50, 220, 255, {0.0f, 1.5f, 0.0f}, 200, 0, 0, 400, 1, 0, 0},
    {30, 200, {140, 255, 100}, 100, 100, {200, 255, 100}, 0, 30, 2, 50, {0.0f, 1.4f, 0.0f}, 30, 5, 0, 70, 3, 1, 0},
    {100, 250, {205, 200, 200}, 255, 70, {105, 100, 100}, 100, 100, 8, 20, {0.0f, 0.2f, 0.0f}, 150, 5, 0, 50, 8, 0, 1},
    {100, 250, {205, 200, 200}, 255, 70, {105, 100, 100}, 100, 100, 8, 20, {0.0f, 0.2f, 0.0f}, 150, 5, 0, 50, 9, 0, 1},
};
// clang-format on

struct EventRow {
    // Indices into kKinds, copied in this order. The longest lists, of events 3 and 5, have four
    // entries.
    std::initializer_list<std::uint8_t> particle_kinds;
    std::initializer_list<std::uint8_t> sounds;
    std::uint16_t splash_radius;
    // Signed because event 14 holds -40. That is the event the touch program of entity type 10
    // names.
    std::int32_t splash_damage;
    // Events that differ in sound or particles can share a strength: 23 and 24 both hold 120, so
    // an entity can open a burst with the sounding event and go on with the silent one.
    std::uint16_t shot_strength;
    std::uint16_t bonus;
};

struct WeaponRow {
    std::uint32_t interval_ms;
    std::int32_t damage;
    std::int32_t range;
    std::uint8_t recoil;
    std::uint8_t knockback;
    std::uint8_t automatic;
    // Signed because four of the five weapons hold -1, which is no index into the event table.
    std::int16_t muzzle_event;
    std::int16_t impact_event;
};

// clang-format off
constexpr WeaponRow kHitscanWeapons[5] = {
    {200, 100, 5000, 3, 2, 0, -1, 6},
    {50, 100, 300, 0, 0, 1, 10, 11},
    {950, 500, 5000, 8, 7, 0, -1, 12},
    {108, 75, 5000, 2, 8, 1, -1, 11},
    {950, 1000, 10000, 11, 18, 0, -1, 13},
};
// clang-format on

void fill_kinds(World& w) {
    for (int k = 0; k < kBuiltInKinds; ++k) {
        const KindRow& r = kKinds[k];
        ParticleKind& p = w.particle_kinds[k];
        // Starting from a default kind means that a second fill leaves nothing behind from the
        // first, and that a field without a column in KindRow has its default value.
        p = ParticleKind{};
        p.rate = r.rate;
        p.life_ms = r.life_ms;
        for (int c = 0; c < 3; ++c) {
            p.start_rgb[c] = r.start_rgb[c];
            p.end_rgb[c] = r.end_rgb[c];
            p.drift[c] = r.drift[c];
        }
        p.start_alpha = r.start_alpha;
        p.start_jitter = r.start_jitter;
        p.end_alpha = r.end_alpha;
        p.end_jitter = r.end_jitter;
        p.start_size = r.start_size;
        p.end_size = r.end_size;
        p.spread = r.spread;
        p.gravity = r.gravity;
        p.fade_ms = r.fade_ms;
        p.emitter_life_ms = r.emitter_life_ms;
        p.sprite = r.sprite;
        p.pool = r.pool;
        p.at_point = r.at_point;
    }
}

// The lists in a row only refer to arrays that live as long as this local table. The loop must
// therefore copy the single numbers into the World; keeping an initializer_list beyond this
// function would leave it dangling.
void fill_events(World& w) {
    // particle kinds, sounds, splash radius, splash damage, shot strength, bonus
    // clang-format off
    const EventRow events[kBuiltInEvents] = {
        {{}, {6}, 0, 0, 0, 0},
        {{}, {1}, 0, 0, 0, 0},
        {{19}, {2}, 0, 0, 120, 0},
        {{2, 16, 24, 25}, {3}, 0, 0, 0, 0},
        {{1, 0}, {4}, 500, 1000, 0, 0},
        {{3, 17, 24, 25}, {5}, 0, 0, 0, 0},
        {{4}, {}, 0, 0, 0, 0},
        {{5, 13}, {}, 0, 0, 0, 0},
        {{6, 7}, {}, 0, 0, 0, 0},
        {{8}, {}, 0, 0, 0, 0},
        {{9}, {}, 0, 0, 0, 0},
        {{10}, {}, 0, 0, 0, 0},
        {{11}, {}, 0, 0, 0, 0},
        {{18, 1, 0}, {4}, 500, 1000, 0, 0},
        {{}, {7}, 0, -40, 0, 0},
        {{19}, {8}, 0, 0, 175, 0},
        {{19}, {9}, 0, 0, 100, 0},
        {{14}, {}, 0, 0, 0, 0},
        {{23}, {10}, 0, 0, 50, 0},
        {{}, {11}, 0, 0, 0, 0},
        {{2}, {12}, 0, 0, 0, 0},
        {{3}, {13}, 0, 0, 0, 0},
        {{}, {14}, 0, 0, 0, 0},
        {{}, {16}, 0, 0, 120, 0},
        {{}, {}, 0, 0, 120, 0},
        {{19}, {17}, 0, 0, 180, 0},
        {{15}, {18}, 0, 0, 0, 0},
        {{15}, {15}, 0, 0, 0, 0},
        {{2, 16}, {20}, 0, 0, 0, 0},
        {{3, 17}, {19}, 0, 0, 0, 0},
        {{}, {21}, 0, 0, 160, 0},
        {{}, {}, 0, 0, 160, 0},
        {{}, {20}, 0, 0, 0, 0},
        {{}, {22}, 0, 0, 0, 200},
        {{}, {8}, 0, 0, 175, 0},
        {{20, 21, 22}, {4}, 1000, 1000, 0, 0},
    };
    // clang-format on
    for (int i = 0; i < kBuiltInEvents; ++i) {
        const EventRow& r = events[i];
        EffectEvent& e = w.effect_events[i];
        e = EffectEvent{};
        int k = 0;
        // The loop does not check the length, so a row may list no more kinds than the event's
        // array has slots. Slots past the end of the list keep their default, and only the count
        // tells them from a real kind 0. For event 4, with {1, 0}, the count becomes 2 and the 0
        // is a kind to show.
        for (std::uint8_t kind : r.particle_kinds) e.particle_kinds[k++] = kind;
        e.particle_kind_count = static_cast<std::uint8_t>(k);
        int s = 0;
        for (std::uint8_t sound : r.sounds) e.sounds[s++] = sound;
        // An empty list gives count 0, as for event 6, which has particles but no sound.
        e.sound_count = static_cast<std::uint8_t>(s);
        e.splash_radius = r.splash_radius;
        e.splash_damage = r.splash_damage;
        e.shot_strength = r.shot_strength;
        e.bonus = r.bonus;
    }
}

void fill_weapons(World& w) {
    for (int i = 0; i < 5; ++i) {
        const WeaponRow& r = kHitscanWeapons[i];
        // Unlike kinds and events, the weapon is not reset first: just the eight fields below are
        // overwritten, and anything else a Weapon holds keeps its value.
        Weapon& weapon = w.weapons[i];
        weapon.interval_ms = r.interval_ms;
        weapon.damage = r.damage;
        weapon.range = r.range;
        weapon.recoil = r.recoil;
        weapon.knockback = r.knockback;
        weapon.automatic = r.automatic;
        weapon.muzzle_event = r.muzzle_event;
        weapon.impact_event = r.impact_event;
    }
}

}  // namespace

void fill_effect_content(World& world) {
    fill_kinds(world);
    fill_events(world);
    fill_weapons(world);
    // The counts match the tables just filled, so valid kinds are 0 to 25 and valid events 0 to
    // 35.
    world.particle_kind_count = kBuiltInKinds;
    world.effect_event_count = kBuiltInEvents;
}

}  // namespace drov
