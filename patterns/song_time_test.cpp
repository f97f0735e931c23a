#include "patterns/song_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "tests/fake_play_clock.h"

namespace {

using Delays = std::vector<std::uint32_t>;

TEST(SongTimeTest, OversleepAndWorkBetweenRestsNeverAccumulate) {
    struct Case {
        std::uint64_t oversleepMicros;
        std::uint64_t workMicros;  // time spent between rests, as when starting notes
    };
    const Case cases[] = {{300, 0}, {0, 2000}, {300, 1500}, {1900, 0}};
    for (const Case& c : cases) {
        FakePlayClock clock;
        FakePlayClock::oversleepMicros = c.oversleepMicros;
        const std::uint64_t start = FakePlayClock::now;
        startSongTime(0, nullptr);
        for (int i = 0; i < 1000; ++i) {
            FakePlayClock::now += c.workMicros;
            waitLogical(7);
        }
        const std::int64_t lateMicros =
            std::int64_t(FakePlayClock::now - start) - std::int64_t(7 * 1000 * 1000);
        // Each wake is late by one oversleep, give or take the rounding of a delay to whole
        // milliseconds, however many rests came before: 7 s of rests that oversleep by 0.3 ms
        // each end within a millisecond of 7 s.
        const std::int64_t oversleep = std::int64_t(c.oversleepMicros);
        EXPECT_GE(lateMicros, oversleep - 500) << c.oversleepMicros << " " << c.workMicros;
        EXPECT_LE(lateMicros, oversleep + 500) << c.oversleepMicros << " " << c.workMicros;
    }
}

TEST(SongTimeTest, AStallOfMoreThanASecondStartsTheBeatAgainFromNow) {
    struct Case {
        std::uint64_t stallMs;
        Delays delaysOfNextRest;  // a rest of 1000 ms right after the stall
    };
    const Case cases[] = {
        {0, {500, 500, 0}},
        {600, {0, 400, 0}},  // behind by less than a second: the rest is
                             // shortened to catch up
        {1000, {0, 0, 0}},
        {1001, {500, 500, 0}},
        {5000, {500, 500, 0}},
    };
    for (const Case& c : cases) {
        FakePlayClock clock;
        startSongTime(0, nullptr);
        waitLogical(100);
        FakePlayClock::now += c.stallMs * 1000;
        FakePlayClock::delays.clear();
        waitLogical(1000);
        EXPECT_EQ(FakePlayClock::delays, c.delaysOfNextRest) << "stall " << c.stallMs;
    }
}

TEST(SongTimeTest, EveryThreadKeepsItsOwnLogicalTime) {
    FakePlayClock clock;
    startSongTime(0, nullptr);
    FakePlayClock::now += 400 * 1000;
    // A thread that never started its logical time starts it at its first rest, unaffected by
    // the main thread's, which is 400 ms behind by now.
    std::thread other([] { waitLogical(100); });
    other.join();
    EXPECT_EQ(FakePlayClock::delays, Delays{100});

    // The main thread's beat goes on from where it was: 500 ms have passed since it started.
    FakePlayClock::delays.clear();
    waitLogical(1000);
    EXPECT_EQ(FakePlayClock::delays, (Delays{0, 500, 0}));
}

}  // namespace
