#include "patterns/song_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "mixer/mixer_settings.h"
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
        clock.oversleepMicros = c.oversleepMicros;
        const std::uint64_t start = clock.now;
        startSongTime(0, nullptr);
        for (int i = 0; i < 1000; ++i) {
            clock.now += c.workMicros;
            waitLogical(7);
        }
        const std::int64_t lateMicros =
            std::int64_t(clock.now - start) - std::int64_t(7 * 1000 * 1000);
        // Each wake is late by one oversleep, give or take the rounding of a delay to whole
        // milliseconds, however many rests came before: 7 s of rests that oversleep by 0.3 ms
        // each end within a millisecond of 7 s.
        const std::int64_t oversleep = std::int64_t(c.oversleepMicros);
        EXPECT_GE(lateMicros, oversleep - 500) << c.oversleepMicros << " " << c.workMicros;
        EXPECT_LE(lateMicros, oversleep + 500) << c.oversleepMicros << " " << c.workMicros;
    }
}

TEST(SongTimeTest, AStallNeverMovesTheGrid) {
    struct Case {
        std::uint64_t stallMs;
        Delays delaysOfNextRest;  // a rest of 1000 ms right after the stall
    };
    const Case cases[] = {
        {0, {500, 500, 0}}, {600, {0, 400, 0}},  // the rest ends where it would have
        {1000, {0, 0, 0}},  {1001, {0, 0, 0}},   // no rest waits until the song is back on time
        {5000, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        FakePlayClock clock;
        const std::uint64_t begin = clock.now;
        startSongTime(0, nullptr);
        waitLogical(100);
        clock.now += c.stallMs * 1000;
        clock.delays.clear();
        waitLogical(1000);
        EXPECT_EQ(clock.delays, c.delaysOfNextRest) << "stall " << c.stallMs;
        EXPECT_EQ(logicalTimeMicros(), begin + 1100 * 1000) << "stall " << c.stallMs;
    }
}

// A metronome, a note and a rest of 40 ms, whose machine stalls during some of its rests: the
// notes that would start later than the bound are skipped, so none comes out in a burst after
// the stall, and every note that sounds stands on the song's grid.
TEST(SongTimeTest, NotesTooLateAfterAStallAreSkippedAndReportedOnce) {
    struct Case {
        std::vector<int> stallMs;  // one per stalled rest, the 20th, 60th, ...
        std::uint64_t skipped;     // notes skipped in all
        int reports;               // lines on standard error
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{80}, 0, 0},  // under the bound: late, but played
        {{900}, 23, 1},
        {{900, 2000}, 23 + 51, 2},
    };
    constexpr int kBeatMs = 40;
    constexpr int kBeats = 200;
    for (const Case& c : cases) {
        FakePlayClock clock;
        const std::uint64_t begin = clock.now;
        clock.afterDelay = [&c, &clock](int number) {
            const std::size_t stall = std::size_t(number / 40);
            if (number % 40 == 20 && stall < c.stallMs.size()) {
                clock.now += std::uint64_t(c.stallMs[stall]) * 1000;
            }
        };
        const std::string name = "m";
        testing::internal::CaptureStderr();
        startSongTime(0, &name);
        for (int beat = 0; beat < kBeats; ++beat) {
            startNoteSound(nullptr);
            waitLogical(kBeatMs);
        }
        endSongTime();
        const std::string errors = testing::internal::GetCapturedStderr();

        const std::string trace = "stalls " + std::to_string(c.stallMs.size()) + " first " +
                                  (c.stallMs.empty() ? "0" : std::to_string(c.stallMs[0]));
        EXPECT_EQ(clock.starts.size(), kBeats - c.skipped) << trace;
        const std::uint64_t boundMicros = kLateNoteBuffers * mixerBufferMicros(kDefaultMixerRate);
        std::uint64_t previousNow = 0;
        for (const FakePlayClock::Start& start : clock.starts) {
            const std::uint64_t offset = start.note.logicalMicros - begin;
            EXPECT_EQ(offset % (kBeatMs * 1000), 0u) << trace << " at " << offset;
            EXPECT_LE(start.nowMicros - start.note.logicalMicros, boundMicros) << trace;
            // No burst: after a stall longer than the bound the next note waits for its beat.
            if (start.nowMicros - start.note.logicalMicros > 0) {
                EXPECT_LT(c.stallMs.empty() ? 0 : c.stallMs[0], 900) << trace;
            }
            EXPECT_GE(start.nowMicros, previousNow) << trace;
            previousNow = start.nowMicros;
        }
        int reports = 0;
        for (char ch : errors) reports += ch == '\n';
        EXPECT_EQ(reports, c.reports) << trace << errors;
        if (c.reports > 0) {
            EXPECT_EQ(errors.substr(0, errors.find('\n') + 1),
                      "quellvar: \"m\" fell 0.90 s behind (the machine stalled): 23 notes skipped "
                      "to keep "
                      "its beat\n");
        }
    }
}

TEST(SongTimeTest, EveryThreadKeepsItsOwnLogicalTime) {
    FakePlayClock clock;
    startSongTime(0, nullptr);
    clock.now += 400 * 1000;
    // A thread that never started its logical time starts it at its first rest, unaffected by
    // the main thread's, which is 400 ms behind by now. It plays on the same clock, handed over.
    std::thread other([&clock] {
        usePlayClock(&clock);
        waitLogical(100);
    });
    other.join();
    EXPECT_EQ(clock.delays, Delays{100});

    // The main thread's beat goes on from where it was: 500 ms have passed since it started.
    clock.delays.clear();
    waitLogical(1000);
    EXPECT_EQ(clock.delays, (Delays{0, 500, 0}));
}

}  // namespace
