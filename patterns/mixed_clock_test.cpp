/*
 * Plays threads of songs against the mixed clock while the test itself acts as the mixer's thread,
 * calling beginMixedBuffer buffer by buffer. The players queue starts through song time, and the
 * clock hands each one back to recordStart, which notes the buffer it came in. The tests then
 * compare that log with the expected buffers and order, or check that a release leaves it empty.
 */
#include "patterns/mixed_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "mixer/mixer_settings.h"
#include "patterns/song_time.h"

namespace {

constexpr int kRate = kDefaultMixerRate;
constexpr std::uint64_t kFrames = kMixerBufferFrames;

struct Applied {
    std::uint64_t buffer;  // the buffer it was started in
    NoteStart start;
};
std::vector<Applied> applied;  // the mixer's thread only, until it has been joined
std::uint64_t currentBuffer = 0;

// Stands in for SimpleSound::play and never touches the sound, which is why the players can start
// null ones.
bool recordStart(SimpleSound*, const NoteStart& start) {
    applied.push_back(Applied{currentBuffer, start});
    return true;
}

// A song of beats: each beat starts notesPerBeat notes together, then rests restMs.
void playBeats(PlayClock* clock, int songPosition, int beats, int notesPerBeat,
               std::uint32_t restMs) {
    usePlayClock(clock);
    startSongTime(songPosition, nullptr);
    beginPass();
    for (int beat = 0; beat < beats; ++beat) {
        for (int i = 0; i < notesPerBeat; ++i) startNoteSound(nullptr);
        waitLogical(restMs);
    }
    endSongTime();
}

// The first buffer that starts at or after a time.
std::uint64_t firstBufferAtOrAfter(std::uint64_t micros) {
    // Both divisions round up, matching the rounding down in beginMixedBuffer: time 0 gives buffer
    // 0, and a time falling one frame after a buffer's start gives the next buffer.
    const std::uint64_t frame = (micros * kRate + 999999) / 1000000;
    return (frame + kFrames - 1) / kFrames;
}

TEST(MixedClockTest, NotesStartInTheFirstBufferAtOrAfterTheirTimeInAFixedOrder) {
    struct Song {
        int beats;
        int notesPerBeat;
        std::uint32_t restMs;
    };
    const Song songs[] = {{100, 1, 30}, {60, 2, 50}, {300, 1, 10}};
    for (int run = 0; run < 3; ++run) {
        applied.clear();
        currentBuffer = 0;
        PlayClock& clock = startMixedClock(int(std::size(songs)), kRate, recordStart);
        std::vector<std::thread> players;
        for (int i = 0; i < int(std::size(songs)); ++i) {
            players.emplace_back(playBeats, &clock, i, songs[i].beats, songs[i].notesPerBeat,
                                 songs[i].restMs);
        }
        // beginMixedBuffer blocks until the players settle, so this loop cannot outrun them. The
        // count moves on only afterwards, because recordStart reads it during the call.
        while (!mixedClockPlayersDone()) {
            beginMixedBuffer(currentBuffer * kFrames);
            ++currentBuffer;
        }
        for (std::thread& player : players) player.join();

        // 100 * 1 + 60 * 2 + 300 * 1 makes 520 starts, none lost or doubled.
        std::size_t expected = 0;
        for (const Song& song : songs) expected += std::size_t(song.beats * song.notesPerBeat);
        ASSERT_EQ(applied.size(), expected) << "run " << run;
        for (std::size_t i = 0; i < applied.size(); ++i) {
            const Applied& a = applied[i];
            EXPECT_EQ(a.buffer, firstBufferAtOrAfter(a.start.logicalMicros))
                << "run " << run << " song " << a.start.songPosition << " at "
                << a.start.logicalMicros;
            const std::uint32_t restMs = songs[a.start.songPosition].restMs;
            // Beats fall on whole multiples of the rest: with 50 ms, the third is at 100000
            // microseconds.
            EXPECT_EQ(a.start.logicalMicros % (restMs * 1000), 0u);
            if (i > 0 && applied[i - 1].buffer == a.buffer) {
                const NoteStart& p = applied[i - 1].start;
                EXPECT_LT(std::tie(p.songPosition, p.pass, p.order),
                          std::tie(a.start.songPosition, a.start.pass, a.start.order))
                    << "run " << run << " buffer " << a.buffer;
            }
        }
    }
}

TEST(MixedClockTest, ReleasingEndsEveryWaitAndDropsQueuedStarts) {
    applied.clear();
    PlayClock& clock = startMixedClock(1, kRate, recordStart);
    std::thread player([&clock] {
        usePlayClock(&clock);
        startSongTime(0, nullptr);
        startNoteSound(nullptr);
        waitLogical(60 * 1000);  // a rest no buffer reaches
        endSongTime();
    });
    // The player is counted in once it ended, which it does only when released.
    std::thread releaser([] { releaseMixedClock(); });
    // The release may come before or after the note is queued: queueNoteStart refuses it in the
    // first case, releaseMixedClock clears it in the second.
    releaser.join();
    player.join();
    EXPECT_EQ(beginMixedBuffer(0), 0);
    EXPECT_TRUE(applied.empty());
}

}  // namespace
