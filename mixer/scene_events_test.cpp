// The scene's events between their producers and a reader: in order, and with a reader that
// stopped reading, the producers never wait and the drops are counted and handed on.
#include "mixer/scene_events.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<SceneEvent> taken;

void take(void*, const SceneEvent& event) { taken.push_back(event); }

SceneEvent noteOn(std::int64_t frame) {
    SceneEvent event;
    event.frame = frame;
    return event;
}

TEST(SceneEventsTest, AStalledReaderDropsWhatTheRingCannotHoldAndIsToldHowMany) {
    taken.clear();
    attachSceneEventReader(take, nullptr, nullptr, EventPace::kDropWhenBehind);
    const std::uint64_t droppedBefore = droppedSceneEvents();
    // The mixer's thread (here one that stands in for it) records far more than its ring holds
    // while nobody reads: it returns every time.
    constexpr int kRecorded = 20000;
    std::thread mixer([] {
        for (int i = 0; i < kRecorded; ++i) recordMixerEvent(noteOn(i));
    });
    mixer.join();
    recordSceneEvent(noteOn(-1));  // another producer's record, after them
    readSceneEvents();
    detachSceneEventReader(take);

    ASSERT_GE(taken.size(), 3u);
    const std::size_t kept = taken.size() - 2;
    EXPECT_EQ(droppedSceneEvents() - droppedBefore, std::uint64_t(kRecorded) - kept);
    // The records kept are the first ones, in their order; the other thread's comes after them,
    // and the count of those dropped last.
    for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(taken[i].frame, std::int64_t(i));
    EXPECT_EQ(taken[kept].frame, -1);
    EXPECT_EQ(taken.back().kind, SceneEventKind::kDropped);
    EXPECT_EQ(taken.back().counts[0], std::uint32_t(kRecorded) - kept);

    // Read again, nothing is left and nothing more was dropped.
    taken.clear();
    attachSceneEventReader(take, nullptr, nullptr, EventPace::kDropWhenBehind);
    recordMixerEvent(noteOn(7));
    readSceneEvents();
    detachSceneEventReader(take);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].frame, 7);
}

TEST(SceneEventsTest, AReaderThatWaitsForRoomLosesNothing) {
    taken.clear();
    attachSceneEventReader(take, nullptr, nullptr, EventPace::kWaitForReader);
    const std::uint64_t droppedBefore = droppedSceneEvents();
    constexpr int kRecorded = 30000;
    std::thread mixer([] {
        for (int i = 0; i < kRecorded; ++i) recordMixerEvent(noteOn(i));
    });
    // The reader reads while the mixer's thread records; it waits only when it is a ring ahead.
    while (taken.size() < std::size_t(kRecorded)) readSceneEvents();
    mixer.join();
    detachSceneEventReader(take);
    EXPECT_EQ(droppedSceneEvents(), droppedBefore);
    ASSERT_EQ(taken.size(), std::size_t(kRecorded));
    for (int i = 0; i < kRecorded; ++i) ASSERT_EQ(taken[std::size_t(i)].frame, i);
}

}  // namespace
