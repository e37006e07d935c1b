#pragma once
// Sound requests: the simulation plays nothing itself, it queues requests that the
// engine side drains once per frame.

#include <cstdint>
#include <string>
#include <vector>

namespace drov {

struct World;

inline constexpr int kSoundCount = 46;
inline constexpr int kSoundBankSlots = 40;
inline constexpr int kFirstWeaponSound = 40;

// Fixed slots of the sound bank.
enum SoundSlot : int {
    sound_jump = 0,
    sound_fall = 1,
    sound_death = 2,
    sound_level_completed = 3,
    sound_step1 = 4,
    sound_step2 = 5,
    sound_step3 = 6,
    sound_hurt1 = 7,
    sound_hurt2 = 8,
    sound_hurt3 = 9,
};

struct SoundEvent {
    std::string name;  // copy of the sound's file name; the queue owns it
    float volume = 0.0f;
    std::uint8_t stop = 0;  // 1 = stop this sound, 0 = play it

    bool operator==(const SoundEvent&) const = default;
};

struct Sound {
    std::vector<SoundEvent>* queue = nullptr;  // the owning World's queue
    std::string name;
    std::uint8_t looping = 0;  // the last request for it was a play request asking for a loop

    bool operator==(const Sound&) const = default;
};

// Whether the sound setting lets the game's gated play requests through (the player's
// own sounds, hurt and death, effects): it is neither 0 nor 255.
bool sounds_on(const World& world);

// Sets the looping flag, then appends a play request to the sound's queue.
void queue_sound(Sound& sound, bool looping, float volume);

// Clears the looping flag, then appends a stop request (volume 0) to the sound's queue.
void stop_sound(Sound& sound);

// Hands out the pending requests in order and empties the queue; the queue keeps
// its capacity.
std::vector<SoundEvent> drain_sound_queue(World& world);

}  // namespace drov
