/*
 * Appends play and stop requests through each sound's own queue pointer, and hands the collected
 * batch to whoever drains it.
 */
#include "sound.h"

#include <iterator>

#include "world.h"

namespace drov {

bool sounds_on(const World& world) { return world.sound_mode != 0 && world.sound_mode != 255; }

void queue_sound(Sound& sound, bool looping, float volume) {
    sound.looping = looping ? 1 : 0;
    // Without a queue the looping flag still changes; only the request is dropped.
    if (sound.queue != nullptr) {
        sound.queue->push_back(SoundEvent{sound.name, volume, 0});
    }
}

void stop_sound(Sound& sound) {
    sound.looping = 0;
    if (sound.queue != nullptr) {
        sound.queue->push_back(SoundEvent{sound.name, 0.0f, 1});
    }
}

std::vector<SoundEvent> drain_sound_queue(World& world) {
    // Moving hands over the name strings without copying them.
    std::vector<SoundEvent> out(std::make_move_iterator(world.sound_queue.begin()),
                                std::make_move_iterator(world.sound_queue.end()));
    world.sound_queue.clear();
    return out;
}

}  // namespace drov
