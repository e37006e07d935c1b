/*
 * Checks that sound requests pile up as events in the queue of the world that owns the sound,
 * until a drain hands them out. The tests with a world empty its queue first, so that the sizes
 * count only their own requests. The looping flag on the sound changes at once, while the queued
 * event carries the name, the volume and a stop mark.
 */
#include "sound.h"

#include <gtest/gtest.h>

#include "support/test_world.h"
#include "world.h"

namespace drov {
namespace {

TEST(Sound, RequestsQueueInOrderAndStopsAlwaysQueue) {
    auto w = test::make_world();
    w->sound_queue.clear();
    Sound& jump = w->sounds[sound_jump];
    queue_sound(jump, false, 100.0f);
    queue_sound(jump, true, 50.0f);
    EXPECT_EQ(jump.looping, 1);
    stop_sound(jump);
    EXPECT_EQ(jump.looping, 0);
    stop_sound(jump);  // not looping: still queued
    ASSERT_EQ(w->sound_queue.size(), 4u);
    EXPECT_EQ(w->sound_queue[0], (SoundEvent{"jump.wav", 100.0f, 0}));
    // The looping request leaves the same kind of event as the plain one: the loop shows only in
    // the flag on the sound, and the last field is 1 just for stops.
    EXPECT_EQ(w->sound_queue[1], (SoundEvent{"jump.wav", 50.0f, 0}));
    EXPECT_EQ(w->sound_queue[2], (SoundEvent{"jump.wav", 0.0f, 1}));
    EXPECT_EQ(w->sound_queue[3], (SoundEvent{"jump.wav", 0.0f, 1}));
}

TEST(Sound, VolumeIsPassedOnUnclamped) {
    auto w = test::make_world();
    w->sound_queue.clear();
    queue_sound(*w->sound_bank[10], false, (10000.0f - 12000.0f) / 100.0f);
    ASSERT_EQ(w->sound_queue.size(), 1u);
    EXPECT_EQ(w->sound_queue[0].volume, -20.0f);
}

TEST(Sound, RequestLandsInItsOwnWorld) {
    auto a = test::make_world();
    auto b = test::make_world();
    a->sound_queue.clear();
    b->sound_queue.clear();
    queue_sound(*a->weapons[2].sound, false, 100.0f);
    EXPECT_EQ(a->sound_queue.size(), 1u);
    EXPECT_TRUE(b->sound_queue.empty());
    stop_sound(*b->sound_bank[4]);
    EXPECT_EQ(a->sound_queue.size(), 1u);
    ASSERT_EQ(b->sound_queue.size(), 1u);
    EXPECT_EQ(b->sound_queue[0].name, "step1.wav");
}

TEST(Sound, UnboundSoundChangesItsFlagOnly) {
    Sound loose;
    loose.name = "x.wav";
    queue_sound(loose, true, 1.0f);
    EXPECT_EQ(loose.looping, 1);
    stop_sound(loose);
    EXPECT_EQ(loose.looping, 0);
}

TEST(Sound, DrainHandsOutEverythingOnceAndKeepsCapacity) {
    auto w = test::make_world();
    w->sound_queue.clear();
    EXPECT_TRUE(drain_sound_queue(*w).empty());
    for (int i = 0; i < 200; ++i) queue_sound(w->sounds[i % kSoundCount], false, float(i));
    // Read after the fill, so growth during the 200 requests does not count; the drain must empty
    // the queue without giving up its storage.
    const auto capacity = w->sound_queue.capacity();
    auto drained = drain_sound_queue(*w);
    ASSERT_EQ(drained.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(drained[i].name, w->sounds[i % kSoundCount].name);
        EXPECT_EQ(drained[i].volume, float(i));
    }
    EXPECT_TRUE(w->sound_queue.empty());
    EXPECT_EQ(w->sound_queue.capacity(), capacity);
    EXPECT_TRUE(drain_sound_queue(*w).empty());
}

}  // namespace
}  // namespace drov
